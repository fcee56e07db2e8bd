// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "library/storage/StorageEnums.h"
#include "library/storage/StorageHealth.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <future>

using namespace pel;

namespace {

// Configured folders and indexed paths held in memory.
class FakeSources : public StorageHealthSources {
public:
    // The lists are handed out exactly as set, so a test can pass in blanks, trailing slashes or
    // duplicates and see what the check itself makes of them.
    QStringList roots, tiers, sources;
    QList<WatchFolder> watch;
    QMap<QString, QString> prefs;
    QList<PipelineTrigger> triggers;
    QStringList indexedPaths;  // episode rows
    // Each switch makes one query throw while the others go on answering, which shows that a
    // single failing source does not stop the rest.
    bool failRoots = false;
    bool failCounts = false;
    // Raised at every read of the library folders, before a possible throw, so it tells how many
    // checks really went to the sources.
    int gathers = 0;

    QCoro::Task<QStringList> libraryRootPaths() override
    {
        ++gathers;
        // Thrown inside a coroutine, so the error is kept in the task and reaches the caller when
        // it awaits the result.
        if (failRoots)
            throw PelError("database is locked");
        co_return QStringList(roots);
    }
    // Copies on purpose: GCC 12 moves from a member named in co_return.
    QCoro::Task<QStringList> storageTierMountPaths() override { co_return QStringList(tiers); }
    QCoro::Task<QStringList> storageSourceMountPaths() override { co_return QStringList(sources); }
    QCoro::Task<QList<WatchFolder>> watchFolders() override { co_return QList<WatchFolder>(watch); }
    QCoro::Task<QMap<QString, QString>> textPreferences() override { co_return QMap<QString, QString>(prefs); }
    QCoro::Task<QList<PipelineTrigger>> pipelineTriggers() override { co_return QList<PipelineTrigger>(triggers); }
    // Counts the half-open range from prefix up to, but not including, upperBound. With
    // "/mnt/empty/" and "/mnt/empty0" the path "/mnt/empty2/x.mkv" stays out, because '2' sorts
    // after '0'.
    QCoro::Task<qint64> indexedFilesInPathRange(const QString& prefix, const QString& upperBound) override
    {
        if (failCounts)
            throw PelError("no such table");
        qint64 n = 0;
        for (const QString& p : indexedPaths)
            n += (p >= prefix && p < upperBound) ? 1 : 0;
        co_return n;
    }
};

// A listing that succeeded, so it carries neither an error number nor a text; only the emptiness
// varies.
FolderListing ok(bool empty)
{
    return {true, empty, std::nullopt, {}};
}

// Paths match the table by their exact text, and one that is not in it fails with error 2, so an
// empty table makes every folder missing. The mounts file does not exist and the user is fixed,
// which keeps results independent of the machine running the test.
StorageProbeEnv envWith(QHash<QString, FolderListing> fs)
{
    StorageProbeEnv env;
    env.mountsPath = "/nonexistent/mounts";
    env.user = QString("someone");
    // The table is captured by copy because the lister is called long after this function has
    // returned.
    env.lister = [fs](const QString& path) { return fs.value(path, FolderListing{false, true, 2, {}}); };
    return env;
}

TEST(StorageHealthTexts, PluralsAndBounds)
{
    // A "y" at the end turns into "ies", and zero takes the plural like any number other than one.
    EXPECT_EQ(pluralCount(3, "entry"), "3 entries");
    EXPECT_EQ(pluralCount(1, "entry"), "1 entry");
    EXPECT_EQ(pluralCount(2, "copy"), "2 copies");
    EXPECT_EQ(pluralCount(5, "file"), "5 files");
    EXPECT_EQ(pluralCount(0, "file"), "0 files");
    // In ASCII '0' comes directly after '/', so raising the last character gives the smallest
    // string that sorts behind everything under the folder.
    EXPECT_EQ(prefixRangeUpperBound("/media/tv/"), "/media/tv0");
    // The doubled slash shrinks to one, "." goes, "c/.." cancels out and the last slash is cut,
    // which leaves "/a/b/d".
    EXPECT_EQ(canonicalPathOrSelf("/a//b/./c/../d/"), "/a/b/d");
    // Drive and UNC paths are also lowercased and keep their backslashes, because Windows ignores
    // case. The POSIX form above keeps its case.
    EXPECT_EQ(canonicalPathOrSelf("D:\\Films\\..\\TV\\"), "d:\\tv");
    EXPECT_EQ(canonicalPathOrSelf("\\\\NAS\\Share\\x\\"), "\\\\nas\\share\\x");
    EXPECT_EQ(canonicalPathOrSelf("rel"), QDir::current().absoluteFilePath("rel"));
}

// The range must hold every path under the folder in SQLite's byte-wise
// comparison, also when the next character lies outside the Basic Multilingual Plane.
TEST(StorageHealthTexts, PrefixRangeHoldsAstralCharactersInSqlite)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t (file_path TEXT)", nullptr, nullptr, nullptr);
    // The first three rows lie under the folder, the last three beside it. In UTF-8 U+FFFF starts
    // with byte EF and U+1F600 with F0, so an upper bound made by appending U+FFFF to the prefix
    // would lose the second and third row.
    const QStringList paths{"/m/tv/a.mkv",
                            QString("/m/tv/") + QString::fromUcs4(U"\U0001F600") + ".mkv",
                            QString("/m/tv/") + QChar(0xFFFF) + "x",
                            "/m/tv0/b.mkv",
                            "/m/tv",
                            "/m/tva/c.mkv"};
    for (const QString& p : paths) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?)", -1, &st, nullptr);
        const QByteArray u = p.toUtf8();
        // The length is given in bytes, not characters, and SQLITE_TRANSIENT makes SQLite take its
        // own copy, so the binding does not depend on how long the buffer lives.
        sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    // The separator has to be added before the bound is worked out: the range then runs from
    // "/m/tv/" to "/m/tv0", which leaves out "/m/tva/c.mkv".
    const QString prefix = withTrailingSeparator("/m/tv");
    const QByteArray lo = prefix.toUtf8();
    const QByteArray hi = prefixRangeUpperBound(prefix).toUtf8();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM t WHERE file_path >= ? AND file_path < ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, lo.constData(), int(lo.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, hi.constData(), int(hi.size()), SQLITE_TRANSIENT);
    // This must stop the test on failure, since a column can only be read while a row is current.
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // "/m/tv" sorts below the lower bound, while "/m/tv0/b.mkv" and "/m/tva/c.mkv" sort above the
    // upper one.
    EXPECT_EQ(sqlite3_column_int(st, 0), 3);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(StorageHealthTexts, EntryTexts)
{
    // The label depends on the problem and the network flag, the description also on the anchor
    // and the count. Anchors are given in lower case here, yet a drive letter is shown in upper
    // case: "e:\\" becomes "Drive E:". A network anchor that is a plain mount path such as
    // "/mnt/nas" is not named and gets the general wording.
    struct {
        std::optional<StorageProblem> problem;
        bool network;
        std::optional<QString> anchor;
        qint64 indexed;
        const char* label;
        const char* description;
    } cases[] = {
        {std::nullopt, false, {}, 0, "Reachable", "This folder can be reached."},
        {StorageProblem::driveMissing,
         false,
         {},
         0,
         "Drive not connected",
         "The drive this folder is on is not connected."},
        {StorageProblem::driveMissing, false, QString("/mnt/disk"), 0, "Drive not connected",
         "Nothing is mounted at /mnt/disk. Connect the drive or mount it, then check again."},
        {StorageProblem::driveMissing, false, QString("e:\\"), 0, "Drive not connected",
         "Drive E: is not connected. Connect it, then check again."},
        {StorageProblem::notAnswering,
         false,
         {},
         0,
         "Drive not answering",
         "The drive this folder is on is not answering."},
        {StorageProblem::notAnswering, true, QString("\\\\nas\\share"), 0, "Network share not answering",
         "The network share \\\\nas\\share is not answering. It may be asleep, switched off or off the network."},
        {StorageProblem::notAnswering, true, QString("z:"), 0, "Network share not answering",
         "The network drive Z: is not answering. It may be asleep, switched off or off the network."},
        {StorageProblem::notAnswering, true, QString("/mnt/nas"), 0, "Network share not answering",
         "The network share this folder is on is not answering. It may be asleep, switched off or off the network."},
        {StorageProblem::folderMissing,
         false,
         {},
         0,
         "Folder not found",
         "The drive is there but the folder is not. It may have been renamed, moved or deleted."},
        {StorageProblem::noAccess,
         false,
         {},
         0,
         "No permission",
         "The folder is there, but PEL is not allowed to open it. Check its permissions."},
        {StorageProblem::noAccess,
         true,
         {},
         0,
         "No permission",
         "The share answered but would not let PEL in. Check the sign-in for the share and the folder's permissions."},
        {StorageProblem::emptyButIndexed,
         false,
         {},
         3,
         "Empty, but files are indexed there",
         "The folder is empty, but 3 files in your library are there. A drive that is not mounted looks like this."},
        {StorageProblem::emptyButIndexed,
         false,
         {},
         1,
         "Empty, but files are indexed there",
         "The folder is empty, but 1 file in your library is there. A drive that is not mounted looks like this."},
    };
    for (const auto& c : cases) {
        StorageHealthEntry e;
        // None of the expected texts mentions the path, so one value serves all cases.
        e.path = "/x";
        e.problem = c.problem;
        e.network = c.network;
        e.anchor = c.anchor;
        e.indexedCount = c.indexed;
        EXPECT_EQ(e.shortLabel(), c.label);
        EXPECT_EQ(e.description(), c.description);
    }
}

TEST(StorageHealthTexts, SkippedRootsSummaries)
{
    StorageHealthEntry a{"/mnt/a", "Library folder", StorageProblem::driveMissing, {}, false, {}, 0};
    StorageHealthEntry b{"/mnt/b", "Library folder", StorageProblem::driveMissing, {}, false, {}, 0};
    SkippedRootsTally none;
    // With nothing skipped there is no summary at all, rather than one that speaks of 0 files.
    EXPECT_EQ(none.summary(), std::nullopt);
    SkippedRootsTally one;
    // add() returns the count from before this file: 0 for the first file of a folder, 1 for the
    // second one below. A caller can use it to spot the first.
    EXPECT_EQ(one.add(a), 0);
    EXPECT_EQ(one.summary(), "1 file in /mnt/a was not checked because the drive is not connected.");
    SkippedRootsTally two;
    two.add(a);
    EXPECT_EQ(two.add(a), 1);
    two.add(b);
    two.add(b);
    two.add(b);
    EXPECT_EQ(two.total(), 5);
    // With more than one folder the total of 2 + 3 = 5 comes first, then each folder with its own
    // count and reason. A single folder gets the shorter sentence tested above.
    EXPECT_EQ(two.summary(),
              "5 files were not checked because their folders can't be reached: 2 files in /mnt/a (the drive is not "
              "connected); 3 files in /mnt/b (the drive is not connected).");
    // The arguments replace the default verb "checked" and noun "file"; the tally itself stays as
    // it was.
    EXPECT_EQ(one.summary("moved", "copy"), "1 copy in /mnt/a was not moved because the drive is not connected.");
}

TEST(StorageHealthCheck, GathersEachFolderOnceWithAllItsKinds)
{
    FakeSources db;
    // The second entry differs only by blanks and a trailing slash and must merge with the first.
    // The watch destination below names the same folder once more.
    db.roots = {"/mnt/media/TV", " /mnt/media/TV/ "};
    db.tiers = {"/mnt/tier"};
    db.sources = {"/mnt/remote"};
    // A watch folder that is switched off adds neither its own path nor its destination.
    db.watch = {{"/mnt/in", QString("/mnt/media/TV"), true}, {"/mnt/off", QString("/mnt/offdest"), false}};
    // A schedule's folder counts only if its mode is set and is not "off": schedule 3 is taken, -4
    // is off and 5 has no mode.
    db.prefs = {{"vtb_backup_folder", "/mnt/backup"},   {"pel_pipeline_sched_3_source_dir", "/mnt/sched3"},
                {"pel_pipeline_sched_3_mode", "daily"}, {"pel_pipeline_sched_-4_source_dir", "/mnt/sched4"},
                {"pel_pipeline_sched_-4_mode", "off"},  {"pel_pipeline_sched_5_source_dir", "/mnt/sched5"}};
    // Only the first trigger yields a folder. The disabled one is passed over silently, while the
    // broken JSON and the folder that is a number leave one log line each, hence the two lines
    // expected below.
    db.triggers = {{true, R"({"folder":"/mnt/trig"})"},
                   {false, R"({"folder":"/mnt/trigoff"})"},
                   {true, "{broken"},
                   {true, R"({"folder":7})"}};
    StorageHealth health(envWith({}));
    LogCapture skipped;
    const QList<CheckedFolder> folders = test::await(health.gatherCheckedFolders(db));
    EXPECT_EQ(skipped.lines().filter("StorageHealth: pipeline trigger skipped: ").size(), 2);
    QStringList paths;
    for (const auto& f : folders)
        paths << f.path;
    EXPECT_EQ(paths, (QStringList{"/mnt/media/TV", "/mnt/tier", "/mnt/remote", "/mnt/in", "/mnt/backup", "/mnt/sched3",
                                  "/mnt/trig"}));
    // Merging keeps every kind in the order in which it was met, so the folder is checked once but
    // still known for both uses.
    EXPECT_EQ(folders[0].kinds, (QStringList{"Library folder", "Watch folder destination"}));
    EXPECT_TRUE(folders[0].countIndexed);
    // The flag comes from the folder being a storage source, since the mounts file that could show
    // it does not exist here.
    EXPECT_TRUE(folders[2].network);
    // An empty watch folder is normal, so its indexed files are not counted.
    EXPECT_FALSE(folders[3].countIndexed);

    // One source that fails costs only its own entries. The shared folder now enters through the
    // watch destination, so it moves from index 0 to index 3 and loses the kind "Library folder".
    db.failRoots = true;
    LogCapture log;
    const QList<CheckedFolder> without = test::await(health.gatherCheckedFolders(db));
    ASSERT_EQ(without.size(), 7);  // the watch destination still brings /mnt/media/TV
    EXPECT_EQ(without[3].path, "/mnt/media/TV");
    EXPECT_EQ(without[3].kinds, QStringList{"Watch folder destination"});
    EXPECT_TRUE(log.contains("StorageHealth: could not read library folders: database is locked"));
}

TEST(StorageHealthCheck, ProblemsLookupsAndAcceptedEmptyFolders)
{
    FakeSources db;
    db.roots = {"/mnt/media", "/mnt/empty", "/mnt/gone/TV", "/mnt/quiet", "/srv/missing"};
    db.watch = {{"/mnt/inbox", std::nullopt, true}};
    // "/mnt/empty2/x.mkv" shares its first letters with "/mnt/empty" but must not be counted
    // there. The file in the inbox shows that indexed files do not turn an empty watch folder into
    // a problem.
    db.indexedPaths = {"/mnt/empty/a.mkv", "/mnt/empty/b.mkv", "/mnt/empty/c.mkv", "/mnt/empty2/x.mkv",
                       "/mnt/inbox/z.mkv"};
    StorageHealth health(envWith(
        {{"/mnt/media", ok(false)}, {"/mnt/empty", ok(true)}, {"/mnt/quiet", ok(true)}, {"/mnt/inbox", ok(true)}}));
    QSignalSpy spy(&health, &StorageHealth::changed);
    const auto entries = test::await(health.run(db));
    ASSERT_EQ(entries.size(), 6);
    // One run emits changed twice; acceptEmpty() further down adds a single one.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(entries[0].problem, std::nullopt);
    EXPECT_EQ(entries[1].problem, StorageProblem::emptyButIndexed);
    EXPECT_EQ(entries[1].indexedCount, 3);
    EXPECT_EQ(
        entries[1].description(),
        "The folder is empty, but 3 files in your library are there. A drive that is not mounted looks like this.");
    // Neither the folder nor its anchor "/mnt/gone" can be listed, so the drive is held to be
    // missing. "/srv/missing" has no anchor to ask about, so only the folder is reported.
    EXPECT_EQ(entries[2].problem, StorageProblem::driveMissing);
    EXPECT_EQ(entries[2].anchor, "/mnt/gone");
    EXPECT_EQ(entries[3].problem, std::nullopt);  // empty, nothing indexed
    EXPECT_EQ(entries[4].problem, StorageProblem::folderMissing);
    EXPECT_EQ(entries[5].problem, std::nullopt);  // an empty watch folder is fine
    EXPECT_EQ(health.entries(), entries);
    EXPECT_TRUE(health.lastCheckedAt().has_value());

    // The lookup finds the failed folder at or above a path. Whole path parts must match, so
    // "/mnt/empty2" is not under "/mnt/empty", and an empty path matches nothing.
    EXPECT_EQ(health.unreachableRootFor("/mnt/empty/TV/a.mkv")->path, "/mnt/empty");
    EXPECT_EQ(health.unreachableRootFor("/mnt/empty")->path, "/mnt/empty");
    EXPECT_FALSE(health.isUnreachable("/mnt/empty2/a.mkv"));
    EXPECT_FALSE(health.isUnreachable("/mnt/media/a.mkv"));
    EXPECT_FALSE(health.isUnreachable(""));
    // Only items under a failed folder are dropped. "/x" belongs to no checked folder and is kept,
    // since nothing is known against it.
    const QStringList kept =
        health.keepReachable(QStringList{"/mnt/media/a", "/mnt/gone/TV/b", "/x"}, [](const QString& p) { return p; });
    EXPECT_EQ(kept, (QStringList{"/mnt/media/a", "/x"}));

    // Accepting works on the stored entries at once, without a new check, and takes the path with
    // or without its trailing slash.
    health.acceptEmpty("/mnt/empty/");
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(health.entries()[1].problem, std::nullopt);
    EXPECT_FALSE(health.isUnreachable("/mnt/empty/a.mkv"));
    test::await(health.run(db));
    EXPECT_EQ(health.entries()[1].problem, std::nullopt);  // still accepted
}

TEST(StorageHealthCheck, LookupReadsPathsInTheStyleOfEachRoot)
{
    FakeSources db;
    // No folder is in the table, so all three fail, which the lookup needs because it returns only
    // folders with a problem.
    db.roots = {"\\\\nas\\media", "C:\\Media", "/mnt/media"};
    StorageHealth health(envWith({}));
    EXPECT_FALSE(health.unreachableRootFor("/mnt/media/a.mkv"));  // before any check
    const auto entries = test::await(health.run(db));
    ASSERT_EQ(entries.size(), 3);
    for (const auto& e : entries)
        ASSERT_TRUE(e.problem.has_value()) << e.path.toStdString();
    // UNC and drive paths are compared without regard to case or slash direction, and the answer
    // keeps the spelling from the settings: "c:/media/../Media/b.mkv" gives "C:\\Media".
    // "/mnt/medi" is merely the start of a root's text, not a path inside it.
    struct Case {
        const char* path;
        const char* root;  // empty: nothing
    } cases[] = {
        {"\\\\NAS\\Media\\TV\\a.mkv", "\\\\nas\\media"},
        {"//nas/media/a.mkv", "\\\\nas\\media"},
        {"\\\\nas\\media2\\a.mkv", ""},
        {"c:/media/../Media/b.mkv", "C:\\Media"},
        {"C:\\Media", "C:\\Media"},
        {"C:\\Media2\\b.mkv", ""},
        {"/mnt/media", "/mnt/media"},
        {"/mnt/media/", "/mnt/media"},
        {"/mnt/media/TV/a.mkv", "/mnt/media"},
        {"/mnt/media/../media/a.mkv", "/mnt/media"},
        {"/mnt//media/a.mkv", "/mnt/media"},
        {"/mnt/media2/a.mkv", ""},
        {"/mnt/medi", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const auto entry = health.unreachableRootFor(QString::fromUtf8(c.path));
        // No entry becomes a null QString, which Qt treats as equal to the empty string in the
        // table.
        EXPECT_EQ(entry ? entry->path : QString(), QString::fromUtf8(c.root)) << c.path;
    }
}

TEST(StorageHealthCheck, AcceptedEmptyEndsOnceContentAppears)
{
    FakeSources db;
    db.roots = {"/mnt/e"};
    db.indexedPaths = {"/mnt/e/a.mkv"};
    // Atomic because the lister reads it on a worker thread while the test changes it.
    std::atomic<bool> full = false;
    StorageProbeEnv env = envWith({});
    env.lister = [&full](const QString&) { return ok(!full.load()); };
    StorageHealth health(env);
    test::await(health.run(db));
    health.acceptEmpty("/mnt/e");
    // The run that sees content ends the acceptance. When the folder is empty again in the third
    // run, it is reported like any newly emptied one.
    full = true;
    test::await(health.run(db));
    full = false;
    test::await(health.run(db));
    EXPECT_EQ(health.entries()[0].problem, StorageProblem::emptyButIndexed);
}

TEST(StorageHealthCheck, TwoRunsShareOneCheckAndStaleRefreshes)
{
    FakeSources db;
    db.roots = {"/mnt/a"};
    // The health reads the time through this shared value, so the test can age a check without
    // waiting.
    auto now = std::make_shared<QDateTime>(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    StorageHealth health(envWith({{"/mnt/a", ok(false)}}), [now] { return *now; });
    auto first = health.run(db);
    // A call made while a check is running joins it, so both tasks give the same entries and the
    // sources are read once.
    auto second = health.run(db);
    EXPECT_TRUE(health.isChecking());
    const auto a = test::await(std::move(first));
    const auto b = test::await(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(db.gathers, 1);
    EXPECT_FALSE(health.isChecking());
    EXPECT_EQ(health.lastCheckedAt(), *now);

    *now = now->addSecs(60);
    // Exactly 60 seconds still counts as fresh by default; the extra millisecond below makes the
    // check stale.
    test::await(health.refreshIfStale(db));
    EXPECT_EQ(db.gathers, 1) << "a check a minute old is still fresh";
    *now = now->addMSecs(1);
    test::await(health.refreshIfStale(db));
    EXPECT_EQ(db.gathers, 2);
    // A limit of zero forces a check although the clock has not moved since the last one.
    test::await(health.refreshIfStale(db, std::chrono::milliseconds(0)));
    EXPECT_EQ(db.gathers, 3);
}

// The hung listing blocks until the test lets it go: the answer can only come
// from the time limit, and the folder is probed afresh only once the worker has ended.
TEST(StorageHealthCheck, HungFolderTimesOutAndIsNotProbedTwice)
{
    FakeSources db;
    db.roots = {"/mnt/nas/TV", "/mnt/fine"};
    std::atomic<int> hungCalls = 0;
    auto release = std::make_shared<std::promise<void>>();
    // A shared future lets several calls wait on one signal, and once it is set later waits return
    // at once, so the second probe is not held up.
    std::shared_future<void> released = release->get_future().share();
    StorageProbeEnv env = envWith({});
    // The limit also shapes the text: 500 milliseconds are written as "0.5 seconds".
    env.answerTimeout = std::chrono::milliseconds(500);
    env.lister = [&hungCalls, released](const QString& path) {
        if (path.startsWith("/mnt/nas")) {
            ++hungCalls;
            released.wait();
        }
        return ok(false);
    };
    StorageHealth health(env);
    const auto entries = test::await(health.run(db));
    EXPECT_EQ(entries[0].problem, StorageProblem::notAnswering);
    EXPECT_EQ(entries[0].detail, "No answer within 0.5 seconds.");
    EXPECT_EQ(entries[1].problem, std::nullopt);

    // The first worker is still blocked, so this run reports the folder without listing it again.
    // That keeps workers from piling up on a dead share.
    const auto again = test::await(health.run(db));
    EXPECT_EQ(again[0].detail, "Still waiting for an answer from the last check.");
    EXPECT_EQ(again[0].problem, StorageProblem::notAnswering);
    EXPECT_EQ(hungCalls.load(), 1);

    release->set_value();
    // The worker ends some time after the release, and until then runs still answer "Still
    // waiting", so the check is repeated until a fresh probe succeeds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto now = test::await(health.run(db));
            return now[0].problem == std::nullopt;
        },
        30000));
    // One call that hung and one that succeeded; the repeated runs in between started none.
    EXPECT_EQ(hungCalls.load(), 2);
}

TEST(StorageHealthCheck, FailedCountsCountZero)
{
    FakeSources db;
    db.roots = {"/mnt/e"};
    db.failCounts = true;
    StorageHealth health(envWith({{"/mnt/e", ok(true)}}));
    LogCapture log;
    const auto entries = test::await(health.run(db));
    // A failed count is taken as 0, so there is no sign that files should be there and the empty
    // folder passes. The log is the only trace.
    EXPECT_EQ(entries[0].problem, std::nullopt);
    EXPECT_TRUE(log.contains("StorageHealth: could not count files under /mnt/e: no such table"));
}

}  // namespace

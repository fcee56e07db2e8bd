// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/guard/AllowedRootsSource.h"
#include "core/guard/PathAccessGuard.h"
#include "core/notify/NotificationSink.h"
#include "database/access/AppDatabase.h"
#include "library/storage/Fingerprint.h"
#include "naming/sortbay/QueueIntake.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/SortbayQueue.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/naming/sortbay/FakeMetadataLookups.h"
#include "tests/naming/sortbay/NoContentAnalysis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QCoro/QCoroTimer>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <fcntl.h>
#include <future>
#include <thread>
#include <unistd.h>

using namespace pel;
using namespace std::chrono_literals;

namespace sortbay_test {

// Stands in for the real notifier: it drops the first argument and keeps each details map, so a
// test can check how many notifications went out and what they carried.
class SilentSink : public NotificationSink {
public:
    QList<QVariantMap> sent;
    QCoro::Task<> notify(QString, QVariantMap details) override
    {
        sent.append(details);
        co_return;
    }
};

// Names each video from a table; unknown files stay "Pending" to show the pass
// never leaves one behind.
class TableAnalyser : public QueueItemAnalyser {
public:
    // Keyed by bare file name, not by path, so two files of the same name in different folders
    // would share one status.
    QHash<QString, QString> statusByName;
    int calls = 0;
    // How many calls are between entry and the end of their wait right now; mostInside keeps the
    // highest value seen. Both are plain ints without a lock, so the calls have to interleave on
    // one thread.
    int inside = 0;
    int mostInside = 0;
    QCoro::Task<> analyseMediaItem(db::MediaItem& item, std::function<void(const QString&)> progress) override
    {
        ++calls;
        ++inside;
        mostInside = std::max(mostInside, inside);
        progress(QStringLiteral("Looking up..."));
        // The 2 ms wait suspends the coroutine so that other calls can enter meanwhile. Without it
        // each call would run to its end before the next began, and mostInside could not rise
        // above 1.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(2ms);
        co_await timer;
        // Lowered before the throw below, so a "boom" file does not leave the count raised and
        // distort mostInside for the calls after it.
        --inside;
        if (item.fileName.startsWith(QStringLiteral("boom")))
            throw std::runtime_error("lookup exploded");
        const QString status = statusByName.value(item.fileName, QStringLiteral("Pending"));
        item.status = status;
        item.newName = QStringLiteral("Named ") + item.fileName;
        item.tvdbId = 5;
    }
    void rememberIdentifiedShow(const db::MediaItem&) override {}
};

// Keeps the default lister and fingerprint and only shortens the waits, so a hang costs a test
// seconds at most. Tests that need a hang or a failure replace single members of the returned
// copy.
IntakeEnvironment quickEnvironment()
{
    IntakeEnvironment env = defaultIntakeEnvironment();
    env.limits.perPath = 5s;
    env.limits.betweenEntries = 2s;
    env.limits.perFile = 2s;
    return env;
}

// Gives an empty string when no row has that name, so a missing row fails a comparison with a
// status instead of crashing. The query sets no order and takes the first row, so use it only for
// names that are unique in the test's database.
QString statusOf(db::AppDatabase& database, const QString& name)
{
    db::Values args;
    args.push_back(db::Value(name));
    const db::QueryResult r =
        syncWait(database.select(QStringLiteral("SELECT status FROM media_items WHERE file_name = ?"), args));
    return r.rows.empty() ? QString() : r.rows[0][0].text();
}

}  // namespace sortbay_test

using namespace sortbay_test;

TEST(ImportPathCheck, RefusalTexts)
{
    // An empty refusal means the path is accepted. Two dots are refused only as a whole path part,
    // with either slash: "/in/../etc/a.mkv" and "..\a.mkv" fail, while "/in/a..b.mkv" passes. The
    // file type is matched without regard to case and reported in lower case, so "run.EXE" is
    // refused as ".exe".
    const struct {
        QString path;
        std::optional<QString> refusal;
    } cases[] = {
        {QString(), QStringLiteral("Path is empty.")},
        {QStringLiteral("/in/a") + QChar(0) + QStringLiteral(".mkv"),
         QStringLiteral("Path contains invalid characters.")},
        {QStringLiteral("/in/../etc/a.mkv"), QStringLiteral("Path contains a directory traversal sequence (../).")},
        {QStringLiteral("..\\a.mkv"), QStringLiteral("Path contains a directory traversal sequence (../).")},
        {QStringLiteral("/in/a..b.mkv"), std::nullopt},
        {QStringLiteral("/in/run.EXE"), QStringLiteral("File type \".exe\" is not permitted for import.")},
        {QStringLiteral("/in/film.mkv"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validateImportPath(c.path), c.refusal) << c.path.toStdString();
}

TEST(IntakeWorker, WalksTreesAndTalliesWhatItSkips)
{
    test::TempDir dir;
    // The bytes "first" are written again to copy.mkv below, which makes those two files the
    // single duplicate pair of the tree. The path is kept for the link and for the check of an
    // already queued file.
    const QString one = dir.write(QStringLiteral("drop/Show/Show.S01E01.mkv"), "first");
    dir.write(QStringLiteral("drop/Show/Show.S01E02.mkv"), "second");
    dir.write(QStringLiteral("drop/Show/copy.mkv"), "first");
    dir.write(QStringLiteral("drop/Show/notes.txt"), "text");
    dir.write(QStringLiteral("drop/_originals/Old.mkv"), "old");
    dir.write(QStringLiteral("drop/Show/.pel-trash/Gone.mkv"), "gone");
    QFile::link(one, dir.filePath(QStringLiteral("drop/link.mkv")));
    const IntakeEnvironment env = quickEnvironment();

    const IntakeResult folder = intakeWorker(dir.filePath(QStringLiteral("drop")), {}, {}, env);
    QStringList names;
    for (const db::MediaItem& row : folder.rows)
        names.append(row.fileName);
    // Sorted because the order of a real directory listing is not fixed. The sort is case
    // sensitive, which puts the "Show" names before "copy.mkv". The link, the text file and the
    // files under the two left-alone folders must not appear.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Show.S01E01.mkv"), QStringLiteral("Show.S01E02.mkv"),
                                  QStringLiteral("copy.mkv")}));
    EXPECT_EQ(folder.counts.leftAlone, 2);
    // A text file met while walking a folder is passed over without a tally; the same notes.txt
    // given by itself further down counts as 1.
    EXPECT_EQ(folder.counts.notVideo, 0);
    // Only the number of duplicates is checked, not which file is marked: either Show.S01E01.mkv
    // or copy.mkv may be listed first, and the later one gets the mark.
    int duplicates = 0;
    for (const db::MediaItem& row : folder.rows) {
        EXPECT_EQ(row.extension, QStringLiteral(".mkv"));
        EXPECT_TRUE(row.fileHash && !row.fileHash->isEmpty());
        EXPECT_GT(row.fileSize.value_or(0), 0);
        if (row.status == queue_status::duplicate) {
            ++duplicates;
            EXPECT_EQ(row.errorLog, QStringLiteral("Duplicate file hash detected."));
        } else {
            EXPECT_EQ(row.status, QStringLiteral("Pending"));
            EXPECT_FALSE(row.errorLog);
        }
    }
    EXPECT_EQ(duplicates, 1);

    // A dropped folder that is itself left alone elsewhere is walked.
    EXPECT_EQ(intakeWorker(dir.filePath(QStringLiteral("drop/_originals")), {}, {}, env).rows.size(), 1);

    // Files given by themselves: not a video counts, another spelling of a
    // queued path counts as queued.
    const IntakeResult text = intakeWorker(dir.filePath(QStringLiteral("drop/Show/notes.txt")), {}, {}, env);
    EXPECT_EQ(text.counts.notVideo, 1);
    const QSet<QString> known{one};
    // The extra "./" and the doubled slash name the same file as the entry in known, so the worker
    // must compare cleaned paths rather than the raw text.
    const QString respelled = dir.filePath(QStringLiteral("drop/./Show//Show.S01E01.mkv"));
    const IntakeResult again = intakeWorker(respelled, known, {}, env);
    EXPECT_TRUE(again.rows.isEmpty());
    EXPECT_EQ(again.counts.alreadyQueued, 1);
    // A path that does not exist leaves every tally at zero; it is not counted as unreadable. The
    // /proc file below gives zero tallies too, not even one for not being a video.
    EXPECT_EQ(intakeWorker(dir.filePath(QStringLiteral("missing.mkv")), {}, {}, env).counts, db::PathIntakeCounts());
    EXPECT_EQ(intakeWorker(QStringLiteral("/proc/self/status"), {}, {}, env).counts, db::PathIntakeCounts());
}

// A name in an old Latin-1 spelling cannot be found again by its text: the
// file is passed over and named to the user, not counted as unreadable.
TEST(IntakeWorker, NamesThatAreNotValidTextAreNamedNotCountedUnreadable)
{
    test::TempDir dir;
    dir.write(QStringLiteral("drop/Good.Film.2001.mkv"), "good");
    // Built as raw bytes because a QString cannot carry this name: in Latin-1 the byte e9 is an
    // accented e, but on its own it is not valid UTF-8. For the same reason the file is made with
    // open() and not through TempDir.
    const QByteArray bad = QFile::encodeName(dir.filePath(QStringLiteral("drop"))) + "/Caf\xe9.2001.mkv";
    {
        const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "bad", 3), 3);
        ::close(fd);
    }
    // Unlinks by the raw bytes, since the name cannot be rebuilt from its decoded text. The guard
    // also runs when an ASSERT leaves the test early, and because it is declared after dir it runs
    // before the folder is cleaned up.
    const auto cleanUp = qScopeGuard([&] { ::unlink(bad.constData()); });

    const IntakeResult result = intakeWorker(dir.filePath(QStringLiteral("drop")), {}, {}, quickEnvironment());
    ASSERT_EQ(result.rows.size(), 1);
    EXPECT_EQ(result.rows[0].fileName, QStringLiteral("Good.Film.2001.mkv"));
    EXPECT_EQ(result.counts.unreadable, 0);
    ASSERT_EQ(result.undecodable.size(), 1);
    // The name shown to the user carries the replacement character U+FFFD where the bad byte was,
    // so this text is for display and does not open the file.
    EXPECT_TRUE(result.undecodable[0].endsWith(QStringLiteral("/Caf\uFFFD.2001.mkv")))
        << result.undecodable[0].toStdString();
    EXPECT_EQ(::access(bad.constData(), F_OK), 0) << "left alone";
}

TEST(IntakeWorker, StalledListingKeepsWhatItFoundAndCountsUnreadable)
{
    test::TempDir dir;
    const QString file = dir.write(QStringLiteral("drop/a.mkv"), "a");
    IntakeEnvironment env = quickEnvironment();
    env.limits.betweenEntries = 100ms;
    // The stalled listing ends when the test does, long after its limit.
    auto release = std::make_shared<std::promise<void>>();
    // A shared_future can be copied, which a std::function needs of what its lambda captures; a
    // plain future cannot. The lambda's own copy also keeps the shared state alive if the lister
    // outlasts this scope.
    std::shared_future<void> released = release->get_future().share();
    // Hands over one good entry and then blocks, so the worker has something to keep when the gap
    // between entries passes 100 ms.
    env.lister = [file, released](const QString&, const std::function<bool(const IntakeListingEntry&)>& sink) {
        sink(IntakeListingEntry{file, QStringLiteral("a.mkv"), true});
        released.wait();
    };
    const IntakeResult stalled = intakeWorker(dir.filePath(QStringLiteral("drop")), {}, {}, env);
    // Set only after intakeWorker has returned, which proves that it gave up on the listing rather
    // than waited for it. This then lets the blocked lister end.
    release->set_value();
    EXPECT_EQ(stalled.rows.size(), 1);
    EXPECT_EQ(stalled.counts.unreadable, 1);

    // A lister that throws is handled like one that stalls: the exception must not leave
    // intakeWorker, and the folder adds one to unreadable.
    env.lister = [](const QString&, const std::function<bool(const IntakeListingEntry&)>&) {
        throw std::runtime_error("listing failed");
    };
    EXPECT_EQ(intakeWorker(dir.filePath(QStringLiteral("drop")), {}, {}, env).counts.unreadable, 1);

    env = quickEnvironment();
    // The fingerprint reports failure through its return text, not by throwing. The worker must
    // see this value as an error; stored as a hash, it would make all failing files look like
    // duplicates of one another.
    env.fingerprint = [](const QString&) { return QStringLiteral("hash_error_1"); };
    const IntakeResult unhashed = intakeWorker(file, {}, {}, env);
    EXPECT_TRUE(unhashed.rows.isEmpty());
    EXPECT_EQ(unhashed.counts.unreadable, 1);
}

TEST(IntakeWorker, AFingerprintThatHangsIsLeftBehindAndTheOthersAreTaken)
{
    test::TempDir dir;
    dir.write(QStringLiteral("drop/a.mkv"), "a");
    dir.write(QStringLiteral("drop/b.mkv"), "b");
    dir.write(QStringLiteral("drop/c.mkv"), "c");
    IntakeEnvironment env = quickEnvironment();
    env.limits.perFile = 200ms;
    // The hung read ends when the test does, long after its limit.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    // Only b.mkv blocks; the other two get real fingerprints. With a limit of 200 ms per file, the
    // worker must drop b.mkv, count it as unreadable and still collect c.mkv.
    env.fingerprint = [released](const QString& path) {
        if (path.endsWith(QLatin1String("b.mkv")))
            released.wait();
        return fingerprintFileNow(path);
    };
    const IntakeResult r = intakeWorker(dir.filePath(QStringLiteral("drop")), {}, {}, env);
    release->set_value();
    QStringList names;
    for (const db::MediaItem& row : r.rows)
        names.append(row.fileName);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.mkv"), QStringLiteral("c.mkv")}));
    EXPECT_EQ(r.counts.unreadable, 1);
    for (const db::MediaItem& row : r.rows)
        EXPECT_TRUE(row.fileHash && !row.fileHash->isEmpty());
}

// Probes go to the helper in runs: a hung file in a later run costs only
// itself, and every other file keeps its own fingerprint and size.
TEST(IntakeWorker, HungFilesInALongWalkCostOnlyThemselves)
{
    test::TempDir dir;
    // File number i holds i + 1 bytes, so its size can be worked out from its name: f012.mkv has
    // 13 bytes. Results handed to the wrong row would show up in the checks below.
    for (int i = 0; i < 300; ++i)
        dir.write(QStringLiteral("drop/f%1.mkv").arg(i, 3, 10, QLatin1Char('0')), QByteArray(i + 1, 'x'));
    IntakeEnvironment env = quickEnvironment();
    env.limits.perFile = 200ms;
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    // One hung file near the start and one near the end, so that the loss of the first must not
    // upset the files probed after it.
    const QStringList hung{QStringLiteral("f007.mkv"), QStringLiteral("f270.mkv")};
    env.fingerprint = [released, hung](const QString& path) {
        if (hung.contains(path.section(QLatin1Char('/'), -1)))
            released.wait();
        return QStringLiteral("hash of ") + path;
    };
    const IntakeResult r = intakeWorker(dir.filePath(QStringLiteral("drop")), {}, {}, env);
    release->set_value();
    EXPECT_EQ(r.counts.unreadable, 2);
    // 300 files less the 2 hung ones. This is an ASSERT, but the loop below would also hold for
    // fewer rows, so the count is what shows that no other file was lost.
    ASSERT_EQ(r.rows.size(), 298);
    for (const db::MediaItem& row : r.rows) {
        EXPECT_FALSE(hung.contains(row.fileName));
        // The fake hash contains the path, so it can only match if the answer came back to the row
        // it was asked for.
        EXPECT_EQ(row.fileHash, QStringLiteral("hash of ") + row.originalPath);
        EXPECT_EQ(row.fileSize, row.fileName.mid(1, 3).toInt() + 1) << row.fileName.toStdString();
    }
}

// The helper reads one run while the walk takes the next: rows still come in
// listing order, a second name of a file in a later run is still counted as
// queued, and a copy found runs later is still marked as one.
TEST(IntakeWorker, RowsKeepTheListingOrderAcrossProbeRuns)
{
    test::TempDir dir;
    QStringList listed;
    // Prepending puts f699.mkv first and f000.mkv last, so rows sorted by name would not pass for
    // rows in listing order. All files hold the same byte, but the fake fingerprint below decides
    // what counts as a copy.
    for (int i = 0; i < 700; ++i)
        listed.prepend(dir.write(QStringLiteral("drop/f%1.mkv").arg(i, 3, 10, QLatin1Char('0')), "x"));
    const QString first = listed[5];
    const QString copy = listed[650];
    // A second spelling of listed[10], which is f689.mkv, with "./" in the path. It goes in at
    // index 600, far behind the first spelling, and must count as already queued, not as a
    // duplicate.
    const QString alias = dir.filePath(QStringLiteral("drop/./")) + listed[10].section(QLatin1Char('/'), -1);
    listed.insert(600, alias);
    IntakeEnvironment env = quickEnvironment();
    env.lister = [listed](const QString&, const std::function<bool(const IntakeListingEntry&)>& sink) {
        for (const QString& path : listed)
            sink(IntakeListingEntry{path, path.section(QLatin1Char('/'), -1), true});
    };
    // Gives copy (f049.mkv) the hash of first (f694.mkv) and every other path a hash of its own,
    // so exactly one row may be marked as a duplicate, and it must be the later one.
    env.fingerprint = [copy, first](const QString& path) {
        return QStringLiteral("hash of ") + (path == copy ? first : path);
    };
    const IntakeResult r = intakeWorker(dir.filePath(QStringLiteral("drop")), {}, {}, env);
    EXPECT_EQ(r.counts.alreadyQueued, 1);
    EXPECT_EQ(r.counts.unreadable, 0);
    QStringList expected = listed;
    expected.removeOne(alias);
    QStringList taken;
    for (const db::MediaItem& row : r.rows) {
        taken.append(row.originalPath);
        EXPECT_EQ(row.status == queue_status::duplicate, row.originalPath == copy) << row.fileName.toStdString();
    }
    EXPECT_EQ(taken, expected);
}

// Each test builds its own SortbayQueue on these members. The queue is a local of the test body
// and so is destroyed before the members it was given.
class SortbayQueueTest : public ::testing::Test {
protected:
    test::TempDir dir;
    dbtest::StartupDatabase database;
    PathAccessGuard guard;
    std::shared_ptr<test::FixedAllowedRoots> roots = std::make_shared<test::FixedAllowedRoots>();
    TableAnalyser analyser;
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    SilentSink sink;

    // Only the folder "in" is an allowed root, so tests write under "in/" what should be accepted
    // and elsewhere what should be refused. The guard loads its roots here, before a queue exists.
    void SetUp() override
    {
        roots->roots = {dir.filePath(QStringLiteral("in"))};
        QDir().mkpath(roots->roots.front());
        guard.setRootsSource(roots);
        test::await(guard.loadAllowedRoots());
    }

    // Waits until the pass that intake started has ended.
    static void settle(SortbayQueue& queue)
    {
        // The pass starts from the event loop after intake returns.
        test::drainPendingWork();
        // Runs the event loop while it polls, for up to 10 seconds. On a time-out the failure is
        // recorded but the test goes on, so later checks may fail as a consequence.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !queue.enrichmentRunning() && !queue.isBusy(); }, 10000));
        test::drainPendingWork();
    }
};

TEST_F(SortbayQueueTest, IntakeWritesRowsTalliesAndClearsItsState)
{
    SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink, quickEnvironment());
    const QString show = dir.filePath(QStringLiteral("in/Show"));
    dir.write(QStringLiteral("in/Show/Show.S01E01.mkv"), "1");
    dir.write(QStringLiteral("in/Show/Show.S01E02.mkv"), "2");
    dir.write(QStringLiteral("in/Show/_originals/x.mkv"), "x");
    const QString text = dir.write(QStringLiteral("in/readme.txt"), "t");
    const QString outside = dir.write(QStringLiteral("out/elsewhere.mkv"), "o");

    EXPECT_EQ(test::await(queue.processPaths({outside})), 0);
    EXPECT_TRUE(queue.pathsBeingAdded().isEmpty());
    ASSERT_EQ(queue.lastRefusalReasons().size(), 1);
    EXPECT_TRUE(queue.lastRefusalReasons()[0].contains(outside)) << queue.lastRefusalReasons()[0].toStdString();

    // Only the two episodes are added: the text file is tallied as not a video and the outside
    // path is refused. There is still one refusal reason, not two, because each call starts its
    // reasons afresh.
    EXPECT_EQ(test::await(queue.processPaths({show, text, outside})), 2);
    EXPECT_EQ(queue.lastRefusalReasons().size(), 1);
    EXPECT_EQ(queue.lastIntakeCounts().notVideo, 1);
    EXPECT_EQ(queue.lastIntakeCounts().leftAlone, 1);
    EXPECT_TRUE(queue.pathsBeingAdded().isEmpty());
    EXPECT_TRUE(queue.addedCountsByPath().isEmpty());
    EXPECT_FALSE(queue.isBusy());

    // The same folder again adds nothing and counts both files as queued.
    EXPECT_EQ(test::await(queue.processPaths({show})), 0);
    EXPECT_TRUE(queue.lastRefusalReasons().isEmpty());
    EXPECT_EQ(queue.lastIntakeCounts().alreadyQueued, 2);
    settle(queue);
    const db::QueryResult rows = syncWait(database->select(QStringLiteral("SELECT count(*) FROM media_items")));
    EXPECT_EQ(rows.rows[0][0].integer(), 2);
}

TEST_F(SortbayQueueTest, ALibraryFileMatchedByHandKeepsItsMatchInTheQueue)
{
    const QString film = dir.write(QStringLiteral("in/Films/picked.mkv"), "p");
    const QString other = dir.write(QStringLiteral("in/Films/other.mkv"), "o");
    for (const QString& path : {film, other}) {
        db::LibraryMovie m;
        m.filePath = path;
        m.fileName = QFileInfo(path).fileName();
        m.extension = QStringLiteral(".mkv");
        // The two films differ only in their match source, so any difference between their queue
        // rows must come from "user" against "tvdb".
        m.matchSource = path == film ? QStringLiteral("user") : QStringLiteral("tvdb");
        m.tvdbId = 77;
        m.title = QStringLiteral("Picked Film");
        m.year = QStringLiteral("1999");
        syncWait(database->upsertLibraryMovie(m));
    }
    SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink, quickEnvironment());
    EXPECT_EQ(test::await(queue.processPaths({film, other})), 2);
    settle(queue);
    const db::QueryResult rows = syncWait(database->select(
        QStringLiteral("SELECT file_name, manual_override, candidates_json FROM media_items ORDER BY file_name")));
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][0].text(), QStringLiteral("other.mkv"));
    EXPECT_EQ(rows.rows[0][1].integer(), 0);
    EXPECT_EQ(rows.rows[1][1].integer(), 1);
    // The library's match becomes the row's candidate list, with the id 77 and the year as release
    // date. The fake analyser sets the id 5 on the items it is given, and that must not replace
    // this choice.
    EXPECT_EQ(rows.rows[1][2].text(),
              QStringLiteral(
                  R"([{"id":77,"title":"Picked Film","release_date":"1999","_tvdbOnly":true,"_userMatch":true}])"));
}

TEST_F(SortbayQueueTest, HungPathCountsUnreadableAndOthersGoOn)
{
    IntakeEnvironment env = quickEnvironment();
    // Limits wide enough that a loaded machine still lists the fine folder in time.
    env.limits.perPath = 1s;
    // The hung listing ends when the test does.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    env.lister = [released](const QString& folder, const std::function<bool(const IntakeListingEntry&)>& sink) {
        if (folder.endsWith(QStringLiteral("hung")))
            released.wait();
        else
            sink(IntakeListingEntry{folder + QStringLiteral("/b.mkv"), QStringLiteral("b.mkv"), true});
    };
    // Set above the 1 s limit for the whole path, so it is the path limit that ends the hung
    // folder and not the gap between entries.
    env.limits.betweenEntries = 5s;
    dir.write(QStringLiteral("in/hung/a.mkv"), "a");
    dir.write(QStringLiteral("in/fine/b.mkv"), "b");
    SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink, env);
    EXPECT_EQ(test::await(queue.processPaths(
                  {dir.filePath(QStringLiteral("in/hung")), dir.filePath(QStringLiteral("in/fine"))})),
              1);
    EXPECT_EQ(queue.lastIntakeCounts().unreadable, 1);
    release->set_value();
    settle(queue);
}

// Each path's walk starts from what the walks before it in the same call
// queued, and a second file with the same bytes is a duplicate.
TEST_F(SortbayQueueTest, PathsOfOneCallKnowWhatTheEarlierOnesQueued)
{
    SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink, quickEnvironment());
    const QString first = dir.write(QStringLiteral("in/Show/Show.S01E01.mkv"), "same");
    const QString copy = dir.write(QStringLiteral("in/Copy/Show.S01E01.mkv"), "same");
    // The folder queues first, the same file given by itself is then already queued, and copy adds
    // a row marked as a duplicate. That makes 2 rows added, since a duplicate still counts as one.
    EXPECT_EQ(test::await(queue.processPaths({dir.filePath(QStringLiteral("in/Show")), first, copy})), 2);
    EXPECT_EQ(queue.lastIntakeCounts().alreadyQueued, 1);
    settle(queue);
    const db::QueryResult rows = syncWait(
        database->select(QStringLiteral("SELECT original_path, status FROM media_items ORDER BY original_path")));
    ASSERT_EQ(rows.rows.size(), 2u);
    // Sorted by path, "in/Copy" comes before "in/Show", so the copy is row 0 although it was
    // queued last. Its status is read after the pass has ended, so the pass must leave duplicates
    // as they are.
    EXPECT_EQ(rows.rows[0][0].text(), copy);
    EXPECT_EQ(rows.rows[0][1].text(), QString(queue_status::duplicate));
    EXPECT_EQ(rows.rows[1][0].text(), first);
}

// The time-out that guards an intake waits out its whole limit (minutes)
// after the intake answered; it must not keep the answer's rows alive, or
// each intake of a large tree stays in memory until then.
TEST_F(SortbayQueueTest, AnAnsweredIntakeKeepsNoneOfItsRows)
{
    IntakeEnvironment env = quickEnvironment();
    // Far longer than the 5 second wait at the end, so if the time-out held on to the rows, the
    // hash would still be shared when that wait runs out.
    env.limits.perPath = 10min;
    // The file's fingerprint is one text of the test's; once nothing else
    // holds a copy of it, the test's copy is alone again.
    const QString hash = QString::number(0xfeedfacecafeULL, 16);
    // QString shares its text and counts the holders; isDetached() is true only for a single
    // holder. The text is made at run time because a literal's static text has no such count.
    ASSERT_TRUE(hash.isDetached());
    // The lambda captures a pointer, so copies of the lambda do not add holders. Only the strings
    // it returns do, and those are the ones being tracked.
    const QString* hashText = &hash;
    env.fingerprint = [hashText](const QString&) { return *hashText; };
    dir.write(QStringLiteral("in/Show/Show.S01E01.mkv"), "1");
    SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink, env);
    EXPECT_EQ(test::await(queue.processPaths({dir.filePath(QStringLiteral("in/Show"))})), 1);
    settle(queue);
    EXPECT_FALSE(statusOf(*database, QStringLiteral("Show.S01E01.mkv")).isEmpty());
    // The walk's thread lets go of its copies as it ends, just after answering.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hash.isDetached(); }, 5000));
}

TEST_F(SortbayQueueTest, PassSettlesEveryPendingItemOnceAtATime)
{
    SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink, quickEnvironment());
    analyser.statusByName = {{QStringLiteral("ready.mkv"), QStringLiteral("Ready")},
                             {QStringLiteral("review.mkv"), QStringLiteral("Review")}};
    // Neither stuck.mkv nor the "more" files are in the table, so the analyser hands them back as
    // "Pending" and the pass has to settle them as "Review".
    QStringList names{QStringLiteral("ready.mkv"), QStringLiteral("review.mkv"), QStringLiteral("stuck.mkv"),
                      QStringLiteral("boom.mkv")};
    for (int i = 0; i < 8; ++i)
        names.append(QStringLiteral("more%1.mkv").arg(i));
    for (const QString& name : names) {
        db::MediaItem row;
        row.originalPath = dir.write(QStringLiteral("in/") + name, name.toUtf8());
        row.fileName = name;
        row.extension = QStringLiteral(".mkv");
        row.type = QStringLiteral("Movie");
        row.status = QStringLiteral("Pending");
        syncWait(database->putMediaItem(row));
    }
    // This file is never written to disk, so the pass must fail the row before it reaches the
    // analyser.
    db::MediaItem gone;
    gone.originalPath = dir.filePath(QStringLiteral("in/gone.mkv"));
    gone.fileName = QStringLiteral("gone.mkv");
    gone.extension = QStringLiteral(".mkv");
    gone.type = QStringLiteral("Movie");
    gone.status = QStringLiteral("Pending");
    gone.newName = QStringLiteral("Queued...");
    syncWait(database->putMediaItem(gone));
    // Starts as a copy of gone, including the "Queued..." name, but has a file on disk and a
    // status left over from a pass that did not finish. The pass must move it to "Review" without
    // analysing it.
    db::MediaItem leaked = gone;
    leaked.id = 0;
    leaked.originalPath = dir.write(QStringLiteral("in/leaked.mkv"), "l");
    leaked.fileName = QStringLiteral("leaked.mkv");
    leaked.status = QStringLiteral("Processing...");
    syncWait(database->putMediaItem(leaked));

    // A QCoro task starts running when it is called, not when it is awaited, so the pass is
    // already under way at the next line.
    QCoro::Task<> first = queue.enrichQueue();
    EXPECT_TRUE(queue.enrichmentRunning());
    test::await(queue.enrichQueue());  // returns at once while a pass runs
    test::await(std::move(first));
    settle(queue);

    // The 4 named files and the 8 "more" files; gone.mkv and leaked.mkv must not reach the
    // analyser.
    EXPECT_EQ(analyser.calls, 12);
    EXPECT_LE(analyser.mostInside, 4);
    // Together with the upper bound of 4, this shows that the items really overlap instead of
    // being taken one after another.
    EXPECT_GE(analyser.mostInside, 2);
    EXPECT_EQ(statusOf(*database, QStringLiteral("ready.mkv")), QStringLiteral("Ready"));
    EXPECT_EQ(statusOf(*database, QStringLiteral("review.mkv")), QStringLiteral("Review"));
    EXPECT_EQ(statusOf(*database, QStringLiteral("stuck.mkv")), QStringLiteral("Review"));
    EXPECT_EQ(statusOf(*database, QStringLiteral("boom.mkv")), QStringLiteral("Error"));
    EXPECT_EQ(statusOf(*database, QStringLiteral("gone.mkv")), QStringLiteral("Error"));
    EXPECT_EQ(statusOf(*database, QStringLiteral("leaked.mkv")), QStringLiteral("Review"));
    const db::QueryResult pending =
        syncWait(database->select(QStringLiteral("SELECT count(*) FROM media_items WHERE status = 'Pending'")));
    EXPECT_EQ(pending.rows[0][0].integer(), 0);

    const db::QueryResult logs = syncWait(database->select(QStringLiteral(
        "SELECT file_name, error_log, new_name FROM media_items WHERE file_name IN ('boom.mkv', 'gone.mkv', "
        "'leaked.mkv') ORDER BY file_name")));
    ASSERT_EQ(logs.rows.size(), 3u);
    // The rows come back as boom, gone, leaked. The error text follows a line break even though
    // the log was empty before.
    EXPECT_EQ(logs.rows[0][1].text(), QStringLiteral("\nlookup exploded"));
    EXPECT_TRUE(logs.rows[1][1].text().startsWith(QStringLiteral("File not found on disk")));
    EXPECT_TRUE(logs.rows[1][1].text().contains(gone.originalPath));
    EXPECT_TRUE(logs.rows[1][2].isNull());
    EXPECT_TRUE(logs.rows[2][1].text().endsWith(
        QStringLiteral("\nProcessing did not finish for this item — send it to the renamer again to retry.")));
    EXPECT_TRUE(logs.rows[2][2].isNull());
    // Only a failed lookup is listed here and sent to the sink. The missing file also ends as
    // "Error", but neither place reports it.
    EXPECT_EQ(queue.enrichmentProgress().recentErrors, QStringList{QStringLiteral("boom.mkv: lookup exploded")});
    ASSERT_EQ(sink.sent.size(), 1);
    EXPECT_EQ(sink.sent[0].value(QStringLiteral("file")).toString(), QStringLiteral("boom.mkv"));
    EXPECT_FALSE(queue.enrichmentProgress().running);
}

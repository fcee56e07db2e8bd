// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "database/access/AppDatabase.h"
#include "library/parse/MediaName.h"
#include "library/probe/MediaTags.h"
#include "library/storage/Fingerprint.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/sortbay/ChosenNamesOverlay.h"
#include "naming/sortbay/ContentAnalysisPhase.h"
#include "naming/sortbay/QueueDuplicates.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/SortbayQueue.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"
#include "tests/naming/sortbay/FakeMetadataLookups.h"
#include "tests/naming/sortbay/NoContentAnalysis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>

using namespace pel;

namespace queue_checks {

// Drops every notification, so that a SortbayQueue can be built without an outlet for messages.
// The other helpers here follow the same plan: lookups, content analysis and naming are scripted,
// while rows pass through a real database and most files are real ones in a temporary folder. A
// test stores rows, runs a check or a pass, and reads the rows again to see what was saved.
class QuietSink : public NotificationSink {
public:
    QCoro::Task<> notify(QString, QVariantMap) override { co_return; }
};

// The organise step reduced to what these tests look at: a chosen show name
// becomes "<name> - SxxEyy<ext>", and an item is in place when that is its
// current file name.
class NamePlanner : public OrganiseNamingPlanner {
public:
    // Makes regenerateName throw, to see how a walk over the queue takes a failing step.
    bool fail = false;
    bool hasEpisodeMarker(const QString&, const QString&) const override { return false; }
    QString tvDestinationFolder(const QString& show, const QString&, const QString&,
                                std::optional<int> season) const override
    {
        // The season is not padded, so season 3 gives "Season 3"; a missing season counts as 1.
        return show + QStringLiteral("/Season ") + QString::number(season.value_or(1));
    }
    QString movieDestinationFolder(const QString&, const QString&, const QString&, const std::optional<QString>&,
                                   const std::optional<QString>&, const std::optional<QString>&) const override
    {
        return {};
    }
    bool regenerateName(QueueNamingItem& item, const ChosenNames& chosen, const NameFormatOptions&,
                        bool force) const override
    {
        if (fail)
            throw std::runtime_error("organise step failed");
        // Names typed by the user and items without a proposal are refused before the chosen names
        // are even looked at.
        if (item.customNameApplied || !item.newName || item.newName->isEmpty())
            return false;
        const std::optional<QString> name = chosen.showName(item.tvdbId, item.tmdbId);
        // `namePartsJson` holds the show name last applied, so a second run with the same name
        // reports no change unless it is forced.
        if (!name || (!force && *name == item.namePartsJson))
            return false;
        // Season 1, episode 2 and ".mkv" under the name "Chosen" give "Chosen - S01E02.mkv";
        // missing numbers count as 1.
        item.newName = *name +
                       QStringLiteral(" - S%1E%2")
                           .arg(item.season.value_or(1), 2, 10, QLatin1Char('0'))
                           .arg(item.episode.value_or(1), 2, 10, QLatin1Char('0')) +
                       item.extension;
        item.namePartsJson = *name;
        return true;
    }
    bool isInTargetFolder(const QueueNamingItem& item, const QString&) const override
    {
        // An item without a proposal never equals its file name, so it is not in place.
        return item.newName == item.fileName;
    }
};

// Holds the database's one worker until let go, so that reads asked for
// meanwhile wait in line behind it however fast the machine is: a read that
// could finish before its caller suspends would otherwise let a walk run
// ahead of what a test does next.
class WorkerHold {
public:
    // The job is handed to the worker while the members are set up, and it uses both semaphores at
    // once. They must therefore be declared before `m_job`, so that they exist when it starts.
    explicit WorkerHold(db::AppDatabase& database)
        : m_job(database.onWorker<void>([this](db::SqliteConnection&) {
              m_started.release();
              m_letGo.acquire();
          }))
    {
        // Waits until the job really runs. Without this, a read asked for right after the
        // constructor could still get in ahead of it.
        m_started.acquire();
    }
    // Lets go even when a test leaves early, so the worker is not left blocked and the job has
    // ended before its semaphores are destroyed.
    ~WorkerHold() { letGo(); }
    void letGo()
    {
        // The task is moved out when it is awaited, so a second call, such as the destructor's
        // after an explicit one, must stop here.
        if (m_done)
            return;
        m_done = true;
        // The release has to come before the wait: the job cannot end until it has this permit.
        m_letGo.release();
        test::await(std::move(m_job));
    }

private:
    QSemaphore m_started;
    QSemaphore m_letGo;
    bool m_done = false;
    QCoro::Task<> m_job;
};

// Holds a single name, for a show known by its TVDB id, so items with another id or none get no
// chosen name.
ChosenNames chosenShow(qint64 tvdbId, const QString& name)
{
    return ChosenNames({ChosenNameRow{1, QStringLiteral("show"), tvdbId, std::nullopt, name}}, {});
}

// Fills in a row without storing it. Name and extension come from the path alone, so the file need
// not exist; only the last suffix counts, so "Show.S01E03.avi.mkv" gets ".mkv".
db::MediaItem row(const QString& path, const QString& status, const QString& type = QStringLiteral("TV"))
{
    db::MediaItem item;
    item.originalPath = path;
    item.fileName = QFileInfo(path).fileName();
    item.extension = QLatin1Char('.') + QFileInfo(path).suffix();
    item.type = type;
    item.status = status;
    return item;
}

// Reads the row afresh, so tests compare what was saved and not the object they hold. The result
// is dereferenced, so the id must exist.
db::MediaItem stored(db::AppDatabase& database, qint64 id)
{
    db::Values args;
    args.push_back(db::Value(id));
    return *syncWait(database.selectSingle<db::MediaItem>(QStringLiteral("WHERE id = ?"), args));
}

// A video lookup that settles each file as a table says.
class ScriptedAnalyser : public QueueItemAnalyser {
public:
    // Must be set wherever a lookup is expected, as calling an empty std::function throws. Tests
    // that expect no lookup may leave it empty.
    std::function<void(db::MediaItem&)> script;
    int calls = 0;
    QCoro::Task<> analyseMediaItem(db::MediaItem& item, std::function<void(const QString&)>) override
    {
        ++calls;
        // The item is changed in place through the reference, and the caller sees the result there
        // once the task has ended.
        script(item);
        co_return;
    }
    void rememberIdentifiedShow(const db::MediaItem&) override {}
};

class ScriptedContent : public QueueContentAnalyser {
public:
    QHash<QString, ContentAnalysisResult> results;
    QStringList asked;
    QCoro::Task<std::optional<ContentAnalysisResult>> analyseQueueItemByContent(
        db::MediaItem item, ContentAnalysisSettings, std::function<void(const QString&)> progress) override
    {
        // Noted before the answer is decided, so items that get no answer are listed as well.
        asked.append(item.fileName);
        // Called unchecked, so the queue has to pass a real function here.
        progress(QStringLiteral("Reading subtitles..."));
        // An item without a TVDB id gets no answer even when one is scripted for its file name.
        if (!item.tvdbId || !results.contains(item.fileName))
            co_return std::nullopt;
        co_return results.value(item.fileName);
    }
};

// Awaiting enrichQueue may not cover the whole pass, so events are handled until the queue says it
// is idle. The loop is limited to 200 rounds, so a pass that never ends shows up as failed
// expectations and not as a loop without end.
void runPass(SortbayQueue& queue)
{
    test::await(queue.enrichQueue());
    for (int i = 0; i < 200 && queue.enrichmentRunning(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Each test gets a fresh folder and a fresh database, so ids and rows never carry over from one
// test to the next.
class QueueChecksTest : public ::testing::Test {
protected:
    test::TempDir dir;
    dbtest::StartupDatabase database;

    qint64 put(db::MediaItem item) { return syncWait(database->putMediaItem(item)); }
};

TEST_F(QueueChecksTest, DuplicateCheckFlagsAllButTheFirstOfEachGroup)
{
    // The contents decide what counts as a copy: `clean1` and `copy1` both hold "one", while
    // `other1` is the same episode with different bytes.
    const QString clean1 = dir.write(QStringLiteral("a/Show.S01E01.mkv"), "one");
    const QString other1 = dir.write(QStringLiteral("b/Show.S01E01.mkv"), "another");
    const QString copy1 = dir.write(QStringLiteral("c/Show.S01E01.copy.mkv"), "one");
    const QString clean2 = dir.write(QStringLiteral("a/Show.S01E02.mkv"), "two");
    const QString garbled2 = dir.write(QStringLiteral("b/Show.S01E02.mkv.mkv"), "two again");
    const QString garbledFirst = dir.write(QStringLiteral("a/Show.S01E03.avi.mkv"), "three");
    const QString clean3 = dir.write(QStringLiteral("b/Show.S01E03.mkv"), "three again");
    const QString noIdA = dir.write(QStringLiteral("a/Other.S02E01.mkv"), "x");
    const QString noIdB = dir.write(QStringLiteral("b/Other.S02E01 (1).mkv"), "y");
    const QString nameA = dir.write(QStringLiteral("a/Name.S05E01.mkv"), "n1");
    const QString nameB = dir.write(QStringLiteral("b/Name.S05E02.mkv"), "n2");
    const QString filmA = dir.write(QStringLiteral("a/Film.mkv"), "f");
    const QString filmB = dir.write(QStringLiteral("b/Film.mkv"), "g");

    // Stores one episode row; without a name the item has no proposal at all.
    auto episode = [&](const QString& path, const QString& status, std::optional<qint64> tvdb, qint64 season, qint64 ep,
                       const QString& name = QString()) {
        db::MediaItem item = row(path, status);
        item.tvdbId = tvdb;
        item.season = season;
        item.episode = ep;
        if (!name.isEmpty())
            item.newName = name;
        return put(item);
    };
    const qint64 first = episode(clean1, QStringLiteral("Ready"), 7, 1, 1, QStringLiteral("Show - S01E01.mkv"));
    const qint64 version = episode(other1, QStringLiteral("Local Ready"), 7, 1, 1);
    const qint64 copy = episode(copy1, QStringLiteral("Review"), 7, 1, 1);
    // The same file as `first`, spelled with "/./". It is stored fourth and still becomes the
    // reference, so the order of storing alone does not decide.
    const qint64 samePath = episode(dir.filePath(QStringLiteral("a/./Show.S01E01.mkv")), QStringLiteral("Ready"), 7, 1,
                                    1, QStringLiteral("Show - S01E01.mkv"));
    const qint64 e2 = episode(clean2, QStringLiteral("Ready"), 7, 1, 2);
    // The doubled extension turns what would be a version conflict into a review. In the next pair
    // the odd name comes first and is itself the reference, so it stays "Ready" and the clean file
    // is flagged.
    const qint64 malformed = episode(garbled2, QStringLiteral("Ready"), 7, 1, 2);
    const qint64 malformedFirst = episode(garbledFirst, QStringLiteral("Ready"), 7, 1, 3);
    const qint64 cleanAfter = episode(clean3, QStringLiteral("Ready"), 7, 1, 3);
    // Without ids the two are still grouped, through the show text of their file names and their
    // equal season and episode.
    const qint64 prefixA = episode(noIdA, QStringLiteral("Ready"), std::nullopt, 2, 1);
    const qint64 prefixB = episode(noIdB, QStringLiteral("Ready"), std::nullopt, 2, 1);
    // Different episodes that would get the same name also clash; the comparison ignores case and
    // outer spaces.
    const qint64 named1 = episode(nameA, QStringLiteral("Ready"), 9, 5, 1, QStringLiteral("Same Name.mkv"));
    const qint64 named2 = episode(nameB, QStringLiteral("Ready"), 9, 5, 2, QStringLiteral("  same name.MKV "));
    // Shares S01E02 with `e2` but is already marked, so the check leaves it alone and writes no
    // reason to it.
    const qint64 settled =
        episode(dir.write(QStringLiteral("d/Show.S01E02.mkv"), "z"), QStringLiteral("Duplicate"), 7, 1, 2);
    db::MediaItem film = row(filmA, QStringLiteral("Ready"), QStringLiteral("Movie"));
    // Two films with the same proposal and different contents are both left "Ready": a shared name
    // is a conflict between episodes here, not between films.
    film.newName = QStringLiteral("Film.mkv");
    const qint64 film1 = put(film);
    film = row(filmB, QStringLiteral("Ready"), QStringLiteral("Movie"));
    film.newName = QStringLiteral("Film.mkv");
    const qint64 film2 = put(film);

    // Without a set of ids every group is compared.
    test::await(checkQueueDuplicates(*database, std::nullopt, defaultQueueFingerprint()));

    const struct {
        qint64 id;
        const char* status;
        const char* errorLog;
        bool keepsName;
    } expected[] = {
        // The other spelling of the same path sorts first and is the reference.
        {samePath, "Ready", nullptr, true},
        {first, "Duplicate", "Same file path imported multiple times.", false},
        {version, "Version Conflict", "Different file, same episode. Review required.", true},
        {copy, "Duplicate", "Exact copy of Show.S01E01.mkv", false},
        {e2, "Ready", nullptr, true},
        {malformed, "Review",
         "Same S/E as another file but filename looks malformed (double-extension or garbled title). Verify "
         "manually.",
         true},
        {malformedFirst, "Ready", nullptr, true},
        {cleanAfter, "Version Conflict", "Different file, same episode. Review required.", true},
        {prefixA, "Ready", nullptr, true},
        {prefixB, "Version Conflict", "Different file, same episode. Review required.", true},
        {named1, "Ready", nullptr, true},
        {named2, "Version Conflict", "Different file, same episode. Review required.", true},
        {settled, "Duplicate", nullptr, true},
        {film1, "Ready", nullptr, true},
        {film2, "Ready", nullptr, true},
    };
    for (const auto& e : expected) {
        const db::MediaItem item = stored(*database, e.id);
        EXPECT_EQ(item.status, QString::fromUtf8(e.status)) << item.originalPath.toStdString();
        // A row that is not flagged must have no reason at all, which is not the same as an empty
        // text.
        EXPECT_EQ(item.errorLog, e.errorLog ? std::optional<QString>(QString::fromUtf8(e.errorLog)) : std::nullopt)
            << item.originalPath.toStdString();
        // `first` had a proposal and must have lost it: a duplicate is not to be renamed.
        if (!e.keepsName) {
            EXPECT_FALSE(item.newName) << item.originalPath.toStdString();
        }
    }
    // Fingerprints read for the comparison are kept.
    EXPECT_TRUE(stored(*database, samePath).fileHash);
    // The hashes are saved with the rows, so a later check can use them without reading the files
    // again.
    EXPECT_TRUE(stored(*database, copy).fileHash);
}

TEST_F(QueueChecksTest, DuplicateCheckRestrictionAndUnreadableFiles)
{
    const QString a = dir.write(QStringLiteral("a/Show.S01E01.mkv"), "one");
    // The path is formed but no file is written there, so taking its fingerprint has to fail.
    const QString gone = dir.filePath(QStringLiteral("b/Show.S01E01.mkv"));
    const QString c = dir.write(QStringLiteral("a/Show.S01E02.mkv"), "two");
    const QString d = dir.write(QStringLiteral("b/Show.S01E02.mkv"), "two");
    auto episode = [&](const QString& path, qint64 ep) {
        db::MediaItem item = row(path, QStringLiteral("Ready"));
        item.tvdbId = 3;
        item.season = 1;
        item.episode = ep;
        return put(item);
    };
    const qint64 reference = episode(a, 1);
    const qint64 missing = episode(gone, 1);
    episode(c, 2);
    const qint64 copy = episode(d, 2);

    // Only groups that hold a restricted id are compared.
    test::await(checkQueueDuplicates(*database, QSet<qint64>{copy}, defaultQueueFingerprint()));
    EXPECT_EQ(stored(*database, copy).status, QStringLiteral("Duplicate"));
    EXPECT_EQ(stored(*database, missing).status, QStringLiteral("Ready"));

    // A file that cannot be fingerprinted is logged and compared as another file;
    // the check goes on to the next group.
    LogCapture log;
    test::await(checkQueueDuplicates(*database, std::nullopt, defaultQueueFingerprint()));
    EXPECT_EQ(stored(*database, reference).status, QStringLiteral("Ready"));
    EXPECT_EQ(stored(*database, missing).status, QStringLiteral("Version Conflict"));
    // No fingerprint is stored after a failed reading, so nothing false can match this file later.
    EXPECT_FALSE(stored(*database, missing).fileHash);
    EXPECT_TRUE(log.contains(QStringLiteral("no fingerprint for ") + gone));
}

TEST_F(QueueChecksTest, IntakeCopyTakesOverTheFirstCopysMatchAndThePassFindsBinaryCopies)
{
    PathAccessGuard guard;
    ScriptedAnalyser analyser;
    // Settles every lookup as "Ready", so a row that ends as "Duplicate" was stopped before it got
    // here.
    analyser.script = [](db::MediaItem& item) {
        item.status = QStringLiteral("Ready");
        item.newName = QStringLiteral("Named.mkv");
    };
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    QuietSink sink;
    SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink);

    const QString original = dir.write(QStringLiteral("in/Show.S01E01.mkv"), "same bytes");
    db::MediaItem first = row(original, QStringLiteral("Ready"));
    // Taken directly from the file, so it equals what the pass works out for other files with the
    // same bytes.
    first.fileHash = fingerprintFileNow(original);
    first.tvdbId = 12;
    first.season = 1;
    first.episode = 1;
    first.newName = QStringLiteral("Show - S01E01.mkv");
    first.candidatesJson = QStringLiteral(R"([{"id":12,"name":"Show"}])");
    first.manualOverride = true;
    const qint64 firstId = put(first);

    // Comes as the intake would leave it: marked as a duplicate, with a hash and a reason but no
    // match of its own.
    QList<db::MediaItem> rows{row(dir.write(QStringLiteral("in/copy.mkv"), "same bytes"), QStringLiteral("Duplicate"))};
    rows[0].fileHash = first.fileHash;
    rows[0].errorLog = QStringLiteral("Duplicate file hash detected.");
    std::function<QCoro::Task<>(db::AppDatabase&)> insert = [rows](db::AppDatabase& tx) -> QCoro::Task<> {
        // Writes through the handle the transaction hands in, so the copying of matches and the
        // inserts belong to one transaction.
        co_await insertIntakeRows(tx, rows);
    };
    test::await(database->transaction(std::move(insert)));
    db::Values args;
    args.push_back(db::Value(firstId));
    // Only two rows exist at this point, so the one with another id must be the copy.
    const db::MediaItem copy = *syncWait(database->selectSingle<db::MediaItem>(QStringLiteral("WHERE id <> ?"), args));
    // Status and reason stay the copy's own; only the match is taken over.
    EXPECT_EQ(copy.status, QStringLiteral("Duplicate"));
    EXPECT_EQ(copy.errorLog, QStringLiteral("Duplicate file hash detected."));
    EXPECT_EQ(copy.newName, first.newName);
    EXPECT_EQ(copy.tvdbId, 12);
    EXPECT_EQ(copy.episode, 1);
    EXPECT_EQ(copy.candidatesJson, first.candidatesJson);
    EXPECT_TRUE(copy.manualOverride);

    // A pending video without a fingerprint whose bytes an older row holds at a
    // path that still exists is marked before any lookup; the same file queued
    // again under its own path is looked up.
    const qint64 binary = put(row(dir.write(QStringLiteral("in/again.mkv"), "same bytes"), QStringLiteral("Pending")));
    const qint64 fresh = put(row(dir.write(QStringLiteral("in/fresh.mkv"), "fresh"), QStringLiteral("Pending")));
    runPass(queue);
    EXPECT_EQ(stored(*database, binary).status, QStringLiteral("Duplicate"));
    EXPECT_EQ(stored(*database, binary).errorLog, QStringLiteral("Exact binary duplicate of: Show.S01E01.mkv"));
    EXPECT_EQ(stored(*database, fresh).status, QStringLiteral("Ready"));
    EXPECT_TRUE(stored(*database, fresh).fileHash);
    // Only `fresh` is looked up: `binary` is stopped as a copy, and the two older rows are not
    // pending.
    EXPECT_EQ(analyser.calls, 1);
}

// The rows go to the worker a run at a time, the next run made while the one
// before is written: every row lands once, in the order given, and a copy in
// a later run still takes over its first copy's match.
TEST_F(QueueChecksTest, IntakeRowsOfManyRunsLandInTheirOrder)
{
    // These paths name no files. Only the stored texts are compared, so nothing here may read from
    // disk.
    db::MediaItem first = row(QStringLiteral("/in/first.mkv"), QStringLiteral("Ready"));
    first.fileHash = QStringLiteral("same");
    first.tvdbId = 12;
    const qint64 firstId = put(first);
    QList<db::MediaItem> rows;
    for (int i = 0; i < 450; ++i)
        rows.append(row(QStringLiteral("/in/f%1.mkv").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Pending")));
    // Placed near the end of the 450 so that it is written in a later run than the first rows.
    rows[440].status = QStringLiteral("Duplicate");
    rows[440].fileHash = first.fileHash;
    std::function<QCoro::Task<>(db::AppDatabase&)> insert = [rows](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await insertIntakeRows(tx, rows);
    };
    test::await(database->transaction(std::move(insert)));
    db::Values args;
    args.push_back(db::Value(firstId));
    // Ids grow as rows are inserted, so sorting by id gives the order of writing, which must be
    // the order of the list.
    const QList<db::MediaItem> written =
        syncWait(database->selectRecords<db::MediaItem>(QStringLiteral("WHERE id <> ? ORDER BY id"), args));
    ASSERT_EQ(written.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(written[i].originalPath, rows[i].originalPath);
    EXPECT_EQ(written[440].tvdbId, 12);
    // The neighbour has no fingerprint and must not pick up the match meant for the row after it.
    EXPECT_FALSE(written[439].tvdbId);
}

// Many copies in one intake, past one statement's share of paths: each takes
// over the match of the first row with its own fingerprint, stored before or
// queued earlier in the same intake; a copy with no other row and a row that
// is not a copy keep what they came with.
TEST_F(QueueChecksTest, IntakeCopiesOfSeveralFirstsTakeEachTheirOwnMatch)
{
    // Fills nearly every field a match can hold, so a field left out of the takeover shows up
    // below.
    db::MediaItem showFirst = row(QStringLiteral("/in/show.mkv"), QStringLiteral("Ready"));
    showFirst.fileHash = QStringLiteral("show");
    showFirst.tvdbId = 12;
    showFirst.season = 3;
    showFirst.episode = 4;
    showFirst.episodeEnd = 5;
    showFirst.episodeTitle = QStringLiteral("Two Parts");
    showFirst.newName = QStringLiteral("Show - S03E04-E05.mkv");
    showFirst.destinationPath = QStringLiteral("Show/Season 03");
    showFirst.manualOverride = true;
    put(showFirst);
    db::MediaItem filmFirst = row(QStringLiteral("/in/film.mkv"), QStringLiteral("Ready"), QStringLiteral("Movie"));
    filmFirst.fileHash = QStringLiteral("film");
    filmFirst.tmdbId = 77;
    filmFirst.overview = QStringLiteral("A film.");
    filmFirst.candidatesJson = QStringLiteral(R"([{"id":77}])");
    filmFirst.newName = QStringLiteral("Film (2001).mkv");
    put(filmFirst);

    QList<db::MediaItem> rows;
    // The four-digit numbers keep every path distinct, which the look-up by path at the end needs.
    for (int i = 0; i < 1100; ++i)
        rows.append(row(QStringLiteral("/in/f%1.mkv").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Pending")));
    // Gives the copy a type and a name of its own. Where a first row exists both must be replaced,
    // and where none exists both must stay.
    const auto copyOf = [&](qsizetype i, const QString& hash) {
        rows[i].status = QStringLiteral("Duplicate");
        rows[i].fileHash = hash;
        rows[i].type = QStringLiteral("Other");
        rows[i].newName = QStringLiteral("own name");
    };
    copyOf(3, QStringLiteral("film"));
    copyOf(600, QStringLiteral("show"));
    copyOf(1099, QStringLiteral("film"));
    // The first of "episode" comes in this intake, with its own guess only.
    rows[10].fileHash = QStringLiteral("episode");
    rows[10].season = 2;
    copyOf(1050, QStringLiteral("episode"));
    copyOf(700, QStringLiteral("alone"));
    rows[20].fileHash = QStringLiteral("show");  // the same bytes, not taken as a copy
    std::function<QCoro::Task<>(db::AppDatabase&)> insert = [rows](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await insertIntakeRows(tx, rows);
    };
    test::await(database->transaction(std::move(insert)));

    QHash<QString, db::MediaItem> byPath;
    for (const db::MediaItem& item : syncWait(database->selectRecords<db::MediaItem>()))
        byPath.insert(item.originalPath, item);
    // Finds a stored row by the path its list entry had, so the checks do not depend on ids.
    const auto at = [&](qsizetype i) { return byPath.value(rows[i].originalPath); };
    for (const qsizetype i : {qsizetype(3), qsizetype(1099)}) {
        SCOPED_TRACE(i);
        const db::MediaItem copy = at(i);
        EXPECT_EQ(copy.type, QStringLiteral("Movie"));
        EXPECT_EQ(copy.tmdbId, 77);
        EXPECT_EQ(copy.overview, filmFirst.overview);
        EXPECT_EQ(copy.candidatesJson, filmFirst.candidatesJson);
        EXPECT_EQ(copy.newName, filmFirst.newName);
        // The film's first row was not set by hand, so its copies are not either; the show's copy
        // further down does take the mark over.
        EXPECT_FALSE(copy.manualOverride);
        EXPECT_EQ(copy.status, QStringLiteral("Duplicate"));
    }
    const db::MediaItem showCopy = at(600);
    EXPECT_EQ(showCopy.type, QStringLiteral("TV"));
    EXPECT_EQ(showCopy.tvdbId, 12);
    EXPECT_EQ(showCopy.season, 3);
    EXPECT_EQ(showCopy.episode, 4);
    EXPECT_EQ(showCopy.episodeEnd, 5);
    EXPECT_EQ(showCopy.episodeTitle, showFirst.episodeTitle);
    EXPECT_EQ(showCopy.newName, showFirst.newName);
    EXPECT_EQ(showCopy.destinationPath, showFirst.destinationPath);
    EXPECT_TRUE(showCopy.manualOverride);
    const db::MediaItem episodeCopy = at(1050);
    EXPECT_EQ(episodeCopy.type, QStringLiteral("TV"));
    EXPECT_EQ(episodeCopy.season, 2);
    // The first row has no name, so the copy's "own name" is cleared: the match is taken over
    // whole, gaps included.
    EXPECT_FALSE(episodeCopy.newName);
    const db::MediaItem alone = at(700);
    // No other row has this hash, so there is nothing to take over and the row stays as it came.
    EXPECT_EQ(alone.type, QStringLiteral("Other"));
    EXPECT_EQ(alone.newName, QStringLiteral("own name"));
    const db::MediaItem sameBytes = at(20);
    EXPECT_EQ(sameBytes.status, QStringLiteral("Pending"));
    EXPECT_FALSE(sameBytes.tvdbId);
    EXPECT_FALSE(sameBytes.newName);
}

TEST_F(QueueChecksTest, PicturesMusicAndOtherFilesAreNamedFromThemselves)
{
    PathAccessGuard guard;
    ScriptedAnalyser analyser;
    // Fails the test as soon as any file here reaches the video lookup.
    analyser.script = [](db::MediaItem&) { FAIL() << "no lookup for files named from themselves"; };
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    QuietSink sink;
    SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink);
    SortbayQueueServices services;
    services.ffprobe = [] { return std::optional<QString>(test::ffprobePath()); };
    MemoryPreferences preferences;
    // Decides how a date becomes a name; the untagged file below is named in this form.
    preferences.values.insert(QStringLiteral("capture_date_format"), QStringLiteral("compact"));
    services.preferences = &preferences;
    queue.setServices(services);

    test::MediaSpec song;
    song.seconds = 0.5;
    // Without a video codec the file made has sound only and is treated as music.
    song.videoCodec.clear();
    song.extraArgs = {QStringLiteral("-metadata"), QStringLiteral("title=Blue Morning"), QStringLiteral("-metadata"),
                      QStringLiteral("artist=The Tones")};
    QString error;
    const QString tagged = test::makeMedia(dir.filePath(QStringLiteral("in/track01.m4a")), song, &error);
    ASSERT_FALSE(tagged.isEmpty()) << error.toStdString();
    // The title equals the base of the file name, so the proposal is the name the file already
    // has.
    song.extraArgs = {QStringLiteral("-metadata"), QStringLiteral("title=Done")};
    const QString alreadyNamed = test::makeMedia(dir.filePath(QStringLiteral("in/Done.m4a")), song, &error);
    ASSERT_FALSE(alreadyNamed.isEmpty()) << error.toStdString();
    song.extraArgs.clear();
    const QString untagged = test::makeMedia(dir.filePath(QStringLiteral("in/untagged.m4a")), song, &error);
    ASSERT_FALSE(untagged.isEmpty()) << error.toStdString();
    const QString document = dir.write(QStringLiteral("in/notes.pdf"), "%PDF-1.4");

    // The type given is "Unknown", so the pass has to tell the kind from the file itself.
    const qint64 taggedId = put(row(tagged, QStringLiteral("Pending"), QStringLiteral("Unknown")));
    const qint64 namedId = put(row(alreadyNamed, QStringLiteral("Pending"), QStringLiteral("Unknown")));
    const qint64 untaggedId = put(row(untagged, QStringLiteral("Pending"), QStringLiteral("Unknown")));
    db::MediaItem doc = row(document, QStringLiteral("Pending"), QStringLiteral("Unknown"));
    // An old reason is planted to see that the pass clears it.
    doc.errorLog = QStringLiteral("old reason");
    const qint64 docId = put(doc);
    runPass(queue);

    const db::MediaItem music = stored(*database, taggedId);
    EXPECT_EQ(music.status, QStringLiteral("Ready"));
    // Artist and title are joined as "artist - title", and the file keeps its extension.
    EXPECT_EQ(music.newName, QStringLiteral("The Tones - Blue Morning.m4a"));
    EXPECT_EQ(music.matchDebugLog, QStringLiteral("\n[file-params] audio: named from the file, no lookup"));
    // A proposal equal to the current name means nothing to do, and it is not stored.
    EXPECT_EQ(stored(*database, namedId).status, QStringLiteral("No Action"));
    EXPECT_FALSE(stored(*database, namedId).newName);
    const db::MediaItem dated = stored(*database, untaggedId);
    EXPECT_EQ(dated.status, QStringLiteral("Ready"));
    // Without tags the name comes from the file's modification time, as eight digits for the day,
    // an underscore and six for the time.
    EXPECT_EQ(dated.newName,
              QFileInfo(untagged).lastModified().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".m4a"));
    const db::MediaItem other = stored(*database, docId);
    EXPECT_EQ(other.status, QStringLiteral("No Action"));
    EXPECT_FALSE(other.errorLog);
    EXPECT_EQ(other.matchDebugLog, QStringLiteral("\n[file-params] other: named from the file, no lookup"));
}

TEST(MediaTagReader, KeepsEveryNamingTag)
{
    test::TempDir dir;
    test::MediaSpec spec;
    spec.seconds = 0.5;
    // A sound-only file is enough, as the tags belong to the file as a whole.
    spec.videoCodec.clear();
    spec.extraArgs = {QStringLiteral("-metadata"), QStringLiteral("make=Acme"),
                      QStringLiteral("-metadata"), QStringLiteral("model=Recorder 2"),
                      QStringLiteral("-metadata"), QStringLiteral("title=Walk"),
                      QStringLiteral("-metadata"), QStringLiteral("artist=Someone"),
                      QStringLiteral("-metadata"), QStringLiteral("location=+48.85+002.29/")};
    QString error;
    const QString made = test::makeMedia(dir.filePath(QStringLiteral("memo.mka")), spec, &error);
    ASSERT_FALSE(made.isEmpty()) << error.toStdString();
    const ToolResolver ffprobe = [] { return std::optional<QString>(test::ffprobePath()); };
    const MediaTags tags = test::await(readMediaTags(made, ffprobe));
    EXPECT_EQ(tags.make, QStringLiteral("Acme"));
    EXPECT_EQ(tags.model, QStringLiteral("Recorder 2"));
    EXPECT_EQ(tags.title, QStringLiteral("Walk"));
    EXPECT_EQ(tags.artist, QStringLiteral("Someone"));
    EXPECT_EQ(tags.location, QStringLiteral("+48.85+002.29/"));
    // When the tool cannot be found the reader gives empty tags and does not throw, so naming can
    // go on without them.
    const ToolResolver missing = [] { return std::optional<QString>(); };
    EXPECT_TRUE(test::await(readMediaTags(made, missing)).isEmpty());
}

TEST_F(QueueChecksTest, ChosenNamesAreLaidOverSettledProposals)
{
    NamePlanner planner;
    const ChosenNames chosen = chosenShow(5, QStringLiteral("Chosen"));
    ChosenNamesSource source = [chosen](QString) -> QCoro::Task<std::optional<ChosenNames>> { co_return chosen; };
    // Stores a row for series 5, season 1, episode 2, so each one the walk may rename gets the
    // same name, "Chosen - S01E02.mkv".
    auto item = [&](const QString& file, const QString& status, const QString& name, bool custom = false) {
        db::MediaItem r = row(dir.filePath(QStringLiteral("tv/") + file), status);
        r.tvdbId = 5;
        r.season = 1;
        r.episode = 2;
        r.newName = name;
        r.customNameApplied = custom;
        return put(r);
    };
    const qint64 ready = item(QStringLiteral("a.mkv"), QStringLiteral("Ready"), QStringLiteral("Old - S01E02.mkv"));
    // The file already has the name it is about to be given, so its status must turn from "Ready"
    // to "No Action".
    const qint64 inPlace =
        item(QStringLiteral("Chosen - S01E02.mkv"), QStringLiteral("Ready"), QStringLiteral("Old - S01E02.mkv"));
    // The opposite case: the new proposal no longer equals the file name, so there is something to
    // do and the row becomes "Ready".
    const qint64 noAction = item(QStringLiteral("b.mkv"), QStringLiteral("No Action"), QStringLiteral("b.mkv"));
    const qint64 custom = item(QStringLiteral("c.mkv"), QStringLiteral("Ready"), QStringLiteral("Typed.mkv"), true);
    const qint64 pending = item(QStringLiteral("d.mkv"), QStringLiteral("Pending"), QStringLiteral("Old.mkv"));
    const qint64 placeholder =
        item(QStringLiteral("e.mkv"), QStringLiteral("Processing..."), QStringLiteral("Queued..."));
    // Three rows change: `ready`, `inPlace` and `noAction`. The custom name is protected, and the
    // pending and processing rows are not settled yet.
    EXPECT_EQ(test::await(applyChosenNamesToQueue(*database, source, planner, NamingSettings{})), 3);
    EXPECT_EQ(stored(*database, ready).newName, QStringLiteral("Chosen - S01E02.mkv"));
    EXPECT_EQ(stored(*database, ready).status, QStringLiteral("Ready"));
    EXPECT_EQ(stored(*database, ready).namePartsJson, QStringLiteral("Chosen"));
    EXPECT_EQ(stored(*database, inPlace).status, QStringLiteral("No Action"));
    EXPECT_EQ(stored(*database, noAction).status, QStringLiteral("Ready"));
    EXPECT_EQ(stored(*database, custom).newName, QStringLiteral("Typed.mkv"));
    EXPECT_EQ(stored(*database, pending).newName, QStringLiteral("Old.mkv"));
    EXPECT_EQ(stored(*database, placeholder).newName, QStringLiteral("Queued..."));

    // A row whose name or status changed after the read is left alone and not
    // counted; a name read as none still matches none.
    ChosenNameChange stale;
    stale.id = ready;
    stale.newName = QStringLiteral("Stale.mkv");
    stale.readName = QStringLiteral("Old - S01E02.mkv");
    stale.status = stale.readStatus = QStringLiteral("Ready");
    db::MediaItem unnamed = row(dir.filePath(QStringLiteral("tv/g.mkv")), QStringLiteral("Review"));
    const qint64 unnamedId = put(unnamed);
    // `readName` stays unset and the row has no name, so the two agree and the change is written.
    ChosenNameChange fromNone;
    fromNone.id = unnamedId;
    fromNone.newName = QStringLiteral("Named.mkv");
    fromNone.status = fromNone.readStatus = QStringLiteral("Review");
    // Here the name still agrees, but the row is now "No Action" and not the "Ready" that was
    // read. Name and status both have to match.
    ChosenNameChange statusMoved = fromNone;
    statusMoved.id = inPlace;
    statusMoved.readName = QStringLiteral("Chosen - S01E02.mkv");
    statusMoved.readStatus = QStringLiteral("Ready");
    EXPECT_EQ(test::await(applyChosenNamesBatch(*database, {stale, fromNone, statusMoved})), 1);
    EXPECT_EQ(stored(*database, ready).newName, QStringLiteral("Chosen - S01E02.mkv"));
    EXPECT_EQ(stored(*database, unnamedId).newName, QStringLiteral("Named.mkv"));

    // Nothing changes the second time; unreadable names and a failing step give 0.
    EXPECT_EQ(test::await(applyChosenNamesToQueue(*database, source, planner, NamingSettings{})), 0);
    ChosenNamesSource unreadable = [](QString) -> QCoro::Task<std::optional<ChosenNames>> { co_return std::nullopt; };
    EXPECT_EQ(test::await(applyChosenNamesToQueue(*database, unreadable, planner, NamingSettings{})), 0);
    const ChosenNames other = chosenShow(5, QStringLiteral("Another"));
    ChosenNamesSource renamed = [other](QString) -> QCoro::Task<std::optional<ChosenNames>> { co_return other; };
    // The other name would change rows, so the 0 below comes from the failure and not from a lack
    // of work. The error is logged and does not reach the caller.
    planner.fail = true;
    LogCapture log;
    EXPECT_EQ(test::await(applyChosenNamesToQueue(*database, renamed, planner, NamingSettings{})), 0);
    EXPECT_TRUE(log.contains(
        QStringLiteral("Sortbay: chosen names could not be laid over the proposals: organise step failed")));
}

TEST_F(QueueChecksTest, ChosenNamesWriteLargeQueuesInSlices)
{
    NamePlanner planner;
    const ChosenNames chosen = chosenShow(5, QStringLiteral("Chosen"));
    ChosenNamesSource source = [chosen](QString) -> QCoro::Task<std::optional<ChosenNames>> { co_return chosen; };
    const QString folder = dir.filePath(QStringLiteral("tv"));
    std::function<QCoro::Task<>(db::AppDatabase&)> fill = [folder](db::AppDatabase& tx) -> QCoro::Task<> {
        for (int i = 0; i < 450; ++i) {
            // The files need not exist, as only rows and names are handled here.
            db::MediaItem r = row(folder + QStringLiteral("/%1.mkv").arg(i), QStringLiteral("Ready"));
            r.tvdbId = 5;
            r.episode = i + 1;
            r.newName = QStringLiteral("Old.mkv");
            co_await tx.putMediaItem(r);
        }
    };
    test::await(database->transaction(std::move(fill)));
    int notices = 0;
    QObject context;
    // Registered after the rows are in place and for updates alone, so the inserts above are not
    // counted.
    database->onTableChanges(&context, db::tables::mediaItems, db::UpdateKind::Update, [&notices] { ++notices; });
    EXPECT_EQ(test::await(applyChosenNamesToQueue(*database, source, planner, NamingSettings{})), 450);
    // Notices arrive through the event loop, so it has to run before they are counted.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Three notices show that the 450 rows are written neither one by one nor all at once, so
    // other work on the database gets its turn in between.
    EXPECT_EQ(notices, 3);
}

TEST(ContentAnalysisAcceptance, StrategyFromTheInstructions)
{
    // The season is always 1; episode, confidence and source are what the cases vary.
    auto result = [](std::optional<qint64> episode, double confidence, const char* source) {
        ContentAnalysisResult r;
        r.season = 1;
        r.episode = episode;
        r.confidence = confidence;
        r.source = QString::fromLatin1(source);
        return std::optional<ContentAnalysisResult>(r);
    };
    // Without instructions the bar is 0.4 and includes its own value: 0.4 passes and 0.39 does
    // not. An instruction may lower it, as 0.25 passes with a minimum of 0.2. A result without an
    // episode, or with a confidence of 0, is refused whatever the bar.
    const struct {
        std::optional<ContentAnalysisResult> result;
        const char* instructions;
        bool accepted;
    } cases[] = {
        {result(4, 0.4, "subtitle"), "", true},
        {result(4, 0.39, "subtitle"), "", false},
        {result(std::nullopt, 0.9, "subtitle"), "", false},
        {result(4, 0, "ocr"), "confidence >= 0", false},
        {result(4, 0.5, "ocr"), "Use confidence >= 0.6 please", false},
        {result(4, 0.7, "ocr"), "Use confidence >= 0.6 please", true},
        {result(4, 0.25, "audio"), "minimum confidence 0.2", true},
        {result(4, 0.25, "audio"), "Min Confidence: 0.3", false},
        {result(4, 0.9, "audio"), "Subtitle only.", false},
        {result(4, 0.9, "embedded subtitle"), "Use only subtitles", true},
        {result(4, 0.9, "frames"), "prefer subtitles, nothing else, only them", false},
        {result(4, 0.9, "frames"), "prefer subtitles", true},
        // A bar above 1 is a percentage; above 100 nothing clears it.
        {result(4, 0.75, "ocr"), "Accept when confidence >= 70", true},
        {result(4, 0.69, "ocr"), "Accept when confidence >= 70", false},
        {result(4, 0.35, "ocr"), "minimum confidence 0.3", true},
        {result(4, 0.99, "ocr"), "confidence >= 150", false},
        {result(4, 0.5, "ocr"), "confidence >= 0.9 but minimum confidence 0.5", true},
        {result(4, 0.5, "combined (subtitle+ocr)"), "subtitle only", true},
        {result(4, 0.95, "ocr"), "subtitle only", false},
        {std::nullopt, "", false},
    };
    // Words about subtitles restrict the source only when "only" is among them, so "prefer
    // subtitles" still accepts frames. The source needs to contain "subtitle", not equal it:
    // "combined (subtitle+ocr)" passes. Where two bars are named, the "minimum confidence" one
    // counts, so 0.5 passes although 0.9 is asked for as well.
    for (const auto& c : cases)
        EXPECT_EQ(acceptedAnalysisResult(c.result, QString::fromLatin1(c.instructions)).has_value(), c.accepted)
            << c.instructions << " " << (c.result ? c.result->confidence : -1);
}

TEST_F(QueueChecksTest, ContentAnalysisSettlesUncertainEpisodesOfThePass)
{
    PathAccessGuard guard;
    ScriptedAnalyser analyser;
    // Leaves every item in "Review", so each one is a candidate for content analysis. The file
    // name decides which ids it gets: none for "noid", only a TMDB id for "tmdb", and series 70
    // for the rest.
    analyser.script = [](db::MediaItem& item) {
        item.type = QStringLiteral("TV");
        item.status = QStringLiteral("Review");
        item.newName = QStringLiteral("Guess ") + item.fileName;
        item.candidatesJson = QStringLiteral(R"([{"id":70,"name":"Night Trains"}])");
        if (item.fileName.startsWith(QStringLiteral("noid")))
            return;
        if (item.fileName.startsWith(QStringLiteral("tmdb"))) {
            item.tmdbId = 80;
            return;
        }
        item.tvdbId = 70;
        // The numbers come from the real parser, so "S02E05" gives a season and an episode as it
        // would in use, and the bare "- 04" gives whatever the parser makes of it.
        const ParsedContext parsed = parseMediaFileName(item.fileName, item.originalPath, QStringLiteral("TV"));
        item.season = parsed::s(parsed);
        item.episode = parsed::e(parsed);
    };
    ScriptedContent content;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    QuietSink sink;
    SortbayQueue queue(*database, guard, analyser, content, lookups, placement, sink);
    auto answer = [](qint64 season, qint64 episode, double confidence) {
        ContentAnalysisResult r;
        r.season = season;
        r.episode = episode;
        r.confidence = confidence;
        r.source = QStringLiteral("subtitle");
        r.debugLog = QStringLiteral("matched by dialogue");
        return r;
    };
    // Three outcomes are prepared: a sure answer that contradicts an explicit S02E05, a sure one
    // for a bare number, and one whose 0.1 lies below the default bar of 0.4.
    content.results.insert(QStringLiteral("Night Trains S02E05.mkv"), answer(2, 6, 0.9));
    content.results.insert(QStringLiteral("Night Trains - 04.mkv"), answer(3, 4, 0.8));
    content.results.insert(QStringLiteral("Night Trains - 07.mkv"), answer(3, 7, 0.1));
    MemoryPreferences preferences;
    preferences.values.insert(QStringLiteral("use_tvdb"), true);
    NamePlanner planner;
    SortbayQueueServices services;
    services.preferences = &preferences;
    services.planner = &planner;
    QList<QPair<qint64, qint64>> requested;
    // Notes the pairs and then fails. The unreachable co_return makes the lambda a coroutine, so
    // the error comes where the fetch is awaited and not at the call.
    lookups.seasons = [&requested](QList<QPair<qint64, qint64>> pairs) -> QCoro::Task<> {
        requested = pairs;
        throw std::runtime_error("service down");
        co_return;
    };
    queue.setServices(services);

    auto queueFile = [&](const QString& name) {
        // Each file holds its own name as content, so no two have the same bytes and none is
        // stopped as a binary copy.
        return put(row(dir.write(QStringLiteral("tv/") + name, name.toUtf8()), QStringLiteral("Pending")));
    };
    const qint64 explicitId = queueFile(QStringLiteral("Night Trains S02E05.mkv"));
    const qint64 bareId = queueFile(QStringLiteral("Night Trains - 04.mkv"));
    const qint64 weakId = queueFile(QStringLiteral("Night Trains - 07.mkv"));
    queueFile(QStringLiteral("noid.mkv"));
    queueFile(QStringLiteral("tmdb.mkv"));
    LogCapture log;
    runPass(queue);

    EXPECT_TRUE(
        log.contains(QStringLiteral("[Phase3] Batch pre-fetch failed (items will fetch individually): service down")));
    // Season first, then series: the explicit S02E05 of series 70 asks for season 2. The failure
    // that follows must not stop the analysis checked below.
    EXPECT_TRUE(requested.contains(qMakePair(qint64(2), qint64(70))));
    QStringList asked = content.asked;
    // Sorted because the order of asking is not what is checked. "noid.mkv" is missing as it has
    // no series to look in; "tmdb.mkv" is asked, and the fake gives it no answer.
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Night Trains - 04.mkv"), QStringLiteral("Night Trains - 07.mkv"),
                                  QStringLiteral("Night Trains S02E05.mkv"), QStringLiteral("tmdb.mkv")}));

    const db::MediaItem kept = stored(*database, explicitId);
    EXPECT_EQ(kept.status, QStringLiteral("Review"));
    // The analysis said episode 6, but numbers written out in the file name win. The result is
    // only added to the log, and the item stays in "Review".
    EXPECT_EQ(kept.episode, 5);
    EXPECT_TRUE(kept.matchDebugLog.value_or(QString()).endsWith(QStringLiteral(
        "\n--- CONTENT ANALYSIS ---\nmatched by dialogue\n[ContentAnalysis] Result (S2E6) differs from parsed S/E "
        "(S2E5) — keeping parsed values since S/E was explicit in filename.")));
    const db::MediaItem settled = stored(*database, bareId);
    EXPECT_EQ(settled.status, QStringLiteral("Ready"));
    EXPECT_EQ(settled.season, 3);
    EXPECT_EQ(settled.episode, 4);
    // The "Guess" name is gone: the name was built again from the new numbers, and the folder
    // below comes from NamePlanner for season 3.
    EXPECT_EQ(settled.newName, QStringLiteral("Night Trains - S03E04.mkv"));
    EXPECT_EQ(settled.destinationPath, QStringLiteral("Night Trains/Season 3"));
    EXPECT_TRUE(settled.matchDebugLog.value_or(QString()).endsWith(
        QStringLiteral("\n--- CONTENT ANALYSIS ---\nmatched by dialogue")));
    const db::MediaItem weak = stored(*database, weakId);
    EXPECT_EQ(weak.status, QStringLiteral("Review"));
    // A refused result leaves no trace in the log either.
    EXPECT_FALSE(weak.matchDebugLog.value_or(QString()).contains(QStringLiteral("CONTENT ANALYSIS")));

    // With the fallback off, or every source off, nothing is analysed.
    for (const char* key : {"content_analysis_auto_fallback", "content_analysis_subtitle"}) {
        content.asked.clear();
        preferences.values.insert(QString::fromLatin1(key), false);
        // A new pending file is needed each time, as the earlier ones are already settled; the key
        // in its name keeps the paths distinct.
        queueFile(QStringLiteral("Night Trains - 09 ") + QString::fromLatin1(key) + QStringLiteral(".mkv"));
        runPass(queue);
        EXPECT_TRUE(content.asked.isEmpty()) << key;
        preferences.values.remove(QString::fromLatin1(key));
    }
}

TEST(PlannerPlacementTest, InPlaceWhenTheProposalIsWhereTheFileIs)
{
    // Uses the real layout planner with empty preferences, not the NamePlanner of this file.
    LayoutNamingPlanner planner;
    MemoryPreferences preferences;
    const PlannerPlacement placement(planner, preferences);
    db::MediaItem item = row(QStringLiteral("/media/tv/Show - S01E01.mkv"), QStringLiteral("Ready"));
    // With no proposal there is no place to compare with, so the answer is no.
    EXPECT_FALSE(placement.isInTargetFolder(item));
    item.newName = QStringLiteral("Show - S01E01.mkv");
    EXPECT_TRUE(placement.isInTargetFolder(item));
    item.newName = QStringLiteral("Show - S01E02.mkv");
    EXPECT_FALSE(placement.isInTargetFolder(item));
}

TEST_F(QueueChecksTest, FolderAlignmentMovesEpisodesOfOneFolderToOneSeries)
{
    PathAccessGuard guard;
    ScriptedAnalyser analyser;
    QHash<QString, std::pair<std::optional<qint64>, std::optional<qint64>>> lookedUp;  // file -> (tvdb, tmdb)
    analyser.script = [&lookedUp](db::MediaItem& item) {
        // Noted before the script changes anything, so it shows the ids the alignment had given
        // the item by then.
        lookedUp.insert(item.fileName, {item.tvdbId, item.tmdbId});
        item.status = QStringLiteral("Ready");
        item.newName = QStringLiteral("Aligned ") + item.fileName;
    };
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    QuietSink sink;
    SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink);

    struct Episode {
        const char* file;
        std::optional<qint64> tvdbId;
        const char* status;
        bool manual = false;
        const char* candidates = nullptr;
    };
    struct Case {
        const char* name;
        const char* folder;
        QList<Episode> episodes;
        QHash<QString, qint64> moved;  // file -> the series it is looked up under
    };
    // In "Harbour Lights" series 80 and 81 have two votes each of four; half is enough and 80 was
    // counted first. In "Quiet Fields" the best has one of four, below half, so nothing moves. In
    // "Cold Water" the ambiguous row gives no vote but is moved itself, to 51. A match made by
    // hand decides over a confirmed one and is never moved.
    const QList<Case> cases{
        {"a confirmed id wins; a foreign name and a manual match stay",
         "tv/Night Trains/Season 1",
         {{"Night Trains S01E01.mkv", 70, "Ready", false, R"([{"id":70,"name":"Night Trains"}])"},
          {"Night Trains S01E02.mkv", 71, "Review"},
          {"Night Trains S01E03.mkv", std::nullopt, "Review", true},
          {"Other Story S01E04.mkv", 71, "Review"},
          {"Night Trains S01E05.mkv", 71, "Error"}},
         {{"Night Trains S01E02.mkv", 70}, {"Night Trains S01E05.mkv", 70}}},
        {"a manual match's id is chosen over a confirmed one",
         "tv/Long Road",
         {{"Long Road S01E01.mkv", 60, "Ready", false, R"([{"id":60,"name":"Long Road"}])"},
          {"Long Road S01E02.mkv", 61, "Review", true}},
         {{"Long Road S01E01.mkv", 61}}},
        {"a 2-2 tie goes to the id counted first",
         "tv/Harbour Lights",
         {{"Harbour Lights S01E01.mkv", 80, "Review", false, R"([{"id":80,"name":"Harbour Lights"}])"},
          {"Harbour Lights S01E02.mkv", 81, "Review"},
          {"Harbour Lights S01E03.mkv", 80, "Review"},
          {"Harbour Lights S01E04.mkv", 81, "Review"}},
         {{"Harbour Lights S01E02.mkv", 80}, {"Harbour Lights S01E04.mkv", 80}}},
        {"one vote each is below half of four",
         "tv/Quiet Fields",
         {{"Quiet Fields S01E01.mkv", 90, "Review", false, R"([{"id":90,"name":"Quiet Fields"}])"},
          {"Quiet Fields S01E02.mkv", 91, "Review"},
          {"Quiet Fields S01E03.mkv", 92, "Review"},
          {"Quiet Fields S01E04.mkv", std::nullopt, "Review"}},
         {}},
        {"ambiguous items do not vote",
         "tv/Cold Water",
         {{"Cold Water S01E01.mkv", 50, "Ambiguous", false, R"([{"id":50,"name":"Cold Water"}])"},
          {"Cold Water S01E02.mkv", 51, "Review"}},
         {{"Cold Water S01E01.mkv", 51}}},
        {"a folder not named after the show is left alone",
         "tv/misc",
         {{"Night Trains S02E01.mkv", 70, "Ready", false, R"([{"id":70,"name":"Night Trains"}])"},
          {"Night Trains S02E02.mkv", 71, "Review"}},
         {}},
    };
    for (const Case& c : cases) {
        lookedUp.clear();
        QHash<QString, db::MediaItem> before;
        for (const Episode& e : c.episodes) {
            const QString file = QString::fromUtf8(e.file);
            db::MediaItem item =
                row(dir.write(QString::fromUtf8(c.folder) + u'/' + file, file.toUtf8()), QString::fromUtf8(e.status));
            item.tvdbId = e.tvdbId;
            // Every row starts with a TMDB id, so the check below can see that moving a row to
            // another series clears it.
            item.tmdbId = 5;
            item.manualOverride = e.manual;
            item.newName = QStringLiteral("Proposed ") + file;
            if (e.candidates)
                item.candidatesJson = QString::fromUtf8(e.candidates);
            // The id is kept in the local copy, which serves as the state to compare with after
            // the alignment.
            item.id = put(item);
            before.insert(file, item);
        }
        test::await(queue.alignFolderSeries());
        // Equal sizes mean that no file outside `moved` was looked up, as the loop below finds
        // every expected one.
        EXPECT_EQ(lookedUp.size(), c.moved.size()) << c.name;
        for (auto it = c.moved.begin(); it != c.moved.end(); ++it) {
            EXPECT_EQ(lookedUp.value(it.key()).first, it.value()) << c.name << " " << it.key().toStdString();
            EXPECT_EQ(lookedUp.value(it.key()).second, std::nullopt) << c.name;
            const db::MediaItem after = stored(*database, before.value(it.key()).id);
            EXPECT_EQ(after.tvdbId, it.value()) << c.name;
            EXPECT_EQ(after.status, QStringLiteral("Ready")) << c.name;
        }
        for (const db::MediaItem& item : std::as_const(before)) {
            if (c.moved.contains(item.fileName))
                continue;
            const db::MediaItem after = stored(*database, item.id);
            EXPECT_EQ(after.tvdbId, item.tvdbId) << c.name << " " << item.fileName.toStdString();
            // The proposal still begins with "Proposed", so the row was not looked up and written
            // back.
            EXPECT_EQ(after.newName, item.newName) << c.name;
        }
        // The next case's folder is judged alone.
        syncWait(database->execute(QStringLiteral("DELETE FROM media_items")));
    }
}

TEST_F(QueueChecksTest, PassAlignsFolderSeriesAfterTheLookups)
{
    PathAccessGuard guard;
    ScriptedAnalyser analyser;
    analyser.script = [](db::MediaItem& item) {
        item.type = QStringLiteral("TV");
        item.newName = QStringLiteral("Named ") + item.fileName;
        // Tells the two kinds of lookup apart: pending rows arrive without an id, while a row
        // moved by the alignment arrives with one.
        if (item.tvdbId) {
            item.status = QStringLiteral("Ready");
            return;
        }
        const bool first = item.fileName.contains(QStringLiteral("E01"));
        // The first round gives the two episodes different series, 30 confirmed and 31 in review,
        // which is the disagreement the alignment has to settle.
        item.tvdbId = first ? 30 : 31;
        item.status = first ? QStringLiteral("Ready") : QStringLiteral("Review");
        item.candidatesJson = QStringLiteral(R"([{"id":30,"name":"Paper Moons"}])");
    };
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    QuietSink sink;
    SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink);
    const QString folder = QStringLiteral("tv/Paper Moons/");
    const qint64 first =
        put(row(dir.write(folder + QStringLiteral("Paper Moons S01E01.mkv"), "1"), QStringLiteral("Pending")));
    const qint64 second =
        put(row(dir.write(folder + QStringLiteral("Paper Moons S01E02.mkv"), "2"), QStringLiteral("Pending")));
    runPass(queue);
    EXPECT_EQ(stored(*database, first).tvdbId, 30);
    EXPECT_EQ(stored(*database, second).tvdbId, 30);
    EXPECT_EQ(stored(*database, second).status, QStringLiteral("Ready"));
    // Two lookups for the two pending files and one more for the episode moved from 31 to 30.
    EXPECT_EQ(analyser.calls, 3);
}

// Lookups made by the folder alignment, "<file>@<series id>", in their order.
class AlignmentRecorder : public ScriptedAnalyser {
public:
    QStringList order;
    // The script holds `this`, so a recorder must stay where it was made and must not be copied.
    AlignmentRecorder()
    {
        script = [this](db::MediaItem& item) {
            // The id is the one after the move, as the row is changed before its lookup; 0 stands
            // for no id.
            order.append(item.fileName + u'@' + QString::number(item.tvdbId.value_or(0)));
            item.status = QStringLiteral("Ready");
        };
    }
};

struct AlignedEpisode {
    const char* path;
    qint64 tvdbId;
    const char* status;
    const char* candidates = nullptr;
};

// Holds all that a queue needs but not the queue itself. Each test makes its own, so it can
// destroy the queue early while the objects the queue refers to live on.
class FolderAlignmentTest : public QueueChecksTest {
protected:
    QList<qint64> putEpisodes(const QList<AlignedEpisode>& episodes)
    {
        QList<qint64> ids;
        for (const AlignedEpisode& e : episodes) {
            const QString path = QString::fromUtf8(e.path);
            // The path serves as content too, so files in different folders never count as copies
            // of each other.
            db::MediaItem item = row(dir.write(path, path.toUtf8()), QString::fromUtf8(e.status));
            item.tvdbId = e.tvdbId;
            item.newName = QStringLiteral("Proposed ") + item.fileName;
            if (e.candidates)
                item.candidatesJson = QString::fromUtf8(e.candidates);
            // The ids come back in the order given, so a test can name a row by its place in the
            // list.
            ids.append(put(item));
        }
        return ids;
    }
    PathAccessGuard guard;
    AlignmentRecorder analyser;
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    QuietSink sink;
};

// Folders whose rows are interleaved in the queue are each judged on their
// own rows; the moved items are looked up folder by folder, in the order the
// folders first appear, each folder's in queue order.
TEST_F(FolderAlignmentTest, InterleavedFoldersAreLookedUpInQueueOrder)
{
    SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink);
    putEpisodes({
        {"tv/Harbour Lights/Harbour Lights S01E02.mkv", 81, "Review"},
        {"tv/Paper Moons/Paper Moons S01E01.mkv", 30, "Ready", R"([{"id":30,"name":"Paper Moons"}])"},
        {"tv/Harbour Lights/Harbour Lights S01E01.mkv", 80, "Review"},
        {"tv/misc/Night Trains S02E01.mkv", 70, "Ready", R"([{"id":70,"name":"Night Trains"}])"},
        {"tv/Paper Moons/Paper Moons S01E03.mkv", 31, "Review"},
        {"tv/Harbour Lights/Harbour Lights S01E03.mkv", 80, "Review"},
        {"tv/misc/Night Trains S02E02.mkv", 71, "Review"},
        {"tv/Paper Moons/Paper Moons S01E02.mkv", 31, "Review"},
    });
    // In "Harbour Lights" 80 has two votes of three, so only the row with 81 moves. In "Paper
    // Moons" the confirmed 30 beats two votes for 31. The "misc" rows stay, as that folder is not
    // named after their show. E03 comes before E02 because it was queued first.
    test::await(queue.alignFolderSeries());
    EXPECT_EQ(analyser.order,
              (QStringList{QStringLiteral("Harbour Lights S01E02.mkv@80"), QStringLiteral("Paper Moons S01E03.mkv@30"),
                           QStringLiteral("Paper Moons S01E02.mkv@30")}));
}

// Two alignments asked for in one turn: the earlier one, overtaken while its
// rows were being read, looks nothing up, so each move happens once. An
// alignment whose queue went before its rows came back touches nothing.
TEST_F(FolderAlignmentTest, AnOvertakenOrOrphanedAlignmentLooksNothingUp)
{
    const QList<AlignedEpisode> folder{
        {"tv/Paper Moons/Paper Moons S01E01.mkv", 30, "Ready", R"([{"id":30,"name":"Paper Moons"}])"},
        {"tv/Paper Moons/Paper Moons S01E02.mkv", 31, "Review"},
    };
    const QList<qint64> ids = putEpisodes(folder);
    {
        SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink);
        // From here on every read waits, so both alignments are under way before either sees a
        // row.
        WorkerHold hold(*database);
        // A QCoro task starts when it is called, not when it is awaited, so the older one has
        // asked for its rows before the newer one begins.
        QCoro::Task<> older = queue.alignFolderSeries();
        QCoro::Task<> newer = queue.alignFolderSeries();
        // Has to come before the awaits: both tasks wait for the worker that this object blocks.
        hold.letGo();
        test::await(std::move(older));
        test::await(std::move(newer));
        // One entry, not two: had the older alignment gone on as well, the same file would be
        // looked up twice.
        EXPECT_EQ(analyser.order, QStringList{QStringLiteral("Paper Moons S01E02.mkv@30")});
        EXPECT_EQ(stored(*database, ids[1]).tvdbId, 30);
    }

    syncWait(database->execute(QStringLiteral("DELETE FROM media_items")));
    analyser.order.clear();
    const QList<qint64> again = putEpisodes(folder);
    // Kept by pointer so that the queue can be destroyed while its task is still waiting.
    auto queue = std::make_unique<SortbayQueue>(*database, guard, analyser, noContent, lookups, placement, sink);
    WorkerHold hold(*database);
    QCoro::Task<> orphaned = queue->alignFolderSeries();
    // The queue goes while the read is still held up, so the task wakes with its owner gone and
    // must notice that before it uses any of it.
    queue.reset();
    hold.letGo();
    // The task must still come to its end, or this wait would never return.
    test::await(std::move(orphaned));
    // Gives anything still queued the chance to run, so that a late write would be seen by the
    // checks below.
    test::drainPendingWork();
    EXPECT_TRUE(analyser.order.isEmpty());
    // The row keeps the wrong series on purpose: the alignment that would have moved it was given
    // up.
    EXPECT_EQ(stored(*database, again[1]).tvdbId, 31);
    EXPECT_EQ(stored(*database, again[1]).status, QStringLiteral("Review"));
}

// A rule changed twice in one turn: the earlier walk, overtaken before its
// rows came back, saves nothing and the later one names every row. A walk
// whose queue went before its rows came back saves nothing either.
TEST_F(QueueChecksTest, AnOvertakenOrOrphanedRuleWalkSavesNothing)
{
    PathAccessGuard guard;
    ScriptedAnalyser analyser;
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    QuietSink sink;
    // Empties the table and stores two text files whose "Stale" names no rule would give, so any
    // row the walk saves is easy to tell from one it left alone.
    const auto staleRows = [&] {
        syncWait(database->execute(QStringLiteral("DELETE FROM media_items")));
        QList<qint64> ids;
        for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("list.txt")}) {
            db::MediaItem item = row(dir.write(name, "text"), QStringLiteral("Ready"), QStringLiteral("Unknown"));
            item.newName = QStringLiteral("Stale ") + name;
            ids.append(put(item));
        }
        return ids;
    };

    const QList<qint64> ids = staleRows();
    {
        SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink);
        WorkerHold hold(*database);
        QCoro::Task<int> older = queue.reapplyNamingRulesToQueue();
        QCoro::Task<int> newer = queue.reapplyNamingRulesToQueue();
        hold.letGo();
        // The result counts the rows saved: none for the walk overtaken, both for the later one.
        EXPECT_EQ(test::await(std::move(older)), 0);
        EXPECT_EQ(test::await(std::move(newer)), 2);
    }
    for (qint64 id : ids) {
        // A text file gets no name from the rules, so the stale proposal is removed and nothing is
        // left to do.
        EXPECT_EQ(stored(*database, id).status, QStringLiteral("No Action"));
        EXPECT_FALSE(stored(*database, id).newName);
    }

    const QList<qint64> again = staleRows();
    auto queue = std::make_unique<SortbayQueue>(*database, guard, analyser, noContent, lookups, placement, sink);
    WorkerHold hold(*database);
    // Asked for while the worker is held, so its rows cannot arrive before the queue is destroyed
    // on the next line.
    QCoro::Task<int> orphaned = queue->reapplyNamingRulesToQueue();
    queue.reset();
    hold.letGo();
    // A walk without its queue ends normally with 0 and does not throw.
    EXPECT_EQ(test::await(std::move(orphaned)), 0);
    test::drainPendingWork();
    for (qint64 id : again) {
        EXPECT_EQ(stored(*database, id).status, QStringLiteral("Ready"));
        // Status and stale name are as they were stored, so the walk stopped before it wrote any
        // row.
        EXPECT_EQ(stored(*database, id).newName, QStringLiteral("Stale ") + stored(*database, id).fileName);
    }
}

}  // namespace queue_checks

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/FileEnrichment.h"

#include "core/settings/PreferenceKey.h"
#include "library/scan/ScanLibraryRows.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/TestSupport.h"

#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using pel::syncWait;

namespace {

// Answers as ffprobe would for a few scripted outcomes; counts its runs.
ToolResolver scriptedProbe(const QString& script, std::shared_ptr<int> runs)
{
    // Hands back script as the program to run. The count rises whenever the service asks for that
    // program, so a count of 0 shows that no probe was even begun.
    return [script, runs]() -> std::optional<QString> {
        ++*runs;
        return script;
    };
}

// Takes the future by value, so the suspended coroutine holds its own handle and does not depend
// on the caller's.
QCoro::Task<> waitFor(QFuture<void> gate)
{
    co_await gate;
}

// Holds every file at the gate; says when one arrived there.
class GatedProbe final : public QualityAnalysisService {
public:
    explicit GatedProbe(QFuture<void> gate) : m_gate(std::move(gate)) {}
    QCoro::Task<QualityAnalysisResult> scoreFile(QString path) const override
    {
        *asked = true;
        // The flag is raised before this wait, so a test that sees it knows that the file has got
        // this far and is held until the gate finishes.
        co_await waitFor(m_gate);
        co_return QualityAnalysisResult::bare(path);
    }
    // scoreFile is const, but it can still set the flag because only the pointer is const there,
    // not the value behind it.
    std::shared_ptr<bool> asked = std::make_shared<bool>(false);

private:
    QFuture<void> m_gate;
};

void waitUntil(const std::shared_ptr<bool>& flag)
{
    // Keeps the event loop turning while it waits, so that coroutines can go on, and gives up
    // after 10 seconds. Callers assert the flag again, because a failed EXPECT does not end the
    // test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return *flag; }, 10000));
}

}  // namespace

// Gives each test its own database, folder and counter, since googletest builds a new fixture
// object for every test.
class FileDataTest : public ::testing::Test {
protected:
    // Stores a row for the path without looking at the disk, which lets tests list files that were
    // never created. Returns the id of the row.
    qint64 addEpisode(const QString& path, bool missing = false)
    {
        db::LibraryEpisode e = test::videoRow<db::LibraryEpisode>(path);
        e.isMissing = missing;
        return syncWait(database->upsertLibraryEpisode(e));
    }
    dbtest::StartupDatabase database;
    test::TempDir dir;
    std::shared_ptr<int> runs = std::make_shared<int>(0);
};

TEST_F(FileDataTest, RefreshReadsPresentFilesAndKeepsDataWhenTheProbeFails)
{
    QString error;
    // A real media file, so that the real ffprobe has something to read. An empty path means that
    // it could not be made, with the reason in error.
    const QString good = test::makeMedia(dir.filePath(QStringLiteral("tv/good.mkv")), {}, &error);
    ASSERT_FALSE(good.isEmpty()) << error.toStdString();
    const QString broken = dir.write(QStringLiteral("tv/broken.mkv"), "this is no video");
    const qint64 brokenId = addEpisode(broken);
    // Gives the damaged file a codec as if from an earlier read, so that a wipe by the failed
    // probe would show.
    syncWait(database->execute(QStringLiteral("UPDATE library_episodes SET video_codec = 'hevc' WHERE id = ?"),
                               sqlArgs(brokenId)));
    // Of the five rows the run may select three: good, broken and gone. x.mkv lies outside the tv
    // root, and missing.mkv is already marked as missing.
    addEpisode(good);
    addEpisode(dir.filePath(QStringLiteral("tv/gone.mkv")));
    addEpisode(dir.filePath(QStringLiteral("other/x.mkv")));
    addEpisode(dir.filePath(QStringLiteral("tv/missing.mkv")), true);

    FileEnrichment::Options options;
    options.database = &*database;
    options.quality =
        std::make_shared<QualityAnalysisService>([] { return std::optional<QString>(test::ffprobePath()); });
    options.workers = 2;
    FileEnrichment enrichment(options);
    int reloads = 0;
    QObject::connect(&enrichment, &FileEnrichment::countsNeedReload, [&] { ++reloads; });
    syncWait(enrichment.run(true, QStringList{dir.filePath(QStringLiteral("tv"))}));

    const FileDataRefreshState& s = enrichment.state();
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.total, 3);
    EXPECT_EQ(s.done, 3);
    // Each selected row lands in one of these counts: good is updated, broken has failed and gone
    // is not on disk, which adds up to the 3 done.
    EXPECT_EQ(s.updated, 1);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.notOnDisk, 1);
    EXPECT_TRUE(s.lastRunAt);
    EXPECT_FALSE(s.stopped);
    EXPECT_EQ(reloads, 1);
    const auto goodRow = syncWait(database->episodeByPath(good));
    EXPECT_EQ(goodRow->videoCodec, QStringLiteral("h264"));
    EXPECT_TRUE(goodRow->fileDataCheckedAt);
    const auto brokenRow = syncWait(database->episodeByPath(broken));
    EXPECT_EQ(brokenRow->videoCodec, QStringLiteral("hevc")) << "a failed probe wipes nothing";
    // The failed probe does record its verdict on the file, although it leaves the codec alone.
    EXPECT_EQ(brokenRow->integrityStatus, QStringLiteral("StructuralError"));
    EXPECT_FALSE(syncWait(database->episodeByPath(dir.filePath(QStringLiteral("tv/gone.mkv"))))->fileDataCheckedAt);

    // The counts cover the whole library and go by the missing mark, not by the disk. missing.mkv
    // is the one that is gone, and the other four rows are present, though gone.mkv and x.mkv were
    // never created.
    const FileDataCounts counts = syncWait(loadFileDataCounts(*database));
    EXPECT_EQ(counts.gone, 1);
    EXPECT_EQ(counts.present, 4);

    // An empty list of roots is not the same as no list, with which the run is not limited to any
    // root. The totals of the earlier run must be cleared too.
    syncWait(enrichment.run(true, QStringList{}));
    EXPECT_EQ(enrichment.state().total, 0) << "an empty roots list selects nothing";
    EXPECT_EQ(enrichment.state().done, 0);
}

TEST_F(FileDataTest, ToolMissingLeavesRowsUntouchedAndCountsFailed)
{
    const QString a = dir.write(QStringLiteral("a.mkv"), "x");
    addEpisode(a);
    FileEnrichment::Options options;
    options.database = &*database;
    // No program is found at all, which says nothing about the file. Its status therefore stays
    // Unknown, where the damaged file in the test above got StructuralError.
    options.quality = std::make_shared<QualityAnalysisService>([] { return std::optional<QString>(); });
    FileEnrichment enrichment(options);
    syncWait(enrichment.run(false));
    EXPECT_EQ(enrichment.state().failed, 1);
    EXPECT_EQ(enrichment.state().updated, 0);
    const auto row = syncWait(database->episodeByPath(a));
    EXPECT_FALSE(row->fileDataCheckedAt);
    EXPECT_EQ(row->integrityStatus, QStringLiteral("Unknown"));
}

// The refresh and the backlog drain may lose their object while a file
// waits; they end then without touching it (AddressSanitizer watches).
TEST_F(FileDataTest, PassesWhoseObjectGoesWhileAFileWaitsEndQuietly)
{
    const QString a = dir.write(QStringLiteral("a.mkv"), "x");
    addEpisode(a);
    {
        // The gate stays closed until finish is called, which keeps the pass suspended while its
        // object is destroyed.
        QPromise<void> gate;
        gate.start();
        auto paused = std::make_shared<bool>(false);
        FileEnrichment::Options options;
        options.database = &*database;
        options.quality = std::make_shared<QualityAnalysisService>([] { return std::optional<QString>(); });
        const QFuture<void> opened = gate.future();
        // The callback holds copies of the future and of the shared flag, so it needs nothing that
        // belongs to the enrichment object.
        options.waitWhilePaused = [opened, paused] {
            *paused = true;
            return waitFor(opened);
        };
        auto enrichment = std::make_unique<FileEnrichment>(options);
        auto running = enrichment->run(false);
        waitUntil(paused);
        ASSERT_TRUE(*paused);
        // The order matters: the object goes while its pass is suspended, then the gate opens and
        // the pass resumes without it, and only then is the task awaited to its end.
        enrichment.reset();
        gate.finish();
        syncWait(std::move(running));
    }
    {
        QPromise<void> gate;
        gate.start();
        MemoryPreferences prefs;
        // The drain is held inside the probe itself, not in a pause callback as above, so its
        // object goes while a file is being read.
        auto probe = std::make_shared<GatedProbe>(gate.future());
        auto backlog = std::make_unique<ProbeBacklog>(ProbeBacklog::Options{&*database, probe, &prefs, {}, {}});
        auto draining = backlog->drainProbeBacklog();
        waitUntil(probe->asked);
        ASSERT_TRUE(*probe->asked);
        backlog.reset();
        gate.finish();
        syncWait(std::move(draining));
        EXPECT_TRUE(prefs.values.contains(kProbeDrainPending.name())) << "the drain is still due";
    }
    // Neither pass may write to the row after its object is gone.
    EXPECT_FALSE(syncWait(database->episodeByPath(a))->fileDataCheckedAt);
}

TEST(FileDataTextTest, ProbeFailureDescriptions)
{
    // A known message is recognised whatever its case and the spaces around it.
    EXPECT_EQ(describeProbeFailure(QStringLiteral("  MOOV ATOM NOT FOUND  ")),
              QStringLiteral("The file is incomplete - its index is missing, which usually means the download or copy "
                             "stopped early."));
    // Unknown text is cut to 200 characters and gets three dots, so 500 letters become 203
    // characters.
    EXPECT_EQ(describeProbeFailure(QString(500, QLatin1Char('e'))),
              QString(200, QLatin1Char('e')) + QStringLiteral("..."));
    // Text of spaces alone counts as no message and gets the general sentence.
    EXPECT_EQ(describeProbeFailure(QStringLiteral("  ")), QStringLiteral("The file could not be read."));
    EXPECT_EQ(describeProbeFailure(QStringLiteral("bad")), QStringLiteral("bad"));
}

TEST(FileDataTextTest, RootFilterKeepsNeighbouringFoldersApart)
{
    db::Values args;
    // Each root becomes a range with its lower bound included and its upper bound left out, so two
    // roots bind four values.
    const QString sql = pathUnderAnyRootFilter(
        QStringLiteral("file_path"), QStringList{QStringLiteral("/media/tv"), QStringLiteral("/media/tv2")}, args);
    EXPECT_EQ(sql, QStringLiteral("(file_path >= ? AND file_path < ?) OR (file_path >= ? AND file_path < ?)"));
    ASSERT_EQ(args.size(), 4u);
    const QString path = QStringLiteral("/media/tv2/x.mkv");
    // Repeats the SQL comparison on the bound values, where i is the index of a lower bound: 0 for
    // /media/tv and 2 for /media/tv2. The path begins with the text /media/tv, so a plain prefix
    // test would put it under the wrong root as well.
    auto inside = [&](int i) { return path >= args[size_t(i)].text() && path < args[size_t(i + 1)].text(); };
    EXPECT_FALSE(inside(0));
    EXPECT_TRUE(inside(2));
    db::Values none;
    // An empty list selects nothing and a missing list selects everything. Both give a complete
    // condition and need no values.
    EXPECT_EQ(pathUnderAnyRootFilter(QStringLiteral("file_path"), QStringList{}, none), QStringLiteral("1 = 0"));
    EXPECT_EQ(pathUnderAnyRootFilter(QStringLiteral("file_path"), std::nullopt, none), QStringLiteral("1 = 1"));
}

TEST(FileDataTextTest, CardSentences)
{
    FileDataRefreshState idle;
    FileDataCardText t = fileDataCardText(FileDataCounts{}, false, idle);
    EXPECT_EQ(t.summary, QStringLiteral("No library files yet."));
    EXPECT_EQ(t.updateMissingLabel, QStringLiteral("Nothing missing"));
    EXPECT_FALSE(t.updateMissingEnabled);
    EXPECT_EQ(t.updateAllLabel, QStringLiteral("Update all (0)"));
    EXPECT_FALSE(t.updateAllEnabled);
    EXPECT_TRUE(t.lastRunLine.isEmpty());

    FileDataCounts c;
    c.present = 10;
    // One file is unreadable, yet the note stays empty as long as nothing is pending. It appears
    // below once 3 files are.
    c.unreadable = 1;
    t = fileDataCardText(c, false, idle);
    EXPECT_EQ(t.summary, QStringLiteral("All 10 files have complete data."));
    EXPECT_TRUE(t.unreadableNote.isEmpty());

    // The reasons can overlap: 2 files without a codec and 3 without tracks are still 3 files, and
    // that is the number in the summary and on the button.
    c.pending = 3;
    c.noCodec = 2;
    c.noTracks = 3;
    c.gone = 2;
    t = fileDataCardText(c, false, idle);
    EXPECT_EQ(t.summary,
              QStringLiteral("3 of 10 files are missing something: codec 2, track list 3. 2 listed files are "
                             "not on disk and are skipped."));
    EXPECT_EQ(
        t.unreadableNote,
        QStringLiteral("1 file could not be read at all. It is on disk but damaged or incomplete, so nothing can be "
                       "read from it — not by PEL and not by a player. Replacing it is the only fix; PEL will stop "
                       "re-checking it."));
    // The wording has to change along with the number, from It is to They are.
    c.unreadable = 2;
    EXPECT_TRUE(fileDataCardText(c, false, idle)
                    .unreadableNote.startsWith(QStringLiteral("2 files could not be read at all. They are")));
    EXPECT_EQ(t.updateMissingLabel, QStringLiteral("Update missing (3)"));

    FileDataRefreshState last;
    last.lastRunAt = QDateTime::currentDateTimeUtc();
    last.updated = 5;
    last.notOnDisk = 2;
    t = fileDataCardText(c, false, last);
    EXPECT_EQ(t.lastRunLine, QStringLiteral("Last run: 5 updated, 0 failed, 2 not on disk."));
    EXPECT_FALSE(t.lastRunWarning);
    // A stopped run tells how far it got and leaves out the files not on disk, although that count
    // is still 2.
    last.stopped = true;
    last.done = 7;
    last.total = 40;
    last.updated = 7;
    EXPECT_EQ(fileDataCardText(c, false, last).lastRunLine,
              QStringLiteral("Stopped after 7 of 40: 7 updated, 0 failed."));
    // There are no counts in either call: the flag tells a count that failed from one that is
    // still under way.
    EXPECT_EQ(fileDataCardText(std::nullopt, true, idle).summary, QStringLiteral("Could not count the library rows."));
    EXPECT_EQ(fileDataCardText(std::nullopt, false, idle).summary, QStringLiteral("Counting…"));
}

TEST_F(FileDataTest, BacklogSkipsGoneFilesAndTheDrainStops)
{
    for (int i = 0; i < 3; ++i)
        addEpisode(dir.filePath(QStringLiteral("gone%1.mkv").arg(i)));
    MemoryPreferences prefs;
    int busy = 0;
    ProbeBacklog backlog({&*database,
                          std::make_shared<QualityAnalysisService>(scriptedProbe(test::ffprobePath(), runs)),
                          &prefs,
                          [&](bool b) { busy += b ? 1 : -1; },
                          {}});
    // The backlog is counted from the rows and so has three, while the backfill finds no file to
    // read and fills none. The busy callback adds 1 for true and takes 1 away for false, so 0
    // means that the calls were balanced.
    EXPECT_EQ(syncWait(backlog.countProbeBacklog()), 3);
    EXPECT_EQ(syncWait(backlog.backfillCodecData()), 0);
    EXPECT_EQ(busy, 0);
    syncWait(backlog.drainProbeBacklog());
    // The three rows can never be filled, so the drain has to end and clear its pending mark
    // without waiting for the backlog to reach zero.
    EXPECT_FALSE(prefs.values.contains(kProbeDrainPending.name()));
    EXPECT_EQ(*runs, 0);

    constexpr IntPreference key{"vtb_last_title_backfill_ms"};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A stamp 23 hours old is too recent: the answer is no and the stamp stays. At 25 hours the
    // answer is yes and the stamp moves to the present.
    prefs.values[key.name()] = now - 23 * 3600000LL;
    EXPECT_FALSE(backlog.runOncePerDay(key, false));
    EXPECT_EQ(key.stored(prefs), now - 23 * 3600000LL);
    prefs.values[key.name()] = now - 25 * 3600000LL;
    EXPECT_TRUE(backlog.runOncePerDay(key, false));
    EXPECT_GE(key.stored(prefs).value_or(0), now);
    // With true the answer is also yes, but the stamp stays at 5, whereas the call with false
    // moved it.
    prefs.values[key.name()] = qint64(5);
    EXPECT_TRUE(backlog.runOncePerDay(key, true));
    EXPECT_EQ(key.stored(prefs), 5);
}

TEST_F(FileDataTest, BacklogFillsCodecDataOfEpisodesAndFilms)
{
    QString error;
    const QString file = test::makeMedia(dir.filePath(QStringLiteral("a.mkv")), {}, &error);
    ASSERT_FALSE(file.isEmpty()) << error.toStdString();
    const QString film = dir.filePath(QStringLiteral("film.mkv"));
    // The film has the same content as the episode, so both rows must end up with the same codec.
    ASSERT_TRUE(QFile::copy(file, film));
    addEpisode(file);
    db::LibraryMovie m = test::videoRow<db::LibraryMovie>(film);
    syncWait(database->upsertLibraryMovie(m));
    // The preferences pointer is null and the busy callback is empty, and the backfill and the
    // count must manage without them.
    ProbeBacklog backlog({&*database,
                          std::make_shared<QualityAnalysisService>(scriptedProbe(test::ffprobePath(), runs)),
                          nullptr,
                          {},
                          {}});
    // One episode and one film make 2, so a single call covers both tables.
    EXPECT_EQ(syncWait(backlog.backfillCodecData()), 2);
    EXPECT_EQ(syncWait(database->episodeByPath(file))->videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(syncWait(database->movieByPath(film))->videoCodec, QStringLiteral("h264"));
    // Filled rows leave the backlog, so another pass would find nothing to do.
    EXPECT_EQ(syncWait(backlog.countProbeBacklog()), 0);
}

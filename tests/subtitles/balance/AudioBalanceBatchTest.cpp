// SPDX-License-Identifier: GPL-3.0-or-later
// The library-wide balance run over a real database file, with a scripted
// measurement and clock: which files are measured, with how many workers,
// what is counted, and how a stop and the gate are obeyed.

#include "subtitles/balance/AudioBalanceBatch.h"

#include "core/types/PelError.h"
#include "core/work/BackgroundJobGate.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// The defaults, 180 s taken from 120 s in, describe a sample that the batch accepts as up to date.
// Tests pass another offset to get a report that must be measured again.
AudioBalanceMeasurement measurement(AudioBalanceSeverity severity, std::optional<qint64> offset = 120,
                                    std::optional<qint64> seconds = 180)
{
    AudioBalanceMeasurement m;
    m.severity = severity;
    m.measuredAt = QDateTime::currentDateTimeUtc();
    m.sampleOffsetSeconds = offset;
    m.sampleSeconds = seconds;
    return m;
}

// Files named "bad…" have no audio, "err…" throw, "loud…" are flagged.
struct Script {
    int active = 0;
    int mostAtOnce = 0;
    QStringList measured;
    // Called once the file is recorded and counted as active, but before the measurement yields,
    // so a test can stop the run with that file still in progress.
    std::function<void(const QString&)> onMeasure;
};

// The service and controller hold on to the database, gate and script, directly or through `this`.
// Members are built in declaration order, so those have to stay above their users.
class AudioBalanceBatchTest : public ::testing::Test {
protected:
    dbtest::StartupDatabase database;
    BackgroundJobGate gate;
    Script script;
    QList<qint64> clock;  // the calibration's readings, in order
    int reading = 0;
    // Once the scripted readings are used up the clock returns 0, so tests that don't care about
    // calibration can leave `clock` empty.
    AudioBalanceBatchService service{*database, [this](QString path, AudioBalanceThresholds) { return measure(path); },
                                     &gate, [this] { return reading < clock.size() ? clock[reading++] : 0; }};
    int purges = 0;
    AudioBalanceBatchController controller{service, gate, [] { return AudioBalanceSensitivity::standard; },
                                           [this] { ++purges; }};

    // Scripted measurement whose result depends on the file name alone. It counts itself active,
    // yields once and counts itself out; without the yield each call would finish before the next
    // began and `mostAtOnce` could not rise above 1.
    QCoro::Task<std::optional<AudioBalanceMeasurement>> measure(QString path)
    {
        script.measured << path;
        script.mostAtOnce = std::max(script.mostAtOnce, ++script.active);
        if (script.onMeasure)
            script.onMeasure(path);
        co_await yieldToEventLoop();
        // Counted out before the throw below, or failing files would stay active and spoil the
        // worker count.
        --script.active;
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith(QStringLiteral("err")))
            throw PelError(QStringLiteral("Operation timed out"));
        if (name.startsWith(QStringLiteral("bad")))
            co_return std::nullopt;
        co_return measurement(name.startsWith(QStringLiteral("loud")) ? AudioBalanceSeverity::mild
                                                                      : AudioBalanceSeverity::none);
    }
    void addEpisodes(const QStringList& paths)
    {
        for (const QString& p : paths) {
            db::LibraryEpisode e = dbtest::libraryEpisode(p);
            test::await(database->saveRecord(e, db::InsertMode::Plain));
        }
    }
    // Numbers are padded to three digits, as in ok007.mkv, so sorting by name keeps the numeric
    // order.
    static QStringList names(const QString& stem, int count, const QString& folder = QStringLiteral("/media/TV"))
    {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QStringLiteral("%1/%2%3.mkv").arg(folder, stem).arg(i, 3, 10, QLatin1Char('0'));
        return out;
    }
};

TEST_F(AudioBalanceBatchTest, CountsFlaggedAndFailedFilesAndAsksForAPurgeWhenHalfFail)
{
    // 25 of these 40 files fail, 20 without audio and 5 by exception, which is over half and so
    // calls for the purge. The three "loud" ones are the flagged files.
    QStringList paths = names(QStringLiteral("bad"), 20) + names(QStringLiteral("err"), 5) +
                        names(QStringLiteral("loud"), 3) + names(QStringLiteral("ok"), 12);
    addEpisodes(paths);
    QList<AudioBalanceBatchStatus> seen;
    QObject::connect(&controller, &AudioBalanceBatchController::stateChanged,
                     [&] { seen << controller.state().status; });
    test::await(controller.start(true));
    const AudioBalanceBatchState& s = controller.state();
    EXPECT_EQ(s.status, AudioBalanceBatchStatus::completed);
    EXPECT_EQ(s.done, 40);
    EXPECT_EQ(s.total, 40);
    EXPECT_EQ(s.failed, 25);
    EXPECT_EQ(s.flagged, 3);
    // All 25 failures are counted, but the detailed list stops at 20.
    ASSERT_EQ(s.failures.size(), 20);
    EXPECT_EQ(s.failures.front(), (AudioBalanceFailure{paths.front(), QStringLiteral("no readable audio stream")}));
    EXPECT_FALSE(s.currentPath);
    EXPECT_EQ(script.mostAtOnce, 1) << "below 48 files one worker measures";
    EXPECT_EQ(purges, 1);
    // Start and end were shown at once; the progress between at most every 300 ms.
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen.front(), AudioBalanceBatchStatus::running);
    EXPECT_EQ(seen.back(), AudioBalanceBatchStatus::completed);
    // One signal per file would already make 40, so staying under 20 shows that progress is being
    // held back.
    EXPECT_LT(seen.size(), 20);
    // Saved reports make the next run find nothing to measure, without a slot.
    script.measured.clear();
    bool slotTaken = false;
    QObject::connect(&gate, &BackgroundJobGate::changes, [&] { slotTaken = slotTaken || gate.running() > 0; });
    // Failed files left no report behind, so those 25 are due again and the run needs a slot; the
    // other 15 are skipped thanks to their saved reports.
    test::await(controller.start(true));
    EXPECT_EQ(script.measured.size(), 25) << "only the failed files are measured again";
    EXPECT_TRUE(slotTaken);
}

TEST_F(AudioBalanceBatchTest, NothingToMeasureCompletesAtOnceWithoutASlot)
{
    addEpisodes(names(QStringLiteral("ok"), 3));
    // A sample from offset 0 counts as measured too, so these reports leave the run without work.
    AudioBalanceReportRows rows(*database);
    for (const QString& p : names(QStringLiteral("ok"), 3))
        test::await(rows.upsert(p, measurement(AudioBalanceSeverity::none, 0)));
    bool slotTaken = false;
    // Any change of the gate sets the flag, so even queueing for a slot would be noticed.
    QObject::connect(&gate, &BackgroundJobGate::changes, [&] { slotTaken = true; });
    test::await(controller.start(true));
    EXPECT_EQ(controller.state().status, AudioBalanceBatchStatus::completed);
    EXPECT_EQ(controller.state().done, 0);
    // A run with no work still gets both times, just like one that measured something.
    EXPECT_TRUE(controller.state().startedAt && controller.state().finishedAt);
    EXPECT_FALSE(slotTaken);
    EXPECT_TRUE(script.measured.isEmpty());
}

TEST_F(AudioBalanceBatchTest, CalibratesLargeRunsAndATieKeepsFewerWorkers)
{
    addEpisodes(names(QStringLiteral("ok"), 60));
    // 900, 500 and 500 ms per file for 1, 2 and 4 workers.
    clock = {0, 900 * 12, 20000, 20000 + 500 * 12, 40000, 40000 + 500 * 12};
    QList<int> atOnceInRest;
    // Each of the three trials takes 12 files, so from the 37th on the files belong to the rest of
    // the run, measured with the chosen number of workers. The second and third trials both take
    // 6000 ms for 12 files, 500 ms each, and the tie goes to two workers.
    script.onMeasure = [&](const QString&) {
        if (script.measured.size() > 36)
            atOnceInRest << script.active;
    };
    test::await(controller.start(true));
    EXPECT_EQ(controller.state().done, 60);
    EXPECT_EQ(script.mostAtOnce, 4) << "the third trial ran four at once";
    ASSERT_FALSE(atOnceInRest.isEmpty());
    // The maximum is checked because the first file of a pair sees only itself active.
    EXPECT_EQ(*std::max_element(atOnceInRest.begin(), atOnceInRest.end()), 2);
    EXPECT_EQ(purges, 0);
}

TEST_F(AudioBalanceBatchTest, AStopInTheSecondTrialFinishesTheFilesInProgressOnly)
{
    // With 50 files the run is large enough to calibrate; fewer than 48 would use one worker and
    // have no second trial.
    addEpisodes(names(QStringLiteral("ok"), 50));
    script.onMeasure = [&](const QString&) {
        // The first trial uses 12 files, so the 14th is the second file of the next one. Both must
        // finish and count, and a 15th must not start.
        if (script.measured.size() == 14)  // both files of the two-worker trial are in progress
            controller.stop();
    };
    test::await(controller.start(true));
    EXPECT_EQ(controller.state().status, AudioBalanceBatchStatus::cancelled);
    EXPECT_EQ(script.measured.size(), 14);
    EXPECT_EQ(controller.state().done, 14);
    AudioBalanceReportRows rows(*database);
    EXPECT_EQ(test::await(rows.reportsByPath(script.measured)).size(), 14) << "finished files are saved";
}

TEST_F(AudioBalanceBatchTest, AStartWhileOneWaitsForItsSlotDoesNothingAndAStopThenMeasuresNothing)
{
    addEpisodes(names(QStringLiteral("ok"), 3));
    // A paused gate holds the first run in the queue, the state this test is about.
    gate.setPaused(true);
    // Kept instead of awaited, since it can't finish while the gate is paused.
    auto first = controller.start(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waitingLabels().contains("Audio balance analysis"); }, 5000));
    EXPECT_TRUE(controller.underWay());
    // If this call queued up as well, the wait would not end, because the gate is still paused.
    test::await(controller.start(true));  // returns at once
    // The stop has to come before the gate opens again, or the run could get its slot and begin
    // measuring.
    controller.stop();
    gate.setPaused(false);
    test::await(std::move(first));
    EXPECT_EQ(controller.state().status, AudioBalanceBatchStatus::cancelled);
    EXPECT_TRUE(script.measured.isEmpty());
    EXPECT_FALSE(controller.underWay());
}

TEST_F(AudioBalanceBatchTest, FoldersAndWindowsChooseTheFiles)
{
    // "/media/TV2" begins with the same characters as "/media/TV" but is another folder, so a
    // plain prefix comparison would wrongly include it.
    addEpisodes({QStringLiteral("/media/TV/Show/e1.mkv"), QStringLiteral("/media/TV2/e1.mkv")});
    test::await(controller.start(true, QStringList{QStringLiteral("/media/TV")}));
    EXPECT_EQ(script.measured, QStringList{QStringLiteral("/media/TV/Show/e1.mkv")});

    QHash<QString, db::AudioBalanceReport> reports;
    const auto report = [](const AudioBalanceMeasurement& m) {
        db::AudioBalanceReport r;
        r.reportJson = m.toJsonText();
        return r;
    };
    reports.insert("/a", report(measurement(AudioBalanceSeverity::none, 0, 180)));
    reports.insert("/b", report(measurement(AudioBalanceSeverity::none, 60, 180)));
    reports.insert("/c", report(measurement(AudioBalanceSeverity::none, std::nullopt, 180)));
    reports.insert("/d", report(measurement(AudioBalanceSeverity::none, 120, 180)));
    db::AudioBalanceReport broken;
    // An unfinished JSON object, so no measurement can be read from this report.
    broken.reportJson = QStringLiteral("{");
    reports.insert("/e", broken);
    // Offsets 0 and 120 are accepted for a 180 s sample. An offset of 60, a missing one,
    // unreadable JSON and a path without a report all mean measuring again, in the order the paths
    // were given.
    EXPECT_EQ(AudioBalanceBatchService::unmeasuredPaths({"/a", "/b", "/c", "/d", "/e", "/f"}, reports),
              (QStringList{"/b", "/c", "/e", "/f"}));

    // Stale: no size recorded, a missing file, or one changed since.
    test::TempDir dir;
    const QString same = dir.write("same.mkv", "1234");
    const QString grown = dir.write("grown.mkv", "12345");
    QHash<QString, db::AudioBalanceReport> stored;
    // Both reports claim 4 bytes and carry the file's real modification time, so the fifth byte of
    // "grown.mkv" is the only thing that makes it stale.
    for (const QString& p : {same, grown}) {
        AudioBalanceMeasurement m = measurement(AudioBalanceSeverity::none);
        m.sourceSize = 4;
        m.sourceMtimeMs = QFileInfo(p).lastModified().toMSecsSinceEpoch();
        stored.insert(p, report(m));
    }
    // Borrows a report that is valid for another file, so only the missing file itself can make
    // this one stale.
    stored.insert(dir.filePath("gone.mkv"), stored.value(same));
    stored.insert(dir.filePath("nosize.mkv"), report(measurement(AudioBalanceSeverity::none)));
    EXPECT_EQ(AudioBalanceBatchService::stalePaths({same, grown, dir.filePath("gone.mkv"), dir.filePath("nosize.mkv")},
                                                   stored),
              (QStringList{grown, dir.filePath("gone.mkv"), dir.filePath("nosize.mkv")}));
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
// The Shrink & Convert page over a real database and queue: its models keep
// Qt's model contract, the tab chosen stays chosen for the run, the analysis
// starts once on first opening and the queue list follows the queue without
// redrawing for every progress step.
#include "core/guard/PathAccessGuard.h"
#include "core/settings/PreferencesAccess.h"
#include "core/theme/ThemeCatalog.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "library/probe/QualityAnalysis.h"
#include "media/transcode/ConversionActions.h"
#include "media/transcode/FfmpegEngine.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/TranscodeQueueState.h"
#include "media/transcode/ui/AnalysisTab.h"
#include "media/transcode/ui/AudioTuneDialog.h"
#include "media/transcode/ui/ProfileEditorDialog.h"
#include "media/transcode/ui/SdrPreviewRowStatus.h"
#include "media/transcode/ui/ShrinkConvertScreen.h"
#include "media/transcode/ui/TrackSurgeonTab.h"
#include "media/transcode/ui/TranscodeDialog.h"
#include "media/transcode/ui/TranscodeProfilesTab.h"
#include "media/transcode/ui/TranscodeQueueTab.h"
#include "tests/media/ClipMaker.h"
#include "tests/media/transcode/TranscodeTestSupport.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QStandardItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace pel {

// Builds the world a page test needs: a temporary folder, an in-memory key store, a database in
// that folder, a guard whose one allowed root is the folder, and the queue and analysis objects on
// top. Tests put jobs or film rows in first, then hand links() to a screen. The links are raw
// pointers into the rig, so declare the rig before the screen or tab that uses it; C++ then
// destroys it last.
struct ShrinkRig {
    // The order follows the dependencies: the key is stored before a connection that reads from
    // the store is made, the guard has its roots before the state receives it, and the state
    // exists before the queue that points at it. The default member initialisers have already run,
    // so roots, guard and engine are usable here.
    ShrinkRig()
    {
        // Base64 turns the 32 bytes into 44 characters of text, the form in which the store keeps
        // the key.
        syncWait(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x2a').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                            dir.filePath(QStringLiteral("old"))};
        config.store = &keys;
        database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        // Set before loadAllowedRoots() below, which reads the source once here. Test files are
        // therefore named through dir.filePath(); paths such as the "/lib/" ones in the estimates
        // lie outside the allowed folder.
        roots->roots = {dir.path()};
        guard.setRootsSource(roots);
        syncWait(guard.loadAllowedRoots());
        state = std::make_unique<TranscodeQueueState>(database, guard);
        TranscodeQueueSetup setup;
        // The setup borrows its objects by raw pointer. The rig keeps owning state, database and
        // engine, and has to keep them alive as long as the queue.
        setup.state = state.get();
        setup.database = database.get();
        setup.engine = &engine;
        queue = std::make_unique<TranscodeQueueService>(std::move(setup));
        TranscodeAnalysisLinks links;
        links.database = database.get();
        analysis = std::make_unique<TranscodeAnalysisController>(links);
    }
    // An analysis a shown screen started outlives the screen; it ends before
    // the database it reads goes.
    ~ShrinkRig()
    {
        // qWaitFor runs the event loop and asks again until both flags are clear or 20 seconds
        // have passed. EXPECT rather than ASSERT, so that on a timeout the test is marked failed
        // and the destructor still goes on to the last drain.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                test::drainPendingWork();
                return !analysis->state().isAnalyzing && !analysis->state().isMeasuring;
            },
            20000));
        // Runs once the flags are clear, for whatever the ending analysis itself left in the event
        // loop while the members still exist.
        test::drainPendingWork();
    }

    // The job goes straight into the state's list and not through the queue service, and no file
    // is created for it. A test that adds jobs after building its tab calls refresh(), or emits
    // queueChanged itself. Jobs are appended, so mutableJobs().last() is the newest one and
    // indexes follow the order of the calls.
    void addJob(const QString& name, TranscodeStatus status, double progress = 0)
    {
        TranscodeJob j;
        // Taken from the state's own counter, so that jobs added here are told apart by number;
        // removal, stopping and partial files are all addressed by it.
        j.jobNumber = state->takeJobNumber();
        j.inputPath = dir.filePath(name);
        j.fileName = name;
        j.profileName = QStringLiteral("Space Saver");
        j.status = status;
        j.progress = progress;
        j.inputSizeBytes = 3'000'000'000;
        j.queuedAt = QDateTime::currentDateTime();
        state->mutableJobs().append(j);
    }

    // Fills in what the rig owns and leaves the rest at its defaults. Tests about HDR previews,
    // pictures, audio or the file manager set those links on the returned copy before they build
    // the screen.
    ShrinkConvertLinks links()
    {
        ShrinkConvertLinks l;
        l.analysis = analysis.get();
        l.queue = queue.get();
        l.database = database.get();
        l.preferences = &prefs;
        return l;
    }

    // Members are destroyed from the last to the first: analysis and queue go before the engine,
    // state and database they point at, and the folder goes after the database stored in it. Keep
    // that order when adding a member.
    test::TempDir dir;
    test::InMemorySecureStore keys;
    std::shared_ptr<db::AppDatabase> database;
    // Initialised here because the constructor body already writes into it; the guard receives the
    // same shared object.
    std::shared_ptr<test::FixedAllowedRoots> roots = std::make_shared<test::FixedAllowedRoots>();
    PathAccessGuard guard;
    MemoryPreferences prefs;
    std::unique_ptr<TranscodeQueueState> state;
    // A queued file that exists fails at once for want of FFmpeg.
    FfmpegEngine engine{nullptr, [] { return std::optional<QString>(); }};
    std::unique_ptr<TranscodeQueueService> queue;
    std::unique_ptr<TranscodeAnalysisController> analysis;

    // A film row whose stored inventory has English and French audio (the
    // French one at a quarter of the file's rate) and a French subtitle.
    void addFilmWithTracks(const QString& name)
    {
        // Inserts a library row with its track list as JSON; no file is made on disk, so a
        // conversion of this film is refused.
        TrackInventory inv;
        // 8,000,000,000 bytes at 8000 kbps make a film of 8000 seconds. The French audio at
        // 2,000,000 bits per second then takes 2,000,000,000 bytes, which is the 1.86 GB the
        // tracks test expects to be freed.
        const std::tuple<const char*, const char*, const char*, qint64> rows[] = {
            {"audio", "ac3", "eng", 0}, {"audio", "ac3", "fre", 2'000'000}, {"subtitle", "subrip", "fre", 0}};
        int index = 0;
        for (const auto& [kind, codec, language, bitrate] : rows) {
            MediaTrack t;
            // Incremented before use, so the tracks are numbered 1, 2 and 3.
            t.index = ++index;
            t.kind = QString::fromLatin1(kind);
            t.codec = QString::fromLatin1(codec);
            t.language = QString::fromLatin1(language);
            // A 0 in the table means "not known": the bitrate stays unset instead of being stored
            // as zero. The subtitle is such a track, which is why removing it alone counts as
            // freeing almost nothing.
            if (bitrate)
                t.bitrate = bitrate;
            inv.tracks << t;
        }
        const QString path = dir.filePath(QStringLiteral("Films/") + name);
        db::Values args{db::Value(path), db::Value(name), db::Value(inv.toJson())};
        syncWait(database->runStatement(
            QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, file_size, bitrate_kbps, "
                           "tracks_json) VALUES (?, ?, '.mkv', 8000000000, 8000, ?)"),
            args));
    }
};

namespace {

// Makes one estimate whose figures agree with each other: size 100 and savings 10 give a target of
// 90 and 10 percent. The size must not be zero, since the percentage divides by it. The path is
// "/lib/" plus the name and names no real file. The hdr flag sets both isHdr and the format name,
// which would otherwise contradict each other.
db::FileSavingsEstimate estimateShrinkConvertScreen(const QString& name, qint64 size, qint64 savings, bool hdr = false)
{
    db::FileSavingsEstimate e;
    e.filePath = QStringLiteral("/lib/") + name;
    e.fileName = name;
    e.currentSizeBytes = size;
    e.currentCodec = QStringLiteral("h264");
    e.currentResolution = QStringLiteral("1080p");
    e.estimatedTargetSizeBytes = size - savings;
    e.estimatedSavingsBytes = savings;
    e.estimatedSavingsPercent = 100.0 * double(savings) / double(size);
    e.recommendedProfileName = QStringLiteral("Space Saver");
    e.recommendation = QStringLiteral("H.264 → HEVC saves ~45%");
    e.estimateBasis = QStringLiteral("typical for Space Saver at 1080p (17 measured files)");
    e.isHdr = hdr;
    e.hdrFormat = hdr ? QStringLiteral("hdr10") : QStringLiteral("none");
    return e;
}

// Checks the three plain list models without a screen. The testers listen to the models' signals
// and check the rules of QAbstractItemModel after each change, so the test also fails on a wrong
// reset or row notice that no EXPECT names.
TEST(ShrinkConvertModels, KeepTheModelContractAndTheirOrder)
{
    SavingsListModel savings;
    // Fatal mode ends the program at the first broken rule, which points at the call that broke
    // it.
    QAbstractItemModelTester savingsTester(&savings, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The figures give a different sequence for each order: by savings 50, 10, 5 the rows are c,
    // b, a; by size 300, 200, 100 they are a, c, b; by name a, b, c. No order can pass for
    // another, and the first check shows that savings is the starting one.
    savings.setEstimates({estimateShrinkConvertScreen(QStringLiteral("b.mkv"), 100, 10),
                          estimateShrinkConvertScreen(QStringLiteral("a.mkv"), 300, 5),
                          estimateShrinkConvertScreen(QStringLiteral("c.mkv"), 200, 50)});
    const auto names = [&savings] {
        QStringList out;
        for (int r = 0; r < savings.rowCount(); ++r)
            out << savings.index(r).data().toString();
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"c.mkv", "b.mkv", "a.mkv"}));
    savings.setOrder(SavingsListModel::Order::size);
    EXPECT_EQ(names(), (QStringList{"a.mkv", "c.mkv", "b.mkv"}));
    savings.setOrder(SavingsListModel::Order::name);
    EXPECT_EQ(names(), (QStringList{"a.mkv", "b.mkv", "c.mkv"}));
    // A row names its file's place in the queue, following the shown order.
    EXPECT_FALSE(savings.queueStatusOf(1));
    // The model asks this function by file path, not by row, so a status stays with its file when
    // the order changes. In name order b.mkv is row 1, where the status is expected below.
    savings.setQueueStatus([](const QString& path) -> std::optional<QString> {
        if (path.endsWith(QLatin1String("/b.mkv")))
            return QStringLiteral("Converting · 42%");
        return std::nullopt;
    });
    EXPECT_EQ(savings.queueStatusOf(1), QStringLiteral("Converting · 42%"));
    EXPECT_FALSE(savings.queueStatusOf(0));
    // Row 7 is past the end of three rows; the answer has to be "no status" and not a read outside
    // the list.
    EXPECT_FALSE(savings.queueStatusOf(7));
    savings.setEstimates({});
    EXPECT_EQ(savings.rowCount(), 0);

    QueueListModel queue;
    QAbstractItemModelTester queueTester(&queue, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TranscodeJob a;
    a.jobNumber = 1;
    a.fileName = QStringLiteral("a.mkv");
    // The copy differs only in its number. Rows are matched by job number, so two jobs with the
    // same file name remain two rows.
    TranscodeJob b = a;
    b.jobNumber = 2;
    queue.setJobs({a, b});
    int resets = 0;
    int changes = 0;
    // Connected after the first setJobs(), so filling the empty model is not counted.
    QObject::connect(&queue, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(&queue, &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    b.progress = 0.5;
    queue.setJobs({a, b});  // same rows: values change in place
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changes, 1);
    // Here the set of rows changes, from jobs 1 and 2 to job 2 alone, and the model is reset
    // instead of being updated in place.
    queue.setJobs({b});
    EXPECT_EQ(resets, 1);

    ProfileListModel profiles;
    QAbstractItemModelTester profileTester(&profiles, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The second argument is the id of the default profile. The default is found by id, and row 1
    // is expected to hold it while row 0 does not.
    profiles.setProfiles(builtInTranscodeProfiles(), -2);
    EXPECT_TRUE(profiles.isDefault(1));
    EXPECT_FALSE(profiles.isDefault(0));
}

// Checks the text helpers directly on job values, with no queue or widget involved.
TEST(ShrinkConvertTexts, QueueLines)
{
    TranscodeJob running;
    running.status = TranscodeStatus::running;
    running.progress = 0.426;
    running.profileName = QStringLiteral("Space Saver");
    // 2147483648 is 2 × 1024 × 1024 × 1024, so "2.00 GB" shows that sizes are counted in steps of
    // 1024; in steps of 1000 it would read 2.15.
    running.inputSizeBytes = 2147483648;
    EXPECT_EQ(queueFactsText(running), QStringLiteral("Space Saver · 2.00 GB"));
    TranscodeJob failed = running;
    failed.status = TranscodeStatus::failed;
    failed.errorMessage = QStringLiteral("Kept your original: the copy was too short.");
    // The failed job copies the running one, so its line starts with the same facts and the reason
    // comes last.
    EXPECT_TRUE(queueFactsText(failed).endsWith(QStringLiteral("Kept your original: the copy was too short.")));
    TranscodeJob waiting = running;
    waiting.status = TranscodeStatus::queued;
    // A part with a count of zero is left out, as the next line shows: one waiting job gives no "0
    // converting". One job is spelled in the singular, and an empty list has a sentence of its
    // own.
    EXPECT_EQ(queueCountsText({waiting, waiting, running}), QStringLiteral("2 jobs waiting  ·  1 converting"));
    EXPECT_EQ(queueCountsText({waiting}), QStringLiteral("1 job waiting"));
    EXPECT_EQ(queueCountsText({}), QStringLiteral("The queue is empty"));
}

// The first screen runs the analysis and chooses a tab; a second screen built after it is gone
// must open on that tab and reuse the result. Both facts outlive a screen because the tab is kept
// outside it and the result is kept by the rig's controller.
TEST(ShrinkConvertScreen, KeepsItsTabAndStartsTheFirstAnalysisOnce)
{
    ShrinkRig rig;
    // shrinkConvertTab() returns a reference to a value shared by the screens of this process. It
    // is set before a screen is built, because the screen reads it then, and put back at the end
    // so that the next test starts on the first tab.
    shrinkConvertTab() = 0;
    {
        ShrinkConvertScreen screen(rig.links());
        QAbstractItemModelTester tester(screen.analysisTab()->list()->rowsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        screen.resize(1000, 700);
        // Showing the page is what starts the first analysis; tests that want none leave the
        // screen hidden.
        screen.show();
        // A library with nothing in it: the first run ends with an empty list and a scan time.
        QTRY_VERIFY_WITH_TIMEOUT(rig.analysis->state().lastScanAt.has_value(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(screen.analysisTab()->view(), AnalysisTab::View::results, 5000);
        // Choosing the tab writes the shared value checked after the block. The wait below lets
        // the profile read finish before the screen is destroyed.
        screen.selectTab(3);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.profilesLoading(), 5000);
    }
    EXPECT_EQ(shrinkConvertTab(), 3);
    // Kept as a copy, to compare after the second screen has been shown: a finished second run
    // would have replaced this time with a later one.
    const QDateTime first = *rig.analysis->state().lastScanAt;
    ShrinkConvertScreen again(rig.links());
    EXPECT_EQ(again.currentTab(), 3);
    again.show();
    test::drainPendingWork();
    EXPECT_EQ(*rig.analysis->state().lastScanAt, first);  // a result in hand starts nothing
    QTRY_VERIFY_WITH_TIMEOUT(!again.profilesLoading(), 5000);
    shrinkConvertTab() = 0;
}

// Progress notices come far more often than the list should be redrawn. The page gathers them over
// one refresh interval and then takes the newest state, which is seen here as one dataChanged for
// twenty notices.
TEST(ShrinkConvertScreen, TheQueueTabFollowsTheQueueAtMostEveryTick)
{
    ShrinkRig rig;
    // Both jobs are in the state before the screen is built, so they are part of its first
    // contents and cause no counted change.
    rig.addJob(QStringLiteral("one.mkv"), TranscodeStatus::queued);
    rig.addJob(QStringLiteral("two.mkv"), TranscodeStatus::completed);
    ShrinkConvertLinks links = rig.links();
    // The shorter interval keeps the test quick. The burst below is sent without returning to the
    // event loop, so no refresh timer can fire in the middle of it.
    links.queueRefresh = std::chrono::milliseconds(50);
    ShrinkConvertScreen screen(links);
    QueueTabModel* model = screen.queueTab()->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The waiting card and the closed finished section's header.
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(screen.queueTab()->countLine()->text(), QStringLiteral("1 to do  ·  1 finished"));
    int resets = 0;
    int changes = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    // A burst of progress notices is one redraw.
    for (int i = 0; i < 20; ++i) {
        // Progress runs from 0 to 0.95 in twenty steps. The state is changed first and the signal
        // sent after, so a receiver that looks at the state finds the new values.
        rig.state->mutableJobs()[0].progress = i / 20.0;
        rig.state->mutableJobs()[0].status = TranscodeStatus::running;
        emit rig.queue->queueChanged(rig.state->jobs());
    }
    // Passes as soon as the count is 1. One redraw for each notice would already have made it 20,
    // a count that never comes back to 1.
    QTRY_COMPARE_WITH_TIMEOUT(changes, 1, 2000);
    // A waiting job that starts running keeps its card, so the values change in place; a reset
    // would lose the scroll position and the selection of a view. It also still counts as "to do"
    // in the line below.
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(screen.queueTab()->countLine()->text(), QStringLiteral("1 to do  ·  1 finished"));

    // Removing a waiting job takes it out of the queue as cancelled.
    rig.state->mutableJobs()[0].status = TranscodeStatus::queued;
    // The job is set back to waiting just above, because this checks the removal of a waiting job
    // and not the stopping of a running one.
    screen.queueTab()->removeOne(rig.state->jobs()[0].jobNumber);
    const QList<TranscodeJob> after = rig.queue->snapshot();
    EXPECT_FALSE(std::any_of(after.begin(), after.end(),
                             [](const TranscodeJob& j) { return j.fileName == "one.mkv" && j.isWaiting(); }));
    // The database stays open until the page's reads have answered.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.profilesLoading(), 5000);
    // Removing the job starts a save in the background; the count must fall to zero while the
    // database still exists.
    QTRY_VERIFY_WITH_TIMEOUT(rig.queue->pendingSaves() == 0, 5000);
}

// The tab's frame: empty state, the waiting banner, the count line, the
// finished section's default and the select-all box.
TEST(TranscodeQueueTab, ShowsTheBannerCountsAndTheFinishedSectionAsTheQueueStands)
{
    // The tab is used without the page around it. The test changes the state by hand and calls
    // refresh() after each step, so each check sees one known state of the queue.
    ShrinkRig rig;
    TranscodeQueueTabLinks links;
    links.queue = rig.queue.get();
    TranscodeQueueTab tab(links);
    EXPECT_TRUE(tab.showsEmptyState());

    rig.addJob(QStringLiteral("one.mkv"), TranscodeStatus::queued);
    rig.addJob(QStringLiteral("two.mkv"), TranscodeStatus::queued);
    tab.refresh();
    EXPECT_FALSE(tab.showsEmptyState());
    ASSERT_NE(tab.waitingBanner(), nullptr);
    EXPECT_EQ(tab.waitingBanner()->title(), QStringLiteral("2 jobs are waiting to run"));
    auto* start = tab.findChild<KitButton*>(QStringLiteral("transcode-queue-start"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), QStringLiteral("Start them"));
    // With an automatic start pending the jobs would begin by themselves, so the button offers to
    // do it now instead of offering to start them at all.
    rig.state->setAutoStartPending(true);
    tab.refresh();
    // Looked up again because a refresh is free to rebuild the banner's buttons; the earlier
    // pointer is not relied on.
    start = tab.findChild<KitButton*>(QStringLiteral("transcode-queue-start"));
    EXPECT_EQ(start->text(), QStringLiteral("Start now"));
    // "Remove them" takes every waiting job out, saved as cancelled.
    auto* remove = tab.findChild<KitButton*>(QStringLiteral("transcode-queue-remove-waiting"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    tab.refresh();
    EXPECT_TRUE(tab.showsEmptyState());

    // Only finished jobs: no banner, a closed section.
    rig.addJob(QStringLiteral("done.mkv"), TranscodeStatus::completed);
    tab.refresh();
    EXPECT_EQ(tab.countLine()->text(), QStringLiteral("0 to do  ·  1 finished"));
    EXPECT_FALSE(tab.waitingBanner()->isVisibleTo(&tab));
    // A closed section takes one row, its header, however many finished jobs it holds.
    EXPECT_EQ(tab.model()->rowCount(), 1);
    EXPECT_TRUE(tab.model()->isHeader(0));
    // With one completed and no failed job there is nothing for "clear failed" to do, so that
    // button is hidden while "clear finished" shows.
    EXPECT_FALSE(tab.clearFailedButton()->isVisibleTo(&tab));
    EXPECT_TRUE(tab.clearFinishedButton()->isVisibleTo(&tab));
    // A failure opens it; the header closes it for good.
    rig.addJob(QStringLiteral("bad.mkv"), TranscodeStatus::failed);
    rig.addJob(QStringLiteral("next.mkv"), TranscodeStatus::queued);
    tab.refresh();
    EXPECT_EQ(tab.countLine()->text(), QStringLiteral("1 to do  ·  2 finished  ·  1 failed"));
    // Four rows: the card of next.mkv, the header, and the two finished jobs the open section
    // shows. The failed job counts both as finished and as failed, hence "2 finished" and "1
    // failed" from three jobs.
    EXPECT_EQ(tab.model()->rowCount(), 4);
    EXPECT_TRUE(tab.clearFailedButton()->isVisibleTo(&tab));
    // Closing by hand leaves the one waiting card and the header. The refresh that follows must
    // not open the section again, although the failed job is still there: the user's choice
    // outranks the default.
    tab.toggleFinishedSection();
    EXPECT_EQ(tab.model()->rowCount(), 2);
    tab.refresh();
    EXPECT_EQ(tab.model()->rowCount(), 2);

    // Select all, then a job starts: it leaves the selection.
    tab.selectAllOrNone();
    EXPECT_EQ(tab.selectAllBox()->checkState(), Qt::Checked);
    // All three jobs are selected, including the two hidden in the closed section, so a removal
    // acts on them too.
    EXPECT_EQ(tab.model()->selected().size(), 3);
    EXPECT_TRUE(tab.removeSelectedButton()->isVisibleTo(&tab));
    // The last job is next.mkv, the one still waiting. Once it runs it can no longer be selected,
    // which leaves 2 selected; the box stays fully checked because those are all the jobs that can
    // be chosen.
    rig.state->mutableJobs().last().status = TranscodeStatus::running;
    tab.refresh();
    EXPECT_EQ(tab.selectAllBox()->checkState(), Qt::Checked);
    EXPECT_EQ(tab.model()->selected().size(), 2);
    // Everything selectable is already selected, so the same call now clears the selection.
    tab.selectAllOrNone();
    EXPECT_EQ(tab.selectAllBox()->checkState(), Qt::Unchecked);
    QTRY_VERIFY_WITH_TIMEOUT(rig.queue->pendingSaves() == 0, 5000);
}

// Covers both ways of taking jobs out in bulk and the three answers about leftover files: cancel
// changes nothing, keep removes the jobs alone, delete removes both. The answers come from a
// callback in place of the dialog.
TEST(TranscodeQueueTab, ClearingAndRemovingAskAboutPartialFilesAndNameTheOnesLeft)
{
    ShrinkRig rig;
    QStringList asked;
    PartialFilesChoice answer = PartialFilesChoice::cancel;
    TranscodeQueueTabLinks links;
    links.queue = rig.queue.get();
    // The callback records its texts and reads answer at the moment it is called, so a later
    // assignment to answer changes the next reply. Its strings are taken by value because a
    // coroutine keeps copies of value parameters in its own frame, while a reference could outlive
    // what it refers to.
    links.askPartialFiles = [&](QString title, QString text, QString keep,
                                QString del) -> QCoro::Task<PartialFilesChoice> {
        asked << title + u'|' + text + u'|' + keep + u'|' + del;
        co_return answer;
    };
    TranscodeQueueTab tab(links);
    // Index means the position in the state's list at the time of the call. Clearing jobs shifts
    // the positions, so the same index names another job later in the test.
    const auto partial = [&](int index, const QString& path, qint64 size) {
        rig.state->mutableJobs()[index].partialOutputPath = path;
        rig.state->mutableJobs()[index].partialOutputSize = size;
    };
    rig.addJob(QStringLiteral("a.mkv"), TranscodeStatus::completed);
    rig.addJob(QStringLiteral("b.mkv"), TranscodeStatus::failed);
    // Without partial files the jobs clear at once.
    syncWait(tab.clearJobs(false));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(rig.queue->snapshot().isEmpty());

    rig.addJob(QStringLiteral("c.mkv"), TranscodeStatus::failed);
    rig.addJob(QStringLiteral("d.mkv"), TranscodeStatus::cancelled);
    const QString kept = rig.dir.filePath(QStringLiteral("c_transcoding.mkv"));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 1536 bytes are one and a half times 1024, shown as "1.5 KB" in the question.
        f.write(QByteArray(1536, 'x'));
    }
    partial(0, kept, 1536);
    tab.refresh();
    syncWait(tab.clearJobs(true));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("Clear failed jobs|1 job has a partial output file on disk (1.5 KB total). "
                                       "Delete the files too, or leave them where they are?|Keep files & clear|Delete "
                                       "files & clear"));
    EXPECT_EQ(rig.queue->snapshot().size(), 2);  // cancelled: nothing changed
    answer = PartialFilesChoice::keep;
    // The question comes a second time, now answered with keep: c.mkv leaves the list, the
    // cancelled d.mkv stays, and the file remains on disk.
    syncWait(tab.clearJobs(true));
    EXPECT_EQ(rig.queue->snapshot().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(kept));

    // Remove selected, deleting: one of the two files cannot go.
    rig.addJob(QStringLiteral("e.mkv"), TranscodeStatus::failed);
    const QString stuck = rig.dir.filePath(QStringLiteral("stuck_transcoding.mkv"));
    // A folder with something inside stands where the partial file should be. Deleting it as a
    // file fails whatever rights the test runs with, which a read-only file would not ensure for
    // an administrator.
    QDir().mkpath(stuck + QStringLiteral("/inside"));
    // The list now holds d.mkv at 0 and e.mkv at 1, so the file left over from c.mkv is given to
    // d.mkv here.
    partial(0, kept, 1536);
    partial(1, stuck, 100);
    tab.refresh();
    tab.selectAllOrNone();
    answer = PartialFilesChoice::del;
    syncWait(tab.removeSelected());
    // Three questions so far: one cancelled, one answered with keep, and this removal. The two
    // partial files are asked about together.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_TRUE(asked[2].startsWith(QStringLiteral("Remove selected jobs|2 jobs have a partial output file on disk ")));
    EXPECT_TRUE(asked[2].endsWith(QStringLiteral("|Keep files & remove|Delete files & remove")));
    // Both jobs leave the list although one file could not be deleted; the notice checked below is
    // what tells the user about the file left behind.
    EXPECT_TRUE(rig.queue->snapshot().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(kept));
    const QList<NoticeBar*> bars = tab.noticeHost()->findChildren<NoticeBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]->title(), QStringLiteral("Could not delete 1 partial file"));
    EXPECT_EQ(bars[0]->severity(), NoticeSeverity::Warning);
    QTRY_VERIFY_WITH_TIMEOUT(rig.queue->pendingSaves() == 0, 5000);
}

// Two actions on a single job: stopping needs a yes first, and a partial file that cannot be
// deleted stays listed on its job until the user drops it.
TEST(TranscodeQueueTab, StoppingAsksFirstAndAPartialFileCanBeForgottenOrDeleted)
{
    ShrinkRig rig;
    bool stop = false;
    int asked = 0;
    TranscodeQueueTabLinks links;
    links.queue = rig.queue.get();
    // Stands in for the question dialog. It reads stop when called, so the first call answers no
    // and the second yes.
    links.confirmStop = [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return stop;
    };
    TranscodeQueueTab tab(links);
    rig.addJob(QStringLiteral("a.mkv"), TranscodeStatus::queued);
    rig.addJob(QStringLiteral("b.mkv"), TranscodeStatus::failed);
    // The numbers are saved now because the positions shift when the first job is removed; the
    // failed job moves from index 1 to 0.
    const int waiting = rig.state->jobs()[0].jobNumber;
    const int failed = rig.state->jobs()[1].jobNumber;
    tab.refresh();
    // Answered with no: the question was asked, and both jobs are still there.
    syncWait(tab.confirmStop(waiting));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rig.queue->snapshot().size(), 2);
    stop = true;
    syncWait(tab.confirmStop(waiting));
    EXPECT_EQ(rig.queue->snapshot().size(), 1);

    const QString gone = rig.dir.filePath(QStringLiteral("b_transcoding.mkv"));
    // Again a non-empty folder in place of the file, so that the deletion fails reliably.
    QDir().mkpath(gone + QStringLiteral("/inside"));
    rig.state->mutableJobs()[0].partialOutputPath = gone;
    tab.refresh();
    syncWait(tab.deletePartial(failed));
    const QList<NoticeBar*> bars = tab.noticeHost()->findChildren<NoticeBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]->title(), QStringLiteral("Could not delete partial output"));
    // The path stays on the job after the failed deletion, so its card can still name the file.
    EXPECT_TRUE(rig.queue->job(failed)->partialOutputPath.has_value());
    // Forgetting clears the path on the job and leaves the disk alone, as the check on the file
    // below shows.
    rig.queue->forgetPartialOutput(failed);
    EXPECT_FALSE(rig.queue->job(failed)->partialOutputPath.has_value());
    EXPECT_TRUE(QFileInfo::exists(gone));
    QTRY_VERIFY_WITH_TIMEOUT(rig.queue->pendingSaves() == 0, 5000);
}

// A profile that asks for the graphics card, on a computer without a
// hardware encoder for its codec, is limited by the processor.
TEST(TranscodeQueueTab, TheLimitNoteOfAGpuProfileFollowsTheEncodersThisComputerHas)
{
    // Three sets of capabilities, each built from the one before: software encoders alone, then a
    // hardware encoder that is listed, then the same one also verified. They differ in one fact at
    // a time, so a wrong note points at that fact.
    GpuCapabilities cpuOnly = GpuCapabilities::empty();
    cpuOnly.softwareEncoders = {QStringLiteral("libx264"), QStringLiteral("libx265")};
    // Listed by FFmpeg, but its trial encode failed: the processor encodes.
    GpuCapabilities unverified = cpuOnly;
    unverified.encoders = {
        HwCodecEntry{QStringLiteral("hevc_nvenc"), QStringLiteral("hevc"), GpuVendor::nvidia, QStringLiteral("NVENC")}};
    GpuCapabilities withCard = unverified;
    // Being listed is not enough to count as usable; the encoder's name must also be among the
    // verified ones.
    withCard.verified = {QStringLiteral("hevc_nvenc")};
    const struct {
        const char* name;
        // An empty optional means the computer has not been examined yet. The note then goes by
        // what the profile asks for, the graphics card.
        std::optional<GpuCapabilities> caps;
        QString note;
    } cases[] = {
        {"not known yet", std::nullopt, QStringLiteral("Limited by the hardware encoder")},
        {"no hardware encoder", cpuOnly, QStringLiteral("Limited by CPU encoding")},
        {"a hardware encoder that failed its check", unverified, QStringLiteral("Limited by CPU encoding")},
        {"a hardware HEVC encoder", withCard, QStringLiteral("Limited by the hardware encoder")},
    };
    const QList<TranscodeProfile> builtIn = builtInTranscodeProfiles();
    // Chosen by its properties rather than by id or position, so that reordering the built-in
    // profiles does not break the test. The check below must pass before the iterator is used.
    const auto gpuProfile = std::find_if(builtIn.begin(), builtIn.end(), [](const TranscodeProfile& p) {
        return p.useGpuAcceleration && p.targetVideoCodec == QStringLiteral("hevc");
    });
    ASSERT_NE(gpuProfile, builtIn.end());
    for (const auto& c : cases) {
        // A fresh rig for each case, so that no job or setting is carried over to the next one.
        ShrinkRig rig;
        TranscodeQueueTabLinks links;
        links.queue = rig.queue.get();
        links.capabilities = [&c] { return c.caps; };
        TranscodeQueueTab tab(links);
        rig.addJob(QStringLiteral("one.mkv"), TranscodeStatus::running, 0.4);
        // A reference into the state's list: append nothing while it is in use, since growing the
        // list can move its elements. The profile and the speed are set here because addJob()
        // leaves them at their defaults.
        TranscodeJob& job = rig.state->mutableJobs().last();
        job.profileId = gpuProfile->id;
        job.speed = 0.5;
        auto* delegate = qobject_cast<QueueCardDelegate*>(tab.view()->itemDelegate());
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(delegate->limitNote(job), c.note) << c.name;
    }
}

// The questions as shown: "&" in a label stays a visible "&" (not a
// shortcut mark that eats itself), and the destructive answer is red.
TEST(TranscodeQueueTab, ItsQuestionsReadAsWrittenWithTheDestructiveAnswerInTheDangerColour)
{
    // The colour for the theme now in use, as "#rrggbb" text, which is then looked for in the
    // button's style sheet.
    const QString danger = destructiveColor(KitTheme::current().isDark()).name();
    std::unique_ptr<ContentDialog> clear(
        partialFilesDialog(nullptr, QStringLiteral("Clear failed jobs"), QStringLiteral("1 job has…"),
                           QStringLiteral("Keep files & clear"), QStringLiteral("Delete files & clear")));
    std::unique_ptr<ContentDialog> stop(stopConversionDialog(nullptr));
    struct Case {
        ContentDialog* dialog;
        QString title, primary, secondary, close;
    };
    // An empty secondary text marks a dialog without that button; the loop skips the check for it.
    // In both dialogs the primary button is the one that destroys something.
    const Case cases[] = {
        {clear.get(), QStringLiteral("Clear failed jobs"), QStringLiteral("Delete files & clear"),
         QStringLiteral("Keep files & clear"), QStringLiteral("Cancel")},
        {stop.get(), QStringLiteral("Stop this conversion?"), QStringLiteral("Stop conversion"), QString(),
         QStringLiteral("Keep converting")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.dialog->title(), c.title);
        // What a button shows: its text with each "&&" read as one "&" and a
        // lone "&" dropped (Qt's shortcut mark).
        const auto shown = [](const QAbstractButton* b) {
            QString t = b->text();
            // The control character holds the place of a real "&" while the shortcut marks are
            // removed. "Keep files && clear" comes back as "Keep files & clear"; a label written
            // with one "&" would come out without it and fail the comparison.
            t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
            t.remove(u'&');
            return t.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        };
        EXPECT_EQ(shown(c.dialog->primaryButton()), c.primary);
        if (!c.secondary.isEmpty()) {
            EXPECT_EQ(shown(c.dialog->secondaryButton()), c.secondary);
        }
        EXPECT_EQ(shown(c.dialog->closeButton()), c.close);
        EXPECT_TRUE(c.dialog->primaryButton()->styleSheet().contains(danger)) << c.title.toStdString();
    }
}

// Follows the list through its three states: custom profiles still being read, none stored, and
// one stored. The middle row changes its kind, while the two headings and the presets keep their
// places.
TEST(TranscodeProfilesTab, CustomProfilesThenThePresetsWithTheEmptyTextAndTheRing)
{
    TranscodeProfilesTab tab;
    ProfileCardsModel* model = tab.model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int presets = int(builtInTranscodeProfiles().size());
    // While the custom rows are read: the ring.
    ASSERT_EQ(model->rowCount(), presets + 3);
    EXPECT_EQ(model->rowAt(0).text, QStringLiteral("Custom profiles"));
    EXPECT_EQ(model->rowAt(1).kind, ProfileCardsModel::Kind::loading);
    EXPECT_EQ(model->rowAt(2).text, QStringLiteral("Built-in presets"));
    // An empty list means "read, and there are none", which is different from the state before any
    // contents were set. The second argument holds the encoders, not known yet.
    tab.setContents(QList<TranscodeProfile>(), std::nullopt);
    EXPECT_EQ(model->rowAt(1).kind, ProfileCardsModel::Kind::empty);
    EXPECT_EQ(model->rowAt(1).text,
              QStringLiteral("No custom profiles yet. Click \"Create custom profile\" above to fine-tune codec, "
                             "quality, and audio handling."));
    TranscodeProfile mine;
    mine.id = 7;
    mine.name = QStringLiteral("Mine");
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.softwareEncoders = {QStringLiteral("libx264"), QStringLiteral("libx265")};
    tab.setContents(QList<TranscodeProfile>{mine}, caps);
    ASSERT_EQ(model->rowCount(), presets + 3);
    EXPECT_EQ(model->rowAt(1).kind, ProfileCardsModel::Kind::custom);
    EXPECT_EQ(model->rowAt(1).profile.name, QStringLiteral("Mine"));
    // With just the two software encoders, for H.264 and HEVC, the first preset can run and the
    // last one lacks its encoder.
    EXPECT_FALSE(model->rowAt(3).missingEncoder);
    EXPECT_TRUE(model->rowAt(model->rowCount() - 1).missingEncoder);
    QStringList asked;
    QObject::connect(&tab, &TranscodeProfilesTab::createRequested, [&asked] { asked << QStringLiteral("create"); });
    // The tab itself only reports the wish through its signal; the receiver decides what to open.
    tab.createButton()->click();
    EXPECT_EQ(asked, QStringList{QStringLiteral("create")});
}

// Changes the form the way a user would and checks which lines show, what the help says, and that
// values with no visible line, or outside a slider's range, come back unchanged from fields().
TEST(ProfileEditor, LinesFollowTheChoicesAndHiddenValuesStay)
{
    ProfileEditorFields start;
    start.name = QStringLiteral("Mine");
    start.videoBitrateKbps = 45000;
    start.extraArgs = QStringLiteral("-tune film");
    start.downmixStereo = true;
    // The second argument tells a new profile from an existing one; it decides the title and the
    // text of the primary button, as the fresh dialog further down shows.
    ProfileEditorDialog editor(start, false);
    EXPECT_EQ(editor.title(), QStringLiteral("Edit profile"));
    EXPECT_EQ(editor.primaryButton()->text(), QStringLiteral("Save"));
    EXPECT_TRUE(editor.isShown(QStringLiteral("quality")));
    EXPECT_FALSE(editor.isShown(QStringLiteral("bitrate")));
    EXPECT_FALSE(editor.isShown(QStringLiteral("audioBitrate")));
    EXPECT_FALSE(editor.isShown(QStringLiteral("versionTag")));
    EXPECT_TRUE(editor.helpText(QStringLiteral("quality")).startsWith(QStringLiteral("CRF 23: the sweet spot")));
    const QList<QComboBox*> boxes = editor.findChildren<QComboBox*>();
    // Looks for the option's key in the data of all the drop-downs and takes the first that has
    // it, so a key must not occur in two of them. Setting the index sends the same change signal
    // as a choice by the user, which is what updates the lines.
    const auto pick = [&](const QString& key) {
        for (QComboBox* box : boxes)
            if (const int at = box->findData(key); at >= 0) {
                box->setCurrentIndex(at);
                return;
            }
        ADD_FAILURE() << "no option " << key.toStdString();
    };
    pick(QStringLiteral("bitrate"));
    EXPECT_TRUE(editor.isShown(QStringLiteral("bitrate")));
    EXPECT_FALSE(editor.isShown(QStringLiteral("quality")));
    // A stored bitrate above the slider's end is kept until the slider moves,
    // and the drag label says so too.
    EXPECT_EQ(editor.fields().videoBitrateKbps, 45000);
    // The tooltip shows the stored number and not the slider's position, which cannot go as far as
    // 45000.
    EXPECT_EQ(editor.findChild<QSlider*>(QStringLiteral("profile-bitrate"))->toolTip(), QStringLiteral("45000 kbps"));
    auto* quality = editor.findChild<QSlider*>(QStringLiteral("profile-quality"));
    // Moving the slider replaces its value, and the label follows at once.
    quality->setValue(30);
    EXPECT_EQ(quality->toolTip(), QStringLiteral("30"));
    // Choosing a codec for the audio means encoding it again, so its bitrate and the stereo
    // downmix become meaningful and their lines appear.
    pick(QStringLiteral("aac"));
    EXPECT_TRUE(editor.isShown(QStringLiteral("audioBitrate")));
    EXPECT_TRUE(editor.isShown(QStringLiteral("downmix")));
    pick(QStringLiteral("spawnVersion"));
    EXPECT_TRUE(editor.isShown(QStringLiteral("versionTag")));
    EXPECT_EQ(editor.helpText(QStringLiteral("outputMode")),
              QStringLiteral("The new file is written next to the original with the version tag in its name; the "
                             "original is untouched."));
    pick(QStringLiteral("mp4"));
    EXPECT_TRUE(editor.helpText(QStringLiteral("subtitles")).startsWith(QStringLiteral("Text subtitles")));
    const ProfileEditorFields out = editor.fields();
    // The downmix setting was given at the start, before its line was shown, and nothing here has
    // touched it; showing the line must not reset it.
    EXPECT_TRUE(out.downmixStereo);
    EXPECT_EQ(out.extraArgs, QStringLiteral("-tune film"));
    // The output mode was changed to a separate version but no tag was typed, so the check on the
    // fields names that as the problem.
    EXPECT_EQ(profileEditorProblem(out), QStringLiteral("Spawn-version output mode requires a version tag."));
    ProfileEditorDialog fresh(ProfileEditorFields(), true);
    EXPECT_EQ(fresh.title(), QStringLiteral("Create custom profile"));
    EXPECT_EQ(fresh.primaryButton()->text(), QStringLiteral("Create"));

    // Without an AV1 encoder AV1 is offered disabled, and the help says why.
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.softwareEncoders = {QStringLiteral("libx264"), QStringLiteral("libx265")};
    // Saved before the capabilities arrive, so that the check can show the note is added after the
    // usual help and does not replace it.
    const QString before = fresh.helpText(QStringLiteral("codec"));
    fresh.setCapabilities(caps);
    EXPECT_EQ(fresh.helpText(QStringLiteral("codec")), before + u' ' + processorEncodingNote(QStringLiteral("hevc")));
    QComboBox* codec = nullptr;
    // The codec drop-down is recognised by having an "av1" option among its data.
    for (QComboBox* box : fresh.findChildren<QComboBox*>())
        if (box->findData(QStringLiteral("av1")) >= 0)
            codec = box;
    ASSERT_NE(codec, nullptr);
    // Single entries can be disabled because a QComboBox keeps its items in a QStandardItemModel
    // unless it is given another model.
    auto* items = qobject_cast<QStandardItemModel*>(codec->model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(codec->findData(QStringLiteral("av1")))->isEnabled());
    EXPECT_TRUE(items->item(codec->findData(QStringLiteral("h264")))->isEnabled());
    // A stored profile may already ask for AV1. It keeps that choice, and its help ends with the
    // message about the missing encoder.
    ProfileEditorFields av1;
    av1.videoCodec = QStringLiteral("av1");
    ProfileEditorDialog stored(av1, false);
    stored.setCapabilities(caps);
    EXPECT_TRUE(stored.helpText(QStringLiteral("codec")).endsWith(missingEncoderMessage(QStringLiteral("av1"))));
}

// With the program's type size the form fits its scroll area across (the
// drop-downs, the "23 (balanced)" line) and the dialog fits the screen down.
TEST(ProfileEditor, TheFormFitsItsScrollAreaAndTheDialogTheScreen)
{
    // The application font is shared by the whole process, so it is saved here and put back after
    // the loop for the tests that follow.
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(13);
    QApplication::setFont(larger);
    // The two kinds of rate control show different lines, so both forms are measured.
    for (const QString& rate : {QStringLiteral("crf"), QStringLiteral("bitrate")}) {
        ProfileEditorFields fields;
        fields.name = QStringLiteral("Mine");
        fields.rateControl = rate;
        fields.quality = 17;  // the longest band word
        fields.audioHandling = QStringLiteral("eac3");
        fields.outputMode = QStringLiteral("spawnVersion");
        auto* host = new QWidget;
        // The window is declared before the dialog so that it is destroyed after it. The dialog
        // lives on the stack with a parent in that window; a parent destroyed first would try to
        // delete it.
        std::unique_ptr<QWidget> window(test::showInShotWindow(host, QSize(800, 500)));
        ProfileEditorDialog editor(fields, true, host);
        editor.show();
        // Lets the layout settle; before that, positions and widths are not yet the final ones.
        QCoreApplication::processEvents();
        auto* scroll = editor.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        const QWidget* viewport = scroll->viewport();
        for (const QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(scroll->widget()) ||
                !(qobject_cast<const QComboBox*>(w) || qobject_cast<const QLabel*>(w) ||
                  qobject_cast<const QSlider*>(w) || qobject_cast<const QLineEdit*>(w)))
                continue;
            // The right edge of the widget in the viewport's coordinates. A field that starts at
            // 500 and is 120 wide ends at 620, which fits in a viewport 640 wide; a larger result
            // means it is cut off or needs sideways scrolling.
            const int right = w->mapTo(viewport, QPoint(w->width(), 0)).x();
            EXPECT_LE(right, viewport->width())
                << rate.toStdString() << " " << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
        // A drop-down gives way to the form: narrower than its longest option.
        for (const QComboBox* box : scroll->widget()->findChildren<QComboBox*>()) {
            int longest = 0;
            for (int i = 0; i < box->count(); ++i)
                longest = std::max(longest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
            // Drop-downs whose longest option is short are left out: they may well be as wide as
            // their text. For the long ones the minimum width must be below the text, or the
            // option would force the form wider.
            if (longest > box->fontMetrics().averageCharWidth() * 24) {
                EXPECT_LT(box->minimumSizeHint().width(), longest) << box->currentText().toStdString();
            }
        }
        EXPECT_LE(editor.frameGeometry().height(), editor.screen()->availableGeometry().height());
        EXPECT_LE(editor.width(), 680);
    }
    QApplication::setFont(before);
}

// Watches the row model while a preview runs, then closes the page and starts another. The job
// list belongs to the test and not to the page, so it has to go on working without it.
TEST(ShrinkConvertScreen, TheHdrRowsFollowTheirPreviewsOnlyWhileThePageIsOpen)
{
    ShrinkRig rig;
    QualityAnalysisService quality;
    // Without FFmpeg a preview fails at once, after being listed as running.
    HdrSimulationService noFfmpeg(quality, appFfprobePath, [] { return std::optional<QString>(); });
    ProcessingCenter processing;
    SdrPreviewJobs jobs(noFfmpeg, &processing, nullptr);
    ShrinkConvertLinks links = rig.links();
    links.hdr = &noFfmpeg;
    links.previews = &jobs;
    // Held by pointer so that the page can be closed in the middle of the test, before the jobs
    // and services it uses.
    auto screen = std::make_unique<ShrinkConvertScreen>(links);
    SavingsListModel* rows = screen->hdrModel();
    rows->setEstimates({estimateShrinkConvertScreen(QStringLiteral("Dune.mkv"), 100, 10, true),
                        estimateShrinkConvertScreen(QStringLiteral("Arrival.mkv"), 100, 20, true)});
    QStringList seen;
    // Records what the Dune row says at each change. The row is found by name because the order by
    // savings puts Arrival, with 20, above Dune, with 10.
    QObject::connect(rows, &QAbstractItemModel::dataChanged, [&] {
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->estimateAt(r).fileName == QLatin1String("Dune.mkv"))
                seen << rows->queueStatusOf(r).value_or(QStringLiteral("-"));
    });
    EXPECT_FALSE(rows->queueStatusOf(0));

    syncWait(jobs.start(QStringLiteral("/lib/Dune.mkv")));
    // At least two changes, the start and the failure. The first and the last text are checked, so
    // further steps between them would not break the test.
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen.first(), QStringLiteral("Starting FFmpeg…"));
    EXPECT_EQ(seen.last(), QStringLiteral("SDR preview failed"));
    // Only the previewed file's row speaks of a preview.
    for (int r = 0; r < rows->rowCount(); ++r) {
        if (rows->estimateAt(r).fileName == QLatin1String("Arrival.mkv")) {
            EXPECT_FALSE(rows->queueStatusOf(r));
        }
    }

    // A closed page stops listening: later previews reach nothing of it. The
    // database stays open until the page's reads have answered.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->profilesLoading(), 5000);
    screen.reset();
    // Run after the page is gone: a connection left behind would now reach a destroyed object. The
    // job still gets its final status.
    syncWait(jobs.start(QStringLiteral("/lib/Arrival.mkv")));
    EXPECT_EQ(jobs.jobFor(QStringLiteral("/lib/Arrival.mkv"))->status, SdrPreviewStatus::failed);
    test::drainPendingWork();
}

// The page of cards the HDR list shows; those of a replaced list are on another, out of sight.
QWidget* shownHdrPage(ShrinkConvertScreen& screen)
{
    // The first item in the layout of the scrolled widget is the page in use. Searching below it,
    // and not below the whole screen, keeps cards still waiting for deletion out of the result.
    // The layout must have at least one item.
    auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("hdr-list"));
    return scroll->widget()->layout()->itemAt(0)->widget();
}

// The HDR cards in the order the list shows them.
QStringList hdrCardNames(ShrinkConvertScreen& screen)
{
    QStringList names;
    // findChildren() returns children in the order they were added, so the names come in the order
    // in which the cards were made.
    for (QFrame* card : shownHdrPage(screen)->findChildren<QFrame*>(QStringLiteral("hdr-card")))
        names << card->findChild<ElidedTextLabel*>()->text();
    return names;
}

// The cards are built from the row model, possibly while their tab is hidden. The latest list and
// the latest theme must win, and a long list is filled in steps as the user scrolls.
TEST(ShrinkConvertScreen, TheHdrCardsFollowTheLatestRowsAndThemeAndGrowAsTheListIsScrolled)
{
    ShrinkRig rig;
    shrinkConvertTab() = 0;
    // A scope guard and not a last line, because a failed ASSERT leaves the function early and
    // would otherwise pass the tab on to the next test. The theme below is put back in the same
    // way.
    const auto firstTab = qScopeGuard([] { shrinkConvertTab() = 0; });
    const AppPalette before = KitTheme::current().palette();
    const AccentSwatch accent = KitTheme::current().accentSwatch();
    const auto theme = qScopeGuard([&] { KitTheme::current().apply(before, accent); });
    // Starts from a known light theme, so that the change to dark further down is a real one
    // whatever theme was in use.
    KitTheme::current().apply(buildAppPalette({}, Brightness::Light), effectiveAccentSwatch({}));
    const QString lightMuted = toQColor(KitTheme::current().palette().mutedTextColor()).name();

    ShrinkConvertScreen screen(rig.links());
    screen.resize(1000, 700);
    screen.show();
    // The first run over the empty library publishes its empty HDR list; the rows below come after it.
    QTRY_VERIFY_WITH_TIMEOUT(rig.analysis->state().lastScanAt.has_value(), 20000);
    test::drainPendingWork();
    const auto hdr = [](const char* name) {
        return estimateShrinkConvertScreen(QString::fromLatin1(name), 100, 10, true);
    };
    db::FileSavingsEstimate unnamed = hdr("Heat.mkv");
    unnamed.hdrFormat.reset();  // its badge takes the theme's muted colour
    // Several lists arrive and the theme turns dark while another tab is open.
    screen.hdrModel()->setEstimates({hdr("Dune.mkv")});
    screen.hdrModel()->setEstimates({hdr("Dune.mkv"), hdr("Arrival.mkv")});
    screen.hdrModel()->setEstimates({hdr("Alien.mkv"), unnamed});
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    const QString darkMuted = toQColor(KitTheme::current().palette().mutedTextColor()).name();
    // If both themes had the same muted colour, the check on the badge could not tell an updated
    // card from an old one.
    ASSERT_NE(darkMuted, lightMuted);
    test::drainPendingWork();
    screen.selectTab(3);
    EXPECT_EQ(hdrCardNames(screen), QStringList({QStringLiteral("Alien.mkv"), QStringLiteral("Heat.mkv")}));
    const QList<QLabel*> badges = screen.findChildren<QLabel*>(QStringLiteral("hdr-badge"));
    ASSERT_EQ(badges.size(), 2);
    // An estimate without a format name gets the general word "HDR" on its badge. The rows come in
    // the order given, so the second badge belongs to Heat.mkv.
    EXPECT_EQ(badges[1]->text(), QStringLiteral("HDR"));
    EXPECT_TRUE(badges[1]->styleSheet().contains(QStringLiteral("color: ") + darkMuted))
        << badges[1]->styleSheet().toStdString();

    // A long list starts with its first cards; scrolling to the end reaches every row, in order.
    QList<db::FileSavingsEstimate> many;
    QStringList names;
    for (int i = 0; i < 300; ++i) {
        // Padded to three digits, as in "Film 007.mkv". All films have the same figures, and the
        // names sort as text in the same order as by number.
        names << QStringLiteral("Film %1.mkv").arg(i, 3, 10, QLatin1Char('0'));
        many << estimateShrinkConvertScreen(names.last(), 100, 10, true);
    }
    screen.hdrModel()->setEstimates(many);
    test::drainPendingWork();
    // Compared before any scrolling: the cards are not all made up front, which keeps opening a
    // large library quick.
    EXPECT_LT(hdrCardNames(screen).size(), 300);
    auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("hdr-list"));
    ASSERT_TRUE(scroll);
    // Bounded by time, not by rounds: a starved machine adds cards more slowly.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Each attempt jumps to the present end, which makes the list add cards and moves the
            // end further down. The next attempt then reads the new maximum, until 300 cards are
            // there.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            return hdrCardNames(screen).size() >= 300;
        }(),
        60000);
    EXPECT_EQ(hdrCardNames(screen), names);
}

// In a zoomed window the tab chips keep the kit's chip size whichever tab is
// picked, and HDR cards made once the page is up are sized at its zoom.
TEST(ShrinkConvertScreen, TheTabChipsAndLaterHdrCardsFollowTheZoom)
{
    // The page sits inside a UiScaleScope, which zooms its contents. The test measures the chips'
    // font and the height of a card at 125 % and at 100 %.
    ShrinkRig rig;
    shrinkConvertTab() = 0;
    const auto firstTab = qScopeGuard([] { shrinkConvertTab() = 0; });
    QWidget window;
    // Created on the heap because the window and the scope own their contents. The window itself
    // is on the stack after the rig, so the page goes before the objects it points at.
    auto* scope = new UiScaleScope(&window);
    auto* screen = new ShrinkConvertScreen(rig.links());
    scope->setContent(screen);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scope);
    scope->setScale(1.25);
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(rig.analysis->state().lastScanAt.has_value(), 20000);
    test::drainPendingWork();

    const ChoiceChipStrip* tabs = nullptr;
    // The tab strip is recognised by its five chips and the text of the first, since the page's
    // tabs can have chip strips of their own.
    for (const ChoiceChipStrip* strip : screen->findChildren<ChoiceChipStrip*>())
        if (strip->chipCount() == 5 && strip->chip(0)->text() == QLatin1String("Analysis"))
            tabs = strip;
    ASSERT_TRUE(tabs);
    // Puts a single film in the list and returns the height of its card. Deferred deletions are
    // sent by hand so that the card of the list before is gone; anything but exactly one card
    // gives -1, which the ASSERT below catches.
    const auto hdrCardHeight = [&](const char* name) {
        screen->hdrModel()->setEstimates({estimateShrinkConvertScreen(QString::fromLatin1(name), 100, 10, true)});
        test::drainPendingWork();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QFrame*> cards = screen->findChildren<QFrame*>(QStringLiteral("hdr-card"));
        return cards.size() == 1 ? cards[0]->minimumHeight() : -1;
    };
    int zoomedCard = 0;
    // The zoomed pass comes first because its height is stored and compared in the second one.
    for (const double zoom : {1.25, 1.0}) {
        scope->setScale(zoom);
        const double points = uiScaleOf(tabs).fontSize(ChoiceChip::kDesignFontSize);
        for (int tab = 0; tab < tabs->chipCount(); ++tab) {
            screen->selectTab(tab);
            QApplication::processEvents();
            // All the chips are measured after each choice, because picking a tab restyles the
            // chip that is picked and the one that was.
            for (int i = 0; i < tabs->chipCount(); ++i)
                EXPECT_DOUBLE_EQ(tabs->chip(i)->font().pointSizeF(), points)
                    << tabs->chip(i)->text().toStdString() << " at " << zoom << ", tab " << tab << " picked";
        }
        // A different film at each zoom, so the second list is really new and its card has to be
        // made at the scale then in force.
        const int card = hdrCardHeight(zoom > 1 ? "Dune.mkv" : "Heat.mkv");
        ASSERT_GT(card, 0);
        if (zoom > 1)
            zoomedCard = card;
        else
            EXPECT_GT(zoomedCard, card) << "a card made at 125 % is taller than one made at 100 %";
    }
}

// Cards of a replaced list leave it at once and are deleted over later
// turns, or with the page when it closes first.
TEST(ShrinkConvertScreen, HdrCardsOfAReplacedListLeaveAtOnceAndAreDeletedLaterOrWithThePage)
{
    // Deleting hundreds of cards in one go would hold up the page, so they go bit by bit. This
    // test checks both endings: deletion over later turns of the event loop, and the page closing
    // while cards are still waiting.
    ShrinkRig rig;
    // Opens directly on the HDR tab, whose cards are then made while the list is in view.
    shrinkConvertTab() = 3;
    const auto firstTab = qScopeGuard([] { shrinkConvertTab() = 0; });
    auto screen = std::make_unique<ShrinkConvertScreen>(rig.links());
    screen->resize(1000, 700);
    screen->show();
    QTRY_VERIFY_WITH_TIMEOUT(rig.analysis->state().lastScanAt.has_value(), 20000);
    test::drainPendingWork();
    QList<db::FileSavingsEstimate> many;
    for (int i = 0; i < 200; ++i)
        many << estimateShrinkConvertScreen(QStringLiteral("Film %1.mkv").arg(i), 100, 10, true);
    const auto cardsNow = [&screen] {
        // QPointer turns null when its widget is deleted, so the test can ask about a card later
        // without touching freed memory.
        QList<QPointer<QFrame>> cards;
        for (QFrame* card : screen->findChildren<QFrame*>(QStringLiteral("hdr-card")))
            cards << card;
        return cards;
    };
    const auto deleted = [](const QList<QPointer<QFrame>>& cards) {
        // True for an empty list as well; that is why at least 20 cards are awaited before a list
        // of them is taken.
        return std::all_of(cards.cbegin(), cards.cend(), [](const QPointer<QFrame>& c) { return c.isNull(); });
    };

    screen->hdrModel()->setEstimates(many);
    QTRY_VERIFY_WITH_TIMEOUT(cardsNow().size() >= 20, 5000);
    const QList<QPointer<QFrame>> old = cardsNow();
    screen->hdrModel()->setEstimates({estimateShrinkConvertScreen(QStringLiteral("Dune.mkv"), 100, 10, true)});
    // Asked right after the new list is set, with no turn of the event loop in between: the
    // exchange itself is immediate, and the deletion may take longer.
    EXPECT_EQ(hdrCardNames(*screen), QStringList{QStringLiteral("Dune.mkv")});
    for (const QPointer<QFrame>& card : old) {
        if (card) {
            // A card that still exists must not be visible in any part; a card already deleted
            // needs no check.
            EXPECT_TRUE(card->visibleRegion().isEmpty());
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(deleted(old), 5000);

    screen->hdrModel()->setEstimates(many);
    QTRY_VERIFY_WITH_TIMEOUT(hdrCardNames(*screen).size() >= 20, 5000);
    const QList<QPointer<QFrame>> left = cardsNow();
    // The list is emptied and the page destroyed straight after, so the old cards have had no turn
    // in which to be deleted. They must go with the page and not be left without an owner.
    screen->hdrModel()->setEstimates({});
    screen.reset();
    EXPECT_TRUE(deleted(left));
}

// Searches the whole window and not just the page, because a notice can be placed outside the
// page's own widgets. Notices still open from earlier steps are included, which is why callers
// look for a given title.
QStringList noticeTitles(QWidget* screen)
{
    QStringList titles;
    for (NoticeBar* bar : screen->window()->findChildren<NoticeBar*>())
        titles << bar->title();
    return titles;
}

// Takes one film through the life of its preview: running, ready, replaced by a failing one, tried
// again, and left running as the page closes. At each stage the row's control, the notices and the
// dialog are compared with the job.
TEST(ShrinkConvertScreen, AnHdrRowOffersItsReadyPreviewAndExplainsAndRetriesAFailedOne)
{
    ShrinkRig rig;
    const QString film = test::makeColourClip(rig.dir.filePath(QStringLiteral("Dune.mkv")), QStringLiteral("gray"),
                                              QStringLiteral("64x64"), QStringLiteral("libx264"), 3.0, false);
    ASSERT_FALSE(film.isEmpty());
    // FFmpeg is a script: the film's real length picks the clip, the script
    // reports one and a half seconds done and writes the preview.
    transcodetest::ToolsFolder tools;
    // The loop leaves the last argument in out, the file to write. The line on progress is in
    // microseconds, so 1500000 stands for 1.5 seconds of the clip.
    tools.fakeFfmpeg("for a; do out=\"$a\"; done\necho out_time_us=1500000\necho made > \"$out\"");
    QualityAnalysisService quality;
    HdrSimulationService hdr(quality);
    ProcessingCenter processing;
    SdrPreviewJobs jobs(hdr, &processing, nullptr);
    ShrinkConvertLinks links = rig.links();
    links.hdr = &hdr;
    links.previews = &jobs;
    QStringList revealed;
    // Answers false, as when the file manager could not show the file; that is what leads to the
    // notice checked later.
    links.revealInFileManager = [&revealed](QString path) -> QCoro::Task<bool> {
        revealed << path;
        co_return false;
    };
    // Not shown: the page would replace the rows with those of the (empty) analysis.
    auto screen = std::make_unique<ShrinkConvertScreen>(links);
    db::FileSavingsEstimate row = estimateShrinkConvertScreen(QStringLiteral("Dune.mkv"), 100, 10, true);
    row.filePath = film;
    screen->hdrModel()->setEstimates({row, estimateShrinkConvertScreen(QStringLiteral("Arrival.mkv"), 100, 20, true)});
    // The controls are made together with the cards over turns of the event loop, so the test
    // waits for both.
    QTRY_COMPARE_WITH_TIMEOUT(screen->sdrPreviewRows().size(), 2, 5000);
    const QList<SdrPreviewRowStatus*> controls = screen->sdrPreviewRows();
    ASSERT_EQ(controls.size(), 2);
    // Picked by path and not by position: the order by savings decides which film comes first.
    SdrPreviewRowStatus* control = controls[0]->filePath() == film ? controls[0] : controls[1];
    SdrPreviewRowStatus* other = control == controls[0] ? controls[1] : controls[0];
    // Without a job the control takes no space.
    EXPECT_TRUE(control->isHidden());

    QStringList progress;
    QList<std::optional<double>> rings;
    // The control is the context object, so the connection ends when the page destroys it; the
    // later steps change the job after that. Texts are recorded only while the progress line is
    // showing, which leaves out the final change.
    QObject::connect(&jobs, &SdrPreviewJobs::changed, control, [&] {
        if (!control->progressText()->isHidden()) {
            progress << control->progressText()->text();
            rings << control->ring()->value();
        }
    });
    syncWait(jobs.start(film));
    // 1.5 seconds done of 3 are written as whole seconds, "1 of 3", while the ring gets the exact
    // share of 0.5. Before the first report of progress the ring has no value.
    EXPECT_EQ(progress,
              QStringList({QStringLiteral("Starting FFmpeg…"), QStringLiteral("Tone-mapping: 1 of 3 seconds")}));
    ASSERT_EQ(rings.size(), 2);
    EXPECT_FALSE(rings[0]);
    EXPECT_DOUBLE_EQ(rings[1].value_or(0), 0.5);

    // A copy, because the job for this film is replaced later on; the old path is still needed
    // then to see that the old file has gone.
    const std::optional<SdrPreviewJob> ready = jobs.jobFor(film);
    ASSERT_TRUE(ready && ready->preview) << ready->error.value_or(QString()).toStdString();
    EXPECT_TRUE(other->isHidden());
    EXPECT_FALSE(control->isHidden());
    EXPECT_EQ(control->compareButton()->objectName(), QStringLiteral("sdr-compare-") + film);
    EXPECT_EQ(control->showFileButton()->objectName(), QStringLiteral("sdr-show-") + film);
    EXPECT_FALSE(control->compareButton()->isHidden());
    EXPECT_FALSE(control->showFileButton()->isHidden());
    EXPECT_TRUE(control->whyButton()->isHidden());
    EXPECT_TRUE(control->retryButton()->isHidden());
    EXPECT_TRUE(control->progressText()->isHidden());
    // The file manager could not show it: the page says what to do.
    control->showFileButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(revealed, QStringList{ready->preview->path}, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(noticeTitles(screen.get()).contains(QStringLiteral("The preview file could not be shown")),
                             2000);

    // The open page announced the ended preview once, with its dialog.
    EXPECT_TRUE(jobs.jobFor(film)->announced);
    const QList<ContentDialog*> announced = screen->findChildren<ContentDialog*>(QStringLiteral("sdr-preview-ready"));
    ASSERT_EQ(announced.size(), 1);
    // Guarded, because closing may delete the dialog; the check further down accepts a deleted
    // dialog as well as a hidden one.
    QPointer<ContentDialog> readyDialog = announced[0];
    EXPECT_TRUE(readyDialog->isVisible());
    EXPECT_EQ(readyDialog->title(), QStringLiteral("SDR preview ready"));
    QStringList texts;
    for (QLabel* label : readyDialog->content()->findChildren<QLabel*>())
        texts << label->text();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("PEL tone-mapped 3 seconds from the middle of this file")));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("If it looks right, \"Make an SDR copy\" runs the SDR Tone-map")));
    auto* showFile = readyDialog->findChild<KitButton*>(QStringLiteral("sdr-preview-show-file"));
    ASSERT_TRUE(showFile);
    EXPECT_EQ(showFile->text(), QStringLiteral("Show file"));
    EXPECT_EQ(readyDialog->closeButton()->text(), QStringLiteral("Close"));
    EXPECT_EQ(readyDialog->secondaryButton()->text(), QStringLiteral("Compare with original"));
    EXPECT_EQ(readyDialog->primaryButton()->text(), QStringLiteral("Make an SDR copy"));
    // "Show file" keeps the dialog; "Make an SDR copy" closes it and queues the whole file as an [SDR] version.
    showFile->click();
    QTRY_COMPARE_WITH_TIMEOUT(revealed.size(), 2, 2000);
    EXPECT_EQ(revealed[1], ready->preview->path);
    EXPECT_TRUE(readyDialog->isVisible());
    readyDialog->primaryButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Looks for a job for the same film with the tone-mapping profile and the "SDR" tag,
            // whatever its status: without FFmpeg the queue may already have ended it by the time
            // it is seen here.
            for (const TranscodeJob& j : rig.queue->snapshot())
                if (j.inputPath == film && j.profileName == QLatin1String("SDR Tone-map") &&
                    j.versionTag == QStringLiteral("SDR"))
                    return true;
            return false;
        }(),
        5000);
    EXPECT_TRUE(!readyDialog || !readyDialog->isVisible());
    // The queued copy must finish and be saved before the next steps change the scripted FFmpeg.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.queue->isActive() && rig.queue->pendingSaves() == 0, 5000);
    control->compareButton()->click();
    EXPECT_TRUE(jobs.jobFor(film)->announced);

    // A new preview replaces the ready one, and fails for want of an encoder.
    tools.fakeFfmpeg("echo \"Unknown encoder 'libvpx-vp9'\" >&2\nexit 1");
    // Not awaited: the job goes on in the event loop, which the next line runs while it polls the
    // status.
    jobs.start(film);
    QTRY_VERIFY_WITH_TIMEOUT(jobs.jobFor(film)->status == SdrPreviewStatus::failed, 20000);
    // The earlier preview file is removed once a new one takes its place, so repeated attempts do
    // not pile up files.
    EXPECT_FALSE(QFileInfo::exists(ready->preview->path));
    EXPECT_TRUE(control->compareButton()->isHidden());
    EXPECT_FALSE(control->whyButton()->isHidden());
    EXPECT_FALSE(control->retryButton()->isHidden());
    EXPECT_EQ(control->retryButton()->toolTip(), QStringLiteral("Try the preview again"));
    // Announced by the page as it ended, once, and again on asking why.
    EXPECT_TRUE(jobs.jobFor(film)->announced);
    // Counted, not just looked for: several changes of the job must not repeat the notice.
    EXPECT_EQ(noticeTitles(screen.get()).count(QStringLiteral("The SDR preview of Dune.mkv failed")), 1);
    EXPECT_TRUE(screen->findChildren<ContentDialog*>(QStringLiteral("sdr-preview-ready")).isEmpty());
    control->whyButton()->click();
    EXPECT_TRUE(jobs.jobFor(film)->announced);
    EXPECT_TRUE(noticeTitles(screen.get()).contains(QStringLiteral("The SDR preview of Dune.mkv failed")));

    control->retryButton()->click();
    // Checked without a turn of the event loop: the click itself puts the job back to running, so
    // the row gives an answer at once.
    EXPECT_EQ(jobs.jobFor(film)->status, SdrPreviewStatus::running);
    EXPECT_FALSE(control->progressText()->isHidden());
    EXPECT_EQ(control->progressText()->text(), QStringLiteral("Starting FFmpeg…"));
    // The page closes while the preview runs: the job still ends, reaching nothing of the page.
    screen.reset();
    QTRY_VERIFY_WITH_TIMEOUT(jobs.jobFor(film)->status == SdrPreviewStatus::failed, 20000);
    // Announcing is done by an open page. With the page gone the failure stays unannounced in the
    // job.
    EXPECT_FALSE(jobs.jobFor(film)->announced);
    test::drainPendingWork();
}

TEST(ShrinkConvertScreen, TheHdrAnalysisDialogOffersACopyFirstAndAPreviewForToneMappableFormats)
{
    // Builds the dialog from an analysis made by hand, with no file or probe, so the texts and
    // buttons depend on these fields alone.
    HdrAnalysis a;
    a.formatName = QStringLiteral("hdr10");
    a.explanation = hdrFormatExplanation(HdrFormat::hdr10, std::nullopt, std::nullopt);
    a.compatibility = hdrCompatibilityRows(HdrFormat::hdr10, std::nullopt);
    std::unique_ptr<ContentDialog> dialog(hdrAnalysisDialog(a, nullptr));
    EXPECT_EQ(dialog->title(), QStringLiteral("HDR analysis — hdr10"));
    EXPECT_EQ(dialog->primaryButton()->text(), QStringLiteral("Make an SDR copy"));
    EXPECT_EQ(dialog->secondaryButton()->text(), QStringLiteral("Generate SDR preview"));
    EXPECT_FALSE(dialog->primaryButton()->isHidden());
    EXPECT_FALSE(dialog->secondaryButton()->isHidden());
    QStringList texts;
    for (QLabel* label : dialog->content()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Tone mapping converts the HDR picture to standard range for screens and players that cannot do it "
        "themselves. Plex and Jellyfin tone-map on the fly for such clients, so most libraries need no copy. Use "
        "\"Generate SDR preview\" to judge 10 seconds, or \"Make an SDR copy\" to write a full [SDR] version beside "
        "the original.")));

    // Only the format name is changed; the explanation and the table stay those of HDR10. The two
    // offers are therefore seen to depend on the name, and closing remains possible for both.
    for (const char* format : {"hlg", "none"}) {
        a.formatName = QString::fromLatin1(format);
        std::unique_ptr<ContentDialog> only(hdrAnalysisDialog(a, nullptr));
        EXPECT_TRUE(only->primaryButton()->isHidden()) << format;
        EXPECT_TRUE(only->secondaryButton()->isHidden()) << format;
        EXPECT_FALSE(only->closeButton()->isHidden()) << format;
    }
}

// The tab plans from the stored track lists and does not read the files, so films that exist as
// rows only are enough up to the moment of running.
TEST(ShrinkConvertScreen, TheTracksTabPlansEveryFileAndReportsWhatCouldNotBeQueued)
{
    ShrinkRig rig;
    rig.addFilmWithTracks(QStringLiteral("Alpha (2001).mkv"));
    rig.addFilmWithTracks(QStringLiteral("Bravo (2002).mkv"));
    shrinkConvertTab() = 4;
    ShrinkConvertScreen screen(rig.links());
    auto* tab = screen.findChild<TrackSurgeonTab*>();
    ASSERT_NE(tab, nullptr);
    QAbstractItemModelTester tester(tab->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    screen.resize(1000, 700);
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->loading(), 5000);
    ASSERT_EQ(tab->model()->rowCount(), 2);
    // Each film frees 2,000,000,000 bytes, so two make 4,000,000,000, which divided by 1024 three
    // times is 3.73. Adding the rounded 1.86 twice would give 3.72.
    EXPECT_EQ(tab->summary()->text(), QStringLiteral("2 of 2 files have tracks to remove · about 3.73 GB freed"));
    EXPECT_EQ(tab->model()->index(0).data().toString(),
              QStringLiteral("Alpha (2001).mkv\nRemoves 1 audio track and 1 subtitle track, frees about 1.86 GB"));
    // Nothing is selected yet, so there is nothing to run on.
    EXPECT_FALSE(tab->runButton()->isEnabled());

    tab->selectAllButton()->click();
    EXPECT_EQ(tab->runButton()->text(), QStringLiteral("Run on 2 selected"));
    EXPECT_EQ(tab->selectAllButton()->text(), QStringLiteral("Clear selection"));
    EXPECT_EQ(tab->model()->index(1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Keeping French audio too leaves only the subtitle, which frees nothing.
    tab->state().keepAudioLanguages << QStringLiteral("fre");
    tab->rulesChanged();
    // The subtitle has no stored bitrate and so no size to count, yet both films still have a
    // track to remove. The line now speaks of the selection because both films are selected.
    EXPECT_EQ(tab->summary()->text(),
              QStringLiteral("2 of 2 files have tracks to remove · selected: frees under 1 MB"));
    tab->state().keepAudioLanguages = {QStringLiteral("eng")};
    tab->rulesChanged();

    // Neither file is on disk: nothing is queued, and the page still goes to its queue.
    syncWait(tab->runSelected());
    EXPECT_EQ(screen.currentTab(), 1);
    // The selection is cleared even though no job could be added, so the same films are not run
    // again by accident.
    EXPECT_TRUE(tab->state().selection.isEmpty());
    EXPECT_TRUE(rig.state->jobs().isEmpty());
    test::drainPendingWork();
    // The refused jobs' last writes answer before the database goes.
    (void)syncWait(rig.database->allStorageSourceConfigs());
    test::drainPendingWork();
    shrinkConvertTab() = 0;
}

// Storage places can be added from inside the conversion dialog. A new one must appear in the
// drop-down without being chosen, because picking where an original goes is left to the user.
TEST(TranscodeDialog, AddsATierAndASourceWithoutLeavingAndOffersThemUnchosen)
{
    ShrinkRig rig;
    TranscodeDialogInputs in;
    in.estimate.filePath = rig.dir.filePath(QStringLiteral("Film.mkv"));
    in.estimate.fileName = QStringLiteral("Film.mkv");
    in.all = builtInTranscodeProfiles();
    in.database = rig.database.get();
    in.guard = &rig.guard;
    TranscodeDialog dialog(in);
    dialog.show();
    dialog.chooseRetention(OriginalRetention::moveToTier);
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("no-tiers")));
    EXPECT_FALSE(dialog.findChild<QComboBox*>(QStringLiteral("transcode-tier")));

    auto* addTier = dialog.findChild<KitButton*>(QStringLiteral("transcode-add-tier"));
    ASSERT_TRUE(addTier);
    addTier->click();
    // Declared outside the wait because the condition assigns it: the dialog opens over the event
    // loop, and the search is repeated until it is found.
    AddStorageTierDialog* tierAsk = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tierAsk = dialog.findChild<AddStorageTierDialog*>()) != nullptr, 5000);
    EXPECT_EQ(tierAsk->tierType(), QStringLiteral("hdd"));
    // The name and the mount path are both needed; the button is tried with neither, with the name
    // alone and with both.
    EXPECT_FALSE(tierAsk->primaryButton()->isEnabled());
    tierAsk->findChild<QLineEdit*>(QStringLiteral("tier-name"))->setText(QStringLiteral("Archive HDD"));
    EXPECT_FALSE(tierAsk->primaryButton()->isEnabled());
    tierAsk->findChild<QLineEdit*>(QStringLiteral("tier-mount"))->setText(QStringLiteral("/mnt/archive"));
    EXPECT_TRUE(tierAsk->primaryButton()->isEnabled());
    auto* type = tierAsk->findChild<QComboBox*>(QStringLiteral("tier-type"));
    type->setCurrentIndex(type->findData(QStringLiteral("ssd")));
    tierAsk->primaryButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.tiers().size() == 1, 5000);
    const db::StorageTier tier = dialog.tiers().first();
    // A positive id shows that the tier came back from the database and is not just the values
    // typed in.
    EXPECT_GT(tier.id, 0);
    EXPECT_EQ(tier.name, QStringLiteral("Archive HDD"));
    EXPECT_EQ(tier.mountPath, QStringLiteral("/mnt/archive"));
    EXPECT_EQ(tier.tierType, QStringLiteral("ssd"));
    EXPECT_EQ(tier.sortOrder, 0);
    EXPECT_FALSE(tier.isDefault);
    EXPECT_FALSE(tier.capacityBytes.has_value());
    auto* tiers = dialog.findChild<QComboBox*>(QStringLiteral("transcode-tier"));
    ASSERT_TRUE(tiers);
    EXPECT_EQ(tiers->count(), 1);
    // -1 is Qt's index for "nothing chosen", although the list has one entry.
    EXPECT_EQ(tiers->currentIndex(), -1);
    EXPECT_EQ(tiers->itemText(0), QStringLiteral("Archive HDD (/mnt/archive)"));
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("no-tiers")));

    dialog.chooseRetention(OriginalRetention::moveToSource);
    dialog.findChild<KitButton*>(QStringLiteral("transcode-add-source"))->click();
    AddRemoteSourceDialog* sourceAsk = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sourceAsk = dialog.findChild<AddRemoteSourceDialog*>()) != nullptr, 5000);
    EXPECT_EQ(sourceAsk->sourceType(), QStringLiteral("smb"));
    sourceAsk->findChild<QLineEdit*>(QStringLiteral("source-name"))->setText(QStringLiteral("NAS"));
    sourceAsk->findChild<QLineEdit*>(QStringLiteral("source-mount"))->setText(QStringLiteral("/mnt/nas"));
    // The connection text was left empty and is reported as absent, not as an empty string; the
    // saved source below has it absent too.
    EXPECT_FALSE(sourceAsk->connectionString().has_value());
    sourceAsk->primaryButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.sources().size() == 1, 5000);
    const db::StorageSourceConfig source = dialog.sources().first();
    EXPECT_GT(source.id, 0);
    EXPECT_EQ(source.sourceType, QStringLiteral("smb"));
    EXPECT_EQ(source.mountPath, QStringLiteral("/mnt/nas"));
    EXPECT_FALSE(source.connectionString.has_value());
    EXPECT_FALSE(source.isConnected);
    EXPECT_FALSE(source.autoDownloadEnabled);
    // The tier added before is still there, still offered.
    EXPECT_EQ(dialog.tiers().size(), 1);

    // Cancelled: nothing saved.
    dialog.findChild<KitButton*>(QStringLiteral("transcode-add-source"))->click();
    QTRY_VERIFY_WITH_TIMEOUT((sourceAsk = dialog.findChild<AddRemoteSourceDialog*>()) != nullptr, 5000);
    sourceAsk->closeButton()->click();
    test::drainPendingWork();
    // Read from the database and not from the dialog's own list: the source saved before is still
    // the one row.
    EXPECT_EQ(syncWait(rig.database->allStorageSourceConfigs()).size(), 1);
}

// The savings list follows the analysis: new estimates replace the rows (a
// file that left the library goes, changed figures show), in the chosen order.
TEST(ShrinkConvertScreen, TheSavingsListFollowsNewEstimates)
{
    // The page is built over a finished analysis, then the library rows change and a second
    // analysis runs. The order the user chose has to survive the exchange of rows.
    ShrinkRig rig;
    // Only the name and the size differ between the films. With the same codec and resolution the
    // larger file saves more, so the starting order by savings is Charlie, Bravo, Alpha.
    const auto addFilm = [&](const QString& name, qint64 size) {
        const QString path = rig.dir.filePath(QStringLiteral("Films/") + name);
        db::Values args{db::Value(path), db::Value(name), db::Value(size)};
        syncWait(rig.database->runStatement(
            QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, video_codec, file_size, "
                           "bitrate_kbps, resolution) VALUES (?, ?, '.mkv', 'h264', ?, 9000, '1920x1080')"),
            args));
        return path;
    };
    const QString a = addFilm(QStringLiteral("Alpha (2010).mkv"), 4'000'000'000);
    addFilm(QStringLiteral("Bravo (2011).mkv"), 6'000'000'000);
    const QString c = addFilm(QStringLiteral("Charlie (2012).mkv"), 8'000'000'000);
    // Run before the screen exists, so that the page finds the result in place and the rows can be
    // checked without waiting.
    syncWait(rig.analysis->analyzeLibrary());
    ShrinkConvertScreen screen(rig.links());
    ShrinkListView* list = screen.analysisTab()->list();
    ShrinkRowsModel* model = list->rowsModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto names = [&] {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->estimateAt(r).fileName;
        return out;
    };
    ASSERT_EQ(names(), (QStringList{"Charlie (2012).mkv", "Bravo (2011).mkv", "Alpha (2010).mkv"}));
    auto* order = screen.findChild<QComboBox*>(QStringLiteral("shrink-sort"));
    ASSERT_TRUE(order);
    // Index 2 is the order by name, as the next check shows: the sequence turns round.
    order->setCurrentIndex(2);
    EXPECT_EQ(names(), (QStringList{"Alpha (2010).mkv", "Bravo (2011).mkv", "Charlie (2012).mkv"}));

    // New estimates: Charlie left the library, Alpha's figures changed.
    syncWait(rig.database->runStatement(QStringLiteral("DELETE FROM library_movies WHERE file_path = ?"),
                                        db::Values{db::Value(c)}));
    syncWait(rig.database->runStatement(QStringLiteral("UPDATE library_movies SET file_size = ? WHERE file_path = ?"),
                                        db::Values{db::Value(qint64(9'000'000'000)), db::Value(a)}));
    syncWait(rig.analysis->analyzeLibrary(std::nullopt, true));
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() == 2, 5000);
    EXPECT_EQ(names(), (QStringList{"Alpha (2010).mkv", "Bravo (2011).mkv"}));
    // The row must carry the new figure of 9,000,000,000 bytes; keeping the old row because its
    // path is the same would leave 4,000,000,000.
    EXPECT_EQ(model->estimateAt(0).currentSizeBytes, 9'000'000'000);
    test::drainPendingWork();
    (void)syncWait(rig.database->allStorageSourceConfigs());
}

// Starts picture conversions directly on the screen and catches what would be given to the dialog,
// so no dialog opens and no picture is needed on disk.
TEST(ShrinkConvertScreen, PicturesGoToTheConversionDialogWithTheirNotes)
{
    ShrinkRig rig;
    ShrinkConvertLinks links = rig.links();
    QStringList opened;
    QList<ConversionNote> notes;
    bool answer = false;
    // Replaces the conversion dialog. It stores the paths and notes for the checks and answers
    // false, as a closed dialog would.
    links.openPictureConversion = [&](QWidget*, QStringList paths, QList<ConversionNote> n) -> QCoro::Task<bool> {
        opened = paths;
        notes = n;
        co_return answer;
    };
    ShrinkConvertScreen screen(links);
    db::FileSavingsEstimate gif;
    gif.filePath = rig.dir.filePath(QStringLiteral("anim.gif"));
    gif.fileName = QStringLiteral("anim.gif");
    gif.kind = QStringLiteral("photo");
    // Copied from the GIF, so that it is a "photo" too; it differs just in its path and name.
    db::FileSavingsEstimate psd = gif;
    psd.filePath = rig.dir.filePath(QStringLiteral("art.psd"));
    psd.fileName = QStringLiteral("art.psd");

    // A PSD alone leaves nothing to convert, so the dialog is not opened at all.
    syncWait(screen.startPictureConversion({psd}));
    EXPECT_TRUE(opened.isEmpty());
    // From the mixed selection the GIF goes on alone, with the one note that belongs to it.
    syncWait(screen.startPictureConversion({gif, psd}));
    EXPECT_EQ(opened, QStringList{gif.filePath});
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].text, QStringLiteral("An animated GIF converts its first frame."));
    // The screen's own loads, and the database opening they started, end
    // before the rig's database goes.
    test::drainPendingWork();
    (void)syncWait(rig.database->allStorageSourceConfigs());
}

// "Tune audio…" on a video of the list: the dialog opens at the stretch the
// stored measurement came from, and applying it queues a Speech Boost copy.
TEST(ShrinkConvertScreen, TuningAudioOpensAtTheMeasuredStretchAndQueuesACopy)
{
    // Goes from the stored measurement through the dialog to a row in the queue's table, which is
    // read back from the database.
    ShrinkRig rig;
    ShrinkConvertLinks links = rig.links();
    QStringList asked;
    links.audioMeasurementOf = [&asked](QString path) -> QCoro::Task<std::optional<AudioTuneMeasurement>> {
        asked << path;
        AudioTuneMeasurement m;
        m.integratedLufs = -24;
        m.overallVolumeDb = -20;
        m.speechBandVolumeDb = -26;
        // The measured stretch began 120 seconds into the film; the dialog must open its window at
        // the same second.
        m.sampleOffsetSeconds = 120;
        co_return m;
    };
    // Not shown, so that no analysis starts.
    ShrinkConvertScreen screen(links);
    const QString film = rig.dir.filePath(QStringLiteral("Quiet Film.mkv"));
    // The task is kept and not awaited yet: it ends when the dialog is answered, and waiting for
    // it here would stop the test before the click.
    QCoro::Task<> tuning = screen.tuneAudio(film);
    AudioTuneDialog* dialog = nullptr;
    // The dialog can exist a moment before it is shown, so both are required. The assignment
    // inside the condition keeps the pointer for the lines below.
    QTRY_VERIFY((dialog = screen.findChild<AudioTuneDialog*>()) && dialog->isVisible());
    EXPECT_EQ(asked, QStringList{film});
    EXPECT_EQ(dialog->windowStart(), 120);
    dialog->primaryButton()->click();
    test::await(std::move(tuning));
    QList<db::TranscodeQueueItem> rows;
    // The table is read anew at each attempt until the row written in the background is there.
    QTRY_VERIFY((rows = syncWait(rig.database->selectRecords<db::TranscodeQueueItem>())).size() == 1);
    EXPECT_EQ(rows[0].inputPath, film);
    // The copy goes beside the original, with the preset's name put before the extension, so the
    // original is not overwritten.
    EXPECT_EQ(rows[0].outputPath, rig.dir.filePath(QStringLiteral("Quiet Film.speech_boost.mkv")));
    EXPECT_EQ(rows[0].profileId, -901);
    EXPECT_EQ(rows[0].audioPreset, QStringLiteral("speech_boost"));
    // The queue took it (the file is not there, so it fails); its save answers before the database goes.
    QTRY_VERIFY(!rig.queue->isActive());
    // value(0) gives an empty record when the list has no rows, so an early attempt compares
    // unequal and does not read past the end.
    QTRY_VERIFY(syncWait(rig.database->selectRecords<db::TranscodeQueueItem>()).value(0).status ==
                QLatin1String("failed"));
    test::drainPendingWork();
    (void)syncWait(rig.database->allStorageSourceConfigs());
    test::drainPendingWork();
}

// An empty selection needs no notice, one picture is named by its file name without the folder,
// and several are counted.
TEST(ConversionActions, PictureConversionNoticeNamesOneFileOrCountsThem)
{
    EXPECT_FALSE(pictureConversionNotice({}).has_value());
    const std::optional<PictureConversionNotice> one = pictureConversionNotice({QStringLiteral("/p/IMG_1.heic")});
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->title, QStringLiteral("Converting IMG_1.heic"));
    EXPECT_EQ(one->text,
              QStringLiteral("Follow it under Processing at the top right. You can leave this page; it keeps going."));
    EXPECT_EQ(pictureConversionNotice({QStringLiteral("/p/a.png"), QStringLiteral("/p/b.png")})->title,
              QStringLiteral("Converting 2 photos"));
}

// Draws the tabs and dialogs to image files over realistic contents. It is skipped unless a folder
// for the pictures is given, and the setup puts jobs, films and previews in as many different
// states as the page can show at once.
TEST(RenderShots, ShrinkConvertScreen)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    ShrinkRig rig;
    rig.addJob(QStringLiteral("The Long Film (2014) 2160p.mkv"), TranscodeStatus::running, 0.42);
    rig.addJob(QStringLiteral("Show S01E02.mkv"), TranscodeStatus::queued);
    rig.addJob(QStringLiteral("Show S01E01.mkv"), TranscodeStatus::completed);
    rig.addJob(QStringLiteral("Broken.avi"), TranscodeStatus::failed);
    // Index 3 is Broken.avi, the fourth job added; its card shows this reason.
    rig.state->mutableJobs()[3].errorMessage = QStringLiteral("Kept your original: the copy was too short.");
    // Films with the facts of a scan, so that the page shows the real analysis.
    for (int i = 0; i < 14; ++i) {
        // The numbers give "Film 0 (2010)" up to "Film 13 (2023)". The film() helper further down
        // builds the same names and has to be changed together with this one, or the previews
        // would belong to no row.
        const QString path =
            rig.dir.filePath(QStringLiteral("Films/Film %1 (20%2) 1080p BluRay x264.mkv").arg(i).arg(10 + i));
        // Sizes rise from 4.0 to 8.55 billion bytes and bitrates from 9000 to 15500, so the rows
        // differ visibly. Films 0, 4, 8 and 12 are HDR, one for each preview state shown below.
        db::Values args{db::Value(path),
                        db::Value(QFileInfo(path).fileName()),
                        db::Value(QStringLiteral(".mkv")),
                        db::Value(qint64(4'000'000'000) + i * 350'000'000),
                        db::Value(qint64(9000 + i * 500)),
                        db::Value(qint64(i % 4 == 0 ? 1 : 0)),
                        db::Value(i % 4 == 0 ? QStringLiteral("hdr10") : QStringLiteral("none"))};
        syncWait(rig.database->runStatement(
            QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, video_codec, file_size, "
                           "bitrate_kbps, is_hdr, hdr_format, resolution) VALUES (?, ?, ?, 'h264', ?, ?, ?, ?, "
                           "'1920x1080')"),
            args));
    }
    rig.addFilmWithTracks(QStringLiteral("Tracks Film (2019).mkv"));
    QDir().mkpath(rig.dir.filePath(QStringLiteral("Films")));
    syncWait(rig.analysis->analyzeLibrary());
    ASSERT_GE(rig.analysis->state().estimates.size(), 14);
    // The HDR films' previews: one ready, one failed, one running (held by a
    // pipe until the shots are taken), one never made.
    const auto film = [&](int i) {
        return rig.dir.filePath(QStringLiteral("Films/Film %1 (20%2) 1080p BluRay x264.mkv").arg(i).arg(10 + i));
    };
    // Real clips for the three films that get a preview; the other rows have no file. Film 12 is
    // HDR as well and is the one left without a preview.
    for (const int i : {0, 4, 8})
        ASSERT_FALSE(test::makeColourClip(film(i), QStringLiteral("gray"), QStringLiteral("64x64"),
                                          QStringLiteral("libx264"), 12.0, false)
                         .isEmpty());
    transcodetest::ToolsFolder tools;
    const QString hold = tools.dir.filePath(QStringLiteral("hold"));
    // A named pipe blocks a reader until somebody opens it for writing. The script for film 8
    // reads from it and so stays running for as long as the pictures are being taken.
    ASSERT_EQ(::mkfifo(hold.toLocal8Bit().constData(), 0600), 0);
    // The loop finds the argument after "-i" as the source and the last one as the output, and the
    // case then chooses by source: film 4 reports an error, film 8 reports 4.2 seconds and waits
    // at the pipe, and other films get their output file.
    tools.fakeFfmpeg(
        "prev=; for a; do [ \"$prev\" = -i ] && src=\"$a\"; prev=\"$a\"; out=\"$a\"; done\n"
        "case \"$src\" in\n"
        "*'Film 4 '*) echo 'Invalid data found when processing input' >&2; exit 1;;\n"
        "*'Film 8 '*) echo out_time_us=4200000; cat '" +
        hold.toUtf8() +
        "' >/dev/null; exit 1;;\n"
        "esac\necho made > \"$out\"");
    QualityAnalysisService quality;
    HdrSimulationService hdr(quality);
    ProcessingCenter processing;
    SdrPreviewJobs jobs(hdr, &processing, nullptr);
    syncWait(jobs.start(film(0)));
    syncWait(jobs.start(film(4)));
    // Kept and not awaited, since it cannot end before the pipe is opened at the bottom of the
    // test.
    QCoro::Task<> running = jobs.start(film(8));
    // Waits for the first report, so that the pictures show a preview with progress and not one
    // that is just starting.
    QTRY_VERIFY_WITH_TIMEOUT(jobs.jobFor(film(8))->progressSeconds > 0, 10000);
    ShrinkConvertLinks links = rig.links();
    links.hdr = &hdr;
    links.previews = &jobs;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (int tab = 0; tab < ShrinkConvertScreen::kTabCount; ++tab) {
            // A new page for each tab and frame, so that no scroll position or late layout carries
            // over from the picture before.
            auto* screen = new ShrinkConvertScreen(links);
            std::unique_ptr<QWidget> window(test::showInShotWindow(screen, frame.size));
            screen->selectTab(tab);
            QTRY_VERIFY_WITH_TIMEOUT(!screen->profilesLoading(), 5000);
            EXPECT_TRUE(test::saveShot(screen, QStringLiteral("shrink_convert_tab%1").arg(tab), frame));
        }
        auto* host = new QWidget;
        std::unique_ptr<QWidget> window(test::showInShotWindow(host, frame.size));
        ProfileEditorFields fields = profileEditorFieldsFrom(std::nullopt);
        fields.name = QStringLiteral("Small HEVC");
        auto* editor = new ProfileEditorDialog(fields, true, window.get());
        editor->show();
        EXPECT_TRUE(test::saveShot(editor, QStringLiteral("shrink_convert_profile_editor"), frame));
        // The two HDR dialogs: a file's analysis, and a finished preview.
        HdrAnalysis analysis;
        analysis.formatName = QStringLiteral("hdr10");
        analysis.explanation = hdrFormatExplanation(HdrFormat::hdr10, std::nullopt, 24000);
        analysis.compatibility = hdrCompatibilityRows(HdrFormat::hdr10, std::nullopt);
        analysis.colorPrimaries = QStringLiteral("bt2020");
        analysis.colorTransfer = QStringLiteral("smpte2084");
        analysis.maxCll = 1000;
        std::unique_ptr<ContentDialog> facts(hdrAnalysisDialog(analysis, window.get()));
        facts->show();
        EXPECT_TRUE(test::saveShot(facts.get(), QStringLiteral("shrink_convert_hdr_analysis"), frame));
        facts.reset();
        auto* page = new ShrinkConvertScreen(links);
        std::unique_ptr<QWidget> pageWindow(test::showInShotWindow(page, frame.size));
        // The task ends when the dialog closes. It is held here while the picture is taken, then
        // awaited after the click on the close button, before its page goes.
        QCoro::Task<> asking = page->showSdrPreviewReady(film(0), *jobs.jobFor(film(0))->preview);
        ContentDialog* ready = nullptr;
        QTRY_VERIFY((ready = page->findChild<ContentDialog*>(QStringLiteral("sdr-preview-ready"))) &&
                    ready->isVisible());
        EXPECT_TRUE(test::saveShot(ready, QStringLiteral("shrink_convert_sdr_preview_ready"), frame));
        ready->closeButton()->click();
        test::await(std::move(asking));
    });
    // Opening the pipe for writing lets the script's cat go on, and closing it gives the end of
    // the input, so the script exits. Without this the preview job would wait for ever and the
    // line after it would not return.
    QFile release(hold);
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    syncWait(std::move(running));
    // The ready preview lives in a temporary folder of its own.
    if (const std::optional<SdrPreviewJob> made = jobs.jobFor(film(0)); made && made->preview)
        HdrSimulationService::removePreviewFolder(QFileInfo(made->preview->path).absolutePath());
}

}  // namespace
}  // namespace pel

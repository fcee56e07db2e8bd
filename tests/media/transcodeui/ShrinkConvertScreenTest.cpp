// SPDX-License-Identifier: GPL-3.0-or-later
// The Shrink & Convert page over a real database and queue: its models keep
// Qt's model contract, the tab chosen stays chosen for the run, the analysis
// starts once on first opening and the queue list follows the queue without
// redrawing for every progress step.
#include "core/guard/PathAccessGuard.h"
#include "core/types/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/TranscodeQueueState.h"
#include "media/transcode/ui/ProfileEditorDialog.h"
#include "media/transcode/ui/ShrinkConvertScreen.h"
#include "media/transcode/ui/TrackSurgeonTab.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {

struct ShrinkRig {
    ShrinkRig()
    {
        syncWait(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x2a').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                            dir.filePath(QStringLiteral("old"))};
        config.store = &keys;
        database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        roots->roots = {dir.path()};
        guard.setRootsSource(roots);
        syncWait(guard.loadAllowedRoots());
        state = std::make_unique<TranscodeQueueState>(database, guard);
        TranscodeQueueSetup setup;
        setup.state = state.get();
        setup.database = database.get();
        queue = std::make_unique<TranscodeQueueService>(std::move(setup));
        TranscodeAnalysisLinks links;
        links.database = database.get();
        analysis = std::make_unique<TranscodeAnalysisController>(links);
    }

    void addJob(const QString& name, TranscodeStatus status, double progress = 0)
    {
        TranscodeJob j;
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

    ShrinkConvertLinks links()
    {
        ShrinkConvertLinks l;
        l.analysis = analysis.get();
        l.queue = queue.get();
        l.database = database.get();
        l.preferences = &prefs;
        return l;
    }

    test::TempDir dir;
    test::InMemorySecureStore keys;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<test::FixedAllowedRoots> roots = std::make_shared<test::FixedAllowedRoots>();
    PathAccessGuard guard;
    MemoryPreferences prefs;
    std::unique_ptr<TranscodeQueueState> state;
    std::unique_ptr<TranscodeQueueService> queue;
    std::unique_ptr<TranscodeAnalysisController> analysis;

    // A film row whose stored inventory has English and French audio (the
    // French one at a quarter of the file's rate) and a French subtitle.
    void addFilmWithTracks(const QString& name)
    {
        TrackInventory inv;
        const std::tuple<const char*, const char*, const char*, qint64> rows[] = {
            {"audio", "ac3", "eng", 0}, {"audio", "ac3", "fre", 2'000'000}, {"subtitle", "subrip", "fre", 0}};
        int index = 0;
        for (const auto& [kind, codec, language, bitrate] : rows) {
            MediaTrack t;
            t.index = ++index;
            t.kind = QString::fromLatin1(kind);
            t.codec = QString::fromLatin1(codec);
            t.language = QString::fromLatin1(language);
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

db::FileSavingsEstimate estimate(const QString& name, qint64 size, qint64 savings, bool hdr = false)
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

TEST(ShrinkConvertModels, KeepTheModelContractAndTheirOrder)
{
    SavingsListModel savings;
    QAbstractItemModelTester savingsTester(&savings, QAbstractItemModelTester::FailureReportingMode::Fatal);
    savings.setEstimates({estimate(QStringLiteral("b.mkv"), 100, 10), estimate(QStringLiteral("a.mkv"), 300, 5),
                          estimate(QStringLiteral("c.mkv"), 200, 50)});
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
    savings.setEstimates({});
    EXPECT_EQ(savings.rowCount(), 0);

    QueueListModel queue;
    QAbstractItemModelTester queueTester(&queue, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TranscodeJob a;
    a.jobNumber = 1;
    a.fileName = QStringLiteral("a.mkv");
    TranscodeJob b = a;
    b.jobNumber = 2;
    queue.setJobs({a, b});
    int resets = 0;
    int changes = 0;
    QObject::connect(&queue, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(&queue, &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    b.progress = 0.5;
    queue.setJobs({a, b});  // same rows: values change in place
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changes, 1);
    queue.setJobs({b});
    EXPECT_EQ(resets, 1);

    ProfileListModel profiles;
    QAbstractItemModelTester profileTester(&profiles, QAbstractItemModelTester::FailureReportingMode::Fatal);
    profiles.setProfiles(builtInTranscodeProfiles(), -2);
    EXPECT_TRUE(profiles.isDefault(1));
    EXPECT_FALSE(profiles.isDefault(0));
}

TEST(ShrinkConvertTexts, QueueLines)
{
    TranscodeJob running;
    running.status = TranscodeStatus::running;
    running.progress = 0.426;
    running.profileName = QStringLiteral("Space Saver");
    running.inputSizeBytes = 2147483648;
    EXPECT_EQ(queueStatusText(running), QStringLiteral("Converting 43%"));
    EXPECT_EQ(queueFactsText(running), QStringLiteral("Space Saver · 2.00 GB"));
    TranscodeJob paused = running;
    paused.status = TranscodeStatus::paused;
    EXPECT_EQ(queueStatusText(paused), QStringLiteral("Queued"));
    TranscodeJob failed = running;
    failed.status = TranscodeStatus::failed;
    failed.errorMessage = QStringLiteral("Kept your original: the copy was too short.");
    EXPECT_TRUE(queueFactsText(failed).endsWith(QStringLiteral("Kept your original: the copy was too short.")));
    TranscodeJob waiting = running;
    waiting.status = TranscodeStatus::queued;
    EXPECT_EQ(queueCountsText({waiting, waiting, running}), QStringLiteral("2 jobs waiting  ·  1 converting"));
    EXPECT_EQ(queueCountsText({waiting}), QStringLiteral("1 job waiting"));
    EXPECT_EQ(queueCountsText({}), QStringLiteral("The queue is empty"));
}

TEST(ShrinkConvertScreen, KeepsItsTabAndStartsTheFirstAnalysisOnce)
{
    ShrinkRig rig;
    shrinkConvertTab() = 0;
    {
        ShrinkConvertScreen screen(rig.links());
        QAbstractItemModelTester tester(screen.savingsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        screen.resize(1000, 700);
        screen.show();
        // A library with nothing in it: the first run ends with an empty list and a scan time.
        QTRY_VERIFY_WITH_TIMEOUT(rig.analysis->state().lastScanAt.has_value(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(screen.analysisStatus()->text().startsWith(QStringLiteral("Analysed")), true, 5000);
        screen.selectTab(3);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.profilesLoading(), 5000);
    }
    EXPECT_EQ(shrinkConvertTab(), 3);
    const QDateTime first = *rig.analysis->state().lastScanAt;
    ShrinkConvertScreen again(rig.links());
    EXPECT_EQ(again.currentTab(), 3);
    again.show();
    test::drainPendingWork();
    EXPECT_EQ(*rig.analysis->state().lastScanAt, first);  // a result in hand starts nothing
    QTRY_VERIFY_WITH_TIMEOUT(!again.profilesLoading(), 5000);
    shrinkConvertTab() = 0;
}

TEST(ShrinkConvertScreen, TheQueueTabFollowsTheQueueAtMostEveryTick)
{
    ShrinkRig rig;
    rig.addJob(QStringLiteral("one.mkv"), TranscodeStatus::queued);
    rig.addJob(QStringLiteral("two.mkv"), TranscodeStatus::completed);
    ShrinkConvertLinks links = rig.links();
    links.queueRefresh = std::chrono::milliseconds(50);
    ShrinkConvertScreen screen(links);
    EXPECT_EQ(screen.queueModel()->rowCount(), 2);
    EXPECT_EQ(screen.queueCounts()->text(), QStringLiteral("1 job waiting  ·  1 done"));
    int resets = 0;
    int changes = 0;
    QObject::connect(screen.queueModel(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(screen.queueModel(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    // A burst of progress notices is one redraw.
    for (int i = 0; i < 20; ++i) {
        rig.state->mutableJobs()[0].progress = i / 20.0;
        rig.state->mutableJobs()[0].status = TranscodeStatus::running;
        emit rig.queue->queueChanged(rig.state->jobs());
    }
    QTRY_COMPARE_WITH_TIMEOUT(changes, 1, 2000);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(screen.queueCounts()->text(), QStringLiteral("1 converting  ·  1 done"));

    // Cancelling a waiting job takes it out of the queue as cancelled.
    rig.state->mutableJobs()[0].status = TranscodeStatus::queued;
    screen.queueView()->selectionModel()->select(screen.queueModel()->index(0), QItemSelectionModel::ClearAndSelect);
    syncWait(screen.cancelSelected());
    const QList<TranscodeJob> after = rig.queue->snapshot();
    EXPECT_FALSE(std::any_of(after.begin(), after.end(),
                             [](const TranscodeJob& j) { return j.fileName == "one.mkv" && j.isWaiting(); }));
    // The database stays open until the page's reads have answered.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.profilesLoading(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.queue->pendingSaves() == 0, 5000);
}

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
    EXPECT_EQ(tab->summary()->text(), QStringLiteral("2 of 2 files have tracks to remove · about 3.73 GB freed"));
    EXPECT_EQ(tab->model()->index(0).data().toString(),
              QStringLiteral("Alpha (2001).mkv\nRemoves 1 audio track and 1 subtitle track, frees about 1.86 GB"));
    EXPECT_FALSE(tab->runButton()->isEnabled());

    tab->selectAllButton()->click();
    EXPECT_EQ(tab->runButton()->text(), QStringLiteral("Run on 2 selected"));
    EXPECT_EQ(tab->selectAllButton()->text(), QStringLiteral("Clear selection"));
    EXPECT_EQ(tab->model()->index(1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Keeping French audio too leaves only the subtitle, which frees nothing.
    tab->state().keepAudioLanguages << QStringLiteral("fre");
    tab->rulesChanged();
    EXPECT_EQ(tab->summary()->text(),
              QStringLiteral("2 of 2 files have tracks to remove · selected: frees under 1 MB"));
    tab->state().keepAudioLanguages = {QStringLiteral("eng")};
    tab->rulesChanged();

    // Neither file is on disk: nothing is queued, and the page still goes to its queue.
    syncWait(tab->runSelected());
    EXPECT_EQ(screen.currentTab(), 1);
    EXPECT_TRUE(tab->state().selection.isEmpty());
    EXPECT_TRUE(rig.state->jobs().isEmpty());
    test::drainPendingWork();
    shrinkConvertTab() = 0;
}

TEST(RenderShots, ShrinkConvertScreen)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    ShrinkRig rig;
    rig.addJob(QStringLiteral("The Long Film (2014) 2160p.mkv"), TranscodeStatus::running, 0.42);
    rig.addJob(QStringLiteral("Show S01E02.mkv"), TranscodeStatus::queued);
    rig.addJob(QStringLiteral("Show S01E01.mkv"), TranscodeStatus::completed);
    rig.addJob(QStringLiteral("Broken.avi"), TranscodeStatus::failed);
    rig.state->mutableJobs()[3].errorMessage = QStringLiteral("Kept your original: the copy was too short.");
    // Films with the facts of a scan, so that the page shows the real analysis.
    for (int i = 0; i < 14; ++i) {
        const QString path =
            rig.dir.filePath(QStringLiteral("Films/Film %1 (20%2) 1080p BluRay x264.mkv").arg(i).arg(10 + i));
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
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (int tab = 0; tab < ShrinkConvertScreen::kTabCount; ++tab) {
            auto* screen = new ShrinkConvertScreen(rig.links());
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
    });
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/CompositionRoot.h"
#include "core/settings/PreferenceKey.h"
#include "jobs/postindex/PostIndexJobs.h"
#include "app/composition/LibraryWiring.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/JobsWiring.h"
#include "app/composition/PipelinesWiring.h"
#include "app/shell/ControllerStartupParts.h"
#include "naming/sortbay/SortbayQueue.h"
#include "pipelines/run/PipelineRuns.h"
#include "app/composition/ServersWiring.h"
#include "app/composition/ui/SortbayScreens.h"
#include "naming/track_record/TrackRecord.h"
#include "app/work/StartedWork.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/state/DatabaseProviders.h"
#include "jobs/processing/ProcessingTasks.h"
#include "jobs/watch/LibraryRootWatcher.h"
#include "media/transcode/TranscodeQueueService.h"
#include "pipelines/model/PipelineLanes.h"
#include "core/work/BackgroundJobGate.h"
#include "library/scan/ScanState.h"
#include "naming/sortbay/SortbayListActions.h"
#include "library/metadata/PosterArtService.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeMediaServers.h"
#include "core/settings/VestibraSettings.h"
#include "tests/support/TestSupport.h"
#include "tests/database/access/DbTestHelpers.h"
#include "servers/matchcheck/MatchChecker.h"
#include "views/dashboard/StatsSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QPromise>
#include <QTimer>
#include <QtGlobal>

#include <cstdio>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

using test::FakeHttpServer;

qint64 countOf(db::AppDatabase& database, const QString& sql)
{
    return test::await(database.select(sql)).rows[0][0].integer();
}

// A composition root over a temporary data folder, past its pre-flight, with
// a library folder beside it.
class RootWithLibrary : public ::testing::Test {
protected:
    void SetUp() override { makeRoot({}); }
    void makeRoot(std::function<void(CompositionRoot::Options&)> adjust)
    {
        CompositionRoot::Options o;
        db::DatabaseLocations locations;
        locations.appDataDir = m_data.path();
        locations.legacyDataDir = m_data.filePath(QStringLiteral("legacy"));
        o.locations = locations;
        o.secureStore = std::make_unique<test::InMemorySecureStore>();
        // A restart keeps the keyring, and with it the database key.
        for (auto it = m_keptKeys.cbegin(); it != m_keptKeys.cend(); ++it)
            test::await(o.secureStore->write(it.key(), it.value()));
        auto settings = std::make_unique<MemoryPreferences>();
        m_settings = settings.get();
        o.settings = std::move(settings);
        if (adjust)
            adjust(o);
        auto* secure = dynamic_cast<test::InMemorySecureStore*>(o.secureStore.get());
        m_root = std::make_unique<CompositionRoot>(std::move(o));
        m_secure = secure;
        test::await(m_root->preflightDatabase());
    }
    // Closes the program and starts it again over the same data folder.
    void restart()
    {
        test::await(m_root->shutdown());
        m_keptKeys = m_secure->entries();
        m_root.reset();
        makeRoot({});
    }
    void TearDown() override
    {
        if (m_root)
            test::await(m_root->shutdown());
        m_root.reset();
    }

    QString write(const QString& relative, const QByteArray& content) { return m_tree.write(relative, content); }
    db::LibraryRoot addRoot()
    {
        db::LibraryRoot root;
        root.path = m_tree.path();
        root.type = QStringLiteral("TV");
        test::await(m_root->database()->upsertLibraryRoot(root));
        test::await(m_root->pathGuard().loadAllowedRoots());
        return root;
    }

    test::TempDir m_data;
    test::TempDir m_tree;
    MemoryPreferences* m_settings = nullptr;
    test::InMemorySecureStore* m_secure = nullptr;  // the root's
    QHash<QString, QString> m_keptKeys;
    std::unique_ptr<CompositionRoot> m_root;
};

TEST_F(RootWithLibrary, NothingOfTheLibraryExistsBeforeTheDatabase)
{
    EXPECT_EQ(m_root->open(), nullptr);
    EXPECT_FALSE(m_root->providers().database.hasValue());
    EXPECT_THROW((void)m_root->providers().database.read(), ProviderNotReady);
    EXPECT_THROW(test::await(m_root->firstFrame().startStorageHealthCheck()), std::runtime_error);
}

TEST_F(RootWithLibrary, TheDatabaseItMakesIsTheOneViewsReadAndNamingRegeneratesOverIt)
{
    auto database = m_root->createDatabase();
    EXPECT_EQ(m_root->providers().database.read(), database);
    ASSERT_NE(m_root->open(), nullptr);
    EXPECT_EQ(m_root->createDatabase(), database) << "made once";
    // No queue items yet: regeneration has nothing to change and succeeds.
    test::await(m_root->open()->naming().services().namingChange().regenerateNames());

    auto& movies = m_root->providers().libraryMovies();
    int lists = 0;
    QObject::connect(&movies, &StreamProviderBase::valueChanged, [&lists] { ++lists; });
    m_root->releaseProviders();
    test::await(database->runStatement(QStringLiteral("DELETE FROM library_movies")));
    test::drainPendingWork();
    EXPECT_EQ(lists, 0) << "released providers deliver nothing more";
}

TEST_F(RootWithLibrary, TheNamingListsActionsAreMadeWithTheDatabaseOverItsStores)
{
    m_root->createDatabase();
    FileNamesActions& actions = m_root->open()->sortbay().fileNamesActions();
    const QString path = m_tree.path() + QStringLiteral("/Show/a.mkv");
    test::await(actions.ignore({path}));
    EXPECT_TRUE(m_root->open()->naming().services().ignoredFileNames().paths().contains(path));
    // Nothing to rename: the run's holders answer, nothing is queued.
    const FileRenameOutcome outcome = test::await(actions.renameToRules({}));
    EXPECT_EQ(outcome.renamed, 0);
    EXPECT_EQ(countOf(*m_root->database(), QStringLiteral("SELECT count(*) FROM media_items")), 0);
}

TEST_F(RootWithLibrary, ANormalEndEmptiesTheSortbayWithItsAuditEntryAndACrashKeepsIt)
{
    const auto queue = [this] {
        m_root->createDatabase();
        test::await(m_root->database()->runStatement(
            QStringLiteral("INSERT INTO media_items (original_path, file_name, extension) VALUES ('/a/one.mkv', "
                           "'one.mkv', '.mkv'), ('/a/two.mkv', 'two.mkv', '.mkv')")));
    };
    queue();
    restart();
    m_root->createDatabase();
    db::AppDatabase& database = *m_root->database();
    EXPECT_EQ(countOf(database, QStringLiteral("SELECT count(*) FROM media_items")), 0);
    const db::QueryResult audit = test::await(database.select(
        QStringLiteral("SELECT operation, target_path FROM audit_log_entries WHERE details LIKE '%clearList%'")));
    ASSERT_EQ(audit.rows.size(), 1u);
    EXPECT_EQ(audit.rows[0][0].text(), QStringLiteral("delete"));
    EXPECT_EQ(audit.rows[0][1].text(), QStringLiteral("Sortbay list (2 items)"));

    // A quit from the window closes the database before the shutdown step:
    // the Sortbay is emptied there.
    queue();
    test::await(m_root->closeDatabaseAtQuit());
    restart();
    m_root->createDatabase();
    EXPECT_EQ(countOf(*m_root->database(), QStringLiteral("SELECT count(*) FROM media_items")), 0);
    EXPECT_EQ(countOf(*m_root->database(),
                      QStringLiteral("SELECT count(*) FROM audit_log_entries WHERE details LIKE '%clearList%'")),
              2);

    // An end without the shutdown steps (a crash) leaves the rows.
    queue();
    m_keptKeys = m_secure->entries();
    m_root.reset();
    makeRoot({});
    m_root->createDatabase();
    EXPECT_EQ(countOf(*m_root->database(), QStringLiteral("SELECT count(*) FROM media_items")), 2);
}

TEST_F(RootWithLibrary, TheStartLaysTheChosenShowNameOverASettledProposal)
{
    m_root->createDatabase();
    db::AppDatabase& database = *m_root->database();
    test::await(
        database.runStatement(QStringLiteral("INSERT INTO title_overrides (kind, tvdb_id, name, origin, updated_at) "
                                             "VALUES ('show', 5, 'Chosen Show', 'user', 1)")));
    test::await(database.runStatement(QStringLiteral(
        "INSERT INTO media_items (type, status, original_path, file_name, extension, tvdb_id, season, episode, "
        "new_name) VALUES ('TV', 'Ready', '/tv/a.mkv', 'a.mkv', '.mkv', 5, 1, 2, 'Service Show - S01E02.mkv'), "
        "('TV', 'Ready', '/tv/b.mkv', 'b.mkv', '.mkv', 5, 1, 3, 'Typed.mkv')")));
    test::await(database.runStatement(
        QStringLiteral("UPDATE media_items SET custom_name_applied = 1 WHERE file_name = 'b.mkv'")));
    EXPECT_EQ(test::await(m_root->firstFrame().applyChosenNamesToQueue()), 1);
    const db::QueryResult names =
        test::await(database.select(QStringLiteral("SELECT new_name FROM media_items ORDER BY file_name")));
    ASSERT_EQ(names.rows.size(), 2u);
    EXPECT_TRUE(names.rows[0][0].text().startsWith(QStringLiteral("Chosen Show")))
        << names.rows[0][0].text().toStdString();
    EXPECT_EQ(names.rows[1][0].text(), QStringLiteral("Typed.mkv"));
}

TEST_F(RootWithLibrary, TheScanControllerItHandsOnIndexesAFolder)
{
    m_root->createDatabase();
    QString error;
    const QString video = test::makeMedia(
        QDir(m_tree.path()).filePath(QStringLiteral("Show Name/Season 1/Show.Name.S01E01.mkv")), {}, &error);
    ASSERT_FALSE(video.isEmpty()) << error.toStdString();
    write(QStringLiteral("Photos/pic.jpg"), "not really a jpeg");
    write(QStringLiteral("Thumbs.db"), "junk");
    const db::LibraryRoot root = addRoot();
    // The hook the shell installs after the library exists is the one the scan runs.
    std::optional<std::pair<int, std::optional<QString>>> indexed;
    m_root->setPostIndexHook([&indexed](int newFiles, std::optional<QString> rootPath) -> QCoro::Task<> {
        indexed = {newFiles, rootPath};
        co_return;
    });

    LibraryScanController& scans = m_root->open()->library().scans().scanController();
    const RootScanResult result = test::await(scans.scanLibraryRoot(root));
    EXPECT_EQ(result.status, RootScanStatus::ran);
    EXPECT_EQ(result.newFiles, 2);
    QTRY_VERIFY_WITH_TIMEOUT(indexed.has_value(), 10000);
    EXPECT_EQ(indexed->first, 2);
    EXPECT_EQ(indexed->second, root.path);
    db::AppDatabase& database = *m_root->database();
    EXPECT_EQ(countOf(database, QStringLiteral("SELECT COUNT(*) FROM library_episodes")), 1);
    EXPECT_EQ(countOf(database, QStringLiteral("SELECT COUNT(*) FROM library_media_items")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!scans.hasBackgroundWork(), 10000);
}

// After a restart nothing has loaded the allowed folders yet when the root
// watcher's first scan asks about its root.
TEST_F(RootWithLibrary, AfterARestartTheRootWatcherIndexesAFileCopiedIntoARoot)
{
    m_root->createDatabase();
    addRoot();
    ASSERT_TRUE(test::await(m_root->trackedWork().idleWithin(std::chrono::seconds(10))));
    restart();
    m_root->createDatabase();
    const QList<db::LibraryRoot> roots = test::await(m_root->database()->allLibraryRoots());
    ASSERT_EQ(roots.size(), 1);
    const qint64 id = roots.first().id;
    LibraryRootWatcher& watcher = m_root->open()->library().rootWatcher();
    QTRY_VERIFY_WITH_TIMEOUT(watcher.watchedFolderCount(id) >= 1, 10000);

    LogCapture log;
    QString error;
    const QString video = test::makeMedia(
        QDir(m_tree.path()).filePath(QStringLiteral("Show Name/Season 1/Show.Name.S01E01.mkv")), {}, &error);
    ASSERT_FALSE(video.isEmpty()) << error.toStdString();
    // The watcher waits for the root to be quiet for 10 s before it scans.
    db::AppDatabase& database = *m_root->database();
    QTRY_VERIFY_WITH_TIMEOUT(countOf(database, QStringLiteral("SELECT COUNT(*) FROM library_episodes")) == 1, 60000);
    EXPECT_FALSE(log.contains(QStringLiteral("scanLibraryRoot: blocked")));
    LibraryScanController& scans = m_root->open()->library().scans().scanController();
    QTRY_VERIFY_WITH_TIMEOUT(!scans.busy() && !scans.hasBackgroundWork(), 20000);
}

TEST_F(RootWithLibrary, TheHousekeepingComesWithTheDatabaseAndRunsThePassAfterAScan)
{
    m_root->createDatabase();
    MaintenanceServices* maintenance = &m_root->open()->jobs().maintenance();
    // The first-frame list reaches the real scheduler, once.
    m_root->firstFrame().createBackgroundJobRegistry();
    m_root->firstFrame().registerPipelineScheduleJob();
    m_root->firstFrame().registerScheduledBackupJob();
    ASSERT_NE(maintenance->scheduler(), nullptr);
    EXPECT_EQ(maintenance->scheduler()->jobs().size(), 18);

    // Moved-file detection runs the smart purge and records its run.
    test::await(maintenance->scheduler()->runJobNow(QStringLiteral("move_detection")));
    const auto moved = m_root->processing().findById(QStringLiteral("move_detection"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->state, ProcessingState::done);
    EXPECT_TRUE(maintenance->scheduler()->lastRunRecord(QStringLiteral("move_detection")));
    EXPECT_TRUE(TextPreference("vtb_last_auto_smart_purge_ms").isSet(*m_settings));

    // The post-index hook is the pass: its naming check lands on the processing list.
    test::await(m_root->startup().runPostIndexJobs(1, m_tree.path()));
    QTRY_VERIFY_WITH_TIMEOUT(!maintenance->postIndexJobs().isRunning(), 20000);
    const auto compliance = m_root->processing().findById(QStringLiteral("compliance"));
    ASSERT_TRUE(compliance);
    EXPECT_EQ(compliance->state, ProcessingState::done);
    // Every step reaches its real service; only the held-back loudness step is not in this release.
    for (const PostIndexStep& step : postIndexSteps()) {
        const auto entry = m_root->processing().findById(QString::fromUtf8(step.id));
        ASSERT_TRUE(entry) << step.id;
        if (QString::fromUtf8(step.id) != QLatin1String("audio_balance")) {
            EXPECT_NE(entry->step, QStringLiteral("not in this release")) << step.id;
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_root->jobGate().running() == 0, 10000);
}

// A hand-started pipeline run that left a file waiting in the Sortbay starts the Sortbay's lookups once it is over:
// nothing else would until the next intake or start.
TEST_F(RootWithLibrary, APipelineRunThatLeftAFileForReviewStartsTheSortbaysLookupsWhenItIsOver)
{
    m_root->createDatabase();
    OpenDatabase* open = m_root->open();
    // The start closes the runs an earlier session left open; this run comes after.
    QTRY_VERIFY_WITH_TIMEOUT(m_root->trackedWork().running() == 0, 10000);
    SortbayQueue& sortbay = open->jobs().startupParts().sortbayQueue();
    PipelineRunQueue& runQueue = open->pipelines().runs().queue();
    // Leaves every file for review, as the rename step does with a file no service knows.
    class ForReview final : public StepAdapter {
    public:
        QCoro::Task<PipelineStepResult> run(StepContext) override
        {
            co_return PipelineStepResult::review(QStringLiteral("No match found"));
        }
    };
    StepAdapterRegistry adapters;
    for (const QString& kind : pipelineStepKinds())
        adapters[kind] = std::make_shared<ForReview>();
    PipelineExecutor executor(m_root->database(), adapters);
    PipelineTemplate pipeline;
    pipeline.id = 1;
    pipeline.name = QStringLiteral("Tidy");
    PipelineStep step;
    step.kind = QStringLiteral("rename");
    pipeline.setSteps({step});

    bool passStarted = false;
    const QMetaObject::Connection watch = QObject::connect(&sortbay, &SortbayQueue::stateChanged, &sortbay, [&] {
        if (sortbay.enrichmentRunning())
            passStarted = true;
    });
    runQueue.enqueue({write(QStringLiteral("in/unknown.mkv"), "x")});
    test::await(runQueue.start(pipeline, &executor));
    ASSERT_EQ(runQueue.entries().size(), 1);
    EXPECT_EQ(runQueue.entries()[0].state, QStringLiteral("review"));
    EXPECT_TRUE(passStarted);
    QTRY_VERIFY_WITH_TIMEOUT(!sortbay.enrichmentRunning(), 20000);
    QObject::disconnect(watch);
}

// A comparison scan may change what the statistics count: the cached
// summary, though fresh, is removed and computed again from the rows.
TEST_F(RootWithLibrary, TheMatchCheckersScanRemovesTheStatisticsCacheAndComputesItAgain)
{
    const std::shared_ptr<db::AppDatabase> database = m_root->createDatabase();
    ASSERT_NE(m_root->open(), nullptr);
    db::LibraryMovie film = dbtest::libraryMovie(write(QStringLiteral("Heat.mkv"), "film"));
    test::await(database->upsertLibraryMovie(film));
    db::StatsCacheService stale(m_root->appDataFolder());
    db::StatsSummary old;
    old.movieCount = 99;
    stale.write(old.toJson());
    const auto shownMovies = [this] { return test::await(m_root->providers().statsSummary().read())->movieCount; };
    ASSERT_EQ(shownMovies(), 99) << "a fresh cache is what the views are given";

    const matchcheck::AuditRunResult result =
        test::await(m_root->open()->servers().matchChecker().scanAgainstLibrary());
    EXPECT_FALSE(result.error);
    QTRY_COMPARE_WITH_TIMEOUT(shownMovies(), 1, 10000);
    const std::optional<Json> cached = stale.read();
    ASSERT_TRUE(cached);
    EXPECT_EQ((*cached)["movieCount"].get<qint64>(), 1);
}

TEST_F(RootWithLibrary, ItsSharedServicesAreMadeOnceAndKeepTheirStateInItsSettings)
{
    EXPECT_EQ(&m_root->diagnostics(), &m_root->diagnostics());
    test::await(m_root->diagnostics().record(5, QStringLiteral("example.org"), 200));
    EXPECT_TRUE(DiagnosticsService::kSettingKey.isSet(*m_settings));
    EXPECT_EQ(&m_root->stallWatchdog(), &m_root->stallWatchdog());
    // The interface scale is kept as a real number.
    m_root->uiScale().set(1.5);
    EXPECT_EQ(NumberPreference("ui_scale_factor").stored(*m_settings), 1.5);
    // What the shell pauses is the gate the library waits on.
    m_root->backgroundWork().setPaused(true);
    EXPECT_TRUE(m_root->jobGate().paused());
    m_root->backgroundWork().setPaused(false);
    EXPECT_TRUE(m_root->jobGate().isOpen());
}

QCoro::Task<> sleepOnTheLoop(std::chrono::milliseconds wait)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(wait);
    co_await timer;
}

// The work it waits for needs the event loop, so the wait must not block it.
TEST_F(RootWithLibrary, ShutdownAwaitsTrackedWorkThenClosesTheDatabaseOnce)
{
    auto database = m_root->createDatabase();
    bool ended = false;
    ASSERT_TRUE(m_root->trackedWork().start([&ended]() -> QCoro::Task<> {
        co_await sleepOnTheLoop(std::chrono::milliseconds(50));
        ended = true;
    }));
    test::await(m_root->shutdown());
    EXPECT_TRUE(ended);
    EXPECT_TRUE(database->isClosed());
    EXPECT_FALSE(m_root->trackedWork().start([]() -> QCoro::Task<> { co_return; }));
    test::await(m_root->shutdown());  // a second call does nothing
}

TEST_F(RootWithLibrary, DestroyedWithoutItsShutdownItClosesWithoutTurningTheEventLoop)
{
    auto database = m_root->createDatabase();
    ASSERT_TRUE(test::await(m_root->trackedWork().idleWithin(std::chrono::seconds(10))));  // the seeding
    // The work outlives the root, so what it marks lives in its own frame.
    bool workEnded = false;
    const auto work = [](bool* ended) -> QCoro::Task<> {
        co_await sleepOnTheLoop(std::chrono::milliseconds(100));
        *ended = true;
    };
    m_root->trackedWork().start([&work, &workEnded] { return work(&workEnded); });
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    LogCapture log;
    m_root.reset();
    EXPECT_FALSE(turned);
    EXPECT_TRUE(database->isClosed());
    EXPECT_TRUE(log.contains(
        QStringLiteral("CompositionRoot: destroyed before its shutdown step; closing the database without waiting")));
    QTRY_VERIFY_WITH_TIMEOUT(workEnded, 10000);  // the work ends by itself
}

// The settling of the last exit's moves answers from the pool; a root gone by
// then must not have it start the Track Record or close runs over freed services.
TEST_F(RootWithLibrary, DestroyedWhileTheLastExitIsSettledItsStartStepsTouchNothing)
{
    m_root->createDatabase();
    ASSERT_NE(m_root->open(), nullptr);
    m_root.reset();
    test::drainPendingWork();
    EXPECT_STAYS_TRUE_FOR(!m_root, 50);  // nothing left to run touches the freed services
}

TEST_F(RootWithLibrary, TheStorageCheckReadsTheLibraryFoldersOfThisDatabase)
{
    m_root->createDatabase();
    db::LibraryRoot gone;
    gone.path = QDir(m_tree.path()).filePath(QStringLiteral("unplugged"));
    gone.type = QStringLiteral("Movies");
    test::await(m_root->database()->upsertLibraryRoot(gone));
    ASSERT_TRUE(test::await(m_root->trackedWork().idleWithin(std::chrono::seconds(10))));  // the seeding

    test::await(m_root->firstFrame().startStorageHealthCheck());
    const auto entry = m_root->storageHealth().unreachableRootFor(QDir(gone.path).filePath(QStringLiteral("a.mkv")));
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->problem.has_value());
    EXPECT_EQ(m_root->trackedWork().running(), 0);
}

// Paused background work holds a scan; closing the program must not leave it
// parked for ever on a database that is gone.
TEST_F(RootWithLibrary, AScanHeldByPausedWorkEndsWhenTheDatabaseCloses)
{
    m_root->createDatabase();
    write(QStringLiteral("Photos/pic.jpg"), "not really a jpeg");
    const db::LibraryRoot root = addRoot();
    LibraryScanController& scans = m_root->open()->library().scans().scanController();

    BackgroundJobGate& gate = m_root->jobGate();
    gate.setPaused(true);
    const int parkedBefore = gate.pauseWaiters();
    bool ended = false;
    startWork([&]() -> QCoro::Task<> {
        try {
            co_await scans.scanLibraryRoot(root);
        } catch (...) {
        }
        ended = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(gate.pauseWaiters() > parkedBefore, 10000);  // the scan is parked on the pause
    EXPECT_FALSE(ended);
    EXPECT_TRUE(scans.busy());
    QCoro::Task<> closing = m_root->closeDatabase();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!scans.busy() && !scans.hasBackgroundWork(), 10000);
    test::await(std::move(closing));
}

// The program may close while a scan is just starting: wherever the scan is
// when the database goes, it ends and leaves nothing running behind it.
TEST_F(RootWithLibrary, AScanJustStartedEndsCleanlyWhenTheDatabaseCloses)
{
    for (int turns = 0; turns <= 12; ++turns) {
        SCOPED_TRACE(turns);
        if (turns > 0) {
            test::await(m_root->shutdown());
            m_root.reset();
            ASSERT_TRUE(QDir(m_data.path()).removeRecursively() && QDir().mkpath(m_data.path()));
            makeRoot({});
        }
        m_root->createDatabase();
        write(QStringLiteral("Show/a.mkv"), "video");
        const db::LibraryRoot root = addRoot();
        ASSERT_TRUE(test::await(m_root->trackedWork().idleWithin(std::chrono::seconds(10))));  // the seeding
        LibraryScanController& scans = m_root->open()->library().scans().scanController();
        bool ended = false;
        startWork([&]() -> QCoro::Task<> {
            try {
                co_await scans.scanLibraryRoot(root);
            } catch (...) {
            }
            ended = true;
        });
        // Each turn lets the scan take a step further before the close.
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
        QCoro::Task<> closing = m_root->closeDatabase();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!scans.busy() && !scans.hasBackgroundWork(), 10000);
        test::await(std::move(closing));
    }
}

// Closing waits for the counted work without a nested event loop: the call
// returns at once, and the close completes once the work has ended. The event
// that ends the work is queued before the close, so a loop turned inside the
// call would deliver it there.
TEST_F(RootWithLibrary, ClosingTheDatabaseAwaitsTheWorkWithoutTurningTheEventLoop)
{
    auto database = m_root->createDatabase();
    ASSERT_TRUE(test::await(m_root->trackedWork().idleWithin(std::chrono::seconds(10))));  // the seeding
    auto release = std::make_shared<QPromise<void>>();
    release->start();
    const QFuture<void> released = release->future();
    ASSERT_TRUE(m_root->trackedWork().start([released]() -> QCoro::Task<> { co_await released; }));
    bool delivered = false;
    QTimer::singleShot(0, [&delivered, release] {
        delivered = true;
        release->finish();
    });
    QCoro::Task<> closing = m_root->closeDatabase();
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(database->isClosed());
    EXPECT_FALSE(m_root->trackedWork().start([]() -> QCoro::Task<> { co_return; }));  // closing has begun
    test::await(std::move(closing));
    EXPECT_TRUE(delivered);
    EXPECT_EQ(m_root->trackedWork().running(), 0);
    EXPECT_TRUE(database->isClosed());
    test::await(m_root->closeDatabase());  // a second close finds it closed
}

// Poster art under a saved server's address is read through that server's
// own client, with its token; the stand-in would answer nothing.
TEST_F(RootWithLibrary, APosterUnderASavedServersAddressComesFromThatServer)
{
    test::FakeMediaServer plex(test::FakeMediaServer::Kind::plex);
    plex.token = QStringLiteral("plex-token");
    FakeHttpServer::Answer picture;
    picture.contentType = "image/jpeg";
    picture.body = QByteArray("\xFF\xD8\xFF poster of show 7");
    plex.http().enqueue("GET", QStringLiteral("/library/metadata/7/thumb/1700000000"), picture);
    m_root->createDatabase();
    db::ServerConnectionRow row;
    row.serverType = QStringLiteral("plex");
    row.name = QStringLiteral("Living room");
    row.url = plex.baseUrl();
    row.tokenKey = QStringLiteral("server_token_living_room");
    test::await(m_secure->write(*row.tokenKey, plex.token));
    test::await(m_root->database()->upsertServerConnection(row));

    PosterArtService& art = m_root->open()->library().posterArt();
    const std::optional<QByteArray> bytes =
        test::await(art.fetchArtBytes(plex.baseUrl() + QStringLiteral("/library/metadata/7/thumb/1700000000")));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, picture.body);
    const auto asked = plex.requestsTo("GET", QStringLiteral("/library/metadata/7/thumb/1700000000"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().header("X-Plex-Token"), QByteArray("plex-token"));
}

// A due scheduled integrity scan at the library's opening runs the dashboard's
// scan instead of failing for want of one.
TEST_F(RootWithLibrary, ADueScheduledIntegrityScanRunsTheDashboardsScan)
{
    m_root->createDatabase();
    addRoot();
    test::await(TextPreference("vtb_integrity_scan_schedule").store(*m_settings, QStringLiteral("weekly")));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    EXPECT_NO_THROW(test::await(m_root->open()->library().vestibra().maybeRunScheduledIntegrityScan()));
    EXPECT_GE(VestibraSettings::lastIntegrityScanMs.read(*m_settings), before);
}

// Every live source of the task list is plugged in with the database (the
// identify service's once it is made).
TEST_F(RootWithLibrary, EveryLiveSourceReachesTheTaskList)
{
    ProcessingTasks& tasks = m_root->processingTasks();
    m_root->createDatabase();
    for (int source = 0; source < kTaskSourceCount; ++source) {
        if (TaskSource(source) != TaskSource::identify) {
            EXPECT_TRUE(tasks.hasSource(TaskSource(source))) << "source " << source;
        }
    }
    EXPECT_FALSE(tasks.hasSource(TaskSource::identify));
    m_root->open()->library().identify();
    EXPECT_TRUE(tasks.hasSource(TaskSource::identify));
}

// The profile picker a Regex Rename step opens has the Track Record's names
// for the regex tester and the way to the AI settings for the patterns screen.
TEST_F(RootWithLibrary, TheRegexStepsProfilePickerHasTheTrackRecordAndTheAiSettings)
{
    m_root->createDatabase();
    OpenDatabase& open = *m_root->open();
    TrackRecordEntry entry;
    entry.sourcePath = QStringLiteral("/in/Show.S01E01.mkv");
    entry.targetPath = QStringLiteral("/tv/Show/Show - S01E01.mkv");
    entry.originalFileName = QStringLiteral("Show.S01E01.mkv");
    entry.newFileName = QStringLiteral("Show - S01E01.mkv");
    entry.sourceDirectory = QStringLiteral("/in");
    entry.changedAt = QDateTime::currentDateTime();
    entry.source = QStringLiteral("sortbay");
    entry.changeType = QStringLiteral("rename");
    test::await(open.naming().trackRecord().addAll({entry}));
    QWidget context;
    const ProfileScreensSetup setup = renameProfilePickerSetup(*m_root, open, &context);
    ASSERT_TRUE(setup.trackRecordNames);
    EXPECT_EQ(setup.trackRecordNames(), QStringList{QStringLiteral("Show.S01E01.mkv")});
    EXPECT_TRUE(setup.openAiSettings);
    EXPECT_EQ(setup.feed, &open.naming().renameProfiles().feed());
}

// "Transcodes at once" reaches the conversion queue at once, not at the next start.
TEST_F(RootWithLibrary, TheConversionQueueFollowsTheTranscodeLane)
{
    m_root->createDatabase();
    TranscodeQueueService& queue = m_root->open()->transcodeQueue();
    EXPECT_EQ(queue.concurrencyLimit(), 1);
    m_root->pipelineLanes().setLaneLimit(QStringLiteral("transcode"), 3);
    EXPECT_EQ(queue.concurrencyLimit(), 3);
    m_root->pipelineLanes().setLaneLimit(QStringLiteral("transcode"), 2);
    EXPECT_EQ(queue.concurrencyLimit(), 2);
}

TEST_F(RootWithLibrary, TheSortbayDeletesIntoTheLibraryRootsTrashOrForGoodWithTheTrashOff)
{
    m_root->createDatabase();
    const db::LibraryRoot root = addRoot();
    QueueFileTrash& trash = m_root->open()->sortbay().hub().trash();

    const QString kept = write(QStringLiteral("Show/a.mkv"), "video");
    const QString moved = test::await(trash.trashFile(kept, QStringLiteral("Sortbay"), 7));
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_TRUE(moved.startsWith(root.path + QStringLiteral("/.pel-trash/"))) << moved.toStdString();
    EXPECT_TRUE(QFileInfo::exists(moved));

    test::await(BoolPreference("trash_enabled").store(*m_settings, false));
    const QString gone = write(QStringLiteral("Show/b.mkv"), "video");
    EXPECT_EQ(test::await(trash.trashFile(gone, QStringLiteral("Sortbay"), 8)), gone);
    EXPECT_FALSE(QFileInfo::exists(gone));
}

// Tests and trials point the real program at local fakes.
TEST_F(RootWithLibrary, TheStatusDocumentIsFetchedFromTheAddressItWasGiven)
{
    FakeHttpServer::Listen listen;
    listen.address = QHostAddress(QStringLiteral("127.0.0.2"));
    FakeHttpServer server(listen);
    FakeHttpServer::Answer answer;
    answer.status = 404;
    server.setFallback(answer);
    test::await(m_root->shutdown());
    makeRoot([&server](CompositionRoot::Options& o) { o.addresses.serviceStatus = server.url("/status.json"); });
    (void)test::await(m_root->serviceStatus().loadOnce());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/status.json"));
}

TEST(OutsideAddresses, TheEnvironmentOverridesOnlyWithHttpsOrALoopbackFake)
{
    struct Case {
        const char* value;
        bool taken;
    };
    const Case cases[] = {
        {"https://status.example.test/s.json", true},
        {"http://127.0.0.2:8080/s.json", true},
        {"http://[::1]:8080/s.json", true},
        {"http://status.example.test/s.json", false},
        {"ftp://127.0.0.1/s.json", false},
        {"not an address", false},
    };
    for (const Case& c : cases) {
        qputenv("PEL_STATUS_URL", c.value);
        const OutsideAddresses a = OutsideAddresses::fromEnvironment();
        EXPECT_EQ(a.serviceStatus == QUrl(QString::fromLatin1(c.value)), c.taken) << c.value;
        if (!c.taken) {
            EXPECT_EQ(a.serviceStatus, OutsideAddresses::defaults().serviceStatus) << c.value;
        }
        EXPECT_EQ(a.metadata, OutsideAddresses::defaults().metadata);
    }
    qunsetenv("PEL_STATUS_URL");
}

}  // namespace
}  // namespace pel::app

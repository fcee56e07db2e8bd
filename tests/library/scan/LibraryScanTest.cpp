// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/LibraryScanController.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/scan/ScanContext.h"
#include "library/probe/FileRules.h"
#include "library/scan/UndecodableNames.h"
#include "library/vestibra/LibraryRootTexts.h"

#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "library/storage/StorageHealth.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pel;
using pel::syncWait;

namespace {

// Runs a task to its end; a failure becomes a test failure instead of a hang.
template <class T>
std::optional<T> run(QCoro::Task<T>&& task)
{
    try {
        return syncWait(std::move(task));
    } catch (const std::exception& e) {
        ADD_FAILURE() << "task failed: " << e.what();
        return std::nullopt;
    }
}

qint64 count(db::AppDatabase& database, const QString& sql)
{
    return syncWait(database.select(sql)).rows[0][0].integer();
}

}  // namespace

class LibraryScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = std::make_shared<test::FixedAllowedRoots>();
        source->temporary = QDir::tempPath();
        guard.setRootsSource(source);
        syncWait(guard.loadAllowedRoots());
        controller = makeController(true);
    }

    void TearDown() override { settle(); }

    // Lets the work a scan started beside itself end before the controller goes.
    void settle()
    {
        while (controller && controller->hasBackgroundWork())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // `quality` is told the probe service, whose life ends with the last task
    // of the controller.
    std::unique_ptr<LibraryScanController> makeController(bool realProbe,
                                                          std::weak_ptr<QualityAnalysisService>* quality = nullptr,
                                                          PathAccessGuard* ownGuard = nullptr,
                                                          PreferencesAccess* settings = nullptr)
    {
        settle();
        ScanServices services;
        services.database = &*database;
        services.exclusionSettings = settings;
        services.guard = ownGuard ? ownGuard : &guard;
        auto counter = probeRuns;
        ToolResolver resolver = [counter, realProbe]() -> std::optional<QString> {
            ++*counter;
            if (!realProbe)
                return std::nullopt;
            return test::ffprobePath();
        };
        services.quality = std::make_shared<QualityAnalysisService>(resolver);
        if (quality)
            *quality = services.quality;
        services.appDataFolder = database.dir.filePath(QStringLiteral("app"));
        services.probeEnv = probeEnv;
        services.registry = registry;
        services.scanState = scanState;
        services.unreachableRootFor = unreachable;
        return std::make_unique<LibraryScanController>(std::move(services), metadata);
    }

    db::LibraryRoot addRoot(const QString& path, const QString& type = QStringLiteral("TV"))
    {
        db::LibraryRoot root;
        root.path = path;
        root.type = type;
        syncWait(database->upsertLibraryRoot(root));
        return root;
    }

    QString media(const QString& relative, const test::MediaSpec& spec = {})
    {
        const QString target = tree.filePath(relative);
        QDir().mkpath(QFileInfo(target).path());
        QString error;
        const QString made = test::makeMedia(target, spec, &error);
        EXPECT_FALSE(made.isEmpty()) << error.toStdString();
        return made;
    }

    dbtest::StartupDatabase database;
    test::TempDir tree;
    PathAccessGuard guard;
    std::shared_ptr<test::FixedAllowedRoots> source;
    std::shared_ptr<int> probeRuns = std::make_shared<int>(0);
    std::optional<StorageProbeEnv> probeEnv;
    std::shared_ptr<ScanRegistry> registry = std::make_shared<ScanRegistry>();
    std::shared_ptr<ScanStateStore> scanState = std::make_shared<ScanStateStore>();
    ReachabilityCheck unreachable;  // none: everything is reachable
    // Asked nothing: these scans keep online lookups off.
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    std::unique_ptr<LibraryScanController> controller;
};

TEST_F(LibraryScanTest, GeneratedTreeGetsItsRowsAndARescanProbesNothing)
{
    media(QStringLiteral("TV/Show Name/Season 1/Show.Name.S01E01.mkv"));
    tree.write(QStringLiteral("TV/Show Name/Season 1/Show.Name.S01E01.en.srt"),
               "1\n00:00:00,000 --> 00:00:01,000\nhi\n");
    test::MediaSpec audioOnly;
    audioOnly.seconds = 1.0;
    audioOnly.videoCodec.clear();
    media(QStringLiteral("TV/Show Name/Season 1/Show.Name.S01E02.mkv"), audioOnly);
    media(QStringLiteral("TV/Movies/Some.Film.2010.1080p.mp4"));
    tree.write(QStringLiteral("TV/Photos/pic.jpg"), "not really a jpeg");
    tree.write(QStringLiteral("TV/Music/song.mp3"), "not really an mp3");
    tree.write(QStringLiteral("TV/Phone/PXL_20230101_120000.mp4"), "phone video");
    for (const char* junk : {"TV/._x.mkv", "TV/Thumbs.db", "TV/.pel-trash/old.mkv", "TV/Recovery/r.mkv", "TV/notes.txt",
                             "TV/setup.exe", "TV/odd.xyz"})
        tree.write(QString::fromLatin1(junk), "junk");
    const db::LibraryRoot root = addRoot(tree.filePath(QStringLiteral("TV")));

    QList<int> progress;
    LogCapture log;
    const auto result = run(controller->scanLibraryRoot(root, false, [&](int n, const QString&) { progress << n; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, RootScanStatus::ran);
    EXPECT_EQ(result->newFiles, 6) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result->nowMissing, 0);
    EXPECT_FALSE(result->title);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM library_episodes")), 2);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM library_movies")), 1);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM library_media_items")), 3);

    const auto e1 =
        syncWait(database->episodeByPath(tree.filePath(QStringLiteral("TV/Show Name/Season 1/Show.Name.S01E01.mkv"))));
    ASSERT_TRUE(e1);
    EXPECT_EQ(e1->showName, QStringLiteral("Show Name"));
    EXPECT_EQ(e1->season, 1);
    EXPECT_EQ(e1->episode, 1);
    EXPECT_EQ(e1->matchStatus, QStringLiteral("Unknown"));
    EXPECT_TRUE(e1->hasSubtitle);
    EXPECT_EQ(e1->subtitleLanguage, QStringLiteral("en"));
    EXPECT_EQ(e1->videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(e1->integrityStatus, QStringLiteral("OK"));
    EXPECT_TRUE(e1->fileIdentity && e1->fileIdentity->contains(QLatin1Char(':')));
    EXPECT_EQ(e1->linkCount, 1);
    EXPECT_TRUE(e1->fileHash && !e1->fileHash->isEmpty());
    EXPECT_EQ(e1->displayPath, e1->filePath);
    EXPECT_TRUE(e1->fileDataCheckedAt);
    EXPECT_FALSE(e1->isMissing);

    const auto e2 =
        syncWait(database->episodeByPath(tree.filePath(QStringLiteral("TV/Show Name/Season 1/Show.Name.S01E02.mkv"))));
    ASSERT_TRUE(e2);
    EXPECT_FALSE(e2->hasSubtitle);
    EXPECT_FALSE(e2->videoCodec) << "an audio-only file has no video codec";

    const auto film =
        syncWait(database->movieByPath(tree.filePath(QStringLiteral("TV/Movies/Some.Film.2010.1080p.mp4"))));
    ASSERT_TRUE(film);
    EXPECT_EQ(film->title, QStringLiteral("Some Film"));
    EXPECT_EQ(film->year, QStringLiteral("2010"));
    EXPECT_EQ(film->extension, QStringLiteral(".mp4"));

    struct ItemCase {
        const char* path;
        const char* type;
        std::optional<QString> description;
    } items[] = {
        {"TV/Photos/pic.jpg", "Image", std::nullopt},
        {"TV/Music/song.mp3", "Music", std::nullopt},
        {"TV/Phone/PXL_20230101_120000.mp4", "HomeVideo", QStringLiteral("Named like a phone or camera recording.")},
    };
    for (const auto& c : items) {
        const auto item = syncWait(database->libraryMediaItemByPath(tree.filePath(QString::fromLatin1(c.path))));
        ASSERT_TRUE(item) << c.path;
        EXPECT_EQ(item->mediaType, QString::fromLatin1(c.type)) << c.path;
        EXPECT_EQ(item->description, c.description) << c.path;
    }
    EXPECT_EQ(
        syncWait(database->libraryMediaItemByPath(tree.filePath(QStringLiteral("TV/Phone/PXL_20230101_120000.mp4"))))
            ->title,
        QStringLiteral("PXL 20230101 120000"));
    EXPECT_TRUE(syncWait(database->libraryRootById(root.id))->lastScan);
    EXPECT_EQ(*probeRuns, 3);
    EXPECT_EQ(scanState->value().lastOutcome.value(root.id), (RootScanOutcome{6, std::nullopt}));
    EXPECT_FALSE(scanState->value().scanningRoots.contains(root.id));
    EXPECT_FALSE(controller->busy());

    // A row left without its size and date gets them from the rescan; the
    // walk counts the files it indexes itself when it never had to wait.
    const QString s1e1 = tree.filePath(QStringLiteral("TV/Show Name/Season 1/Show.Name.S01E01.mkv"));
    syncWait(database->execute(
        QStringLiteral("UPDATE library_episodes SET file_size = NULL, file_modified_at = NULL WHERE file_path = ?"),
        {db::Value(s1e1)}));
    std::optional<int> finalTotal;
    QObject watcher;
    QObject::connect(scanState.get(), &ScanStateStore::changed, &watcher, [&] {
        const RootScanProgress p = scanState->value().progress.value(root.id);
        if (p.totalFinal)
            finalTotal = p.total;
    });
    const auto again = run(controller->scanLibraryRoot(root));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, RootScanStatus::ran);
    EXPECT_EQ(again->newFiles, 0);
    EXPECT_EQ(*probeRuns, 3) << "an unchanged tree is not probed again";
    EXPECT_EQ(finalTotal, 6);
    const auto stamped = syncWait(database->episodeByPath(s1e1));
    ASSERT_TRUE(stamped);
    EXPECT_EQ(stamped->fileSize, QFileInfo(s1e1).size());
    EXPECT_TRUE(stamped->fileModifiedAt);
}

TEST_F(LibraryScanTest, RefusalsGiveTitleMessageAndOutcome)
{
    struct Case {
        QString path;
        bool rowExists;
        QString title;
        QString message;
    } cases[] = {
        {tree.filePath(QStringLiteral("gone")), true, QStringLiteral("Folder not found"),
         QStringLiteral("The folder cannot be found. It may have been renamed, moved or deleted.")},
        {QStringLiteral("/run"), true, QStringLiteral("Protected system folder"),
         QStringLiteral("It is a protected system folder, which PEL never scans.")},
        {tree.path(), false, QStringLiteral("Removed"), QStringLiteral("It is no longer in the library.")},
    };
    for (const Case& c : cases) {
        db::LibraryRoot root;
        if (c.rowExists) {
            root = addRoot(c.path);
        } else {
            root.id = 9999;
            root.path = c.path;
        }
        const auto r = run(controller->scanLibraryRoot(root));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, RootScanStatus::refused) << c.title.toStdString();
        EXPECT_EQ(r->title, c.title);
        EXPECT_EQ(r->message, c.message);
        EXPECT_EQ(r->newFiles, 0);
        EXPECT_EQ(scanState->value().lastOutcome.value(root.id), (RootScanOutcome{0, c.title}));
    }
}

TEST_F(LibraryScanTest, NetworkRootsGoByTheProbeOfTheirShare)
{
    const QString share = tree.filePath(QStringLiteral("Share"));
    const QString rootPath = share + QStringLiteral("/TV");
    tree.write(QStringLiteral("Share/TV/Show.S01E01.mkv"), "x");
    const QString mounts = tree.write(QStringLiteral("mounts"), ("//nas/share " + share + " cifs rw 0 0\n").toUtf8());
    const QString notAnswering = QStringLiteral(
        "The network share it is on is not answering. It may be asleep, switched off or off the network.");
    struct {
        const char* name;
        FolderListing listing;
        bool hangs;
        std::optional<QString> title;  // none: the scan runs
        QString message;
    } cases[] = {
        {"reachable", {true, false, std::nullopt, {}}, false, std::nullopt, {}},
        {"reachable and empty", {true, true, std::nullopt, {}}, false, std::nullopt, {}},
        {"hung", {true, false, std::nullopt, {}}, true, QStringLiteral("Network share not answering"), notAnswering},
        {"stale handle", {false, true, 116, {}}, false, QStringLiteral("Network share not answering"), notAnswering},
        {"permission",
         {false, true, 13, {}},
         false,
         QStringLiteral("No permission"),
         QStringLiteral(
             "PEL is not allowed to open it. Check the sign-in for the share and the folder's permissions.")},
        {"not found",
         {false, true, 2, {}},
         false,
         QStringLiteral("Folder not found"),
         QStringLiteral("The folder cannot be found. It may have been renamed, moved or deleted.")},
        {"share gone",
         {false, true, 19, {}},
         false,
         QStringLiteral("Drive not connected"),
         QStringLiteral("The drive it is on is not connected.")},
    };
    const db::LibraryRoot root = addRoot(rootPath);
    for (const auto& c : cases) {
        StorageProbeEnv env;
        env.mountsPath = mounts;
        // Wide enough that a loaded machine still answers in time where the share does.
        env.answerTimeout = std::chrono::milliseconds(500);
        const FolderListing listing = c.listing;
        const bool hangs = c.hangs;
        // A hung share answers only once the test has its verdict.
        const auto answer = std::make_shared<QSemaphore>();
        const auto inLister = std::make_shared<std::atomic<int>>(0);
        env.lister = [listing, hangs, answer, inLister](const QString&) {
            ++*inLister;
            if (hangs)
                answer->acquire();
            --*inLister;
            return listing;
        };
        probeEnv = env;
        controller = makeController(false);
        const auto r = run(controller->scanLibraryRoot(root));
        ASSERT_TRUE(r) << c.name;
        if (c.title) {
            EXPECT_EQ(r->status, RootScanStatus::refused) << c.name;
            EXPECT_EQ(r->title, c.title) << c.name;
            EXPECT_EQ(r->message, c.message) << c.name;
        } else {
            EXPECT_EQ(r->status, RootScanStatus::ran) << c.name;
        }
        answer->release(1000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return *inLister == 0; }, 10000)) << c.name;
    }
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM library_episodes")), 1);
}

TEST_F(LibraryScanTest, OutsideTheAllowedFoldersIsRefused)
{
    source->temporary.reset();
    source->roots = {QStringLiteral("/srv/elsewhere")};
    syncWait(guard.loadAllowedRoots());
    tree.write(QStringLiteral("a.mkv"), "x");
    const auto r = run(controller->scanLibraryRoot(addRoot(tree.path())));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, RootScanStatus::refused);
    EXPECT_EQ(r->title, QStringLiteral("Not an allowed folder"));
}

// A guard that has not read its folders yet (a scan soon after start) refuses
// every path; the scan reads them first and is judged by what they are.
TEST_F(LibraryScanTest, AScanBeforeTheAllowedFoldersWereReadJudgesTheRootByThem)
{
    struct Case {
        const char* name;
        bool rootAllowed;
        RootScanStatus status;
    };
    const Case cases[] = {
        {"a configured root is scanned", true, RootScanStatus::ran},
        {"a root outside them is still refused", false, RootScanStatus::refused},
    };
    tree.write(QStringLiteral("Show/Season 1/Show.S01E01.mkv"), "x");
    const db::LibraryRoot root = addRoot(tree.path());
    for (const Case& c : cases) {
        source->temporary.reset();
        source->roots = {c.rootAllowed ? tree.path() : QStringLiteral("/srv/elsewhere")};
        PathAccessGuard fresh;
        fresh.setRootsSource(source);
        controller = makeController(false, nullptr, &fresh);
        LogCapture log;
        const auto r = run(controller->scanLibraryRoot(root));
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name;
        EXPECT_TRUE(fresh.isLoaded()) << c.name;
        EXPECT_EQ(log.contains(QStringLiteral("scanLibraryRoot: blocked")), !c.rootAllowed) << c.name;
        settle();
        controller.reset();
    }
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM library_episodes")), 1);
}

TEST_F(LibraryScanTest, SecondScanOfTheSameRootIsTurnedAway)
{
    controller = makeController(false);
    for (int i = 0; i < 40; ++i)
        tree.write(QStringLiteral("Show/Season 1/Show.S01E%1.mkv").arg(i + 1, 2, 10, QLatin1Char('0')), "x");
    const db::LibraryRoot root = addRoot(tree.path());
    LogCapture log;
    auto first = controller->scanLibraryRoot(root);
    EXPECT_TRUE(controller->busy());
    const auto second = run(controller->scanLibraryRoot(root));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, RootScanStatus::alreadyRunning);
    EXPECT_EQ(second->newFiles, 0);
    EXPECT_FALSE(second->title);
    EXPECT_TRUE(log.contains(QStringLiteral("skipping duplicate request (#333)")));
    const auto r = run(std::move(first));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, RootScanStatus::ran);
    EXPECT_EQ(r->newFiles, 40);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM library_episodes")), 40);
    EXPECT_EQ(
        count(*database, QStringLiteral("SELECT COUNT(*) FROM library_episodes WHERE integrity_status = 'Unknown'")),
        40)
        << "no ffprobe answer gives no integrity verdict";
}

TEST_F(LibraryScanTest, ControllersAnswerForTheirOwnScansWhichOutliveThem)
{
    std::weak_ptr<QualityAnalysisService> quality;
    controller = makeController(false, &quality);
    std::unique_ptr<LibraryScanController> other = makeController(false);
    for (int i = 0; i < 60; ++i)
        tree.write(QStringLiteral("Show/Season 1/Show.S01E%1.mkv").arg(i + 1, 2, 10, QLatin1Char('0')), "x");
    const db::LibraryRoot root = addRoot(tree.path());
    QList<bool> ownSignals, otherSignals;
    QObject::connect(controller.get(), &LibraryScanController::busyChanged, [&](bool b) { ownSignals << b; });
    QObject::connect(other.get(), &LibraryScanController::busyChanged, [&](bool b) { otherSignals << b; });

    std::optional<RootScanResult> r;
    {
        auto scanning = controller->scanLibraryRoot(root);
        EXPECT_TRUE(controller->busy());
        EXPECT_TRUE(registry->busy());
        EXPECT_FALSE(other->busy()) << "a controller answers for its own scans";
        EXPECT_EQ(ownSignals, QList<bool>{true});
        EXPECT_TRUE(otherSignals.isEmpty());

        // The controller goes while its scan runs: the scan and the work it
        // starts beside itself hold what they use.
        controller.reset();
        r = run(std::move(scanning));
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, RootScanStatus::ran);
    EXPECT_EQ(r->newFiles, 60);
    EXPECT_FALSE(registry->busy());
    EXPECT_FALSE(scanState->value().scanningRoots.contains(root.id));
    EXPECT_TRUE(QTest::qWaitFor([&] { return quality.expired(); }, 10000))
        << "the last task lets go of what the controller shared";
    EXPECT_TRUE(otherSignals.isEmpty());
}

TEST_F(LibraryScanTest, StopReasonsEndTheScan)
{
    for (const ScanStop reason : {ScanStop::removed, ScanStop::retyped}) {
        controller = makeController(false);
        test::TempDir dir;
        // Enough files that the scan is still gathering when its first
        // progress report (after 100 ms) lets the stopper act.
        constexpr int kFiles = 6000;
        for (int i = 0; i < kFiles; ++i)
            dir.write(QStringLiteral("Films/Film %1 (2001).mkv").arg(i), "x");
        const db::LibraryRoot root = addRoot(dir.path(), QStringLiteral("Movie"));
        syncWait(database->deleteAllLibraryMovies());
        int seen = 0;
        bool stopping = false;
        std::optional<RootScanResult> result;
        // Named: a coroutine lambda's captures live in the closure, which must
        // outlive the task it started.
        auto scanning = [&]() -> QCoro::Task<> {
            try {
                result = co_await controller->scanLibraryRoot(root, false, [&](int, const QString&) { ++seen; });
            } catch (...) {
            }
        };
        auto stopper = [&]() -> QCoro::Task<> {
            while (!result && !stopping) {
                QEventLoop loop;
                QTimer::singleShot(5, &loop, &QEventLoop::quit);
                loop.exec();
                if (scanState->value().progress.value(root.id).processed > 20 || seen > 0) {
                    stopping = true;
                    co_await stopRootScan(registry, scanState, root.id, reason);
                }
            }
        };
        auto scanTask = scanning();
        syncWait(stopper());
        syncWait(std::move(scanTask));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, RootScanStatus::stopped);
        const qint64 rows = count(*database, QStringLiteral("SELECT COUNT(*) FROM library_movies"));
        if (reason == ScanStop::removed) {
            EXPECT_EQ(result->title, QStringLiteral("Removed"));
            EXPECT_EQ(result->message, QStringLiteral("The library root was removed."));
            EXPECT_LT(rows, kFiles);
        } else {
            EXPECT_EQ(result->title, QStringLiteral("Kind changed"));
            EXPECT_EQ(rows, result->newFiles) << "rows gathered before the stop are written";
        }
        EXPECT_LT(result->newFiles, kFiles);
        EXPECT_FALSE(controller->busy());
    }
}

TEST_F(LibraryScanTest, DeletedFilesAreMarkedMissingAndBack)
{
    controller = makeController(false);
    const QString a = tree.write(QStringLiteral("Show/Season 1/Show.S01E01.mkv"), "x");
    tree.write(QStringLiteral("Show/Season 1/Show.S01E02.mkv"), "y");
    const QString pic = tree.write(QStringLiteral("Pics/p.png"), "z");
    const db::LibraryRoot root = addRoot(tree.path());
    auto r = run(controller->scanLibraryRoot(root, true));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->newFiles, 3);
    EXPECT_EQ(r->nowMissing, 0);
    QFile::rename(a, a + QStringLiteral(".away"));
    QFile::remove(pic);
    r = run(controller->scanLibraryRoot(root, true));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nowMissing, 2) << "the renamed episode and the deleted picture";
    EXPECT_EQ(r->back, 0);
    syncWait(database->execute(QStringLiteral("UPDATE library_episodes SET removal_due_at = 123")));
    QFile::rename(a + QStringLiteral(".away"), a);
    r = run(controller->scanLibraryRoot(root, false));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nowMissing, 0) << "without the pass nothing is marked";
    r = run(controller->scanLibraryRoot(root, true));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->back, 1);
    EXPECT_EQ(r->nowMissing, 0);
    const auto episode = syncWait(database->episodeByPath(a));
    ASSERT_TRUE(episode);
    EXPECT_FALSE(episode->isMissing);
    EXPECT_FALSE(episode->removalDueAt);
}

TEST_F(LibraryScanTest, FilesUnderAnUnreachableFolderAreNeitherMissingNorBack)
{
    const QString offline = tree.filePath(QStringLiteral("Offline"));
    unreachable = [offline](const QString& path) -> std::optional<UnreachableRoot> {
        if (!path.startsWith(offline + QLatin1Char('/')))
            return std::nullopt;
        return UnreachableRoot{QStringLiteral("Offline"), QStringLiteral("The drive is not attached.")};
    };
    controller = makeController(false);
    const QString here = tree.write(QStringLiteral("Here/Season 1/Here.S01E01.mkv"), "x");
    const QString away = tree.write(QStringLiteral("Offline/Season 1/Away.S01E01.mkv"), "y");
    const db::LibraryRoot root = addRoot(tree.path());
    auto r = run(controller->scanLibraryRoot(root, false));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->newFiles, 2);
    QFile::remove(here);
    QFile::remove(away);
    EXPECT_EQ(syncWait(controller->detectMissingAndBack(tree.path())), std::make_pair(1, 0));
    const auto gone = syncWait(database->episodeByPath(canonicalPathText(here)));
    const auto unknown = syncWait(database->episodeByPath(canonicalPathText(away)));
    ASSERT_TRUE(gone && unknown);
    EXPECT_TRUE(gone->isMissing);
    EXPECT_FALSE(unknown->isMissing) << "a folder that cannot be reached says nothing about its files";
    tree.write(QStringLiteral("Here/Season 1/Here.S01E01.mkv"), "x");
    EXPECT_EQ(syncWait(controller->detectMissingAndBack(tree.path())), std::make_pair(0, 1));
}

TEST(ScanQueriesTest, PrefixBoundCoversEveryCodePoint)
{
    const QString upper = prefixRangeUpperBound(QStringLiteral("/m/TV/"));
    EXPECT_EQ(upper, QStringLiteral("/m/TV0"));
    const QString astral = QStringLiteral("/m/TV/") + QString::fromUcs4(U"\U0001F600.mkv");
    EXPECT_LT(astral.toUtf8(), upper.toUtf8());
    EXPECT_GE(astral.toUtf8(), QStringLiteral("/m/TV/").toUtf8());
    EXPECT_GE(QStringLiteral("/m/TV0").toUtf8(), upper.toUtf8());
}

TEST(ScanNamesTest, DeviceLikeNamesAndResolutions)
{
    struct {
        const char* name;
        bool deviceLike;
    } names[] = {{"PXL_20230101_120000.mp4", true}, {"VID_S01E02.mp4", false}, {"20230101_120000.mov", true},
                 {"Show.S01E01.mkv", false},        {"IMG_1234.MOV", true},    {"Some.Film.2010.mkv", false}};
    for (const auto& c : names)
        EXPECT_EQ(isDeviceLikeName(QString::fromLatin1(c.name)), c.deviceLike) << c.name;
    EXPECT_EQ(resolutionFromName(QStringLiteral("a.2160p.mkv")), QStringLiteral("4K"));
    EXPECT_EQ(resolutionFromName(QStringLiteral("a.4K.mkv")), QStringLiteral("4K"));
    EXPECT_EQ(resolutionFromName(QStringLiteral("a.720P.mkv")), QStringLiteral("720p"));
    EXPECT_EQ(resolutionFromName(QStringLiteral("a.mkv")), std::nullopt);
    EXPECT_EQ(scanWorkerCount(4), 3);
    EXPECT_EQ(scanWorkerCount(8), 6);
}

// The walk's pool side passes a file on as unchanged only where the full look
// would leave it alone; every difference goes on to that look.
TEST(ScanSortingTest, OnlyFilesWhoseRowStillHoldsArePassedOnUnchanged)
{
    const QDateTime stored = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const auto row = [&](bool episode, bool namedAsPath, std::optional<qint64> size, std::optional<QDateTime> at) {
        ExistingRowInfo info;
        info.isEpisode = episode;
        info.namedAsPath = namedAsPath;
        info.fileSize = size;
        info.modifiedAt = std::move(at);
        return info;
    };
    const QString episode = QStringLiteral("/m/TV/Show/Season 01/Show - S01E01.mkv");
    const QString film = QStringLiteral("/m/Films/Some Film (2010).mkv");
    scan_work::UnchangedCheck check;
    check.known.insert(episode, row(true, true, 100, stored));
    check.known.insert(film, row(false, true, 100, stored));
    check.known.insert(QStringLiteral("/m/TV/Show/Season 01/Renamed.mkv"), row(true, false, 100, stored));
    check.known.insert(QStringLiteral("/m/TV/Show/Season 01/NoSize.mkv"), row(true, true, std::nullopt, stored));
    check.known.insert(QStringLiteral("/m/TV/Show/Season 01/NoDate.mkv"), row(true, true, 100, std::nullopt));
    check.known.insert(QStringLiteral("/m/Other/Show - S02E01.mkv"), row(false, true, 100, stored));
    ExistingRowInfo both;
    both.inBothTables = true;
    check.known.insert(QStringLiteral("/m/TV/Show/Season 01/Both.mkv"), both);
    check.known.insert(QStringLiteral("/m/TV/Show/Season 01/Home.mkv"), row(true, true, 100, stored));
    check.mediaPaths.insert(QStringLiteral("/m/TV/Show/Season 01/Home.mkv"));
    check.known.insert(QStringLiteral("/m/Phone/PXL_20230101_120000.mp4"), row(false, true, 100, stored));
    check.known.insert(QStringLiteral("/m/Skip/a.mkv"), row(false, true, 100, stored));
    check.exclusions = ScanExclusions::fromEntries({{QStringLiteral("/m/Skip"), ScanExclusionKind::folder}});

    using Fate = scan_work::ListedFileFate;
    struct Case {
        const char* why;
        QString path;
        qint64 size;
        QDateTime modifiedAt;
        Fate fate;
    } cases[] = {
        {"the row holds name, size and date", episode, 100, stored, Fate::unchanged},
        {"a film row in a film folder", film, 100, stored, Fate::unchanged},
        {"a date within the stored second", episode, 100, stored.addMSecs(1999), Fate::unchanged},
        {"a path with a doubled separator reads as its key", QStringLiteral("/m/Films//Some Film (2010).mkv"), 100,
         stored, Fate::unchanged},
        {"the size changed", episode, 101, stored, Fate::indexed},
        {"the date moved", episode, 100, stored.addSecs(2), Fate::indexed},
        {"the date moved back", episode, 100, stored.addSecs(-3600), Fate::indexed},
        {"no row", QStringLiteral("/m/TV/Show/Season 01/New.mkv"), 100, stored, Fate::fresh},
        {"the row names another file", QStringLiteral("/m/TV/Show/Season 01/Renamed.mkv"), 100, stored, Fate::indexed},
        {"the row has no size yet", QStringLiteral("/m/TV/Show/Season 01/NoSize.mkv"), 100, stored, Fate::indexed},
        {"the row has no date yet", QStringLiteral("/m/TV/Show/Season 01/NoDate.mkv"), 100, stored, Fate::indexed},
        {"a film row for an episode name", QStringLiteral("/m/Other/Show - S02E01.mkv"), 100, stored, Fate::indexed},
        {"rows in both tables", QStringLiteral("/m/TV/Show/Season 01/Both.mkv"), 100, stored, Fate::indexed},
        {"also a home media item", QStringLiteral("/m/TV/Show/Season 01/Home.mkv"), 100, stored, Fate::indexed},
        {"named like a phone recording", QStringLiteral("/m/Phone/PXL_20230101_120000.mp4"), 100, stored,
         Fate::indexed},
        {"a picture", QStringLiteral("/m/TV/Show/Season 01/folder.jpg"), 100, stored, Fate::indexed},
        {"excluded", QStringLiteral("/m/Skip/a.mkv"), 100, stored, Fate::ignored},
        {"in the trash folder", QStringLiteral("/m/TV/.pel-trash/Show - S01E01.mkv"), 100, stored, Fate::ignored},
        {"desktop junk", QStringLiteral("/m/TV/Show/Thumbs.db"), 100, stored, Fate::ignored},
        {"a document", QStringLiteral("/m/TV/Show/notes.txt"), 100, stored, Fate::ignored},
    };
    FolderVerdicts folders;
    for (const Case& c : cases) {
        QString key;
        const Fate fate =
            scan_work::sortListedFile(check, folders, ListedFile{c.path, c.size, c.modifiedAt, {}, std::nullopt}, key);
        EXPECT_EQ(fate, c.fate) << c.why;
        if (fate == Fate::unchanged || fate == Fate::fresh) {
            EXPECT_EQ(key, canonicalPathText(c.path)) << c.why;
        }
    }
    check.homeRoot = true;
    QString key;
    EXPECT_EQ(scan_work::sortListedFile(check, folders, ListedFile{episode, 100, stored, {}, std::nullopt}, key),
              Fate::indexed)
        << "a home root decides every video itself";
}

TEST(ScanStateTest, ReportsForRootsNotScanningChangeNothing)
{
    ScanStateStore store;
    store.reportProgress(1, 5, QStringLiteral("/a"), 5);
    store.setRootTotal(1, 10, true);
    EXPECT_TRUE(store.value().progress.isEmpty());
    store.markRootScanning(1);
    store.markRootScanning(2);
    store.reportProgress(1, 2, QStringLiteral("/a"), 7);
    store.markRootFinished(1);
    EXPECT_EQ(store.value().lastOutcome.value(1), (RootScanOutcome{7, std::nullopt})) << "let go: processed count";
    EXPECT_TRUE(store.value().progress.contains(2));
    store.markRootScanning(1);
    EXPECT_FALSE(store.value().lastOutcome.contains(1));
}

TEST_F(LibraryScanTest, HomeRootTurnsAutomaticVideoRowsIntoHomeVideos)
{
    controller = makeController(false);
    const QString automatic = tree.write(QStringLiteral("Home/Trip/Show.S01E01.mkv"), "a");
    const QString byHand = tree.write(QStringLiteral("Home/Trip/Film.2001.mkv"), "b");
    const QString fresh = tree.write(QStringLiteral("Home/Trip/beach_day.mp4"), "c");
    auto episode = [](const QString& path, std::optional<QString> source) {
        db::LibraryEpisode e = test::videoRow<db::LibraryEpisode>(path);
        e.matchStatus = QStringLiteral("Matched");
        e.matchSource = source;
        return e;
    };
    db::LibraryEpisode a = episode(automatic, std::nullopt);
    db::LibraryEpisode b = episode(byHand, QStringLiteral("user"));
    syncWait(database->upsertLibraryEpisode(a));
    syncWait(database->upsertLibraryEpisode(b));
    const auto r =
        run(controller->scanLibraryRoot(addRoot(tree.filePath(QStringLiteral("Home")), QStringLiteral("Home"))));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, RootScanStatus::ran);
    EXPECT_FALSE(syncWait(database->episodeByPath(automatic)));
    EXPECT_TRUE(syncWait(database->episodeByPath(byHand))) << "a row matched by hand stays";
    for (const QString& path : {automatic, fresh}) {
        const auto item = syncWait(database->libraryMediaItemByPath(path));
        ASSERT_TRUE(item) << path.toStdString();
        EXPECT_EQ(item->mediaType, QStringLiteral("HomeVideo"));
        EXPECT_EQ(item->description, QStringLiteral("In a Home media folder."));
        EXPECT_EQ(item->album, QStringLiteral("Trip"));
    }
    EXPECT_EQ(syncWait(database->libraryMediaItemByPath(fresh))->title, QStringLiteral("beach day"));
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM home_move_snapshots")), 1);
}

TEST_F(LibraryScanTest, NamesThatAreNotValidTextAreSkippedAndCounted)
{
    MemoryPreferences settings;
    controller = makeController(false, nullptr, nullptr, &settings);
    const QString good = tree.write(QStringLiteral("Films/Good.Film.2001.mkv"), "x");
    // Latin-1 bytes from an old share: a film, a subtitle beside the good
    // film, and a folder with a file in it.
    const QByteArray films = QFile::encodeName(tree.filePath(QStringLiteral("Films")));
    const QByteArray badFolder = films + "/S\xe9ries";
    const QByteArray badFiles[] = {films + "/Caf\xe9.2001.mkv", films + "/Good.Film.2001.fr\xe9.srt",
                                   badFolder + "/Show.S01E01.mkv"};
    ASSERT_EQ(::mkdir(badFolder.constData(), 0755), 0);
    // The temporary folder cannot remove what it cannot name.
    const auto cleanUp = qScopeGuard([&] {
        for (const QByteArray& f : badFiles)
            ::unlink(f.constData());
        ::rmdir(badFolder.constData());
    });
    for (const QByteArray& f : badFiles) {
        const int fd = ::open(f.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    LogCapture log;
    const auto r =
        run(controller->scanLibraryRoot(addRoot(tree.filePath(QStringLiteral("Films")), QStringLiteral("Movie"))));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, RootScanStatus::ran);
    EXPECT_EQ(r->newFiles, 1);
    EXPECT_EQ(r->skipped, 3) << "two files and the folder";
    EXPECT_EQ(log.lines().filter(QStringLiteral("is not valid UTF-8")).size(), 3);
    // The user is told which and why, not only the log.
    ASSERT_EQ(r->skippedPaths.size(), 3);
    EXPECT_TRUE(r->skippedPaths.filter(QStringLiteral("/Caf")).size() == 1) << r->skippedPaths.join(u'|').toStdString();
    const QString told = rootScanResultText(*r, QStringLiteral("Films"));
    EXPECT_TRUE(
        told.startsWith(QStringLiteral("Films: 1 new item found. 3 files were skipped because their names are "
                                       "not valid UTF-8 text: ")))
        << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral(". Rename them and scan again.")));
    EXPECT_EQ(rootScanResultSeverity(*r), NoticeSeverity::Warning);
    const auto film = syncWait(database->movieByPath(good));
    ASSERT_TRUE(film);
    EXPECT_FALSE(film->hasSubtitle) << "a subtitle that cannot be named is not stored";
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM library_movies")), 1);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM library_episodes")), 0);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM library_media_items")), 0);
    for (const QByteArray& f : badFiles)
        EXPECT_EQ(::access(f.constData(), F_OK), 0) << "left alone";

    // Kept for Cleanup's list of unreadable files, until a scan no longer meets them.
    const QStringList kept = storedUndecodableNames(settings);
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept.filter(QStringLiteral("/Caf")).size(), 1);
    for (const QByteArray& f : badFiles)
        ::unlink(f.constData());
    ::rmdir(badFolder.constData());
    ASSERT_TRUE(
        run(controller->scanLibraryRoot(addRoot(tree.filePath(QStringLiteral("Films")), QStringLiteral("Movie")))));
    EXPECT_TRUE(storedUndecodableNames(settings).isEmpty());
}

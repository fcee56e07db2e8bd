// SPDX-License-Identifier: GPL-3.0-or-later
// A real scan and the storage notice reach the notice center and the endpoints.
#include "core/notify/NotificationSink.h"
#include "core/settings/PreferencesAccess.h"
#include "library/scan/LibraryScanController.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/storage/UnreachableFoldersMonitor.h"
#include "security/notify/InAppNotices.h"
#include "security/notify/NotificationService.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/storage/StorageTestSources.h"
#include "tests/security/notify/ManualNoticeTimers.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace pel;
using namespace pel::security;
using namespace pel::security_test;
using pel::test::await;

namespace {

// Follows notices from their source to both of their ends, the in-app center and a webhook played
// by a fake HTTP server. The fixture stores one endpoint for scan and storage events, and the
// tests compare the JSON the server received with the notice shown. Two tests run a real library
// scan, one raises a storage notice directly, and the last lets a monitor notice a folder that
// goes and returns. Some sends run on in the background, so spinUntil turns the event loop until a
// condition holds or its time is over.
bool spinUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, because the last round of events may have met the condition just as the
    // time ran out.
    return done();
}

}  // namespace

class ScanNoticeTest : public ::testing::Test {
protected:
    // The service member already exists when this runs, so it has to read the endpoints from the
    // preferences when it notifies, not when it is built.
    void SetUp() override
    {
        FakeHttpServer::Answer a;
        a.body = "{}";
        // Answers any request that has no answer of its own, so each delivery succeeds.
        hook.setFallback(a);
        NotificationEndpoint e;
        e.id = QStringLiteral("1");
        e.type = QStringLiteral("webhook");
        e.url = hook.url(QStringLiteral("/events")).toString();
        // Only these two events are delivered to the webhook.
        e.enabledEvents = {NotificationEvent::libraryScanComplete, NotificationEvent::storageUnreachable};
        await(saveNotificationEndpoints(prefs, {e}));
    }
    MemoryPreferences prefs;
    test::InMemorySecureStore store;
    TimerBoard timers;
    InAppNoticeCenter center{prefs, timers.make()};
    NotificationService service{prefs, store, &center};
    test::FakeHttpServer hook{test::FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), nullptr}};
};

TEST_F(ScanNoticeTest, ScanOfAGeneratedFolderRaisesLibraryScanComplete)
{
    dbtest::StartupDatabase database;
    test::TempDir tree;
    QString error;
    // An empty result means that the file could not be made, and the reason is then in error.
    ASSERT_FALSE(test::makeMedia(tree.filePath(QStringLiteral("Films/Some.Film.2010.mkv")), {}, &error).isEmpty())
        << error.toStdString();
    auto source = std::make_shared<test::FixedAllowedRoots>();
    source->temporary = QDir::tempPath();
    PathAccessGuard guard;
    guard.setRootsSource(source);
    db::LibraryRoot root;
    root.path = tree.filePath(QStringLiteral("Films"));
    root.type = QStringLiteral("Movie");
    // The root has to be in the source before the guard loads its list, and the list has to be
    // loaded before the scan touches the folder.
    source->roots = {root.path};
    syncWait(guard.loadAllowedRoots());
    syncWait(database->upsertLibraryRoot(root));

    ScanServices services;
    services.database = &*database;
    services.guard = &guard;
    services.appDataFolder = database.dir.filePath(QStringLiteral("app"));
    // The hook is moved into the controller together with the services, so it keeps a copy of this
    // pointer. The service belongs to the fixture and outlives the controller.
    NotificationSink* sink = &service;
    services.hooks.libraryScanComplete = [sink](QString rootPath, int newFiles, int skipped) {
        // The task is started but not awaited. A QCoro task runs on after its handle is gone, so
        // the scan does not wait for the webhook.
        QCoro::Task<> sent = sink->notify(QStringLiteral("libraryScanComplete"),
                                          libraryScanCompleteDetails(rootPath, newFiles, skipped));
        (void)sent;
    };
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    auto controller = std::make_unique<LibraryScanController>(std::move(services), metadata);
    const auto result = syncWait(controller->scanLibraryRoot(root));
    EXPECT_EQ(result.newFiles, 1);
    // The scan can return before the request has reached the server, so the loop has to run until
    // it is there.
    ASSERT_TRUE(spinUntil([&] { return !hook.requests().isEmpty(); }));
    const Json body = Json::parse(hook.requests().first().body.toStdString());
    EXPECT_EQ(body["event"], "libraryScanComplete");
    EXPECT_EQ(body["details"]["root"], "Films");  // redacted to its name
    EXPECT_EQ(body["details"]["found"], 1);
    ASSERT_EQ(center.shown().size(), 1);
    EXPECT_EQ(center.shown().first().title, "Library scan finished");
    EXPECT_EQ(center.shown().first().body, "1 new item in Films");
    // Lets the controller finish what it still does in the background before it and the database
    // are destroyed at the end of the test.
    spinUntil([&] { return !controller->hasBackgroundWork(); });
}

// The first scan's notice says that a file was left out, and where it is listed.
TEST_F(ScanNoticeTest, AFileLeftOutForItsNameIsToldInTheScanNotice)
{
    dbtest::StartupDatabase database;
    test::TempDir tree;
    QString error;
    ASSERT_FALSE(test::makeMedia(tree.filePath(QStringLiteral("Films/Some.Film.2010.mkv")), {}, &error).isEmpty())
        << error.toStdString();
    // The byte e9 is é in Latin-1. In UTF-8 it opens a sequence of three bytes, and the "l" after
    // it cannot continue one, so the name is invalid. It is put together as bytes because a
    // QString could not carry it unchanged.
    const QByteArray latin1 = QFile::encodeName(tree.filePath(QStringLiteral("Films"))) + "/Am\xe9lie.2001.mkv";
    const int fd = ::open(latin1.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Declared after the folder, so it runs first and removes the file by its exact bytes before
    // the folder itself is cleaned up.
    const auto cleanUp = qScopeGuard([&] { ::unlink(latin1.constData()); });
    auto source = std::make_shared<test::FixedAllowedRoots>();
    source->temporary = QDir::tempPath();
    PathAccessGuard guard;
    guard.setRootsSource(source);
    db::LibraryRoot root;
    root.path = tree.filePath(QStringLiteral("Films"));
    root.type = QStringLiteral("Movie");
    source->roots = {root.path};
    syncWait(guard.loadAllowedRoots());
    syncWait(database->upsertLibraryRoot(root));

    ScanServices services;
    services.database = &*database;
    services.guard = &guard;
    services.appDataFolder = database.dir.filePath(QStringLiteral("app"));
    NotificationSink* sink = &service;
    services.hooks.libraryScanComplete = [sink](QString rootPath, int newFiles, int skipped) {
        QCoro::Task<> sent = sink->notify(QStringLiteral("libraryScanComplete"),
                                          libraryScanCompleteDetails(rootPath, newFiles, skipped));
        (void)sent;
    };
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    auto controller = std::make_unique<LibraryScanController>(std::move(services), metadata);
    const auto result = syncWait(controller->scanLibraryRoot(root));
    EXPECT_EQ(result.newFiles, 1);
    // The file that was left out is listed here and not counted as new, so each of the two files
    // appears in exactly one number.
    EXPECT_EQ(result.skippedPaths.size(), 1);
    ASSERT_TRUE(spinUntil([&] { return !hook.requests().isEmpty(); }));
    const Json body = Json::parse(hook.requests().first().body.toStdString());
    EXPECT_EQ(body["details"]["skipped"], 1);
    ASSERT_EQ(center.shown().size(), 1);
    // With a skipped file the notice gets a second part after the semicolon; the first part reads
    // as it does for a scan without one.
    EXPECT_EQ(center.shown().first().body,
              "1 new item in Films; 1 file left out: not valid UTF-8 names. See Cleanup → Unreadable files.");
    spinUntil([&] { return !controller->hasBackgroundWork(); });
}

TEST_F(ScanNoticeTest, StorageNoticeReachesTheCenterAndTheEndpoints)
{
    // Awaited up to the delivery, so the request can be checked without turning the loop.
    await(raiseStorageNotice(service, QVariantMap{{"folders", QStringList{"/mnt/a", "/mnt/b"}},
                                                  {"reasons", QStringList{"Drive not connected", "Folder not found"}},
                                                  {"state", "unreachable"}}));
    ASSERT_EQ(hook.requests().size(), 1);
    const Json body = Json::parse(hook.requests().first().body.toStdString());
    EXPECT_EQ(body["event"], "storageUnreachable");
    // The endpoint gets only the last part of each path, so "/mnt/a" arrives as "a". The notice in
    // the app keeps the full paths.
    EXPECT_EQ(dumpJson(body["details"]["folders"], -1), R"(["a","b"])");
    ASSERT_EQ(center.shown().size(), 1);
    EXPECT_EQ(center.shown().first().title, "2 folders can't be reached");
    // With two folders the body lists the paths, and the reasons passed in do not appear.
    EXPECT_EQ(center.shown().first().body, "/mnt/a, /mnt/b");
    EXPECT_TRUE(center.shown().first().isError);

    // A sink that fails is only logged.
    class Failing : public NotificationSink {
    public:
        QCoro::Task<> notify(QString, QVariantMap) override
        {
            throw std::runtime_error("no sink");
            // Never reached, but it makes the function a coroutine. The exception is therefore
            // kept in the task and comes out where the task is awaited, not at the call.
            co_return;
        }
    } failing;
    LogCapture log;
    await(raiseStorageNotice(failing, {}));
    EXPECT_TRUE(log.contains("StorageHealth: notice failed: no sink"));
}

TEST_F(ScanNoticeTest, AFolderThatGoesAndComesBackReachesTheEndpointOnceEachWay)
{
    test::TempDir tree;
    // The folder is not created yet, so the first check finds it unreachable.
    const QString films = tree.filePath(QStringLiteral("Films"));
    test::LibraryRootsOnly sources;
    sources.roots = {films};
    auto tick = std::make_shared<qint64>(1'700'000'000'000);
    // Each reading moves the clock on by one millisecond, so no two readings are the same.
    StorageHealth health({}, [tick] { return QDateTime::fromMSecsSinceEpoch(++*tick); });
    UnreachableFoldersMonitor::Links links;
    links.recheck = [&]() -> QCoro::Task<> { co_await health.run(sources); };
    links.notifications = &service;
    // Both kinds of storage notice carry the same event. The test for isError keeps the "is back"
    // notice, which is not an error, from being withdrawn as well.
    links.withdrawStickyNotices = [this] {
        center.removeMatching(
            [](const InAppNotice& n) { return n.event == NotificationEvent::storageUnreachable && n.isError; });
    };
    UnreachableFoldersMonitor monitor(health, links);

    // The states in the order in which the webhook received them.
    const auto events = [this] {
        QStringList states;
        for (const auto& r : hook.requests())
            states << QString::fromStdString(Json::parse(r.body.toStdString())["details"]["state"].get<std::string>());
        return states;
    };
    await(monitor.recheck());
    ASSERT_TRUE(spinUntil([&] { return hook.requests().size() == 1; }));
    ASSERT_EQ(center.shown().size(), 1);
    EXPECT_EQ(center.shown().first().title, QStringLiteral("Can't reach ") + films);
    EXPECT_TRUE(center.shown().first().isError) << "sticky until the folder is back";
    // Nothing has changed since the first check, so this one must not raise a second notice.
    await(monitor.recheck());

    QDir().mkpath(films);
    await(monitor.recheck());
    ASSERT_TRUE(spinUntil([&] { return hook.requests().size() == 2; }));
    await(monitor.recheck());
    // Gives an unwanted third request 200 milliseconds to show up. The result is not used, because
    // the comparison below would list the extra state.
    spinUntil([&] { return hook.requests().size() > 2; }, 200);
    // Four checks give two deliveries, one for each change.
    EXPECT_EQ(events(), (QStringList{QStringLiteral("unreachable"), QStringLiteral("back")}));
    ASSERT_EQ(center.shown().size(), 1) << "the sticky notice went, the back notice came";
    EXPECT_EQ(center.shown().first().title, films + QStringLiteral(" is back"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/guard/PathAccessGuard.h"
#include "core/notify/NotificationSink.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/settings/PreferencesAccess.h"
#include "jobs/postindex/PostIndexWiring.h"
#include "library/probe/QualityAnalysis.h"
#include "library/scan/LibraryScanController.h"
#include "library/metadata/MetadataProxyClient.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/jobs/postindex/PostIndexTestPasses.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using namespace pel;

namespace postindex_scan_test {

// Runs a real library scan over a small generated tree and checks that it leads to exactly one
// post-index pass. The scan controller calls its postIndex hook, the hook awaits PostIndexJobs,
// and the pass writes its step states to the ProcessingCenter and its closing message to this
// sink. Jobs asked for by id are only recorded, so the test sees the request without running the
// job. The hook and the services refer to locals of the test, which is why those are declared
// before the controller that uses them.
class CountingSink final : public NotificationSink {
public:
    QCoro::Task<> notify(QString, QVariantMap details) override
    {
        sent << details;
        co_return;
    }
    QList<QVariantMap> sent;
};

TEST(PostIndexAfterScan, ARealScanOfAGeneratedTreeStartsExactlyOnePass)
{
    dbtest::StartupDatabase database;
    test::TempDir tree;
    for (const char* file : {"Show Name/Season 1/Show.Name.S01E01.mkv", "Show Name/Season 1/Show.Name.S01E02.mkv",
                             "Other Show/Other.Show.S02E03.mkv"})
        tree.write(QString::fromUtf8(file), QByteArray(4096, 'x'));

    PathAccessGuard guard;
    auto roots = std::make_shared<test::FixedAllowedRoots>();
    roots->temporary = QDir::tempPath();
    guard.setRootsSource(roots);
    test::await(guard.loadAllowedRoots());

    ProcessingCenter processing;
    CountingSink sink;
    auto preferences = std::make_shared<MemoryPreferences>();
    PostIndexServices services;
    // The aliasing constructor with an empty owner gives a pointer that owns nothing: the database
    // stays with the StartupDatabase above and must outlive each holder of this pointer.
    std::shared_ptr<db::AppDatabase> shared(std::shared_ptr<void>(), &*database);
    services.database = shared;
    services.preferences = preferences;
    services.compliance.snapshot = [] { return NamingSettings(); };
    QStringList jobs;
    services.runJobNow = [&jobs](QString id) -> QCoro::Task<> {
        jobs << id;
        co_return;
    };
    // The folder suggestions are stored in the same "app" folder that the scan gets as its
    // appDataFolder below.
    test::PostIndexTestPasses passes(*database, database.dir.filePath(QStringLiteral("app")));
    PostIndexJobs pass(makePostIndexWork(services, passes.passes()), processing, &sink);

    ScanServices scan;
    scan.database = &*database;
    scan.guard = &guard;
    scan.quality = std::make_shared<QualityAnalysisService>([]() -> std::optional<QString> { return std::nullopt; });
    scan.appDataFolder = database.dir.filePath(QStringLiteral("app"));
    int hookCalls = 0;
    scan.hooks.postIndex = [&pass, &hookCalls](int newFiles, QString root) -> QCoro::Task<> {
        ++hookCalls;
        co_await pass.run(newFiles, root);
    };
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    LibraryScanController controller(std::move(scan), metadata);

    db::LibraryRoot root;
    root.path = tree.path();
    root.type = QStringLiteral("TV");
    test::await(database->upsertLibraryRoot(root));
    const RootScanResult result = test::await(controller.scanLibraryRoot(root));
    ASSERT_EQ(result.status, RootScanStatus::ran);
    EXPECT_EQ(result.newFiles, 3);

    // The scan's result can be there before the pass has ended, so the test polls. The
    // notification and the running flag are awaited together, as one alone doesn't show that the
    // pass is over.
    QTRY_VERIFY_WITH_TIMEOUT(sink.sent.size() == 1 && !pass.isRunning(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.hasBackgroundWork(), 20000);
    test::drainPendingWork();
    // Counting comes after both waits and the drain, to give a late second pass the chance to show
    // up.
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(jobs.count(QStringLiteral("duplicate_scan")), 1);
    EXPECT_EQ(sink.sent.size(), 1);
    EXPECT_EQ(processing.findById(QStringLiteral("compliance"))->state, ProcessingState::done);
    // The file data refresh runs over what the scan found.
    const std::optional<BackgroundJobEntry> fileData = processing.findById(QStringLiteral("file_data"));
    ASSERT_TRUE(fileData);
    EXPECT_EQ(fileData->state, ProcessingState::done);
    EXPECT_FALSE(sink.sent[0].contains(QStringLiteral("error")));
    EXPECT_FALSE(sink.sent[0].value("summary").toString().contains(QStringLiteral("failed")));
}

}  // namespace postindex_scan_test

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/types/BackgroundJobEntry.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "jobs/scheduler/BackgroundJobRegistry.h"
#include "jobs/triggers/TriggerWiring.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using namespace pel;

namespace trigger_wiring_test {

class ListingServices final : public TriggerServices {
public:
    QCoro::Task<QList<PipelineTrigger>> listAll() override
    {
        ++lists;
        co_return QList<PipelineTrigger>();
    }
    QCoro::Task<std::optional<PipelineTemplate>> findPipeline(qint64) override { co_return std::nullopt; }
    QCoro::Task<QStringList> newFilesOf(PipelineTrigger, PipelineTemplate, int) override { co_return QStringList(); }
    QCoro::Task<QStringList> unseenPaths(PipelineTemplate, QStringList p) override { co_return p; }
    QCoro::Task<QString> runPipelineOnFile(PipelineTemplate, QString, QString) override { co_return QString(); }
    std::shared_ptr<void> holdOverBatch() override { return std::make_shared<int>(0); }
    QCoro::Task<> recordRun(qint64, QDateTime, QString) override { co_return; }
    QCoro::Task<> addTrigger(PipelineTrigger) override { co_return; }
    int lists = 0;
};

TEST(TriggerWiring, TheJobChecksEveryTriggerAndTheHookOnlyAfterNewFiles)
{
    auto prefs = std::make_shared<MemoryPreferences>();
    BackgroundJobGate gate;
    ProcessingCenter processing;
    jobs::SchedulerEnv env;
    env.preferences = prefs;
    env.gate = &gate;
    auto scheduler = jobs::createBackgroundJobRegistry(env, processing, {});
    ListingServices services;
    PipelineTriggerRunner::Options o;
    o.services = &services;
    PipelineTriggerRunner runner(o);

    const auto afterScan = setUpTriggerWiring(*scheduler, runner);
    const std::optional<jobs::BackgroundJobSpec> spec = scheduler->job(QStringLiteral("pipeline_schedules"));
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->title, QStringLiteral("Pipeline triggers"));
    test::await(scheduler->runJobNow(QStringLiteral("pipeline_schedules")));
    EXPECT_EQ(services.lists, 1);
    ASSERT_TRUE(scheduler->lastRunRecord(QStringLiteral("pipeline_schedules")));
    EXPECT_TRUE(scheduler->lastRunRecord(QStringLiteral("pipeline_schedules"))->ok);

    afterScan(QStringLiteral("/lib"), 0);
    test::drainPendingWork();
    EXPECT_EQ(services.lists, 1) << "a scan without new files does not call the runner";
    afterScan(QStringLiteral("/lib"), 3);
    QTRY_COMPARE_WITH_TIMEOUT(services.lists, 2, 5000);
}

}  // namespace trigger_wiring_test

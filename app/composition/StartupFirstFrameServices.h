// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/ShellServices.h"

#include <functional>
#include <memory>

namespace pel::app {

// The first-frame list with the parts this build has: the storage-health
// check runs for real; everything else goes to `rest` (the stand-ins).
class StartupFirstFrameServices final : public FirstFrameServices {
public:
    StartupFirstFrameServices(std::unique_ptr<FirstFrameServices> rest, std::function<QCoro::Task<>()> storageCheck)
        : m_rest(std::move(rest)), m_storageCheck(std::move(storageCheck))
    {}

    QCoro::Task<> initAppController() override { return m_rest->initAppController(); }
    QCoro::Task<> loadServiceStatus() override { return m_rest->loadServiceStatus(); }
    QCoro::Task<> refreshSupportUnread() override { return m_rest->refreshSupportUnread(); }
    void createPipelineLanes() override { m_rest->createPipelineLanes(); }
    QCoro::Task<> restoreTranscodeQueue() override { return m_rest->restoreTranscodeQueue(); }
    QCoro::Task<> scheduleTranscodeAutoResume() override { return m_rest->scheduleTranscodeAutoResume(); }
    QCoro::Task<> resumeSubtitleJobs() override { return m_rest->resumeSubtitleJobs(); }
    QCoro::Task<> startStorageHealthCheck() override { return m_storageCheck(); }
    void createBackgroundJobRegistry() override { m_rest->createBackgroundJobRegistry(); }
    void registerPipelineScheduleJob() override { m_rest->registerPipelineScheduleJob(); }
    void registerScheduledBackupJob() override { m_rest->registerScheduledBackupJob(); }
    QCoro::Task<> seedDefaultWorkflowRules() override { return m_rest->seedDefaultWorkflowRules(); }
    QCoro::Task<> sweepSmartRenameQueue() override { return m_rest->sweepSmartRenameQueue(); }
    QCoro::Task<int> refreshStaleSeries() override { return m_rest->refreshStaleSeries(); }

private:
    std::unique_ptr<FirstFrameServices> m_rest;
    std::function<QCoro::Task<>()> m_storageCheck;
};

}  // namespace pel::app

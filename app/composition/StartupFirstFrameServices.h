// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/startup/ShellServices.h"

#include <functional>

namespace pel::app {

class CompositionRoot;
class OpenDatabase;

// The first-frame list of this build: the storage-health check, the status
// polling, the pipeline lanes, the controller's start-up work, the start-up
// seeds, the background housekeeping and the support count run for real over
// the open database.
class StartupFirstFrameServices final : public FirstFrameServices {
public:
    explicit StartupFirstFrameServices(CompositionRoot& root) : m_root(root) {}

    QCoro::Task<> initAppController() override;
    // The status client polls by itself from here on; later calls find it
    // polling and do nothing.
    QCoro::Task<> loadServiceStatus() override;
    QCoro::Task<> refreshSupportUnread() override;
    void createPipelineLanes() override;
    QCoro::Task<> restoreTranscodeQueue() override;
    QCoro::Task<> scheduleTranscodeAutoResume() override;
    QCoro::Task<> resumeSubtitleJobs() override;
    QCoro::Task<> startStorageHealthCheck() override;
    void createBackgroundJobRegistry() override;
    void registerPipelineScheduleJob() override;
    void registerScheduledBackupJob() override;
    QCoro::Task<> seedDefaultWorkflowRules() override;
    QCoro::Task<> sweepSmartRenameQueue() override;
    QCoro::Task<int> applyChosenNamesToQueue() override;
    QCoro::Task<int> refreshStaleSeries() override;

private:
    // The list starts after the first frame, when the database exists; throws before.
    OpenDatabase& open();
    CompositionRoot& m_root;
};

}  // namespace pel::app

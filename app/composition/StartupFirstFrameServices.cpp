// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/StartupFirstFrameServices.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/OpenDatabase.h"
#include "jobs/upkeep/StartupResumes.h"
#include "subtitles/generation/SubtitleGenQueue.h"

#include <stdexcept>

namespace pel::app {

OpenDatabase& StartupFirstFrameServices::open()
{
    OpenDatabase* open = m_root.open();
    if (!open)
        throw std::runtime_error("the database is not open yet");
    return *open;
}

QCoro::Task<> StartupFirstFrameServices::initAppController()
{
    return open().jobs().startupParts().initAppController();
}

QCoro::Task<> StartupFirstFrameServices::loadServiceStatus()
{
    m_root.serviceStatus().start();
    co_return;
}

QCoro::Task<> StartupFirstFrameServices::refreshSupportUnread()
{
    return m_root.support().refreshSupportUnreadCount(true);
}

void StartupFirstFrameServices::createPipelineLanes()
{
    m_root.pipelineLanes();
}

QCoro::Task<> StartupFirstFrameServices::restoreTranscodeQueue()
{
    return open().jobs().startupParts().restoreTranscodeQueue();
}

QCoro::Task<> StartupFirstFrameServices::scheduleTranscodeAutoResume()
{
    return open().jobs().maintenance().scheduleTranscodeAutoResume();
}

QCoro::Task<> StartupFirstFrameServices::resumeSubtitleJobs()
{
    // The first frame waited its delay while the shell was shown.
    SubtitleGenQueue* queue = &open().subtitles().queue();
    SubtitleJobsResume resume;
    resume.delay = std::chrono::milliseconds(0);
    resume.shellShown = [] { return true; };
    resume.resumeQueue = [queue]() -> QCoro::Task<> {
        const int resumed = co_await queue->resumePersisted();
        Q_UNUSED(resumed);
    };
    return resumeSubtitleJobsAfterStart(resume);
}

QCoro::Task<> StartupFirstFrameServices::startStorageHealthCheck()
{
    // Before the first check ends, so that a folder missing at start is told.
    m_root.unreachableFolders();
    return m_root.runStorageHealthCheck();
}

void StartupFirstFrameServices::createBackgroundJobRegistry()
{
    open().jobs().maintenance().createBackgroundJobRegistry();
}

void StartupFirstFrameServices::registerPipelineScheduleJob()
{
    open().jobs().maintenance().registerPipelineScheduleJob();
}

void StartupFirstFrameServices::registerScheduledBackupJob()
{
    open().jobs().maintenance().registerScheduledBackupJob();
}

QCoro::Task<> StartupFirstFrameServices::seedDefaultWorkflowRules()
{
    return open().jobs().startupParts().seedDefaultWorkflowRules();
}

QCoro::Task<> StartupFirstFrameServices::sweepSmartRenameQueue()
{
    return open().jobs().startupParts().sweepSmartRenameQueue();
}

QCoro::Task<int> StartupFirstFrameServices::applyChosenNamesToQueue()
{
    return open().jobs().startupParts().sortbayQueue().applyChosenNamesToQueue();
}

QCoro::Task<int> StartupFirstFrameServices::refreshStaleSeries()
{
    return open().jobs().startupParts().refreshStaleSeries();
}

}  // namespace pel::app

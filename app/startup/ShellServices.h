// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The narrow views of other parts of the program that start-up and the shell
// call; the composition root joins each to its owner.

#include "core/diag/UpdateServiceLinux.h"
#include "core/state/ProviderErrors.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace pel::app {

// The app lock as the start gate and the window lifecycle see it.
class AppLockService {
public:
    virtual ~AppLockService() = default;
    // A PIN or a password is set.
    virtual QCoro::Task<bool> isLockSet() = 0;
    // The return after `awaySeconds`; true when the lock engaged.
    virtual QCoro::Task<bool> lockOnResume(qint64 awaySeconds) = 0;
};

// The self-updater as the shell sees it.
class UpdateService : public QObject {
    Q_OBJECT
public:
    enum class Status { idle, checking, downloading, upToDate, readyToInstall, error };
    using QObject::QObject;
    virtual Status status() const = 0;
    virtual QString version() const = 0;
    virtual QCoro::Task<> checkForUpdates() = 0;
    virtual QCoro::Task<> installUpdate() = 0;
    // The whole state with its progress and failure text; by default only
    // the status and version.
    virtual UpdateState state() const;
    // Tells the updater the stored channel changed (a check follows for beta).
    virtual QCoro::Task<> switchChannel(UpdateChannel channel);
    // Prepares one given package, signature checked, as the updater does for a newer one.
    virtual QCoro::Task<> downloadAndVerify(QString url, std::optional<QString> signature, QString version);
signals:
    void statusChanged();
};

// Work that the second half of the start hands on and does not wait for
// (or waits for, as marked).
class StartupServices {
public:
    virtual ~StartupServices() = default;
    virtual QCoro::Task<> initTelemetry() = 0;             // waited for
    virtual QCoro::Task<> ensureSpeechModelsLoaded() = 0;  // waited for, failure logged
    virtual void applyStagedToolUpdates() = 0;
    virtual QCoro::Task<> runPostIndexJobs(int newFiles, std::optional<QString> root) = 0;
};

// The list that starts after the main window's first frame.
class FirstFrameServices {
public:
    virtual ~FirstFrameServices() = default;
    virtual QCoro::Task<> initAppController() = 0;
    virtual QCoro::Task<> loadServiceStatus() = 0;
    virtual QCoro::Task<> refreshSupportUnread() = 0;
    virtual void createPipelineLanes() = 0;
    virtual QCoro::Task<> restoreTranscodeQueue() = 0;
    virtual QCoro::Task<> scheduleTranscodeAutoResume() = 0;
    virtual QCoro::Task<> resumeSubtitleJobs() = 0;
    virtual QCoro::Task<> startStorageHealthCheck() = 0;
    virtual void createBackgroundJobRegistry() = 0;
    virtual void registerPipelineScheduleJob() = 0;
    virtual void registerScheduledBackupJob() = 0;
    virtual QCoro::Task<> seedDefaultWorkflowRules() = 0;
    virtual QCoro::Task<> sweepSmartRenameQueue() = 0;
    // Lays the chosen show and film names over the queue's settled
    // proposals; the number of rows changed.
    virtual QCoro::Task<int> applyChosenNamesToQueue() = 0;
    // Number of series refreshed.
    virtual QCoro::Task<int> refreshStaleSeries() = 0;
};

// Background work and playback, as the window lifecycle sees them.
class BackgroundWorkControl {
public:
    virtual ~BackgroundWorkControl() = default;
    virtual void setPaused(bool paused) = 0;
    virtual int playbackHolds() const = 0;
    virtual void clearPlaybackHolds() = 0;
    virtual bool anyPlayerPlaying() const = 0;
};

}  // namespace pel::app

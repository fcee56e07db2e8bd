// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/FirstFrameStartup.h"

#include "app/work/StartedWork.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"

namespace pel::app {

namespace first_frame {

// Starts the work that follows the first frame without waiting for it to finish.
// FirstFrameStartup::run goes through the list once, handing tasks to startWork and starting the
// two periodic checks, StorageWatch and ServiceStatusPolling; two jobs are put off with
// single-shot timers. Failures are mostly logged under the name of their step, so one failed step
// does not hold up the others. The tasks capture a pointer to the services, which must therefore
// outlive them.
void logFailure(const QString& source, const QString& error)
{
    logLine(source, error);
}

}  // namespace first_frame

// Only prepares the timers; nothing runs until start(). The clock is a member function object, so
// the focus throttle reads time through it.
StorageWatch::StorageWatch(FirstFrameServices& services, ShellTimings timings, QObject* parent)
    : QObject(parent), m_services(services), m_timings(timings), m_now([] { return QDateTime::currentDateTime(); })
{
    m_first.setSingleShot(true);
    m_first.setInterval(m_timings.storageFirstCheck);
    m_recurring.setInterval(m_timings.storageCheckEvery);
    connect(&m_first, &QTimer::timeout, this, &StorageWatch::runCheck);
    connect(&m_recurring, &QTimer::timeout, this, &StorageWatch::runCheck);
}

void StorageWatch::start()
{
    if (m_started)
        return;
    m_started = true;
    m_startedAt = m_now();
    // Both timers count from this moment, so the first recurring check comes one full
    // storageCheckEvery after the start, not after the first check.
    m_first.start();
    m_recurring.start();
}

void StorageWatch::refreshOnFocus()
{
    if (!m_started)
        return;
    const QDateTime now = m_now();
    // Measured from the last focus check that ran; timer checks do not count. With a throttle of
    // 60000 ms, a check at 0 s makes a focus at 30 s return, and one at 60 s runs again. A skipped
    // focus does not move the mark.
    if (m_lastFocusCheck && m_lastFocusCheck->msecsTo(now) < m_timings.storageFocusThrottle.count())
        return;
    m_lastFocusCheck = now;
    runCheck();
}

void StorageWatch::runCheck()
{
    // The task captures the services and not the watch, so it does not depend on the watch staying
    // alive.
    FirstFrameServices* services = &m_services;
    startWork([services] { return services->startStorageHealthCheck(); },
              [](const QString& error) {
                  logLine(QStringLiteral("StorageHealth"), QStringLiteral("check could not start: ") + error);
              });
}

ServiceStatusPolling::ServiceStatusPolling(FirstFrameServices& services, ShellTimings timings, QObject* parent)
    : QObject(parent), m_services(services), m_timings(timings)
{}

void ServiceStatusPolling::startPolling()
{
    // The timer exists only once polling has begun, so it doubles as the "already running" mark.
    if (m_timer)
        return;
    // Noted before the network check, so a start that is turned away here can be made up for by
    // networkMayStart().
    m_wanted = true;
    // Without a predicate the network counts as allowed.
    if (m_networkAllowed && !m_networkAllowed())
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_timings.serviceStatusEvery);
    connect(m_timer, &QTimer::timeout, this, &ServiceStatusPolling::loadOnce);
    m_timer->start();
    // The timer first fires after a full interval, so the first status is loaded right away.
    loadOnce();
}

void ServiceStatusPolling::networkMayStart()
{
    // Does nothing unless polling was asked for earlier; a repeated call stops at the timer check
    // in startPolling().
    if (m_wanted)
        startPolling();
}

void ServiceStatusPolling::loadOnce()
{
    FirstFrameServices* services = &m_services;
    startWork([services] { return services->loadServiceStatus(); },
              [](const QString& error) { first_frame::logFailure(QStringLiteral("ServiceStatusClient"), error); });
}

FirstFrameStartup::FirstFrameStartup(FirstFrameServices& services, StorageWatch& storage, ServiceStatusPolling& status,
                                     ShellTimings timings, QObject* parent)
    : QObject(parent), m_services(services), m_storage(storage), m_status(status), m_timings(timings)
{}

void FirstFrameStartup::run()
{
    if (m_started)
        return;
    FirstFrameServices* s = &m_services;
    // The handler keeps its own copy of the source name, since a task can fail long after run()
    // has returned.
    auto logAs = [](QString source) {
        return [source](const QString& error) { first_frame::logFailure(source, error); };
    };

    startWork([s] { return s->initAppController(); }, logAs(QStringLiteral("AppController.init")));
    m_status.startPolling();
    startWork([s] { return s->refreshSupportUnread(); },
              [](const QString& error) { logLine(QStringLiteral("support unread refresh failed"), error); });
    // This step is a plain call, not a started task, so its exception has to be caught here or it
    // would end the rest of the list.
    try {
        s->createPipelineLanes();
    } catch (...) {
        first_frame::logFailure(QStringLiteral("PipelineLanes"), errorText(std::current_exception()));
    }
    // The auto-resume follows the restore, also when the restore failed.
    startWork(
        [s]() -> QCoro::Task<> {
            try {
                co_await s->restoreTranscodeQueue();
            } catch (...) {
                first_frame::logFailure(QStringLiteral("TranscodeQueueService"),
                                        QStringLiteral("restore failed — ") + errorText(std::current_exception()));
            }
            // Outside the try, so an error here goes to the handler given to startWork, without
            // the "restore failed" wording.
            co_await s->scheduleTranscodeAutoResume();
        },
        logAs(QStringLiteral("TranscodeQueueService")));

    QPointer<FirstFrameStartup> self(this);
    QTimer::singleShot(m_timings.subtitleResumeDelay, this, [self, s, logAs] {
        // Checked when the delay ends, not when it begins: if the view has gone by then, the
        // subtitle jobs are not resumed. Without a mounted predicate the view counts as present.
        if (!self || (self->m_mounted && !self->m_mounted()))
            return;
        startWork([s] { return s->resumeSubtitleJobs(); }, logAs(QStringLiteral("[subtitle-queue]")));
    });
    m_storage.start();
    // The three calls share one try, so if the registry cannot be created, neither job is
    // registered.
    try {
        s->createBackgroundJobRegistry();
        s->registerPipelineScheduleJob();
        s->registerScheduledBackupJob();
    } catch (...) {
        first_frame::logFailure(QStringLiteral("BackgroundJobRegistry"), errorText(std::current_exception()));
    }
    startWork([s] { return s->seedDefaultWorkflowRules(); }, logAs(QStringLiteral("seedDefaultWorkflowRules")));
    // The queue starts with the names chosen since its proposals were made;
    // the sweep goes first so that it does not race the pass over the same rows.
    startWork([s]() -> QCoro::Task<> {
        try {
            co_await s->sweepSmartRenameQueue();
        } catch (...) {
            // A failed sweep stays silent, as before; the pass runs either way.
        }
        co_await s->applyChosenNamesToQueue();
    });
    // Set once the list has been handed over; the started tasks may still be running when the
    // signal goes out.
    m_started = true;
    emit started();

    // Runs even when the root view has gone meanwhile (this object stays for
    // the process); failures are silent.
    QTimer::singleShot(m_timings.seriesRefreshDelay, this, [s] {
        startWork([s]() -> QCoro::Task<> {
            const int n = co_await s->refreshStaleSeries();
            // A refresh that updated nothing leaves no log line.
            if (n > 0)
                logLine(QStringLiteral("Background TVDB refresh"), QStringLiteral("%1 series updated").arg(n));
        });
    });
}

}  // namespace pel::app

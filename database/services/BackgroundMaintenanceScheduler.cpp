// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/services/BackgroundMaintenanceScheduler.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/types/PreferencesAccess.h"

#include <QPointer>

namespace pel::db {

// Runs a supplied pass once after a first delay and then at each period. Both timers lead through
// runTick to the coroutine tick, which reads the enabling setting, awaits the pass if allowed and
// then emits ticked.
BackgroundMaintenanceScheduler::BackgroundMaintenanceScheduler(std::shared_ptr<PreferencesAccess> preferences,
                                                               Pass pass, MaintenanceTimings timings, QObject* parent)
    : QObject(parent), m_preferences(std::move(preferences)), m_pass(std::move(pass)), m_timings(timings)
{
    connect(&m_periodic, &QTimer::timeout, this, &BackgroundMaintenanceScheduler::runTick);
}

void BackgroundMaintenanceScheduler::start()
{
    if (m_started)
        return;
    m_started = true;
    // This single shot is separate from m_periodic, so stop() cannot cancel it.
    QTimer::singleShot(m_timings.firstTick, this, &BackgroundMaintenanceScheduler::runTick);
    m_periodic.start(m_timings.period);
    ++m_periodicStarts;
}

void BackgroundMaintenanceScheduler::stop()
{
    m_periodic.stop();
    m_started = false;
}

void BackgroundMaintenanceScheduler::runTick()
{
    tick();
}

QCoro::Task<> BackgroundMaintenanceScheduler::tick()
{
    // The scheduler may be destroyed while the coroutine is suspended, so what is needed after a
    // co_await is copied into locals first, and self tells whether the signal can still be
    // emitted.
    QPointer<BackgroundMaintenanceScheduler> self(this);
    std::shared_ptr<PreferencesAccess> preferences = m_preferences;
    Pass pass = m_pass;
    bool enabled = true;
    if (preferences) {
        const QString key = QString::fromLatin1(kEnabledKey);
        try {
            const std::optional<bool> stored = co_await preferences->readBool(key);
            // A setting never stored counts as on; only a stored false skips the pass.
            enabled = stored.value_or(true);
        } catch (const std::exception& e) {
            // An unreadable setting is no "off": the jobs check their own settings too.
            logLine(QStringLiteral("BackgroundMaintenanceScheduler"),
                    QStringLiteral("setting not read: ") + errorText(e));
        }
    }
    if (enabled && pass)
        co_await pass();
    if (self)
        emit self->ticked(enabled);
}

}  // namespace pel::db

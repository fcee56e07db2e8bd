// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace pel {
class PreferencesAccess;
}

namespace pel::db {

struct MaintenanceTimings {
    std::chrono::milliseconds firstTick = std::chrono::seconds(20);
    std::chrono::milliseconds period = std::chrono::minutes(15);
};

// Runs the background maintenance jobs that are due: once shortly after
// start, then periodically. The jobs themselves are registered by their
// owners through `pass`; until then a tick has nothing to run.
class BackgroundMaintenanceScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kEnabledKey = "pel_bg_scheduler_enabled";
    // One pass over the registered jobs, running those that are due.
    using Pass = std::function<QCoro::Task<>()>;

    explicit BackgroundMaintenanceScheduler(std::shared_ptr<PreferencesAccess> preferences, Pass pass = {},
                                            MaintenanceTimings timings = MaintenanceTimings(),
                                            QObject* parent = nullptr);

    // Starts the timers once; a second start does nothing.
    void start();
    // Stops the periodic timer and clears the started mark; a first tick
    // already scheduled still runs.
    void stop();
    bool isStarted() const { return m_started; }
    bool isPeriodicTimerRunning() const { return m_periodic.isActive(); }
    int periodicStarts() const { return m_periodicStarts; }

    // Returns at once when `pel_bg_scheduler_enabled` is stored as false.
    QCoro::Task<> tick();

signals:
    // After each tick: whether the jobs' pass ran.
    void ticked(bool ran);

private:
    void runTick();

    std::shared_ptr<PreferencesAccess> m_preferences;
    Pass m_pass;
    MaintenanceTimings m_timings;
    QTimer m_periodic;
    bool m_started = false;
    int m_periodicStarts = 0;
};

}  // namespace pel::db

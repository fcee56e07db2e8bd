// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/startup/ShellServices.h"
#include "app/startup/ShellTimings.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

namespace pel::app {

// The storage-health timers of the unreachable-folders monitor and its
// throttled check on window focus.
class StorageWatch : public QObject {
    Q_OBJECT
public:
    StorageWatch(FirstFrameServices& services, ShellTimings timings = {}, QObject* parent = nullptr);
    // Once per process: a check after 3 s and one every 5 minutes.
    void start();
    bool isStarted() const { return m_started; }
    // The window gained focus: a check when the last focus check is 60 s old.
    void refreshOnFocus();
    // Replaces the clock (tests).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

private:
    void runCheck();
    FirstFrameServices& m_services;
    ShellTimings m_timings;
    bool m_started = false;
    QDateTime m_startedAt;
    std::optional<QDateTime> m_lastFocusCheck;
    QTimer m_first;
    QTimer m_recurring;
    std::function<QDateTime()> m_now;
};

// The 30-minute refresh of the service status.
class ServiceStatusPolling : public QObject {
    Q_OBJECT
public:
    ServiceStatusPolling(FirstFrameServices& services, ShellTimings timings = {}, QObject* parent = nullptr);
    // Nothing goes on the network until the user has accepted the terms and
    // chosen online or offline mode in the setup: while `allowed` says no,
    // startPolling only remembers the wish. None: always allowed.
    void setNetworkGate(std::function<bool()> allowed) { m_networkAllowed = std::move(allowed); }
    void startPolling();
    // The gate may have opened (the start gate moved on): starts the polling
    // that was asked for meanwhile.
    void networkMayStart();
    bool isPolling() const { return m_timer != nullptr; }
    bool isWaitingForTheGate() const { return m_wanted && !m_timer; }

private:
    void loadOnce();
    FirstFrameServices& m_services;
    ShellTimings m_timings;
    std::function<bool()> m_networkAllowed;
    bool m_wanted = false;
    QTimer* m_timer = nullptr;
};

// The work the root view starts once its first frame is on screen.
class FirstFrameStartup : public QObject {
    Q_OBJECT
public:
    FirstFrameStartup(FirstFrameServices& services, StorageWatch& storage, ServiceStatusPolling& status,
                      ShellTimings timings = {}, QObject* parent = nullptr);

    // Whether the root view is still in the window (the 15 s step asks).
    void setMountedCheck(std::function<bool()> mounted) { m_mounted = std::move(mounted); }
    // Runs the list once; nothing in it is waited for.
    void run();
    bool isStarted() const { return m_started; }

signals:
    void started();

private:
    FirstFrameServices& m_services;
    StorageWatch& m_storage;
    ServiceStatusPolling& m_status;
    ShellTimings m_timings;
    std::function<bool()> m_mounted;
    bool m_started = false;
};

}  // namespace pel::app

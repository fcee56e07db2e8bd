// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/startup/ShellServices.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace pel::app {

// The lifecycle states of the application; a desktop program has no
// "detached" state, so none is listed.
enum class LifecycleState { resumed, inactive, hidden, paused };

// How long the user was away (window minimised or the application not in
// front), so that the lock can engage on return.
class AwayTracker {
public:
    using Clock = std::function<QDateTime()>;
    explicit AwayTracker(Clock now = {});

    void onMinimise();
    // The away time when the window came back from being minimised.
    std::optional<std::chrono::milliseconds> onRestore();
    // The away time on the resumed state; none for other states.
    std::optional<std::chrono::milliseconds> onLifecycle(LifecycleState state);

    bool isMinimised() const { return m_minimised; }
    std::optional<QDateTime> awaySince() const { return m_awaySince; }

private:
    std::chrono::milliseconds takeAwayTime();
    Clock m_now;
    std::optional<QDateTime> m_awaySince;
    bool m_minimised = false;
};

// The main window's minimise, restore and lifecycle handling.
class WindowLifecycle : public QObject {
    Q_OBJECT
public:
    WindowLifecycle(AppLockService& lock, BackgroundWorkControl& background, AwayTracker::Clock now = {},
                    QObject* parent = nullptr);

    // Whether the lock screen is up already (then a return does not ask again).
    void setLockShowingCheck(std::function<bool()> showing) { m_lockShowing = std::move(showing); }

    void onMinimise() { m_away.onMinimise(); }
    void onRestore();
    void onLifecycleChange(LifecycleState state);
    const AwayTracker& away() const { return m_away; }

signals:
    // The lock engaged on return.
    void locked();

private:
    void handleReturn(std::chrono::milliseconds away);
    AppLockService& m_lock;
    BackgroundWorkControl& m_background;
    AwayTracker m_away;
    std::function<bool()> m_lockShowing;
};

}  // namespace pel::app

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/startup/ShellServices.h"
#include "app/shell/OnboardingCompletedState.h"
#include "app/shell/StartGateDecision.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace pel {
class PreferencesAccess;
}  // namespace pel

namespace pel::app {

// One of the once-per-launch checks; its task ends when whatever it showed
// has gone, so that the next check's window never opens over it.
using LaunchCheck = std::function<QCoro::Task<>(QWidget* gate)>;

// Makes the lock screen; `unlock` opens the gate.
using LockScreenBuilder = std::function<QWidget*(std::function<void()> unlock)>;

// The screens the gate chooses between; each builder gets the gate's actions.
struct GateScreens {
    LockScreenBuilder lockScreen;
    std::function<QWidget*(std::function<void()> accept, std::function<void()> decline)> termsView;
    std::function<QWidget*()> onboarding;
    std::function<QWidget*()> home;
    // The once-per-launch checks once the home view is reachable.
    LaunchCheck whatsNew;
    LaunchCheck launchCoachTips;
    LaunchCheck skippedUpdate;
    // Ends the process (declining the terms).
    std::function<void(int code)> exitProcess;
};

// The first screen under the root view: progress while the lock is checked,
// the lock screen, the terms of use, then the first-run setup or the home view.
class StartGate : public QWidget {
    Q_OBJECT
public:
    StartGate(AppLockService& lock, PreferencesAccess& settings, OnboardingCompletedState& onboarding,
              UpdateService& updates, GateScreens screens, QWidget* parent = nullptr);

    GatePage currentPage() const { return m_page; }
    QWidget* currentScreen() const { return m_screen; }
    bool isLocked() const { return m_locked; }
    // Re-runs the lock check (the lock engaged while the program runs).
    void checkAppLock();
    // Runs the decision list again.
    void rebuild();
    void announceUpdateReady();
    std::optional<QString> lastAnnouncedUpdate() const { return m_lastAnnounced; }

signals:
    void pageChanged(pel::app::GatePage page);

private:
    void closeOverlaysForLock();
    void scheduleLaunchChecks();
    QWidget* buildScreen(GatePage page);

    AppLockService& m_lock;
    PreferencesAccess& m_settings;
    OnboardingCompletedState& m_onboarding;
    UpdateService& m_updates;
    GateScreens m_screens;
    QStackedLayout* m_stack;
    QPointer<QWidget> m_screen;
    GatePage m_page = GatePage::progress;
    bool m_hasPage = false;
    bool m_lockCheckDone = false;
    bool m_locked = false;
    bool m_whatsNewScheduled = false;
    bool m_coachTipsScheduled = false;
    bool m_skippedUpdateScheduled = false;
    std::optional<QString> m_lastAnnounced;
};

}  // namespace pel::app

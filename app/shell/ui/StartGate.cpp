// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/StartGate.h"

#include "app/shell/ui/AfterFirstPaint.h"
#include "app/shell/ui/ShellIcons.h"
#include "app/work/StartedWork.h"
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/PageStack.h"
#include "core/ui/ProgressRing.h"

#include "core/types/PelError.h"

#include <QApplication>
#include <QDialog>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <deque>
#include <exception>

namespace pel::app {

namespace start_gate {

QWidget* centred(QWidget* inner)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(inner, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// The launch checks run a frame apart, the first a frame after the home
// view's first: each may open a window or a layer of its own, and one run in
// a turn right after a frame adds its work to that frame's.
constexpr std::chrono::milliseconds kLaunchCheckGap(16);

void runInTurn(QPointer<QWidget> gate, std::deque<LaunchCheck> checks);

QCoro::Task<> runCheckThenTheRest(QPointer<QWidget> gate, LaunchCheck check, std::deque<LaunchCheck> rest)
{
    try {
        co_await check(gate.data());
    } catch (...) {
        // One check failing leaves the others their turn.
        logLine(QStringLiteral("StartGate"), errorText(std::current_exception()));
    }
    if (gate)
        runInTurn(gate, std::move(rest));
}

// One check at a time: the next starts only once the one before has closed
// what it showed, so two prompts never share the screen. The gap is a timer
// the gate owns, not a suspended wait, so a gate closed before the next turn
// leaves nothing behind.
void runInTurn(QPointer<QWidget> gate, std::deque<LaunchCheck> checks)
{
    if (checks.empty() || !gate)
        return;
    QTimer::singleShot(kLaunchCheckGap, gate.data(), [gate, checks]() mutable {
        LaunchCheck check = checks.front();
        checks.pop_front();
        runCheckThenTheRest(gate, std::move(check), std::move(checks));
    });
}

}  // namespace start_gate

StartGate::StartGate(AppLockService& lock, PreferencesAccess& settings, OnboardingCompletedState& onboarding,
                     UpdateService& updates, GateScreens screens, QWidget* parent)
    : QWidget(parent),
      m_lock(lock),
      m_settings(settings),
      m_onboarding(onboarding),
      m_updates(updates),
      m_screens(std::move(screens))
{
    connect(&m_onboarding, &OnboardingCompletedState::changed, this, &StartGate::rebuild);
    // Before the library's loading fills the pool: the home view's first paint
    // then finds its marks drawn.
    prepareShownProductMarks(devicePixelRatioF());
    m_stack = new QStackedLayout(this);
    connect(&m_updates, &UpdateService::statusChanged, this, &StartGate::announceUpdateReady);
    rebuild();
    checkAppLock();
}

void StartGate::checkAppLock()
{
    QPointer<StartGate> self(this);
    AppLockService* lock = &m_lock;
    startWork(
        [self, lock]() -> QCoro::Task<> {
            const bool set = co_await lock->isLockSet();
            if (!self)
                co_return;
            const bool engagedWhileRunning = set && !self->m_locked && self->m_lockCheckDone;
            self->m_locked = set;
            self->m_lockCheckDone = true;
            self->rebuild();
            if (engagedWhileRunning) {
                QTimer::singleShot(0, self, [self] {
                    if (!self)
                        return;
                    self->closeOverlaysForLock();
                    QTimer::singleShot(0, self, [self] {
                        if (self)
                            self->closeOverlaysForLock();
                    });
                });
            }
        },
        [self](const QString& error) {
            logLine(QStringLiteral("checkAppLock"), error);
            if (!self)
                return;
            // Without an answer the gate goes on as unlocked, as with no PIN set.
            self->m_lockCheckDone = true;
            self->rebuild();
        });
}

void StartGate::rebuild()
{
    GateInputs in;
    in.lockCheckDone = m_lockCheckDone;
    in.locked = m_locked;
    try {
        in.termsNeeded = Holder<bool>::ready(termsAcceptanceNeeded(m_settings));
    } catch (...) {
        in.termsNeeded = Holder<bool>::failed();
    }
    in.onboardingCompleted = m_onboarding.value();
    const GatePage page = decideStartGatePage(in);
    if (!m_hasPage || page != m_page) {
        QWidget* next = buildScreen(page);
        m_stack->addWidget(next);
        m_stack->setCurrentWidget(next);
        // The page left goes once the new one is on screen: freeing a screen
        // of widgets in the same turn held the new page's first frame back.
        if (QPointer<QWidget> left = m_screen)
            runAfterFirstPaint(next, this, [left] {
                if (left)
                    left->deleteLater();
            });
        m_screen = next;
        m_page = page;
        m_hasPage = true;
        emit pageChanged(page);
    }
    if (page == GatePage::home && in.onboardingCompleted.state == Holder<bool>::State::ready)
        scheduleLaunchChecks();
}

QWidget* StartGate::buildScreen(GatePage page)
{
    QPointer<StartGate> self(this);
    switch (page) {
        case GatePage::progress: return start_gate::centred(new ProgressRing(40, 4));
        case GatePage::lock:
            return m_screens.lockScreen([self] {
                if (!self)
                    return;
                self->m_locked = false;
                self->rebuild();
            });
        case GatePage::terms:
            return m_screens.termsView(
                [self] {
                    if (!self)
                        return;
                    acceptTerms(self->m_settings);
                    self->rebuild();
                },
                [self] {
                    if (self && self->m_screens.exitProcess)
                        self->m_screens.exitProcess(0);
                });
        case GatePage::onboarding: return m_screens.onboarding();
        case GatePage::home: return m_screens.home();
    }
    return new QWidget;
}

void StartGate::scheduleLaunchChecks()
{
    std::deque<LaunchCheck> due;
    auto take = [this, &due](bool StartGate::*flag, const LaunchCheck& check) {
        if (this->*flag || !check)
            return;
        this->*flag = true;
        due.push_back(check);
    };
    take(&StartGate::m_whatsNewScheduled, m_screens.whatsNew);
    take(&StartGate::m_coachTipsScheduled, m_screens.launchCoachTips);
    take(&StartGate::m_skippedUpdateScheduled, m_screens.skippedUpdate);
    if (due.empty())
        return;
    // Once the home view has drawn its first frame.
    const QPointer<QWidget> gate(this);
    runAfterFirstPaint(m_screen, this, [gate, due = std::move(due)] {
        if (gate)
            start_gate::runInTurn(gate, due);
    });
}

void StartGate::closeOverlaysForLock()
{
    // Dialogs opened over the gate would hide the lock screen.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog)
            break;
        dialog->reject();
        if (QApplication::activeModalWidget() == modal)
            break;
    }
    // So do tool screens pushed over the page the gate is in.
    if (PageStack* pages = PageStack::of(this))
        pages->popToFirst();
}

void StartGate::announceUpdateReady()
{
    if (m_updates.status() != UpdateService::Status::readyToInstall)
        return;
    const QString version = m_updates.version();
    if (m_lastAnnounced == version)
        return;
    m_lastAnnounced = version;
    if (!isVisible())
        return;
    auto* restart = new KitButton(QStringLiteral("Restart now"), KitButton::Kind::Accent);
    UpdateService* updates = &m_updates;
    connect(restart, &QPushButton::clicked, restart, [updates] {
        startWork([updates] { return updates->installUpdate(); },
                  [](const QString& error) { logLine(QStringLiteral("UpdateServiceLinux"), error); });
    });
    const QString title = version.isEmpty() ? QStringLiteral("Update ready to install")
                                            : QStringLiteral("Update %1 ready to install").arg(version);
    auto* bar =
        new NoticeBar(NoticeSeverity::Info, title,
                      QStringLiteral("Restart to apply it now, or do it later from Settings → About."), restart);
    bar->setClosable(true);
    ScreenNotices(this, ScreenNotices::Host::Own).show(bar, 30000);
}

}  // namespace pel::app

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/WindowLifecycle.h"

#include "app/work/StartedWork.h"
#include "core/log/Log.h"

#include <QPointer>

namespace pel::app {

AwayTracker::AwayTracker(Clock now) : m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
{}

void AwayTracker::onMinimise()
{
    m_minimised = true;
    if (!m_awaySince)
        m_awaySince = m_now();
}

std::chrono::milliseconds AwayTracker::takeAwayTime()
{
    const std::chrono::milliseconds away{m_awaySince ? std::max<qint64>(0, m_awaySince->msecsTo(m_now())) : 0};
    m_awaySince.reset();
    return away;
}

std::optional<std::chrono::milliseconds> AwayTracker::onRestore()
{
    if (!m_minimised)
        return std::nullopt;
    m_minimised = false;
    return takeAwayTime();
}

std::optional<std::chrono::milliseconds> AwayTracker::onLifecycle(LifecycleState state)
{
    if (state == LifecycleState::resumed)
        return takeAwayTime();
    if (!m_awaySince)
        m_awaySince = m_now();
    return std::nullopt;
}

WindowLifecycle::WindowLifecycle(AppLockService& lock, BackgroundWorkControl& background, AwayTracker::Clock now,
                                 QObject* parent)
    : QObject(parent), m_lock(lock), m_background(background), m_away(std::move(now))
{}

void WindowLifecycle::onRestore()
{
    if (const auto away = m_away.onRestore())
        handleReturn(*away);
}

void WindowLifecycle::onLifecycleChange(LifecycleState state)
{
    if (const auto away = m_away.onLifecycle(state))
        handleReturn(*away);
    if (state == LifecycleState::resumed && m_background.playbackHolds() > 0 && !m_background.anyPlayerPlaying()) {
        logLine(
            QStringLiteral("WindowLifecycle"),
            QStringLiteral("Releasing a stale playback hold on the background-work gate — no player reports playing."));
        m_background.clearPlaybackHolds();
    }
}

void WindowLifecycle::handleReturn(std::chrono::milliseconds away)
{
    if (m_lockShowing && m_lockShowing())
        return;
    AppLockService* lock = &m_lock;
    QPointer<WindowLifecycle> self(this);
    const qint64 seconds = away.count() / 1000;
    startWork(
        [lock, self, seconds]() -> QCoro::Task<> {
            const bool engaged = co_await lock->lockOnResume(seconds);
            if (engaged && self)
                emit self->locked();
        },
        [](const QString& error) { logLine(QStringLiteral("lockOnResume"), error); });
}

}  // namespace pel::app

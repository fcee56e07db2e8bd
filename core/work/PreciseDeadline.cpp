// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/work/PreciseDeadline.h"

#include <QProcess>

namespace pel {

PreciseDeadline::PreciseDeadline(QObject* parent, Clock now)
    : QObject(parent), m_now(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PreciseDeadline::check);
}

void PreciseDeadline::start(std::chrono::milliseconds limit)
{
    m_due = m_now() + limit;
    m_timer.start(std::max(limit, std::chrono::milliseconds(0)));
}

void PreciseDeadline::check()
{
    // Even a precise timer may wake a little early: the rest is waited again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_due - m_now());
    if (left.count() > 0) {
        m_timer.start(left);
        return;
    }
    emit expired();
}

QCoro::Task<bool> processFinishedWithin(QProcess& process, std::chrono::milliseconds limit)
{
    if (process.state() == QProcess::NotRunning)
        co_return true;
    const bool ended = co_await signalWithin(&process, &QProcess::finished, limit);
    co_return ended;
}

}  // namespace pel

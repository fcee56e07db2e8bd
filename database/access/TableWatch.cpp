// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/TableWatch.h"

#include "core/work/PreciseDeadline.h"

namespace pel::db {

namespace {

class SteadyTimer final : public WatchClock::Timer {
public:
    explicit SteadyTimer(std::function<void()> fire)
    {
        // Reloads must keep their distance: a plain timer may fire a little early.
        QObject::connect(&m_deadline, &PreciseDeadline::expired, &m_deadline, std::move(fire));
    }
    // The clock reads whole milliseconds, so the time since a load started
    // may read up to a millisecond longer than it was and the wait come out
    // that much short: the extra millisecond keeps the distance.
    void start(std::chrono::milliseconds wait) override { m_deadline.start(wait + std::chrono::milliseconds(1)); }
    void stop() override { m_deadline.stop(); }
    bool isActive() const override { return m_deadline.isActive(); }

private:
    PreciseDeadline m_deadline;
};

}  // namespace

std::chrono::milliseconds SteadyWatchClock::now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::unique_ptr<WatchClock::Timer> SteadyWatchClock::timer(std::function<void()> fire)
{
    return std::make_unique<SteadyTimer>(std::move(fire));
}

TableWatch::TableWatch(AppDatabase& database, Table table, Loader loader, std::function<bool()> isBusy,
                       TableWatchWaits waits, QObject* parent)
    : QObject(parent), m_loader(std::move(loader)), m_isBusy(std::move(isBusy)), m_waits(std::move(waits))
{
    if (!m_waits.clock)
        m_waits.clock = std::make_shared<SteadyWatchClock>();
    m_timer = m_waits.clock->timer([this] { runLoad(); });
    database.onTableChanges(this, table, std::nullopt, [this] { onChange(); });
}

std::chrono::milliseconds TableWatch::sinceLoadStart(std::chrono::milliseconds none) const
{
    return m_loadStartedAt ? m_waits.clock->now() - *m_loadStartedAt : none;
}

void TableWatch::start()
{
    runLoad();
}

void TableWatch::busyEnded()
{
    if (!m_timer->isActive())
        return;
    m_timer->stop();
    // Scans are over: the pending reload waits only the idle wait.
    const auto elapsed = sinceLoadStart(m_waits.idle);
    m_timer->start(std::max(std::chrono::milliseconds(0), m_waits.idle - elapsed));
}

void TableWatch::onChange()
{
    if (m_timer->isActive())
        return;
    if (m_loading) {
        m_again = true;
        return;
    }
    schedule();
}

void TableWatch::schedule()
{
    const auto wait = m_isBusy && m_isBusy() ? m_waits.busy : m_waits.idle;
    const auto elapsed = sinceLoadStart(wait);
    m_timer->start(std::max(std::chrono::milliseconds(0), wait - elapsed));
}

void TableWatch::runLoad()
{
    load();
}

QCoro::Task<> TableWatch::load()
{
    QPointer<TableWatch> self(this);
    m_loading = true;
    m_again = false;
    m_loadStartedAt = m_waits.clock->now();
    ++m_loads;
    emit loadStarted();
    QString error;
    bool failed = false;
    try {
        co_await m_loader();
    } catch (const std::exception& e) {
        failed = true;
        error = errorText(e);
    }
    if (!self)
        co_return;
    m_loading = false;
    if (failed)
        emit loadFailed(error);
    else
        emit loaded();
    if (m_again && !m_timer->isActive())
        schedule();
}

}  // namespace pel::db

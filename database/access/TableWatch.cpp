// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/TableWatch.h"

namespace pel::db {

TableWatch::TableWatch(AppDatabase& database, const QString& table, Loader loader, std::function<bool()> isBusy,
                       TableWatchWaits waits, QObject* parent)
    : QObject(parent), m_loader(std::move(loader)), m_isBusy(std::move(isBusy)), m_waits(waits)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire a little early; reloads must keep their distance.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TableWatch::runLoad);
    database.onTableChanges(this, table, std::nullopt, [this] { onChange(); });
}

void TableWatch::start()
{
    runLoad();
}

void TableWatch::busyEnded()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    // Scans are over: the pending reload waits only the idle wait.
    const qint64 elapsed = m_sinceLoadStart.isValid() ? m_sinceLoadStart.elapsed() : m_waits.idle.count();
    m_timer.start(std::chrono::milliseconds(std::max<qint64>(0, m_waits.idle.count() - elapsed)));
}

void TableWatch::onChange()
{
    if (m_timer.isActive())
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
    const qint64 elapsed = m_sinceLoadStart.isValid() ? m_sinceLoadStart.elapsed() : wait.count();
    m_timer.start(std::chrono::milliseconds(std::max<qint64>(0, wait.count() - elapsed)));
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
    m_sinceLoadStart.start();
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
    if (m_again && !m_timer.isActive())
        schedule();
}

}  // namespace pel::db

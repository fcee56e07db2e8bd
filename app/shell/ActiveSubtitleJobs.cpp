// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ActiveSubtitleJobs.h"

#include "app/work/StartedWork.h"
#include "core/log/Log.h"
#include "database/queries/SubtitleQueries.h"

#include <QPointer>

namespace pel::app {

// Keeps an in-memory list of open subtitle jobs in step with their table, and caches the answer of
// a one-time marker read. start() subscribes and then reads; each change reads the whole list
// again and jobsChanged passes it on.
ActiveSubtitleJobs::ActiveSubtitleJobs(std::shared_ptr<db::AppDatabase> database, QObject* parent)
    : QObject(parent), m_database(std::move(database))
{}

QCoro::Task<QList<db::SubtitleGenJob>> ActiveSubtitleJobs::read(db::AppDatabase& database)
{
    auto awaitedValue = co_await db::openSubtitleGenJobs(database);
    co_return awaitedValue;
}

void ActiveSubtitleJobs::start()
{
    if (m_started)
        return;
    m_started = true;
    // Subscribed before the first read, so a change made during that read still triggers another.
    m_database->onTableChanges(this, db::tables::subtitleGenJobs, std::nullopt, [this] { reload(); });
    reload();
}

void ActiveSubtitleJobs::reload()
{
    // If reads 1 and 2 overlap and 1 ends last, 1 no longer equals m_generation and its list is
    // dropped.
    const quint64 generation = ++m_generation;
    QPointer<ActiveSubtitleJobs> self(this);
    std::shared_ptr<db::AppDatabase> database = m_database;
    startWork(
        [self, database, generation]() -> QCoro::Task<> {
            const QList<db::SubtitleGenJob> jobs = co_await read(*database);
            // A later change started a newer read: its list wins.
            if (!self || generation != self->m_generation)
                co_return;
            self->m_jobs = jobs;
            emit self->jobsChanged(jobs);
        },
        [](const QString& error) { logLine(QStringLiteral("activeSubtitleJobs"), error); });
}

BundleMigrationNote::BundleMigrationNote(std::function<std::optional<QString>()> readMarker)
    : m_read(std::move(readMarker))
{}

std::optional<QString> BundleMigrationNote::value()
{
    if (!m_value) {
        ++m_reads;
        try {
            // Even an empty answer fills the outer optional, so it is not read again. A failed
            // read counts as no marker.
            m_value = m_read ? m_read() : std::nullopt;
        } catch (...) {
            m_value = std::optional<QString>();
        }
    }
    return *m_value;
}

}  // namespace pel::app

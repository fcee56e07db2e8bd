// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/access/AppDatabase.h"

#include <QObject>

#include <memory>

namespace pel::app {

// The subtitle-generation jobs still to finish (pending, running or paused),
// newest change first, read again after every change of their table while
// someone listens.
class ActiveSubtitleJobs : public QObject {
    Q_OBJECT
public:
    explicit ActiveSubtitleJobs(std::shared_ptr<db::AppDatabase> database, QObject* parent = nullptr);

    // Starts following the table and reads the first list.
    void start();
    const QList<db::SubtitleGenJob>& jobs() const { return m_jobs; }

    static QCoro::Task<QList<db::SubtitleGenJob>> read(db::AppDatabase& database);

signals:
    void jobsChanged(const QList<pel::db::SubtitleGenJob>& jobs);

private:
    void reload();

    std::shared_ptr<db::AppDatabase> m_database;
    QList<db::SubtitleGenJob> m_jobs;
    quint64 m_generation = 0;
    bool m_started = false;
};

// The old location a database was carried forward from (empty when the marker
// names none), or nothing without a marker. Read once per process: the marker
// file is deleted by the first read, later calls give the same answer.
class BundleMigrationNote {
public:
    explicit BundleMigrationNote(std::function<std::optional<QString>()> readMarker);
    std::optional<QString> value();
    int reads() const { return m_reads; }

private:
    std::function<std::optional<QString>()> m_read;
    std::optional<std::optional<QString>> m_value;
    int m_reads = 0;
};

}  // namespace pel::app

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library's history: the daily size snapshots and their thinning, the
// backfill of file dates, and the counts behind the growth charts.

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>

namespace pel {
class PreferencesAccess;
}

namespace pel::db {

struct SnapshotTotals {
    qint64 episodeCount = 0;
    qint64 episodeBytes = 0;
    qint64 movieCount = 0;
    qint64 movieBytes = 0;
};

// The bucket a snapshot dated `date` falls into when thinned at `now`: a day
// within 90 days, a week within a year, a month beyond.
QString snapshotBucketKey(const QDateTime& date, const QDateTime& now);
// The ids to delete so each bucket keeps its newest snapshot; nothing under 100 rows.
QList<qint64> snapshotsToThin(QList<StatsSnapshotRow> rows, const QDateTime& now);

// Films by release year; years that are not whole numbers are left out.
QCoro::Task<QMap<int, qint64>> countFilmsByReleaseYear(AppDatabase& database);
// Episode and film rows by creation month ("2024-03"), the indexing date
// standing in for a missing creation date; nothing before 1980.
QCoro::Task<QMap<QString, qint64>> countFilesByCreationMonth(AppDatabase& database);

class LibraryHistory {
public:
    struct Setup {
        AppDatabase* database = nullptr;
        PreferencesAccess* preferences = nullptr;  // none: every run is due, nothing kept
        std::function<QDateTime()> now;            // none: the system clock
        std::function<void()> refreshStatsCache;   // none: nothing refreshed
    };
    explicit LibraryHistory(Setup setup) : m_setup(std::move(setup)) {}

    QCoro::Task<SnapshotTotals> captureTotals();
    // Stores a snapshot of the totals now; its id.
    QCoro::Task<qint64> capture();
    // Deletes the snapshots the retention rule drops; the number deleted.
    QCoro::Task<int> thin();
    // The daily snapshot when due (and enabled), then the thinning.
    QCoro::Task<> maybeTakeDaily();
    // Fills the empty creation and modification dates from the files; the
    // rows updated. Unforced it runs at most once a day.
    QCoro::Task<int> backfillFileDates(bool force = false);

private:
    QDateTime now() const;

    Setup m_setup;
};

}  // namespace pel::db

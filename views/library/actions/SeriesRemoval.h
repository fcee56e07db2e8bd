// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A whole series leaving the library: its episode rows go with their Track
// Record entries (undone by the Track Record), and, when the user keeps it out
// of scans, the show's own folder is excluded so new episodes stay out too;
// a series without a folder of its own has each file excluded instead.

#include "core/json/Json.h"
#include "naming/track_record/AuditBatch.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

class PreferencesAccess;

namespace db {
class AppDatabase;
}

// The one show folder of all the paths (a season or disc folder counts as its
// show's), unless the paths lie in several show folders or that folder is, or
// holds, a library root.
QCoro::Task<std::optional<QString>> seriesOwnFolder(db::AppDatabase& database, QStringList paths);

struct SeriesRemovalServices {
    db::AppDatabase* database = nullptr;
    PreferencesAccess* preferences = nullptr;
    std::function<QCoro::Task<bool>(QString entry)> checkPromptedPin;                     // none: no lock
    std::function<QCoro::Task<>(QString operation, QString target, Json details)> audit;  // none: logged
    // Writes a removal's entries together, so a series of thousands is not
    // thousands of writes; none: `audit` once per entry.
    AuditAll auditAll;
    std::function<QCoro::Task<>()> refreshStatsCache;  // none: not refreshed
};

struct SeriesRemoved {
    int removed = 0;
    QList<qint64> entryIds;  // the Track Record entries, for the notice's Undo
};

// None when the PIN entry is refused (nothing changes). One "delete" audit
// entry per row that was still there, marked as part of a series.
QCoro::Task<std::optional<SeriesRemoved>> removeSeriesFromLibrary(SeriesRemovalServices services,
                                                                  QList<qint64> episodeIds, QString entry, bool ignore);

}  // namespace pel

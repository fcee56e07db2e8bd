// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records subtitle files lying beside the library's videos on rows that have
// none yet. The scheduled job works through a budget of rows per run and goes
// on where the last run stopped (episodes, then films); the Subtitle
// Manager's rescan passes over every row at once.

#include "core/settings/PreferenceKey.h"
#include "jobs/maintenance/FolderListings.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}
class PreferencesAccess;

struct SubtitleSidecarMatch {
    QString path;
    std::optional<QString> language;
};

struct SubtitleSweepResult {
    int scanned = 0;
    int marked = 0;
    bool operator==(const SubtitleSweepResult&) const = default;
};

class SubtitleSidecarSweep {
public:
    static constexpr int kBatch = 250;
    static constexpr int kJobBudget = 1000;
    static constexpr TextPreference kPhaseKey{"pel_subtitle_sweep_phase"};
    static constexpr IntPreference kCursorKey{"pel_subtitle_sweep_after_id"};

    // The preferences hold the budgeted run's place; a full pass needs none.
    SubtitleSidecarSweep(db::AppDatabase& database, PreferencesAccess* preferences = nullptr);

    // With a budget: at most that many rows, from the saved place on. Without:
    // every row without a subtitle. A failure ends the run and reaches the caller.
    QCoro::Task<SubtitleSweepResult> run(std::optional<int> maxRows);

    // Folders listed in the last run (each at most once).
    int folderListings() const { return m_folders.listings(); }

private:
    struct Row {
        qint64 id;
        QString path;
    };
    QCoro::Task<QList<Row>> batchOf(bool films, qint64 after, int limit);
    QCoro::Task<int> writeBatch(bool films, QList<Row> rows);

    db::AppDatabase& m_database;
    PreferencesAccess* m_preferences;
    FolderListings m_folders;
};

// The job's work: nothing before the first-run setup is finished; then one
// budgeted run. Counts nothing.
jobs::JobBody subtitleSweepJobBody(std::shared_ptr<db::AppDatabase> database,
                                   std::shared_ptr<PreferencesAccess> preferences);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"
#include "library/metadata/MetadataRecords.h"

// Fills the description, running time and genres of identified films that
// lack them from the metadata service's film records, 150 rows a batch, going
// on where the last run stopped.

#include "core/json/Json.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}
class MetadataProxyClient;
class PreferencesAccess;

// What one film record gives.
struct MovieFacts {
    QString overview;
    std::optional<int> runtimeMinutes;
    std::optional<QString> genresJson;
    bool operator==(const MovieFacts&) const = default;
};

struct BackfillBatchResult {
    int filled = 0;
    qint64 nextCursor = 0;
    bool operator==(const BackfillBatchResult&) const = default;
};

class MovieOverviewBackfill {
public:
    static constexpr int kLookupsAtOnce = 6;
    static constexpr int kMaxBatches = 200;
    static constexpr IntPreference kCursorKey{"movie_overview_backfill_after_id"};

    // The English film record of a TheTVDB id, or none.
    using FilmLookup = std::function<QCoro::Task<std::optional<Json>>(qint64 tvdbId)>;

    MovieOverviewBackfill(db::AppDatabase& database, PreferencesAccess& preferences, FilmLookup lookup);

    // One batch after `afterId`: its facts are written in one transaction, to
    // the three columns only, so whatever else changed in a row meanwhile stays.
    QCoro::Task<BackfillBatchResult> runBatch(qint64 afterId);

    // The job: batches from the saved cursor until a pass ends or a batch
    // fills nothing, the cursor saved after each; gives the rows filled.
    QCoro::Task<int> run();

private:
    db::AppDatabase& m_database;
    PreferencesAccess& m_preferences;
    FilmLookup m_lookup;
};

// The film lookup through the metadata client; none once the client is gone.
MovieOverviewBackfill::FilmLookup filmLookupOf(MetadataProxyClient* client);

// The job's work: nothing before the first-run setup is finished. Counts nothing.
jobs::JobBody movieOverviewBackfillJobBody(std::shared_ptr<db::AppDatabase> database,
                                           std::shared_ptr<PreferencesAccess> preferences,
                                           MovieOverviewBackfill::FilmLookup lookup);

}  // namespace pel

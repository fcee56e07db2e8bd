// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/MovieOverviewBackfill.h"

#include "core/log/Log.h"
#include "core/settings/OnlineMode.h"
#include "core/settings/SetupSettings.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/queries/IdentifyQueries.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/MetadataRecords.h"

#include <QPointer>

#include <climits>
#include <exception>
#include <vector>

namespace pel {

MovieOverviewBackfill::MovieOverviewBackfill(db::AppDatabase& database, PreferencesAccess& preferences,
                                             FilmLookup lookup)
    : m_database(database), m_preferences(preferences), m_lookup(std::move(lookup))
{}

QCoro::Task<BackfillBatchResult> MovieOverviewBackfill::runBatch(qint64 afterId)
{
    if (!onlineModeOn(m_preferences))
        co_return BackfillBatchResult{0, afterId};
    const QList<db::LibraryMovie> rows = co_await m_database.moviesLackingDetails(afterId);
    if (rows.isEmpty())
        co_return BackfillBatchResult{0, 0};

    QList<std::pair<qint64, MovieFacts>> noted;
    for (qsizetype start = 0; start < rows.size(); start += kLookupsAtOnce) {
        QList<qsizetype> asked;
        std::vector<QCoro::Task<std::optional<Json>>> running;
        for (qsizetype i = start; i < std::min<qsizetype>(start + kLookupsAtOnce, rows.size()); ++i) {
            const std::optional<qint64> tvdb = rows[i].tvdbId;
            if (!tvdb || *tvdb <= 0)
                continue;
            asked << i;
            running.push_back(m_lookup(*tvdb));
        }
        const QList<std::optional<Json>> records = co_await awaitLookupGroup(std::move(running));
        for (qsizetype k = 0; k < asked.size(); ++k) {
            if (!records[k])
                continue;
            MovieFacts facts{jsonOverview(*records[k]), jsonRuntimeMinutes(*records[k]), jsonGenreNames(*records[k])};
            if (!facts.overview.isEmpty() || facts.runtimeMinutes || facts.genresJson)
                noted.append({rows[asked[k]].id, std::move(facts)});
        }
    }

    if (!noted.isEmpty()) {
        // A std::function, not a lambda type, sits in the frame across the wait.
        const std::function<void(db::WriteBatch&)> fill = [&noted](db::WriteBatch& batch) {
            for (const auto& [id, facts] : noted)
                db::addFilmFactsUpdate(
                    batch, id, facts.overview.isEmpty() ? std::nullopt : std::optional<QString>(facts.overview),
                    facts.runtimeMinutes ? std::optional<qint64>(qint64(*facts.runtimeMinutes)) : std::nullopt,
                    facts.genresJson);
        };
        co_await m_database.batch(fill);
    }
    co_return BackfillBatchResult{int(noted.size()), rows.last().id};
}

QCoro::Task<int> MovieOverviewBackfill::run()
{
    constexpr auto key = kCursorKey;
    qint64 cursor = key.stored(m_preferences).value_or(0);
    int total = 0;
    for (int i = 0; i < kMaxBatches; ++i) {
        const BackfillBatchResult result = co_await runBatch(cursor);
        co_await key.store(m_preferences, result.nextCursor);
        total += result.filled;
        cursor = result.nextCursor;
        if (cursor == 0 || result.filled == 0)
            break;
    }
    if (total > 0)
        logLine(QStringLiteral("Movie description backfill"), QStringLiteral("filled %1 movie(s)").arg(total));
    co_return total;
}

MovieOverviewBackfill::FilmLookup filmLookupOf(MetadataProxyClient* client)
{
    QPointer<MetadataProxyClient> guarded(client);
    return [guarded](qint64 tvdbId) -> QCoro::Task<std::optional<Json>> {
        if (!guarded)
            co_return std::nullopt;
        const std::optional<Json> record = co_await guarded->getMovie(tvdbId);
        co_return record;
    };
}

jobs::JobBody movieOverviewBackfillJobBody(std::shared_ptr<db::AppDatabase> database,
                                           std::shared_ptr<PreferencesAccess> preferences,
                                           MovieOverviewBackfill::FilmLookup lookup)
{
    return [database, preferences, lookup]() -> QCoro::Task<std::optional<qint64>> {
        if (!preferences || !SetupSettings::onboardingCompleted.read(*preferences))
            co_return std::nullopt;
        MovieOverviewBackfill backfill(*database, *preferences, lookup);
        co_await backfill.run();
        co_return std::nullopt;
    };
}

}  // namespace pel

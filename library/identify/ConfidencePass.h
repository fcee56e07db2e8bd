// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Confidence of automatic matches as stored in the library: scoring a show or
// a film from what the database holds, the writers of the confidence columns,
// and the pass that scores every automatic match still without a confidence.
// Rows the user confirmed (match_source "user") are never touched.

#include "core/settings/PreferenceKey.h"
#include "database/access/AppDatabase.h"
#include "library/metadata/CachedEpisodes.h"
#include "library/parse/MatchConfidence.h"
#include "library/parse/ParseEnums.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class PreferencesAccess;
class SeriesMetadataCache;

inline constexpr IntPreference kShowScorerVersionKey{"match_confidence_show_scorer_version"};
inline constexpr IntPreference kMovieScorerVersionKey{"match_confidence_movie_scorer_version"};
inline constexpr int kCurrentScorerVersion = 2;
inline const QString kRunnerUpReason = QStringLiteral("another series fits almost as well");

// Playing minutes of a file from its size and bit rate.
std::optional<double> localRuntimeOf(std::optional<qint64> bitrateKbps, std::optional<qint64> fileSize);

class MatchConfidenceScorer {
public:
    explicit MatchConfidenceScorer(db::AppDatabase& database) : m_database(database) {}

    QCoro::Task<ConfidenceResult> scoreShow(QString showName, qint64 seriesTvdbId);
    static ConfidenceResult scoreFilm(const db::LibraryMovie& row, NameAgreement nameAgreement, int resultCount,
                                      std::optional<int> matchYear);

    // Writers take the database to write through, so that they can join the
    // caller's transaction.
    static QCoro::Task<> writeShowConfidence(db::AppDatabase& database, QString showName, ConfidenceResult result);
    static QCoro::Task<> writeFilmConfidence(db::AppDatabase& database, qint64 movieId, ConfidenceResult result);

private:
    db::AppDatabase& m_database;
};

struct ConfidencePassCounts {
    int fetched = 0;
    int filmsScored = 0;
    int showsScored = 0;
};

class MatchConfidence {
public:
    static constexpr int kFetchesPerPass = 25;
    // Seeds a series' episode list; true when it was fetched and stored.
    using Fetcher = std::function<QCoro::Task<bool>(qint64 seriesTvdbId)>;

    MatchConfidence(db::AppDatabase& database, PreferencesAccess& preferences, Fetcher fetcher = {});

    QCoro::Task<ConfidencePassCounts> scoreLibrary(std::function<void(const QString&)> onShow = {},
                                                   std::function<bool()> shouldStop = {});
    QCoro::Task<bool> hasNoCachedEpisodes(qint64 seriesTvdbId);

private:
    db::AppDatabase& m_database;
    PreferencesAccess& m_preferences;
    Fetcher m_fetcher;
    MatchConfidenceScorer m_scorer;
};

// What the backfill needs of the application.
struct MatchConfidenceServices {
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<PreferencesAccess> preferences;
    SeriesMetadataCache* seriesCache = nullptr;  // none: no episode lists are fetched
};

// Scores the library; shows plus films scored, 0 on failure (logged).
QCoro::Task<int> runMatchConfidenceBackfill(MatchConfidenceServices services,
                                            std::function<void(const QString&)> onShow = {},
                                            std::function<bool()> shouldStop = {});

}  // namespace pel

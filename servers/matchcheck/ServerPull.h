// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bringing matches the user corrected on a server into the library: rows
// already identified whose ids differ from the server's while the names
// still agree take the server's ids. Nothing is identified afresh.

#include "database/schema/Records.h"
#include "library/identify/ServerIdentify.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace pel::matchcheck {

struct EpisodeIdChange {
    qint64 rowId = 0;
    qint64 seriesTvdbId = 0;
    bool operator==(const EpisodeIdChange&) const = default;
};

struct FilmIdChange {
    qint64 rowId = 0;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    bool operator==(const FilmIdChange&) const = default;
};

struct PullCounts {
    int episodes = 0;
    int films = 0;
};

QList<EpisodeIdChange> episodeTvdbIdChanges(const QList<db::LibraryEpisode>& rows,
                                            const QList<ServerSeriesItem>& server);
QList<FilmIdChange> movieIdChanges(const QList<db::LibraryMovie>& rows, const QList<ServerFilmItem>& server);

// The series name of a TheTVDB id (the metadata cache, then the service);
// none when neither has one.
using SeriesNameOf = std::function<QCoro::Task<std::optional<QString>>(qint64 tvdbId)>;

// Writes the kept changes, episodes first, each kind in one transaction.
// Failures propagate; a failed transaction leaves its rows as they were.
QCoro::Task<PullCounts> applyServerMatchFacts(db::AppDatabase& database, QList<ServerSeriesItem> series,
                                              QList<ServerFilmItem> films, SeriesNameOf seriesName);

// The cached series' name, else the service's "name".
SeriesNameOf cachedThenOnlineSeriesName(db::AppDatabase& database, MetadataProxyClient* client);

// Gathers every saved server's ids through the identification pass's
// enumeration and applies them; (0, 0) with online mode off.
QCoro::Task<PullCounts> pullServerMatchChanges(db::AppDatabase& database, ServerIdentify& servers,
                                               SeriesNameOf seriesName, bool onlineMode);

// "Pulled 3 match changes from your servers", or that nothing differs.
QString pullNotice(const PullCounts& counts);

}  // namespace pel::matchcheck

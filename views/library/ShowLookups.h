// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the show page and the episode page read of the metadata cache, and the
// folder name a show card shows beside the show's own name.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace pel::db {
class AppDatabase;
}

namespace pel::views {

// The cached series' description, trimmed; none when the series is not cached
// or has no description.
QCoro::Task<std::optional<QString>> cachedSeriesOverview(db::AppDatabase& database, qint64 tvdbId);
// The cached episode of that season and number of the series, or none.
QCoro::Task<std::optional<db::CachedEpisode>> cachedEpisodeFor(db::AppDatabase& database, qint64 episode, qint64 season,
                                                               qint64 tvdbId);
// The name of the show folder of a path (season, specials and extras folders
// climbed out of); the whole folder when it has no name; empty on failure.
QString showFolderLabel(const QString& path);

// The two cache lookups, remembered per argument while a page uses them, so a
// rebuild of the page does not read them again. Interface thread only.
class ShowPageLookups : public QObject {
    Q_OBJECT
public:
    explicit ShowPageLookups(db::AppDatabase* database, QObject* parent = nullptr);
    ~ShowPageLookups() override;

    // None while it is being read (`arrived` follows, unless the answer was
    // ready at once), or when there is none.
    std::optional<QString> overview(qint64 tvdbId);
    std::optional<db::CachedEpisode> episode(qint64 episode, qint64 season, qint64 tvdbId);
    // Forgets every answer, so the next page reads the cache afresh.
    void forget();

signals:
    // A lookup ended with something to show.
    void arrived();

private:
    // Static, so a page gone before its answer arrives is never touched.
    static QCoro::Task<> readOverview(QPointer<ShowPageLookups> self, db::AppDatabase* database, qint64 tvdbId,
                                      quint64 round);
    static QCoro::Task<> readEpisode(QPointer<ShowPageLookups> self, db::AppDatabase* database, qint64 episode,
                                     qint64 season, qint64 tvdbId, quint64 round);

    db::AppDatabase* m_database = nullptr;
    // Bumped by `forget`, so an answer read before it is dropped.
    quint64 m_round = 0;
    // Inside a call that asks: an answer ready at once is returned, not announced.
    bool m_asking = false;
    // Read or being read (none until it arrives).
    QHash<qint64, std::optional<QString>> m_overviews;
    QHash<QString, std::optional<db::CachedEpisode>> m_episodes;  // "season:episode:series"
};

}  // namespace pel::views

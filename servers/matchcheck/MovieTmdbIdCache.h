// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The audit's memory of which TMDB id the metadata service gives a film
// (also "none"), kept in "movie_tmdb_ids.json" so repeated audits ask only
// about new films and about answers that have grown old. Read once per run,
// written 3 s after the last change through a ".tmp" file and a rename.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace pel::matchcheck {

struct MovieTmdbEntry {
    std::optional<qint64> tmdb;
    QDateTime at;  // UTC
};

// Film ids in file order (the order the file is written in).
struct MovieTmdbMap {
    QList<qint64> order;
    QHash<qint64, MovieTmdbEntry> entries;
    void put(qint64 film, MovieTmdbEntry entry);
};

inline constexpr int kMovieTmdbCacheLimit = 20000;
inline constexpr qint64 kMovieTmdbFileLimit = 4194304;

// Blocking; an unreadable file gives what was read before the failure.
MovieTmdbMap readMovieTmdbFile(const QString& path);
// Blocking; the newest 20,000 entries. Throws on failure.
void writeMovieTmdbFile(const QString& path, const MovieTmdbMap& map, const QDateTime& now);

struct MovieTmdbLookup {
    bool found = false;
    std::optional<qint64> tmdb;
};

class MovieTmdbIdCache {
public:
    // `file`: the store file's path; `now` none: the system clock.
    explicit MovieTmdbIdCache(QString file, std::function<QDateTime()> now = {},
                              std::chrono::milliseconds writeDelay = std::chrono::seconds(3));
    ~MovieTmdbIdCache();

    const QString& file() const { return m_file; }
    QCoro::Task<const MovieTmdbMap*> load();
    QCoro::Task<MovieTmdbLookup> lookup(qint64 film);
    QCoro::Task<> remember(qint64 film, std::optional<qint64> tmdb);
    QCoro::Task<> flush();
    bool writePending() const;

private:
    QDateTime now() const;

    QString m_file;
    std::function<QDateTime()> m_now;
    std::chrono::milliseconds m_writeDelay;
    std::optional<MovieTmdbMap> m_map;
    std::optional<QFuture<MovieTmdbMap>> m_pending;
    std::unique_ptr<QTimer> m_timer;
    bool m_dirty = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel::matchcheck

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the library tab benchmarks share: the widget application, the tabs'
// quick actions, and the library they open, a real database of `rows`
// episodes (40 to a show) and as many films.

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/WidgetApplication.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "tests/support/LibrarySlotRecorder.h"

#include <QApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace pel::bench {

// Row counts need not be a multiple of this, so the tab benchmarks round up when they work out how
// many shows to expect: 10,000 rows give 250 shows, and 10,001 would give 251.
inline constexpr int kEpisodesPerShow = 40;

// The library tabs' quick actions, which the benchmarks do not run.
inline test::LibrarySlotRecorder& tabActions()
{
    static test::LibrarySlotRecorder recorder;
    return recorder;
}

inline void ensureApplication()
{
    widgetApplication();
}

// Members are destroyed in reverse order, so the database goes first, while the key store and the
// directory it was opened with still exist. Keep `database` last.
struct Library {
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    std::unique_ptr<db::AppDatabase> database;
};

// A database of `rows` episodes (40 to a show) and as many films.
inline std::unique_ptr<Library> library(int rows)
{
    auto l = std::make_unique<Library>();
    l->database = std::make_unique<db::AppDatabase>(bench::scratchDatabaseConnection(l->dir.path(), l->store));
    std::function<int(db::SqliteConnection&)> fill = [rows](db::SqliteConnection& c) {
        // One transaction spans all the inserts. Without it SQLite would commit each statement by
        // itself, 200,000 times for 100,000 rows.
        c.execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < rows; ++i) {
            // Each show has four seasons of ten episodes. Row 57 is show 1, season 1 + 17 / 10 =
            // 2, episode 8.
            const int show = i / kEpisodesPerShow;
            const int season = 1 + (i % kEpisodesPerShow) / 10, episode = 1 + i % 10;
            const QString name = QStringLiteral("Show %1").arg(show);
            const QString file = QStringLiteral("%1 - S%2E%3.mkv").arg(name).arg(season).arg(episode);
            const QString path = QStringLiteral("/media/tv/%1/Season %2/%3").arg(name).arg(season).arg(file);
            // Shows whose number divides by three (0, 3, 6 and so on) get a null series id, so the
            // table mixes shows with and without one.
            c.execute(
                QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension, show_name, "
                               "season, episode, series_tvdb_id, match_status, video_codec, integrity_status, "
                               "quality_verdict) VALUES (?, ?, '.mkv', ?, ?, ?, ?, 'Matched', 'hevc', 'OK', "
                               "'good')"),
                db::Values{db::Value(path), db::Value(file), db::Value(name), db::Value(qint64(season)),
                           db::Value(qint64(episode)), show % 3 ? db::Value(qint64(1000 + show)) : db::Value(nullptr)});
            // Scrambles the titles against insertion order: with 10,000 rows, films 1 and 2 get
            // numbers 7919 and 5838. Numbers stay unique as long as `rows` is not a multiple of
            // the prime 7919, and the product fits an int up to i = 271,181.
            const QString title = QStringLiteral("Film number %1 of the library").arg((i * 7919) % rows);
            const QString filmPath = QStringLiteral("/media/library/Movies/%1/%2.mkv").arg(i).arg(title);
            // The tmdb id is the loop index, which the chosen names benchmark relies on to name
            // films and to find film 10.
            c.execute(QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, title, year, "
                                     "tmdb_id, match_status, match_confidence, video_codec, resolution, genres_json) "
                                     "VALUES (?, ?, '.mkv', ?, ?, ?, 'Matched', 90, 'hevc', '4K', '[\"Drama\"]')"),
                      db::Values{db::Value(filmPath), db::Value(filmPath.section(u'/', -1)), db::Value(title),
                                 db::Value(QString::number(1950 + i % 70)), db::Value(qint64(i))});
        }
        c.execute(QStringLiteral("COMMIT"));
        return 0;
    };
    // Blocks until the worker has committed, so the caller gets a filled database.
    syncWait(l->database->onWorker(std::move(fill)));
    return l;
}

}  // namespace pel::bench

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A library of films in byte-identical pairs, for the benchmarks of the
// duplicate scan's readers: film n is "Film n (2001).mkv" and its "copy of"
// beside it, with the same size and hash, so a scan finds `groups` groups of two.

#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"

#include <QString>

#include <functional>

namespace pel::bench {

inline void fillDuplicateFilmPairs(db::AppDatabase& database, int groups)
{
    std::function<int(db::SqliteConnection&)> fill = [groups](db::SqliteConnection& c) {
        c.execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < groups * 2; ++i) {
            const int film = i / 2;
            const QString path = QStringLiteral("/media/Films/Film %1 (2001)/%2Film %1 (2001).mkv")
                                     .arg(film)
                                     .arg(i % 2 == 0 ? QString() : QStringLiteral("copy of "));
            c.execute(
                QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, file_size, "
                               "resolution, video_codec, file_hash, title, year, added_at, match_status, "
                               "integrity_status, quality_verdict, quality_score) VALUES (?, ?, '.mkv', ?, "
                               "'1080p', 'hevc', ?, ?, '2001', 1700000000, 'Matched', 'Unknown', 'good', "
                               "7.5)"),
                db::Values{db::Value(path), db::Value(path.section(u'/', -1)), db::Value(qint64(film) * 1000 + 4000000),
                           db::Value(QStringLiteral("h%1").arg(film)), db::Value(QStringLiteral("Film %1").arg(film))});
        }
        c.execute(QStringLiteral("COMMIT"));
        return 0;
    };
    syncWait(database.onWorker(std::move(fill)));
}

}  // namespace pel::bench

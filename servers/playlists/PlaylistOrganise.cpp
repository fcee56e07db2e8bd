// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/playlists/PlaylistOrganise.h"

#include "database/access/AppDatabase.h"
#include "database/queries/ServerQueries.h"
#include "database/schema/Records.h"
#include "naming/organise/FolderMap.h"

#include <QHash>

namespace pel::servers {

namespace {

// Turns a list of file paths into organise candidates. The library tables are read in batches of
// at most 400 paths and the rows gathered by path in a hash. The answer is then built by walking
// the given paths again, so its order and repeats come from the caller and not from the database.
constexpr qsizetype kBatch = 400;

}  // namespace

QCoro::Task<QList<OrganiseCandidate>> organiseCandidatesForPaths(db::AppDatabase& database, QStringList paths)
{
    QList<OrganiseCandidate> out;
    if (paths.isEmpty())
        co_return out;
    QHash<QString, OrganiseCandidate> byPath;
    for (qsizetype from = 0; from < paths.size(); from += kBatch) {
        const QStringList batch = paths.mid(from, kBatch);
        const db::LibraryRowsAtPaths rows = co_await db::libraryRowsAtPaths(database, batch);
        // The order of these three loops settles ties: a later insert replaces an earlier one
        // under the same path.
        for (const db::LibraryEpisode& row : rows.episodes)
            byPath.insert(row.filePath, candidateFromEpisode(row));
        for (const db::LibraryMovie& row : rows.films)
            byPath.insert(row.filePath, candidateFromMovie(row));
        for (const db::LibraryMediaItem& row : rows.media)
            byPath.insert(row.filePath, candidateFromMediaRow(row));
    }
    for (const QString& path : paths)
        if (const auto it = byPath.constFind(path); it != byPath.constEnd())
            out << *it;
    co_return out;
}

}  // namespace pel::servers

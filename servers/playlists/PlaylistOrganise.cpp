// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/playlists/PlaylistOrganise.h"

#include "database/access/AppDatabase.h"
#include "database/schema/Records.h"
#include "naming/organise/FolderMap.h"

#include <QHash>

namespace pel::servers {

namespace {

constexpr qsizetype kBatch = 400;

QString inClause(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("WHERE file_path IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace

QCoro::Task<QList<OrganiseCandidate>> organiseCandidatesForPaths(db::AppDatabase& database, QStringList paths)
{
    QList<OrganiseCandidate> out;
    if (paths.isEmpty())
        co_return out;
    QHash<QString, OrganiseCandidate> byPath;
    for (qsizetype from = 0; from < paths.size(); from += kBatch) {
        const QStringList batch = paths.mid(from, kBatch);
        db::Values args;
        for (const QString& p : batch)
            args.push_back(db::Value(p));
        const QString where = inClause(batch.size());
        const QList<db::LibraryEpisode> episodes = co_await database.selectRecords<db::LibraryEpisode>(where, args);
        for (const db::LibraryEpisode& row : episodes)
            byPath.insert(row.filePath, candidateFromEpisode(row));
        const QList<db::LibraryMovie> films = co_await database.selectRecords<db::LibraryMovie>(where, args);
        for (const db::LibraryMovie& row : films)
            byPath.insert(row.filePath, candidateFromMovie(row));
        const QList<db::LibraryMediaItem> media = co_await database.selectRecords<db::LibraryMediaItem>(where, args);
        for (const db::LibraryMediaItem& row : media)
            byPath.insert(row.filePath, candidateFromMediaRow(row));
    }
    for (const QString& path : paths)
        if (const auto it = byPath.constFind(path); it != byPath.constEnd())
            out << *it;
    co_return out;
}

}  // namespace pel::servers

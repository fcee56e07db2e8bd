// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/ScanLibraryRows.h"

#include "core/log/Log.h"
#include "core/regex/EcmaRegex.h"
#include "library/probe/FileRules.h"
#include "library/probe/ToolPaths.h"
#include "library/storage/StorageHealth.h"

#include <QRegularExpression>

namespace pel {

using db::Value;
using db::Values;

db::Table libraryTableName(LibraryTable table)
{
    switch (table) {
        case LibraryTable::episodes: return db::tables::libraryEpisodes;
        case LibraryTable::movies: return db::tables::libraryMovies;
        case LibraryTable::mediaItems: break;
    }
    return db::tables::libraryMediaItems;
}

QString homeVideoTitle(const QString& fileName)
{
    const QString stem = pathStem(fileName);
    static const QRegularExpression runs(QStringLiteral("[._]+"));
    QString title = stem;
    title.replace(runs, QStringLiteral(" "));
    title = title.trimmed();
    return title.isEmpty() ? stem : title;
}

std::pair<QString, QString> rootPathRange(const QString& rootPath)
{
    // The bound covers every code point after the prefix, not only those below U+FFFF.
    const QString prefix = withTrailingSeparator(canonicalPathText(rootPath));
    return {prefix, prefixRangeUpperBound(prefix)};
}

namespace {
std::optional<QString> optText(const Value& v)
{
    return v.isText() ? std::optional(v.text()) : std::nullopt;
}
}  // namespace

QCoro::Task<QSet<QString>> untouchedHomeVideoPaths(db::AppDatabase& database, QString rootPath)
{
    const auto [prefix, upper] = rootPathRange(rootPath);
    const db::QueryResult r = co_await db::scannedHomeVideoRows(database, prefix, upper);
    QSet<QString> kept;
    for (const Values& row : r.rows) {
        if (!row[0].isText())
            continue;
        const QString path = row[0].text();
        const QString name = row[1].isText() ? row[1].text() : QString();
        if (optText(row[2]) != homeVideoTitle(name))
            continue;
        const QString album = optText(row[3]).value_or(QString()).toLower();
        if (album != lastPathSegment(path.left(path.lastIndexOf(QLatin1Char('/')))).toLower())
            continue;
        const QString tags = optText(row[4]).value_or(QString()).trimmed();
        if (!tags.isEmpty() && tags != QLatin1String("[]"))
            continue;
        if (!row[5].isNull() || !row[6].isNull())
            continue;
        kept.insert(path);
    }
    co_return kept;
}

QCoro::Task<bool> rootNeedsDisplayPaths(db::AppDatabase& database, QString rootPath)
{
    const auto [prefix, upper] = rootPathRange(rootPath);
    for (LibraryTable t : kLibraryTables) {
        if (co_await db::countMissingDisplayPaths(database, libraryTableName(t), prefix, upper) > 0)
            co_return true;
    }
    co_return false;
}

QCoro::Task<qint64> fillDisplayPaths(db::AppDatabase& database, QHash<QString, QString> displayPaths)
{
    QList<std::pair<QString, QString>> entries;
    for (auto it = displayPaths.cbegin(); it != displayPaths.cend(); ++it)
        entries.append({it.key(), it.value()});
    QList<db::Table> tables;
    for (LibraryTable t : kLibraryTables)
        tables << libraryTableName(t);
    auto awaitedValue = co_await db::fillMissingDisplayPaths(database, std::move(entries), std::move(tables));
    co_return awaitedValue;
}

QCoro::Task<> stampSizeAndDate(db::AppDatabase& database, QHash<QString, SizeAndDate> stamps)
{
    if (stamps.isEmpty())
        co_return;
    QList<QPair<QString, db::FileStatChange>> changes;
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it) {
        db::FileStatChange c;
        c.isEpisode = it->isEpisode;
        c.size = it->size;
        c.modifiedAt = it->modifiedAt;
        changes.append({it.key(), c});
    }
    co_await database.updateFileStats(std::move(changes));
}

QCoro::Task<> stampLastScan(db::AppDatabase& database, qint64 rootId, QDateTime time)
{
    co_await database.setLibraryRootLastScan(rootId, time);
}

QCoro::Task<qint64> pruneRowsInPelFolders(db::AppDatabase& database, QString rootPath)
{
    const QString base = canonicalPathText(rootPath);
    const QString inside = withTrailingSeparator(base);
    const EcmaRegex ownFolder =
        EcmaRegex::cached(QStringLiteral("[\\\\/](_originals|\\.pel-trash|\\.pel_trash)[\\\\/]"), QStringLiteral("i"));
    QHash<LibraryTable, QList<qint64>> ids;
    for (LibraryTable t : kLibraryTables) {
        const db::QueryResult r = co_await db::rowsNamingOwnFolders(database, libraryTableName(t));
        for (const Values& row : r.rows) {
            if (!row[1].isText())
                continue;
            const QString path = row[1].text();
            if (ownFolder.test(path) && path.startsWith(inside))
                ids[t] << row[0].integer();
        }
    }
    qint64 removed = co_await deleteEpisodeRowsByIds(database, ids.value(LibraryTable::episodes));
    for (LibraryTable t : kFilmAndMediaTables) {
        for (qint64 id : ids.value(t)) {
            co_await db::deleteLibraryRowById(database, libraryTableName(t), id);
            ++removed;
        }
    }
    if (removed > 0)
        logLine(QStringLiteral("pruneRowsInPelFolders"),
                QStringLiteral("removed %1 rows under %2").arg(removed).arg(base));
    co_return removed;
}

QCoro::Task<qint64> markRowsMissing(db::AppDatabase& database, LibraryTable table, QList<qint64> ids, bool missing)
{
    if (ids.isEmpty())
        co_return 0;
    auto awaitedValue = co_await db::setLibraryRowsMissing(database, libraryTableName(table), std::move(ids), missing,
                                                           !missing && table != LibraryTable::mediaItems);
    co_return awaitedValue;
}

}  // namespace pel

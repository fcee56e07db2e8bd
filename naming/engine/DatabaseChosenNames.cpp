// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/DatabaseChosenNames.h"

#include <QHash>

#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "library/parse/ShowFolder.h"

namespace pel {
namespace db_chosen_detail {

std::optional<qint64> optionalId(const db::Value& v)
{
    if (!v.isInteger())
        return std::nullopt;
    return v.integer();
}

QString textOf(const db::Value& v)
{
    return v.isText() ? v.text() : QString();
}

// Episodes in season or extras folders of one show count as one folder.
QString folderOf(const QString& path)
{
    if (!path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char('\\')))
        return QString();
    return showFolderOf(path);
}

struct ShowKey {
    QString name;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    bool operator==(const ShowKey&) const = default;
};

size_t qHash(const ShowKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.name, k.tmdbId.value_or(-1), k.tvdbId.value_or(-1), k.tmdbId.has_value(),
                      k.tvdbId.has_value());
}

}  // namespace db_chosen_detail

QCoro::Task<QList<ChosenNameRow>> readChosenNameRows(db::AppDatabase& database)
{
    using namespace db_chosen_detail;
    const db::QueryResult result = co_await db::chosenNameOverrideRows(database);
    QList<ChosenNameRow> rows;
    rows.reserve(qsizetype(result.rows.size()));
    for (const db::Values& r : result.rows)
        rows.append(ChosenNameRow{r[0].integer(), textOf(r[1]), optionalId(r[2]), optionalId(r[3]), textOf(r[4])});
    co_return rows;
}

QCoro::Task<LibraryNameIndex> readLibraryNameIndex(db::AppDatabase& database)
{
    using namespace db_chosen_detail;
    LibraryNameIndex index;

    const db::QueryResult shows = co_await db::libraryShowNameRows(database);
    QHash<ShowKey, qsizetype> showAt;
    for (const db::Values& r : shows.rows) {
        const ShowKey key{textOf(r[0]), optionalId(r[1]), optionalId(r[2])};
        auto it = showAt.constFind(key);
        if (it == showAt.constEnd()) {
            it = showAt.insert(key, index.shows.size());
            index.shows.append(LibraryShowName{key.name, key.tmdbId, key.tvdbId, {}});
        }
        const QString folder = folderOf(textOf(r[3]));
        if (!folder.isEmpty())
            index.shows[*it].folders.insert(folder);
    }

    const db::QueryResult series = co_await db::cachedNamesOfLibrarySeries(database);
    for (const db::Values& r : series.rows)
        index.seriesNames.append({r[0].integer(), textOf(r[1])});

    const db::QueryResult films = co_await db::libraryFilmNameRows(database);
    for (const db::Values& r : films.rows)
        index.films.append(LibraryFilmName{textOf(r[0]), optionalId(r[1]), optionalId(r[2]), textOf(r[3])});
    co_return index;
}

QCoro::Task<ChosenNames> readChosenNames(db::AppDatabase& database)
{
    const QList<ChosenNameRow> rows = co_await readChosenNameRows(database);
    if (rows.isEmpty())
        co_return ChosenNames(ChosenNames::empty());
    const LibraryNameIndex index = co_await readLibraryNameIndex(database);
    ChosenNames names = buildChosenNames(index, rows);
    co_return names;
}

DatabaseChosenNames::DatabaseChosenNames(db::AppDatabase& database, QObject* parent)
    : QObject(parent), m_database(database), m_cache([this]() { return readChosenNames(m_database); })
{
    for (const db::Table table :
         {db::tables::titleOverrides, db::tables::libraryEpisodes, db::tables::libraryMovies, db::tables::cachedSeries})
        m_database.onTableChanges(this, table, std::nullopt, [this] { m_cache.tableChanged(); });
}

QCoro::Task<std::optional<ChosenNames>> DatabaseChosenNames::readOrNull(QString label)
{
    std::optional<ChosenNames> names = co_await readChosenNamesOrNull(m_cache, label);
    co_return names;
}

QCoro::Task<ChosenNames> DatabaseChosenNames::readOrEmpty(QString label)
{
    ChosenNames names = co_await readChosenNamesOrEmpty(m_cache, label);
    co_return names;
}

}  // namespace pel

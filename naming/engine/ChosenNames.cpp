// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/ChosenNames.h"

#include <exception>

#include "naming/engine/NameSanitizer.h"
#include "core/log/Log.h"

namespace pel {
namespace chosen_names_detail {

// Finds the name chosen for a show or film by its TVDB or TMDB id, and holds back a chosen name
// that collides with another title in the library. buildChosenNames compares the rows with the
// library index and with one another, then hands rows and clashes to ChosenNames, where showName
// and movieTitle treat a clashing row as absent. Names are compared as normalized title keys.
// ChosenNamesCache keeps a finished read until tableChanged, and the two functions at the end turn
// a failed read into null or an empty set.
bool positive(std::optional<qint64> id)
{
    return id && *id > 0;
}
// Two missing ids are no match; otherwise titles without ids would pass for the same one.
bool idMatches(std::optional<qint64> a, std::optional<qint64> b)
{
    return a && b && *a == *b;
}
bool isBlank(const QString& s)
{
    return s.trimmed().isEmpty();
}

}  // namespace chosen_names_detail

ChosenNames::ChosenNames(QList<ChosenNameRow> rows, QHash<qint64, QString> clashes) : m_clashes(std::move(clashes))
{
    using namespace chosen_names_detail;
    for (const ChosenNameRow& row : rows) {
        const bool movie = row.kind == QLatin1String("movie");
        if (!movie && row.kind != QLatin1String("show"))
            continue;
        m_rows.append(row);
        // A row is entered under each id above zero, so either one finds it. If two rows of a kind
        // share an id, the later one replaces the earlier in that index, though m_rows keeps both.
        if (positive(row.tvdbId))
            (movie ? m_moviesByTvdb : m_showsByTvdb).insert(*row.tvdbId, row);
        if (positive(row.tmdbId))
            (movie ? m_moviesByTmdb : m_showsByTmdb).insert(*row.tmdbId, row);
    }
}

const ChosenNames& ChosenNames::empty()
{
    static const ChosenNames none;
    return none;
}

std::optional<ChosenNameRow> ChosenNames::lookup(const QString& kind, std::optional<qint64> tmdbId,
                                                 std::optional<qint64> tvdbId) const
{
    using namespace chosen_names_detail;
    const bool movie = kind == QLatin1String("movie");
    if (positive(tvdbId)) {
        const auto& byTvdb = movie ? m_moviesByTvdb : m_showsByTvdb;
        const auto it = byTvdb.constFind(*tvdbId);
        if (it != byTvdb.constEnd())
            return *it;
    }
    if (!positive(tmdbId))
        return std::nullopt;
    const auto& byTmdb = movie ? m_moviesByTmdb : m_showsByTmdb;
    const auto it = byTmdb.constFind(*tmdbId);
    if (it == byTmdb.constEnd())
        return std::nullopt;
    // A TMDB hit must not contradict the TVDB id asked for. Asking for TVDB 10 and TMDB 7 finds
    // nothing under 10; a row under 7 that carries TVDB 20 is refused, while one without a TVDB id
    // is accepted.
    if (positive(tvdbId) && it->tvdbId && *it->tvdbId != *tvdbId)
        return std::nullopt;
    return *it;
}

std::optional<ChosenNameRow> ChosenNames::lookupUsable(const QString& kind, std::optional<qint64> tmdbId,
                                                       std::optional<qint64> tvdbId) const
{
    auto row = lookup(kind, tmdbId, tvdbId);
    if (row && m_clashes.contains(row->id))
        return std::nullopt;
    return row;
}

std::optional<QString> ChosenNames::showName(std::optional<qint64> tvdbId, std::optional<qint64> tmdbId) const
{
    // The ids swap places here: this method takes TVDB first, lookupUsable takes TMDB first. Both
    // have the same type, so a mix-up would compile.
    const auto row = lookupUsable(QStringLiteral("show"), tmdbId, tvdbId);
    if (!row)
        return std::nullopt;
    return row->name;
}

std::optional<QString> ChosenNames::movieTitle(std::optional<qint64> tvdbId, std::optional<qint64> tmdbId) const
{
    const auto row = lookupUsable(QStringLiteral("movie"), tmdbId, tvdbId);
    if (!row)
        return std::nullopt;
    return row->name;
}

QString libraryFilmYear(const LibraryNameIndex& index, std::optional<qint64> tvdbId, std::optional<qint64> tmdbId)
{
    using namespace chosen_names_detail;
    for (const LibraryFilmName& film : index.films) {
        const bool hit = idMatches(film.tvdbId, tvdbId) || idMatches(film.tmdbId, tmdbId);
        if (hit && !film.year.isEmpty())
            return film.year;
    }
    return QString(QLatin1String(""));
}

// Returns the name that is already taken, or nothing. titleKey must come in normalized, since it
// is compared as it stands.
std::optional<QString> findNameClash(const LibraryNameIndex& index, const QString& kind, const QString& titleKey,
                                     const QList<ChosenNameRow>& rows, std::optional<qint64> tmdbId,
                                     std::optional<qint64> tvdbId, const std::optional<QString>& givenYear)
{
    using namespace chosen_names_detail;
    if (titleKey.isEmpty())
        return std::nullopt;
    const bool movie = kind == QLatin1String("movie");
    QString year;

    if (!movie) {
        QList<const LibraryShowName*> own;
        QSet<QString> ownFolders;
        QSet<QString> ownKeys;
        for (const LibraryShowName& show : index.shows) {
            if (idMatches(show.tvdbId, tvdbId) || idMatches(show.tmdbId, tmdbId)) {
                own.append(&show);
                ownFolders.unite(show.folders);
                ownKeys.insert(normalizeTitleKey(show.name));
            }
        }
        for (const LibraryShowName& show : index.shows) {
            if (own.contains(&show))
                continue;
            const QString key = normalizeTitleKey(show.name);
            // A library entry without ids is taken for the same show if it shares a folder or a
            // name key with an entry that matched by id. Without this, a show would clash with its
            // own unidentified copy.
            if (!show.tvdbId && !show.tmdbId && (show.folders.intersects(ownFolders) || ownKeys.contains(key)))
                continue;
            if (!isBlank(show.name) && key == titleKey)
                return show.name;
        }
        for (const auto& [seriesId, name] : index.seriesNames) {
            if (tvdbId && seriesId == *tvdbId)
                continue;
            if (!isBlank(name) && normalizeTitleKey(name) == titleKey)
                return name;
        }
    } else {
        // Films clash only when the year agrees too: a 1984 film and a 2021 film may share a
        // title. A given year takes precedence over the library's.
        year = givenYear ? *givenYear : libraryFilmYear(index, tvdbId, tmdbId);
        for (const LibraryFilmName& film : index.films) {
            if (idMatches(film.tvdbId, tvdbId) || idMatches(film.tmdbId, tmdbId))
                continue;
            if (!isBlank(film.title) && normalizeTitleKey(film.title) == titleKey && film.year == year)
                return film.title;
        }
    }

    for (const ChosenNameRow& other : rows) {
        if ((other.kind == QLatin1String("movie")) != movie)
            continue;
        if (isBlank(other.name) || normalizeTitleKey(other.name) != titleKey)
            continue;
        // A shared id means the same title, which is also how a row skips itself when the full
        // list is passed in. A row without ids gets past this test but can't match the library
        // below, so it is skipped there.
        if (idMatches(other.tvdbId, tvdbId) || idMatches(other.tmdbId, tmdbId))
            continue;
        bool inLibrary = false;
        if (!movie) {
            for (const LibraryShowName& show : index.shows)
                if (idMatches(show.tvdbId, other.tvdbId) || idMatches(show.tmdbId, other.tmdbId))
                    inLibrary = true;
        } else {
            for (const LibraryFilmName& film : index.films)
                if (idMatches(film.tvdbId, other.tvdbId) || idMatches(film.tmdbId, other.tmdbId))
                    inLibrary = true;
        }
        if (!inLibrary)
            continue;
        if (!movie)
            return other.name;
        if (libraryFilmYear(index, other.tvdbId, other.tmdbId) == year)
            return other.name;
    }
    return std::nullopt;
}

// If two shows in the library are both given the name "Kingdom", each row finds the other and
// neither name is usable.
QHash<qint64, QString> findChosenNameClashes(const LibraryNameIndex& index, const QList<ChosenNameRow>& rows)
{
    QHash<qint64, QString> clashes;
    for (const ChosenNameRow& row : rows) {
        const auto clash = findNameClash(index, row.kind, normalizeTitleKey(row.name), rows, row.tmdbId, row.tvdbId);
        if (clash)
            clashes.insert(row.id, *clash);
    }
    return clashes;
}

ChosenNames buildChosenNames(const LibraryNameIndex& index, const QList<ChosenNameRow>& rows)
{
    if (rows.isEmpty())
        return ChosenNames::empty();
    return ChosenNames(rows, findChosenNameClashes(index, rows));
}

QCoro::Task<ChosenNames> ChosenNamesCache::get()
{
    // Copies: QCoro may move from the returned lvalue, which would empty the cache.
    const std::shared_ptr<State> state = m_state;
    if (state->cached)
        co_return ChosenNames(*state->cached);
    // Remembers which state of the table this read belongs to. If tableChanged moves the
    // generation from 3 to 4 during the await, the caller still gets the result, but it isn't
    // cached and the next call reads again.
    const quint64 generation = state->generation;
    ChosenNames read = co_await state->reader();
    if (generation == state->generation)
        state->cached = read;
    co_return read;
}

// Both steps are needed: the reset drops a finished read, and the new generation keeps one still
// under way from being stored.
void ChosenNamesCache::tableChanged()
{
    ++m_state->generation;
    m_state->cached.reset();
}

// Null tells the caller that the read failed, as distinct from a set with no chosen names.
QCoro::Task<std::optional<ChosenNames>> readChosenNamesOrNull(ChosenNamesCache& cache, QString label)
{
    try {
        co_return co_await cache.get();
    } catch (const std::exception& e) {
        logLine(label, QStringLiteral("chosen names could not be read: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<ChosenNames> readChosenNamesOrEmpty(ChosenNamesCache& cache, QString label)
{
    try {
        // The await has to stay inside the try block, or an exception from the reader would bypass
        // the handler.
        co_return co_await cache.get();
    } catch (const std::exception&) {
        logLine(label, QStringLiteral("chosen names could not be read, using the service's names"));
    }
    co_return ChosenNames(ChosenNames::empty());
}

}  // namespace pel

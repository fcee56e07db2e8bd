// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/LibraryListRows.h"

#include "database/access/AppDatabase.h"

#include <QMutex>
#include <QMutexLocker>

#include <array>
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace pel::db {

namespace {
struct TextHash {
    size_t operator()(const QString& text) const { return qHash(text); }
};
}  // namespace

const QString* sharedCopyOf(const QString& text)
{
    // Node-based, so a copy stays where it is while the set grows.
    static QMutex lock;
    static std::unordered_set<QString, TextHash>* const copies = new std::unordered_set<QString, TextHash>;
    const QMutexLocker held(&lock);
    return &*copies->insert(text).first;
}

void OptionalText::set(const QString& text)
{
    // Not null, so an empty text still counts as present.
    static const QString present = QStringLiteral("");
    m_text = text.isEmpty() ? present : text;
}

const QString& SharedText::empty()
{
    static const QString none;
    return none;
}

namespace {

QStringView lastPartOf(const QString& path)
{
    return QStringView(path).sliced(path.lastIndexOf(u'/') + 1);
}

// Whether a stored track list names a track: an inventory of ours whose list
// holds at least one entry. Worked out by the engine so that the list's text
// never leaves it.
const QString kHasTracks = QStringLiteral(
    "CASE WHEN tracks_json IS NULL OR tracks_json = '' OR NOT json_valid(tracks_json) THEN 0 "
    "WHEN json_extract(tracks_json, '$.schema') IS NOT 'pel-track-inventory' "
    "OR json_type(tracks_json, '$.version') IS NOT 'integer' OR json_extract(tracks_json, '$.version') > 1 "
    "OR json_type(tracks_json, '$.tracks') IS NOT 'array' THEN 0 "
    "ELSE EXISTS (SELECT 1 FROM json_each(tracks_json, '$.tracks') WHERE type = 'object') END");

// What a null stands for in the statuses that are never null.
const QString kUnknownStatus = QStringLiteral("Unknown");
const QString kUnknownVerdict = QStringLiteral("unknown");

// Rows mostly repeat the text of the row before in each shared column: that
// copy is taken again without a look-up.
class ColumnTexts {
public:
    SharedOptionalText optional(const Value& v)
    {
        if (!v.isText())
            return std::nullopt;
        return SharedOptionalText(std::optional<QString>(shared(v.text())));
    }
    SharedText text(const Value& v, const QString& absent)
    {
        return SharedText(v.isText() ? shared(v.text()) : absent);
    }

private:
    const QString& shared(const QString& text)
    {
        if (!m_last || *m_last != text)
            m_last = sharedCopyOf(text);
        return *m_last;
    }
    const QString* m_last = nullptr;
};

std::optional<QString> textOf(const Value& v)
{
    return v.isText() ? std::optional<QString>(v.text()) : std::nullopt;
}
std::optional<qint64> integerOf(const Value& v)
{
    return v.isInteger() ? std::optional<qint64>(v.integer()) : std::nullopt;
}
bool flagOf(const Value& v)
{
    return v.isInteger() && v.integer() != 0;
}

// One listed column: its name in the table, the row's member and the
// record's member it stands for. How it is held follows from the row
// member's type: a text of the row's own (`QString`, `OptionalText`), a
// shared text (`SharedOptionalText`, or `SharedText` with `absent` for a
// null), a number (`qint64` for the id, `OptionalNumber`) or a flag.
template <class Held, class RowPart, class Stored, class Rec>
struct Column {
    const char* sql;
    Held RowPart::*rowField;
    Stored Rec::*recordField;
    const QString* absent = nullptr;

    QString select() const { return QLatin1String(sql); }
    void read(RowPart& row, const Value& v, ColumnTexts& texts) const
    {
        Held& held = row.*rowField;
        if constexpr (std::is_same_v<Held, qint64>)
            held = v.isInteger() ? v.integer() : 0;
        else if constexpr (std::is_same_v<Held, QString>)
            held = v.isText() ? v.text() : QString();
        else if constexpr (std::is_same_v<Held, OptionalText>)
            held = textOf(v);
        else if constexpr (std::is_same_v<Held, OptionalNumber>)
            held = integerOf(v);
        else if constexpr (std::is_same_v<Held, SharedOptionalText>)
            held = texts.optional(v);
        else if constexpr (std::is_same_v<Held, SharedText>)
            held = texts.text(v, *absent);
        else if constexpr (std::is_same_v<Held, bool>)
            held = flagOf(v);
        else
            static_assert(std::is_same_v<Held, bool>, "a listed column is held in one of the forms above");
    }
    void take(RowPart& row, const Rec& record) const { row.*rowField = record.*recordField; }
    void give(const RowPart& row, Rec& record) const { record.*recordField = row.*rowField; }
};
// Written out for compilers that do not deduce an aggregate's arguments
// (clang before 17, which builds the fuzzers).
template <class Held, class RowPart, class Stored, class Rec>
Column(const char*, Held RowPart::*, Stored Rec::*) -> Column<Held, RowPart, Stored, Rec>;
template <class Held, class RowPart, class Stored, class Rec>
Column(const char*, Held RowPart::*, Stored Rec::*, const QString*) -> Column<Held, RowPart, Stored, Rec>;

// Whether the stored track list names a track. A whole record's list counts
// when it holds any text (whoever shows it decodes it); laid over a record,
// the row leaves the record's own list as it is.
template <class Rec>
struct TrackFlagColumn {
    QString select() const { return kHasTracks; }
    void read(LibraryListRowFields& row, const Value& v, ColumnTexts&) const { row.hasTracks = flagOf(v); }
    void take(LibraryListRowFields& row, const Rec& record) const
    {
        row.hasTracks = record.tracksJson && !record.tracksJson->isEmpty();
    }
    void give(const LibraryListRowFields&, Rec&) const {}
};

// A film's file name, held only where it is not the last part of the path:
// taken after the path.
struct FilmFileNameColumn {
    QString select() const { return QStringLiteral("file_name"); }
    void read(FilmListRow& row, const Value& v, ColumnTexts&) const
    {
        row.setFileName(v.isText() ? v.text() : QString());
    }
    void take(FilmListRow& row, const LibraryMovie& film) const { row.setFileName(film.fileName); }
    void give(const FilmListRow& row, LibraryMovie& film) const { film.fileName = row.fileName(); }
};

// The columns both tabs list, as `Rec` stores them.
template <class Rec>
constexpr auto commonColumns()
{
    using F = LibraryListRowFields;
    return std::tuple{
        Column{"id", &F::id, &Rec::id},
        Column{"file_path", &F::filePath, &Rec::filePath},
        Column{"display_path", &F::displayPath, &Rec::displayPath},
        Column{"resolution", &F::resolution, &Rec::resolution},
        Column{"file_size", &F::fileSize, &Rec::fileSize},
        Column{"link_count", &F::linkCount, &Rec::linkCount},
        Column{"match_confidence", &F::matchConfidence, &Rec::matchConfidence},
        Column{"subtitle_path", &F::subtitlePath, &Rec::subtitlePath},
        Column{"match_notes", &F::matchNotes, &Rec::matchNotes},
        Column{"subtitle_language", &F::subtitleLanguage, &Rec::subtitleLanguage},
        Column{"match_source", &F::matchSource, &Rec::matchSource},
        Column{"video_codec", &F::videoCodec, &Rec::videoCodec},
        Column{"audio_codec", &F::audioCodec, &Rec::audioCodec},
        Column{"hdr_format", &F::hdrFormat, &Rec::hdrFormat},
        Column{"match_status", &F::matchStatus, &Rec::matchStatus, &kUnknownStatus},
        Column{"integrity_status", &F::integrityStatus, &Rec::integrityStatus, &kUnknownStatus},
        Column{"quality_verdict", &F::qualityVerdict, &Rec::qualityVerdict, &kUnknownVerdict},
        Column{"has_subtitle", &F::hasSubtitle, &Rec::hasSubtitle},
        Column{"is_hdr", &F::isHdr, &Rec::isHdr},
        Column{"is_missing", &F::isMissing, &Rec::isMissing},
        TrackFlagColumn<Rec>{},
    };
}

// A film row's columns of its own; the file name after the path.
constexpr auto filmColumns()
{
    using R = FilmListRow;
    using M = LibraryMovie;
    return std::tuple{
        FilmFileNameColumn{},
        Column{"tmdb_id", &R::tmdbId, &M::tmdbId},
        Column{"tvdb_id", &R::tvdbId, &M::tvdbId},
        Column{"title", &R::title, &M::title},
        Column{"year", &R::year, &M::year},
        Column{"genres_json", &R::genresJson, &M::genresJson},
        Column{"poster_url", &R::posterUrl, &M::posterUrl},
    };
}

// An episode row's columns of its own.
constexpr auto episodeColumns()
{
    using R = EpisodeListRow;
    using E = LibraryEpisode;
    return std::tuple{
        Column{"file_name", &R::fileName, &E::fileName},
        Column{"series_tmdb_id", &R::seriesTmdbId, &E::seriesTmdbId},
        Column{"series_tvdb_id", &R::seriesTvdbId, &E::seriesTvdbId},
        Column{"show_name", &R::showName, &E::showName},
        Column{"season", &R::season, &E::season},
        Column{"episode", &R::episode, &E::episode},
        Column{"episode_title", &R::episodeTitle, &E::episodeTitle},
    };
}

constexpr auto kFilmColumns = std::tuple_cat(commonColumns<LibraryMovie>(), filmColumns());
constexpr auto kEpisodeColumns = std::tuple_cat(commonColumns<LibraryEpisode>(), episodeColumns());

// Calls `f(column, place)` for every column of `columns`, in their order.
template <class Columns, class F>
void eachColumn(const Columns& columns, F&& f)
{
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (f(std::get<I>(columns), I), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Columns>>{});
}

template <const auto& kColumns, class Row, class Rec>
void takeColumns(Row& row, const Rec& record)
{
    eachColumn(kColumns, [&](const auto& column, std::size_t) { column.take(row, record); });
}

template <const auto& kColumns, class Row, class Rec>
Rec giveColumns(const Row& row, Rec record)
{
    eachColumn(kColumns, [&](const auto& column, std::size_t) { column.give(row, record); });
    return record;
}

template <class Row, class Rec>
QList<Row> rowsOf(const QList<Rec>& records)
{
    QList<Row> out;
    out.reserve(records.size());
    for (const Rec& record : records)
        out.emplaceBack(record);
    return out;
}

// Reads every row of `Rec`'s table as `Row`, in id order: one statement
// naming each of `kColumns`, each value read into its row member.
template <class Row, class Rec, const auto& kColumns>
std::function<QList<Row>(SqliteConnection&)> listReader()
{
    using Columns = std::remove_cvref_t<decltype(kColumns)>;
    const QString table = QLatin1String(Rec::table().name);
    QStringList listed;
    eachColumn(kColumns, [&listed](const auto& column, std::size_t) { listed << column.select(); });
    const QString sql = QStringLiteral("SELECT ") + listed.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                        table + QStringLiteral(" ORDER BY id");
    return [sql, table](SqliteConnection& c) {
        QList<Row> out;
        c.fitPageCacheToFile();  // the table is read again later: keep its pages
        const QueryResult counted = c.query(QStringLiteral("SELECT count(*) FROM ") + table);
        if (!counted.rows.empty() && counted.rows.front().front().isInteger())
            out.reserve(qsizetype(counted.rows.front().front().integer()));
        std::array<ColumnTexts, std::tuple_size_v<Columns>> texts;
        c.queryEach(sql, {}, [&out, &texts](const QStringList&, const Values& v) {
            Row& row = out.emplaceBack();
            eachColumn(kColumns, [&](const auto& column, std::size_t i) { column.read(row, v[i], texts[i]); });
        });
        return out;
    };
}

}  // namespace

QString FilmListRow::fileName() const
{
    return ownFileName ? *ownFileName : lastPartOf(filePath).toString();
}

void FilmListRow::setFileName(const QString& name)
{
    if (lastPartOf(filePath) == name && !name.isEmpty())
        ownFileName.reset();
    else
        ownFileName = name;
}

FilmListRow::FilmListRow(const LibraryMovie& film)
{
    takeColumns<kFilmColumns>(*this, film);
}

LibraryMovie FilmListRow::over(LibraryMovie film) const
{
    return giveColumns<kFilmColumns>(*this, std::move(film));
}

QList<FilmListRow> filmListRows(const QList<LibraryMovie>& films)
{
    return rowsOf<FilmListRow>(films);
}

EpisodeListRow::EpisodeListRow(const LibraryEpisode& row)
{
    takeColumns<kEpisodeColumns>(*this, row);
}

LibraryEpisode EpisodeListRow::over(LibraryEpisode row) const
{
    return giveColumns<kEpisodeColumns>(*this, std::move(row));
}

QList<EpisodeListRow> episodeListRows(const QList<LibraryEpisode>& rows)
{
    return rowsOf<EpisodeListRow>(rows);
}

QCoro::Task<QList<FilmListRow>> libraryFilmListRows(AppDatabase& database)
{
    std::function<QList<FilmListRow>(SqliteConnection&)> read = listReader<FilmListRow, LibraryMovie, kFilmColumns>();
    QList<FilmListRow> rows = co_await database.onWorker(std::move(read));
    co_return rows;
}

QCoro::Task<QList<EpisodeListRow>> libraryEpisodeListRows(AppDatabase& database)
{
    std::function<QList<EpisodeListRow>(SqliteConnection&)> read =
        listReader<EpisodeListRow, LibraryEpisode, kEpisodeColumns>();
    QList<EpisodeListRow> rows = co_await database.onWorker(std::move(read));
    co_return rows;
}

namespace {
// The whole records of `Rec` with these ids, in the order of `ids`.
template <class Rec>
QCoro::Task<QList<Rec>> recordsByIds(AppDatabase& database, QList<qint64> ids)
{
    // Kept under the engine's limit of bound values.
    constexpr qsizetype kChunk = 500;
    QHash<qint64, Rec> byId;
    for (qsizetype start = 0; start < ids.size(); start += kChunk) {
        const QList<qint64> part = ids.mid(start, kChunk);
        QStringList marks;
        Values args;
        for (const qint64 id : part) {
            marks << QStringLiteral("?");
            args.push_back(Value(id));
        }
        const QString where = QStringLiteral("WHERE id IN (") + marks.join(QStringLiteral(", ")) + u')';
        const QList<Rec> found = co_await database.selectRecords<Rec>(where, std::move(args));
        for (const Rec& f : found)
            byId.insert(f.id, f);
    }
    QList<Rec> out;
    out.reserve(byId.size());
    for (const qint64 id : std::as_const(ids))
        if (const auto it = byId.constFind(id); it != byId.cend())
            out << *it;
    co_return out;
}

}  // namespace

QCoro::Task<QList<LibraryMovie>> libraryMoviesByIds(AppDatabase& database, QList<qint64> ids)
{
    QList<LibraryMovie> read = co_await recordsByIds<LibraryMovie>(database, std::move(ids));
    co_return read;
}

QCoro::Task<QList<LibraryEpisode>> libraryEpisodesByIds(AppDatabase& database, QList<qint64> ids)
{
    QList<LibraryEpisode> read = co_await recordsByIds<LibraryEpisode>(database, std::move(ids));
    co_return read;
}

}  // namespace pel::db

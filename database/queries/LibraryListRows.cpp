// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/LibraryListRows.h"

#include "database/access/AppDatabase.h"

#include <QMutex>
#include <QMutexLocker>

#include <array>
#include <unordered_set>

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

FilmListRow::FilmListRow(const LibraryMovie& f)
    : id(f.id),
      filePath(f.filePath),
      displayPath(f.displayPath),
      tmdbId(f.tmdbId),
      tvdbId(f.tvdbId),
      title(f.title),
      year(f.year),
      genresJson(f.genresJson),
      resolution(f.resolution),
      fileSize(f.fileSize),
      linkCount(f.linkCount),
      matchConfidence(f.matchConfidence),
      posterUrl(f.posterUrl),
      subtitlePath(f.subtitlePath),
      matchNotes(f.matchNotes),
      subtitleLanguage(f.subtitleLanguage),
      matchSource(f.matchSource),
      videoCodec(f.videoCodec),
      audioCodec(f.audioCodec),
      hdrFormat(f.hdrFormat),
      matchStatus(f.matchStatus),
      integrityStatus(f.integrityStatus),
      qualityVerdict(f.qualityVerdict),
      hasSubtitle(f.hasSubtitle),
      isHdr(f.isHdr),
      isMissing(f.isMissing),
      hasTracks(false)
{
    setFileName(f.fileName);
    // A whole record's track list is decoded by whoever shows it; here it
    // only counts when it holds any text.
    hasTracks = f.tracksJson && !f.tracksJson->isEmpty();
}

namespace {
QStringView lastPartOf(const QString& path)
{
    return QStringView(path).sliced(path.lastIndexOf(u'/') + 1);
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

LibraryMovie FilmListRow::over(LibraryMovie f) const
{
    f.id = id;
    f.filePath = filePath;
    f.displayPath = displayPath;
    f.fileName = fileName();
    f.tmdbId = tmdbId;
    f.tvdbId = tvdbId;
    f.title = title;
    f.year = year;
    f.genresJson = genresJson;
    f.resolution = resolution;
    f.fileSize = fileSize;
    f.linkCount = linkCount;
    f.matchConfidence = matchConfidence;
    f.posterUrl = posterUrl;
    f.subtitlePath = subtitlePath;
    f.matchNotes = matchNotes;
    f.subtitleLanguage = subtitleLanguage;
    f.matchSource = matchSource;
    f.videoCodec = videoCodec;
    f.audioCodec = audioCodec;
    f.hdrFormat = hdrFormat;
    f.matchStatus = matchStatus;
    f.integrityStatus = integrityStatus;
    f.qualityVerdict = qualityVerdict;
    f.hasSubtitle = hasSubtitle;
    f.isHdr = isHdr;
    f.isMissing = isMissing;
    return f;
}

QList<FilmListRow> filmListRows(const QList<LibraryMovie>& films)
{
    QList<FilmListRow> out;
    out.reserve(films.size());
    for (const LibraryMovie& f : films)
        out.emplaceBack(f);
    return out;
}

EpisodeListRow::EpisodeListRow(const LibraryEpisode& r)
    : id(r.id),
      filePath(r.filePath),
      displayPath(r.displayPath),
      fileName(r.fileName),
      seriesTmdbId(r.seriesTmdbId),
      seriesTvdbId(r.seriesTvdbId),
      showName(r.showName),
      season(r.season),
      episode(r.episode),
      episodeTitle(r.episodeTitle),
      resolution(r.resolution),
      fileSize(r.fileSize),
      linkCount(r.linkCount),
      matchConfidence(r.matchConfidence),
      subtitlePath(r.subtitlePath),
      matchNotes(r.matchNotes),
      subtitleLanguage(r.subtitleLanguage),
      matchSource(r.matchSource),
      videoCodec(r.videoCodec),
      audioCodec(r.audioCodec),
      hdrFormat(r.hdrFormat),
      matchStatus(r.matchStatus),
      integrityStatus(r.integrityStatus),
      qualityVerdict(r.qualityVerdict),
      hasSubtitle(r.hasSubtitle),
      isHdr(r.isHdr),
      isMissing(r.isMissing),
      hasTracks(r.tracksJson && !r.tracksJson->isEmpty())
{}

LibraryEpisode EpisodeListRow::over(LibraryEpisode r) const
{
    r.id = id;
    r.filePath = filePath;
    r.displayPath = displayPath;
    r.fileName = fileName;
    r.seriesTmdbId = seriesTmdbId;
    r.seriesTvdbId = seriesTvdbId;
    r.showName = showName;
    r.season = season;
    r.episode = episode;
    r.episodeTitle = episodeTitle;
    r.resolution = resolution;
    r.fileSize = fileSize;
    r.linkCount = linkCount;
    r.matchConfidence = matchConfidence;
    r.subtitlePath = subtitlePath;
    r.matchNotes = matchNotes;
    r.subtitleLanguage = subtitleLanguage;
    r.matchSource = matchSource;
    r.videoCodec = videoCodec;
    r.audioCodec = audioCodec;
    r.hdrFormat = hdrFormat;
    r.matchStatus = matchStatus;
    r.integrityStatus = integrityStatus;
    r.qualityVerdict = qualityVerdict;
    r.hasSubtitle = hasSubtitle;
    r.isHdr = isHdr;
    r.isMissing = isMissing;
    return r;
}

QList<EpisodeListRow> episodeListRows(const QList<LibraryEpisode>& rows)
{
    QList<EpisodeListRow> out;
    out.reserve(rows.size());
    for (const LibraryEpisode& r : rows)
        out.emplaceBack(r);
    return out;
}

namespace {

// Whether a stored track list names a track: an inventory of ours whose list
// holds at least one entry. Worked out by the engine so that the list's text
// never leaves it.
const QString kHasTracks = QStringLiteral(
    "CASE WHEN tracks_json IS NULL OR tracks_json = '' OR NOT json_valid(tracks_json) THEN 0 "
    "WHEN json_extract(tracks_json, '$.schema') IS NOT 'pel-track-inventory' "
    "OR json_type(tracks_json, '$.version') IS NOT 'integer' OR json_extract(tracks_json, '$.version') > 1 "
    "OR json_type(tracks_json, '$.tracks') IS NOT 'array' THEN 0 "
    "ELSE EXISTS (SELECT 1 FROM json_each(tracks_json, '$.tracks') WHERE type = 'object') END");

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

}  // namespace

QCoro::Task<QList<FilmListRow>> libraryFilmListRows(AppDatabase& database)
{
    const QString sql =
        QStringLiteral(
            "SELECT id, file_path, display_path, file_name, tmdb_id, tvdb_id, title, year, genres_json, "
            "resolution, file_size, link_count, match_confidence, poster_url, subtitle_path, match_notes, "
            "subtitle_language, match_source, video_codec, audio_codec, hdr_format, match_status, "
            "integrity_status, quality_verdict, has_subtitle, is_hdr, is_missing, ") +
        kHasTracks + QStringLiteral(" FROM library_movies ORDER BY id");
    std::function<QList<FilmListRow>(SqliteConnection&)> read = [sql](SqliteConnection& c) {
        QList<FilmListRow> out;
        c.fitPageCacheToFile();  // the table is read again later: keep its pages
        const QueryResult counted = c.query(QStringLiteral("SELECT count(*) FROM library_movies"));
        if (!counted.rows.empty() && counted.rows.front().front().isInteger())
            out.reserve(qsizetype(counted.rows.front().front().integer()));
        std::array<ColumnTexts, 11> texts;
        static const QString unknownStatus = QStringLiteral("Unknown");
        static const QString unknownVerdict = QStringLiteral("unknown");
        c.queryEach(sql, {}, [&out, &texts](const QStringList&, const Values& v) {
            FilmListRow& f = out.emplaceBack();
            f.id = v[0].isInteger() ? v[0].integer() : 0;
            f.filePath = v[1].isText() ? v[1].text() : QString();
            f.displayPath = textOf(v[2]);
            f.setFileName(v[3].isText() ? v[3].text() : QString());
            f.tmdbId = integerOf(v[4]);
            f.tvdbId = integerOf(v[5]);
            f.title = textOf(v[6]);
            f.year = texts[0].optional(v[7]);
            f.genresJson = texts[1].optional(v[8]);
            f.resolution = texts[2].optional(v[9]);
            f.fileSize = integerOf(v[10]);
            f.linkCount = integerOf(v[11]);
            f.matchConfidence = integerOf(v[12]);
            f.posterUrl = textOf(v[13]);
            f.subtitlePath = textOf(v[14]);
            f.matchNotes = textOf(v[15]);
            f.subtitleLanguage = texts[3].optional(v[16]);
            f.matchSource = texts[4].optional(v[17]);
            f.videoCodec = texts[5].optional(v[18]);
            f.audioCodec = texts[6].optional(v[19]);
            f.hdrFormat = texts[7].optional(v[20]);
            f.matchStatus = texts[8].text(v[21], unknownStatus);
            f.integrityStatus = texts[9].text(v[22], unknownStatus);
            f.qualityVerdict = texts[10].text(v[23], unknownVerdict);
            f.hasSubtitle = flagOf(v[24]);
            f.isHdr = flagOf(v[25]);
            f.isMissing = flagOf(v[26]);
            f.hasTracks = flagOf(v[27]);
        });
        return out;
    };
    QList<FilmListRow> rows = co_await database.onWorker(std::move(read));
    co_return rows;
}

QCoro::Task<QList<EpisodeListRow>> libraryEpisodeListRows(AppDatabase& database)
{
    const QString sql = QStringLiteral(
                            "SELECT id, file_path, display_path, file_name, series_tmdb_id, series_tvdb_id, show_name, "
                            "season, episode, episode_title, resolution, file_size, link_count, match_confidence, "
                            "subtitle_path, match_notes, subtitle_language, match_source, video_codec, audio_codec, "
                            "hdr_format, match_status, integrity_status, quality_verdict, has_subtitle, is_hdr, "
                            "is_missing, ") +
                        kHasTracks + QStringLiteral(" FROM library_episodes ORDER BY id");
    std::function<QList<EpisodeListRow>(SqliteConnection&)> read = [sql](SqliteConnection& c) {
        QList<EpisodeListRow> out;
        c.fitPageCacheToFile();  // the table is read again later: keep its pages
        const QueryResult counted = c.query(QStringLiteral("SELECT count(*) FROM library_episodes"));
        if (!counted.rows.empty() && counted.rows.front().front().isInteger())
            out.reserve(qsizetype(counted.rows.front().front().integer()));
        std::array<ColumnTexts, 11> texts;
        static const QString unknownStatus = QStringLiteral("Unknown");
        static const QString unknownVerdict = QStringLiteral("unknown");
        c.queryEach(sql, {}, [&out, &texts](const QStringList&, const Values& v) {
            EpisodeListRow& r = out.emplaceBack();
            r.id = v[0].isInteger() ? v[0].integer() : 0;
            r.filePath = v[1].isText() ? v[1].text() : QString();
            r.displayPath = textOf(v[2]);
            r.fileName = v[3].isText() ? v[3].text() : QString();
            r.seriesTmdbId = integerOf(v[4]);
            r.seriesTvdbId = integerOf(v[5]);
            r.showName = texts[0].optional(v[6]);
            r.season = integerOf(v[7]);
            r.episode = integerOf(v[8]);
            r.episodeTitle = textOf(v[9]);
            r.resolution = texts[1].optional(v[10]);
            r.fileSize = integerOf(v[11]);
            r.linkCount = integerOf(v[12]);
            r.matchConfidence = integerOf(v[13]);
            r.subtitlePath = textOf(v[14]);
            r.matchNotes = textOf(v[15]);
            r.subtitleLanguage = texts[2].optional(v[16]);
            r.matchSource = texts[3].optional(v[17]);
            r.videoCodec = texts[4].optional(v[18]);
            r.audioCodec = texts[5].optional(v[19]);
            r.hdrFormat = texts[6].optional(v[20]);
            r.matchStatus = texts[7].text(v[21], unknownStatus);
            r.integrityStatus = texts[8].text(v[22], unknownStatus);
            r.qualityVerdict = texts[9].text(v[23], unknownVerdict);
            r.hasSubtitle = flagOf(v[24]);
            r.isHdr = flagOf(v[25]);
            r.isMissing = flagOf(v[26]);
            r.hasTracks = flagOf(v[27]);
        });
        return out;
    };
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/actions/Reclassify.h"

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/access/SqlBuild.h"
#include "database/queries/LibraryEditQueries.h"
#include "database/queries/LibraryReads.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace pel {

namespace reclassify_detail {

// The columns both kinds of row carry for the same file.
template <class From, class To>
void copyFileFacts(const From& f, To& t)
{
    // Members are matched by name, so the same code serves both directions. The old row is deleted
    // afterwards, so a file column added to both records must be added here too, or its value is
    // lost on conversion.
    t.filePath = f.filePath;
    t.displayPath = f.displayPath;
    t.fileName = f.fileName;
    t.extension = f.extension;
    t.resolution = f.resolution;
    t.fileSize = f.fileSize;
    t.fileHash = f.fileHash;
    t.fileIdentity = f.fileIdentity;
    t.linkCount = f.linkCount;
    t.tracksJson = f.tracksJson;
    t.frameRate = f.frameRate;
    t.hasSubtitle = f.hasSubtitle;
    t.subtitleLanguage = f.subtitleLanguage;
    t.subtitlePath = f.subtitlePath;
    t.integrityHash = f.integrityHash;
    t.integrityStatus = f.integrityStatus;
    t.integrityDetail = f.integrityDetail;
    t.integrityCheckedAt = f.integrityCheckedAt;
    t.fileDataCheckedAt = f.fileDataCheckedAt;
    t.videoCodec = f.videoCodec;
    t.audioCodec = f.audioCodec;
    t.audioChannels = f.audioChannels;
    t.isHdr = f.isHdr;
    t.hdrFormat = f.hdrFormat;
    t.bitrateKbps = f.bitrateKbps;
    t.qualityVerdict = f.qualityVerdict;
    t.qualityScore = f.qualityScore;
    t.addedAt = f.addedAt;
    t.fileCreatedAt = f.fileCreatedAt;
    t.fileModifiedAt = f.fileModifiedAt;
    t.serverSource = f.serverSource;
    t.isMissing = f.isMissing;
    t.removalDueAt = f.removalDueAt;
    // The id belongs to the table the row is leaving, and the old match was made for the other
    // kind, so neither is carried over.
    t.id = 0;
    t.matchStatus = QStringLiteral("Unknown");
}

// Brings paths to one form for comparison: "C:\Shows\" becomes "C:/Shows". The length check keeps
// the root "/" from turning into an empty string.
QString cleanFolder(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QCoro::Task<> audit(const ReclassifyServices& s, QString operation, std::optional<QString> target, Json details)
{
    if (s.audit)
        co_await s.audit(operation, target, details);
    else
        logLine(QStringLiteral("Reclassify"),
                QStringLiteral("audit log is not installed; ") + operation + QStringLiteral(" not audited"));
    // Runs whether or not an audit function is installed, since the rows have changed either way.
    if (s.refreshStatsCache)
        s.refreshStatsCache();
}

// Both callers pass their transaction's handle, so this check and the insert that depends on it
// belong to the same transaction.
QCoro::Task<bool> pathIsListed(db::AppDatabase& tx, db::Table table, QString path)
{
    const db::QueryResult found = co_await db::rowAtPath(tx, table, path);
    co_return !found.isEmpty();
}

}  // namespace reclassify_detail

using namespace reclassify_detail;

db::LibraryMovie movieRowFromEpisode(const db::LibraryEpisode& episode)
{
    db::LibraryMovie film;
    copyFileFacts(episode, film);
    // The title is parsed afresh from the file name, with "Movie" given as the kind. The episode's
    // show name is only the fallback, and the title is an empty string when that is unset too.
    const ParsedContext parsed = parseMediaFileName(episode.fileName, episode.filePath, QStringLiteral("Movie"));
    QString title = parsed::showName(parsed).trimmed();
    if (title.isEmpty())
        title = episode.showName.value_or(QString());
    film.title = title;
    film.year = parsed::year(parsed);
    return film;
}

db::LibraryEpisode episodeRowFromMovie(const db::LibraryMovie& film)
{
    db::LibraryEpisode episode;
    copyFileFacts(film, episode);
    const ParsedContext parsed = parseMediaFileName(film.fileName, film.filePath);
    QString show = parsed::showName(parsed).trimmed();
    // When the file name yields no show name, the film's title stands in for it. Season and
    // episode are taken from the parser alone.
    if (show.isEmpty())
        show = film.title.value_or(QString());
    episode.showName = show;
    episode.season = parsed::s(parsed);
    episode.episode = parsed::e(parsed);
    // Without a title from the parser the field keeps its default, so an empty string is not
    // stored as a title.
    const QString title = parsed::candidateTitle(parsed);
    if (!title.isEmpty())
        episode.episodeTitle = title;
    return episode;
}

// Works on the text alone, without touching the disk: "/tv/Dark/Season 01/e1.mkv" and
// "/tv/Dark/e1.mkv" both give "/tv/Dark". A bare file name gives an empty string, which callers
// must expect.
QString showFolderForPath(const QString& filePath)
{
    // Anchored at both ends, so the whole folder name must be a grouping word with an optional
    // number or range: "Season 2", "S01", "Specials" and "Disc 1-2" match, while "Season of the
    // Witch" does not.
    static const QRegularExpression grouping(
        QStringLiteral("^(?:seasons?|series|s|specials?|disc|disk|cd|dvd|part|pt|vol(?:ume)?)[\\s._-]*\\d*"
                       "(?:\\s*[-–—to]+\\s*\\d+)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const qsizetype at = std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
    if (at < 0)
        return {};
    // At least one character is kept, so "/film.mkv" gives "/" and not an empty string.
    const QString folder = filePath.left(std::max<qsizetype>(at, 1));
    const qsizetype up = std::max(folder.lastIndexOf(QLatin1Char('/')), folder.lastIndexOf(QLatin1Char('\\')));
    // A folder with no separator in it, or the root itself, has nothing above it to move up to.
    if (up < 0 || at == 0)
        return folder;
    if (grouping.match(folder.mid(up + 1)).hasMatch())
        return folder.left(std::max<qsizetype>(up, 1));
    return folder;
}

// Compares cleaned text, case included. A folder does not count as inside itself, because the path
// must be longer than the folder.
bool pathIsInsideFolder(const QString& path, const QString& folder)
{
    const QString f = cleanFolder(folder);
    const QString p = cleanFolder(path);
    if (f.isEmpty() || p.size() <= f.size() || !p.startsWith(f))
        return false;
    // The character after the prefix must be a separator: "/tv/Dark 2/a.mkv" starts with
    // "/tv/Dark" but has a space there, so it is outside. The root "/" already ends in its
    // separator, so for it the prefix alone decides.
    return f.endsWith(QLatin1Char('/')) || p.at(f.size()) == QLatin1Char('/');
}

QCoro::Task<> reclassifyToMovie(ReclassifyServices services, qint64 episodeId)
{
    if (!services.database)
        co_return;
    const std::optional<db::LibraryEpisode> found = co_await db::libraryEpisodeById(*services.database, episodeId);
    if (!found)
        co_return;
    const db::LibraryEpisode episode = *found;
    // Built from the copy read above, because the transaction deletes the episode row before it
    // inserts the film.
    const db::LibraryMovie film = movieRowFromEpisode(episode);
    std::function<QCoro::Task<>(db::AppDatabase&)> work = [film, episodeId](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await db::deleteEpisodeRow(tx, episodeId);
        // A file that already has a film row keeps that row.
        if (co_await pathIsListed(tx, db::tables::libraryMovies, film.filePath))
            co_return;
        // Captures are const inside this lambda, so the upsert is given a local copy.
        db::LibraryMovie row = film;
        co_await tx.upsertLibraryMovie(row);
    };
    co_await services.database->transaction(std::move(work));
    const std::optional<QString> target(episode.filePath);
    // Reached only once the awaited transaction has returned; if that throws, no audit entry is
    // written.
    co_await audit(services, QStringLiteral("reclassify_to_movie"), target, Json::object());
}

QCoro::Task<> convertMoviesToEpisodes(db::AppDatabase& database, QList<db::LibraryMovie> films)
{
    if (films.isEmpty())
        co_return;
    QList<db::LibraryEpisode> episodes;
    QList<qint64> ids;
    // All parsing is done before the transaction opens, which leaves only the deletes, lookups and
    // inserts inside it.
    for (const db::LibraryMovie& f : std::as_const(films)) {
        episodes << episodeRowFromMovie(f);
        ids << f.id;
    }
    std::function<QCoro::Task<>(db::AppDatabase&)> work = [episodes, ids](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await db::deleteFilmRows(tx, ids);
        for (const db::LibraryEpisode& e : episodes) {
            // Looked up per row inside the loop, so a path inserted a moment ago counts as listed
            // too. The film row is gone in either case.
            if (co_await pathIsListed(tx, db::tables::libraryEpisodes, e.filePath))
                continue;
            db::LibraryEpisode row = e;
            co_await tx.upsertLibraryEpisode(row);
        }
    };
    co_await database.transaction(std::move(work));
}

QCoro::Task<> reclassifyToEpisode(ReclassifyServices services, qint64 movieId)
{
    if (!services.database)
        co_return;
    const std::optional<db::LibraryMovie> found = co_await db::libraryMovieById(*services.database, movieId);
    if (!found)
        co_return;
    // A single film takes the same route as a whole folder, so both follow the same rules for
    // files already listed.
    const QList<db::LibraryMovie> films{*found};
    co_await convertMoviesToEpisodes(*services.database, films);
    const std::optional<QString> target(found->filePath);
    co_await audit(services, QStringLiteral("reclassify_to_episode"), target, Json::object());
}

// An unknown film gives an empty result; a film whose path has no folder comes back alone, with
// `folder` empty.
QCoro::Task<FilmsOfShowFolder> filmsOfShowFolder(db::AppDatabase& database, qint64 filmId)
{
    const std::optional<db::LibraryMovie> found = co_await db::libraryMovieById(database, filmId);
    FilmsOfShowFolder out;
    if (!found)
        co_return out;
    out.folder = showFolderForPath(found->filePath);
    out.films << *found;
    if (out.folder.isEmpty())
        co_return out;
    // Only a rough filter: "/tv/Dark%" also finds "/tv/Dark 2/a.mkv", and a "_" in the folder name
    // matches any character. pathIsInsideFolder below makes the real decision.
    const QString like = out.folder + u'%';
    const QList<db::LibraryMovie> under = co_await db::filmsWithPathLikeAny(database, like);
    for (const db::LibraryMovie& f : under)
        if (f.id != filmId && pathIsInsideFolder(f.filePath, out.folder))
            out.films << f;
    co_return out;
}

QCoro::Task<int> reclassifyShowFolder(ReclassifyServices services, qint64 filmId, int limit)
{
    if (!services.database)
        co_return 0;
    const FilmsOfShowFolder found = co_await filmsOfShowFolder(*services.database, filmId);
    if (found.films.isEmpty() || limit <= 0)
        co_return 0;
    // The asked-for film comes first, so it is within any positive limit: with 12 films and a
    // limit of 5, it and four others are converted.
    const QList<db::LibraryMovie> films = found.films.mid(0, limit);
    co_await convertMoviesToEpisodes(*services.database, films);
    Json details = Json::object();
    details["showFolder"] = found.folder.toStdString();
    // Counts the films taken out of the film table, including those whose file already had an
    // episode row. The same number is returned.
    details["count"] = qint64(films.size());
    // One entry covers the whole batch, so it names the folder in its details and has no single
    // file as target.
    const std::optional<QString> noTarget;
    co_await audit(services, QStringLiteral("reclassify_show_to_episodes"), noTarget, details);
    co_return int(films.size());
}

QString movedToEpisodesNotice(int moved)
{
    return QStringLiteral("Moved ") + QString::number(moved) +
           (moved == 1 ? QStringLiteral(" item") : QStringLiteral(" items")) + QStringLiteral(" to TV episodes");
}

}  // namespace pel

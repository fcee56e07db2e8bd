// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TranscodeNfo.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/settings/RenameFollowUps.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryReads.h"
#include "library/metadata/MetadataWriters.h"

#include <QDateTime>
#include <QFileInfo>

namespace pel {

// Keeps library rows and NFO files in step with converted files. autoWriteNfoAfterTranscode looks
// up the row of a file, episodes before films, and builds a closure that writes the NFO in the
// pool. addLibraryRowForVersion copies the original's row to the new path, saves it and then calls
// the first function, which finds the row just saved. That order matters, since the NFO is filled
// from the row and not from arguments. Without preferences nothing is written.
QCoro::Task<> autoWriteNfoAfterTranscode(db::AppDatabase& database, const PreferencesAccess* preferences,
                                         PathAccessGuard* guard, QString videoPath)
{
    if (!preferences || !RenameFollowUps::writeNfo.read(*preferences))
        co_return;
    try {
        const QString path = lexicalCanonicalPath(videoPath);
        std::function<void()> write;
        const std::optional<db::LibraryEpisode> episode = co_await db::libraryEpisodeAtPath(database, path);
        if (episode) {
            const QString show = episode->showName.value_or(QString()).trimmed();
            // An episode row without season, number or show name ends the work here; the file is
            // not looked up as a film as well.
            if (!episode->season || !episode->episode || show.isEmpty())
                co_return;
            const qint64 season = *episode->season;
            const qint64 number = *episode->episode;
            const std::optional<QString> title = episode->episodeTitle;
            write = [guard, path, number, title, season, show] {
                writeEpisodeNfo(guard, path, number, title, season, show);
            };
        } else {
            const std::optional<db::LibraryMovie> movie = co_await db::libraryMovieAtPath(database, path);
            if (!movie)
                co_return;
            const QString title = movie->title.value_or(QString()).trimmed();
            if (title.isEmpty())
                co_return;
            const std::optional<qint64> tmdb = movie->tmdbId;
            const std::optional<qint64> tvdb = movie->tvdbId;
            const std::optional<QString> year = movie->year;
            // Values are captured by copy, since `movie` ends with this branch and the write
            // starts after it.
            write = [guard, path, title, tmdb, tvdb, year] { writeMovieNfo(guard, path, title, tmdb, tvdb, year); };
        }
        // Awaited inside the try, so an error thrown by the writer ends in the log too.
        co_await runInPool(std::move(write));
    } catch (const std::exception& error) {
        logLine(QStringLiteral("TranscodeQueueService"), QStringLiteral("auto-write NFO failed: ") + errorText(error));
    }
}

namespace {

// What a new version's row takes alike for an episode and a film: its own
// file, its source's match, and checks still to be made.
template <typename Row>
void fillVersionRow(Row& row, const Row& source, const QString& path, const std::optional<qint64>& size)
{
    const QFileInfo info(path);
    row.filePath = path;
    row.fileName = info.fileName();
    // QFileInfo gives the suffix without its dot: `Film.mkv` is stored as `.mkv`, and a name
    // without a suffix as an empty text.
    row.extension = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    row.matchStatus = source.matchStatus;
    row.serverSource = source.serverSource;
    row.fileSize = size;
    row.integrityStatus = QStringLiteral("Unknown");
    row.qualityVerdict = QStringLiteral("unknown");
}

}  // namespace

QCoro::Task<bool> addLibraryRowForVersion(db::AppDatabase& database, const PreferencesAccess* preferences,
                                          QString inputPath, QString outputPath, std::optional<qint64> outputSize)
{
    const QString path = lexicalCanonicalPath(outputPath);
    const QDateTime now = QDateTime::currentDateTime();
    const std::optional<db::LibraryEpisode> episode = co_await db::libraryEpisodeAtPath(database, inputPath);
    if (episode) {
        db::LibraryEpisode row;
        fillVersionRow(row, *episode, path, outputSize);
        row.seriesTmdbId = episode->seriesTmdbId;
        row.seriesTvdbId = episode->seriesTvdbId;
        row.showName = episode->showName;
        row.season = episode->season;
        row.episode = episode->episode;
        row.episodeTitle = episode->episodeTitle;
        // The copy counts as added now, not when its original was.
        row.addedAt = now;
        co_await database.upsertLibraryEpisode(row);
        co_await autoWriteNfoAfterTranscode(database, preferences, nullptr, path);
        co_return true;
    }
    const std::optional<db::LibraryMovie> movie = co_await db::libraryMovieAtPath(database, inputPath);
    if (movie) {
        db::LibraryMovie row;
        fillVersionRow(row, *movie, path, outputSize);
        row.tmdbId = movie->tmdbId;
        row.tvdbId = movie->tvdbId;
        row.title = movie->title;
        row.year = movie->year;
        row.posterUrl = movie->posterUrl;
        row.backdropUrl = movie->backdropUrl;
        row.addedAt = now;
        co_await database.upsertLibraryMovie(row);
        co_await autoWriteNfoAfterTranscode(database, preferences, nullptr, path);
    }
    // Reached for a film as well as for an original without a row, so false does not tell whether
    // a row was added.
    co_return false;
}

}  // namespace pel

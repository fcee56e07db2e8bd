// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TranscodeNfo.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/types/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "library/metadata/MetadataWriters.h"

namespace pel {

QCoro::Task<> autoWriteNfoAfterTranscode(db::AppDatabase& database, const PreferencesAccess* preferences,
                                         PathAccessGuard* guard, QString videoPath)
{
    if (!preferences || !preferences->getBool(QStringLiteral("auto_write_nfo_after_rename")).value_or(false))
        co_return;
    try {
        const QString path = lexicalCanonicalPath(videoPath);
        const db::Values args{db::Value(path)};
        std::function<void()> write;
        const std::optional<db::LibraryEpisode> episode =
            co_await database.selectSingle<db::LibraryEpisode>(QStringLiteral("WHERE file_path = ?"), args);
        if (episode) {
            const QString show = episode->showName.value_or(QString()).trimmed();
            if (!episode->season || !episode->episode || show.isEmpty())
                co_return;
            const qint64 season = *episode->season;
            const qint64 number = *episode->episode;
            const std::optional<QString> title = episode->episodeTitle;
            write = [guard, path, number, title, season, show] {
                writeEpisodeNfo(guard, path, number, title, season, show);
            };
        } else {
            const std::optional<db::LibraryMovie> movie =
                co_await database.selectSingle<db::LibraryMovie>(QStringLiteral("WHERE file_path = ?"), args);
            if (!movie)
                co_return;
            const QString title = movie->title.value_or(QString()).trimmed();
            if (title.isEmpty())
                co_return;
            const std::optional<qint64> tmdb = movie->tmdbId;
            const std::optional<qint64> tvdb = movie->tvdbId;
            const std::optional<QString> year = movie->year;
            write = [guard, path, title, tmdb, tvdb, year] { writeMovieNfo(guard, path, title, tmdb, tvdb, year); };
        }
        co_await runInPool(std::move(write));
    } catch (const std::exception& error) {
        logLine(QStringLiteral("TranscodeQueueService"), QStringLiteral("auto-write NFO failed: ") + errorText(error));
    }
}

}  // namespace pel

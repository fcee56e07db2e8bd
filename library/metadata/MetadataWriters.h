// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the library knows written back to the files: the title and
// description templates, tags embedded by an FFmpeg stream copy, and `.nfo`
// sidecars written through a temporary file with backups of what they
// replace. Interface thread; FFmpeg and ffprobe run as tracked children.

#include "core/settings/MetadataTemplates.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace pel {

class ChildProcesses;
class PathAccessGuard;

using PlaceholderValues = QHash<QString, std::optional<QString>>;

// The template text with its placeholders filled in; not trimmed (callers
// trim). The templates themselves are core's MetadataTemplates.
QString renderMetadataTemplate(const QString& templateText, const PlaceholderValues& values);
// The five template texts by "episode_title", "episode_description",
// "movie_title", "movie_description" and "show_description".
QHash<QString, QString> metadataTemplatesByName(const MetadataTemplates& templates);

// The FFmpeg muxer of a file's extension (lower-cased), or nothing.
std::optional<QString> muxerForExtension(const QString& extension);

struct EmbedRequest {
    QString path;
    std::optional<QString> description;
    std::optional<QString> title;
    std::optional<QString> tmdbId;
    std::optional<QString> tvdbId;
    std::optional<QString> show;
    std::optional<QString> season;
    std::optional<QString> episode;
    std::optional<QString> date;
};

// The arguments of the tagging stream copy into `partPath`.
QStringList embedArguments(const EmbedRequest& request, const QString& muxer, const QString& partPath);

class MetadataWriterService {
public:
    struct Setup {
        ToolResolver ffmpeg = resolveBundledFfmpegPath;
        ToolResolver ffprobe = appFfprobePath;
        ChildProcesses* children = nullptr;
        PathAccessGuard* guard = nullptr;  // none: every path allowed
        std::chrono::milliseconds copyLimit = std::chrono::hours(2);
        std::chrono::milliseconds probeLimit = std::chrono::seconds(30);
    };

    MetadataWriterService();
    explicit MetadataWriterService(Setup setup) : m_setup(std::move(setup)) {}

    // True when the file now holds the tags; the original is replaced only by
    // a complete copy with at least its number of streams.
    QCoro::Task<bool> embedMetadata(EmbedRequest request);
    QCoro::Task<std::optional<int>> streamCount(QString path);

    static QString partPathOf(const QString& path) { return path + QStringLiteral(".pel-embed.part"); }

private:
    Setup m_setup;
};

// --- .nfo sidecars

QString xmlEscape(const QString& text);
QList<std::optional<QString>> splitEpisodeTitles(const std::optional<QString>& title, int count);
// The video's path without its extension, followed by ".nfo".
QString nfoPathFor(const QString& videoPath);
QString movieNfoText(const QString& title, std::optional<qint64> tmdbId, std::optional<qint64> tvdbId,
                     const std::optional<QString>& year, const std::optional<QString>& plot);
QString episodeNfoText(qint64 firstEpisode, const std::optional<QString>& title, qint64 season,
                       const QString& showTitle, const std::optional<QString>& plot, std::optional<qint64> lastEpisode);

// Writes unless the same bytes are there; keeps the first replaced content as
// "<path>.bak" and the one before the latest write as "<path>.last.bak".
// Throws PelError on failure; the file is then left as it was.
void writeNfoWithBackup(const QString& path, const QString& text);

// The writers ask the guard (when given) before touching anything.
void writeMovieNfo(PathAccessGuard* guard, const QString& videoPath, const QString& title, std::optional<qint64> tmdbId,
                   std::optional<qint64> tvdbId, const std::optional<QString>& year,
                   const std::optional<QString>& plot = std::nullopt);
void writeEpisodeNfo(PathAccessGuard* guard, const QString& videoPath, qint64 firstEpisode,
                     const std::optional<QString>& title, qint64 season, const QString& showTitle,
                     const std::optional<QString>& plot = std::nullopt,
                     std::optional<qint64> lastEpisode = std::nullopt);

}  // namespace pel

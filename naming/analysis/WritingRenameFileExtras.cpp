// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/analysis/WritingRenameFileExtras.h"

namespace pel {

namespace {

std::optional<QString> extrasNumberText(const std::optional<qint64>& n)
{
    return n ? std::optional<QString>(QString::number(*n)) : std::nullopt;
}

}  // namespace

QCoro::Task<bool> WritingRenameFileExtras::embedTags(TagEmbedRequest request)
{
    EmbedRequest embed;
    embed.path = request.videoPath;
    embed.description = request.description;
    embed.title = request.title;
    embed.tmdbId = extrasNumberText(request.tmdbId);
    embed.tvdbId = extrasNumberText(request.tvdbId);
    embed.show = request.show;
    embed.season = extrasNumberText(request.season);
    embed.episode = extrasNumberText(request.episode);
    const bool written = co_await m_writer.embedMetadata(embed);
    co_return written;
}

QCoro::Task<> WritingRenameFileExtras::writeEpisodeNfo(EpisodeNfoRequest r)
{
    pel::writeEpisodeNfo(m_guard, r.videoPath, r.episode, r.episodeTitle, r.season, r.showName, r.plot, r.lastEpisode);
    co_return;
}

QCoro::Task<> WritingRenameFileExtras::writeMovieNfo(MovieNfoRequest r)
{
    pel::writeMovieNfo(m_guard, r.videoPath, r.title, r.tmdbId, r.tvdbId, r.year, r.plot);
    co_return;
}

}  // namespace pel

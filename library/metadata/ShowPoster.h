// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The poster of a TV series for the screens that list series: the poster
// addresses the library knows for it, resolved to a local file by the poster
// art service. Interface thread only.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

class PosterArtService;

// "tv|<tvdb id or 0>|<tmdb id or 0>|<lower-cased name>".
QString showPosterKey(const QString& name, std::optional<qint64> tvdbId, std::optional<qint64> tmdbId);

// The addresses worth trying for the series, best first (no file is fetched).
QCoro::Task<QStringList> showPosterAddresses(PosterArtService& art, QString name, std::optional<qint64> tvdbId,
                                             std::optional<qint64> tmdbId);

// A local poster file for the series, or none. A file found is kept for the
// run; a none is looked for again on the next call.
QCoro::Task<std::optional<QString>> showPoster(PosterArtService& art, QString name, std::optional<qint64> tvdbId,
                                               std::optional<qint64> tmdbId);

}  // namespace pel

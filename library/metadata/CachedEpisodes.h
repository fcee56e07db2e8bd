// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace pel {

// The episodes of a series, one row per (season, episode): of several rows for
// a pair the one with the highest id.
QCoro::Task<QList<db::CachedEpisode>> getCachedEpisodes(db::AppDatabase& database, qint64 seriesTvdbId);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the library browser's open-time passes share: the once-a-day gate
// over a stamp in the preferences, and the batched delete of film rows.

#include "core/settings/PreferenceKey.h"
#include "database/access/AppDatabase.h"
#include "database/queries/ScanQueries.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace pel {

class PreferencesAccess;

inline constexpr qint64 kOneDayMs = 86400000;

// True when the pass keyed so may run: forced (the key is left alone), or a
// day or more since the time stored under the key (0 when absent), in which
// case the key is stamped with `nowMs` first, so a pass cut short is not
// repeated the same day. Without a store every pass is due and nothing is kept.
bool runOncePerDay(PreferencesAccess* preferences, const IntPreference& key, bool force, qint64 nowMs);

using db::deleteMoviesByIdBatched;

}  // namespace pel

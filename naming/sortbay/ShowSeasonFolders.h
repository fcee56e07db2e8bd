// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a queued episode belongs to the show-and-season folder it sits in,
// so that the folder's name may speak for it.

#include <QString>

#include <optional>

namespace pel {

// True when the file's own show name is close to the folder's and, when both
// give a season, the seasons agree.
bool matchesShowSeasonFolder(const QString& fileName, const QString& path, const QString& hintShow,
                             std::optional<int> hintSeason);

}  // namespace pel

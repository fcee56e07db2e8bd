// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules behind a film's card: whether its file looks like a TV episode,
// and the match badge's tooltip.

#include <QString>

#include <optional>

namespace pel::views {

// An "S01E02" or "1x02" in the name, or a "Season N" folder on the path.
bool looksLikeTvEpisode(const QString& fileName, const QString& filePath);
inline const QString kLooksLikeEpisodeTip = QStringLiteral("Looks like a TV episode — might need to move.");
// The rest of notes that begin with "Unsure: ", with a full stop; else none.
std::optional<QString> matchBadgeTooltip(const std::optional<QString>& matchNotes);

}  // namespace pel::views

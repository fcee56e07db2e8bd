// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ShowSeasonFolders.h"

#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/TitleSimilarity.h"

namespace pel {

// Parses the file's own name as TV and compares it with the folder's hints; a name that gives no
// show is refused.
bool matchesShowSeasonFolder(const QString& fileName, const QString& path, const QString& hintShow,
                             std::optional<int> hintSeason)
{
    const ParsedContext ctx = parseMediaFileName(fileName, path, QStringLiteral("TV"));
    const QString show = parsed::showName(ctx).trimmed();
    if (show.isEmpty() || titleMatchScore(show, hintShow) <= 59)
        return false;
    const std::optional<int> season = parsed::s(ctx);
    // A season missing on either side refuses nothing: hint 2 with no parsed season passes, 2
    // against 3 fails.
    if (hintSeason && season && *hintSeason != *season)
        return false;
    return true;
}

}  // namespace pel

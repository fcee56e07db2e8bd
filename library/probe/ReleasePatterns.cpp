// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/ReleasePatterns.h"

#include "core/regex/EcmaRegex.h"
#include "library/probe/FileRules.h"

namespace pel {

// Derives the folder keys that group files, and recognises folder names that say nothing about the
// show, such as "Season 2" or "Disc 1". A file in such a folder also gets the parent folder as a
// key, so the seasons of one show meet there. addFolderKeys and folderHoldsFiveOrMore work in
// lower case, while folderKeysOf keeps the case of the path.
const QString kSeasonOrDiscFolderPattern = QStringLiteral(
    u"^(?:seasons?|series|s|specials?|disc|disk|cd|dvd|part|pt|vol(?:ume)?)[\\s._-]*\\d*(?:\\s*[-\u2013\u2014to]+\\s*"
    u"\\d+)?$");
// Matches "Season 2" or a bare "24", but not "Series" without a digit or the four-digit "1923".
const QString kFolderLikeShowNamePattern = QStringLiteral(R"(^(seasons?|series|disc|part|volume)\b.*\d|^\d{1,3}$)");

namespace {

const QString kCaseInsensitive = QStringLiteral("i");

// The folder that holds the file: everything before the last separator.
QString holdingFolder(const QString& filePath)
{
    const qsizetype cut = std::max(filePath.lastIndexOf(u'/'), filePath.lastIndexOf(u'\\'));
    if (cut < 0)
        return {};
    if (cut == 0)
        return filePath.left(1);
    return filePath.left(cut);
}

}  // namespace

bool isSeasonOrDiscFolderName(const QString& segment)
{
    return EcmaRegex::cached(kSeasonOrDiscFolderPattern, kCaseInsensitive).test(segment);
}

// "/tv/Show/Season 2/e1.mkv" gives "/tv/Show/Season 2" and then "/tv/Show".
QStringList folderKeysOf(const QString& filePath)
{
    const QString folder = holdingFolder(filePath);
    QStringList keys{folder};
    if (isSeasonOrDiscFolderName(lastPathSegment(folder))) {
        const QString parent = holdingFolder(folder);
        if (!parent.isEmpty() && parent != folder)
            keys << parent;
    }
    return keys;
}

void addFolderKeys(QSet<QString>& keys, const QString& filePath)
{
    const QString folder = holdingFolder(filePath).toLower();
    keys.insert(folder);
    if (isSeasonOrDiscFolderName(lastPathSegment(folder))) {
        const QString parent = holdingFolder(folder);
        if (!parent.isEmpty() && parent != folder)
            keys.insert(parent);
    }
}

// The keys of rowsPerFolder must be lower-cased folder paths, or the lookup finds 0.
bool folderHoldsFiveOrMore(const QHash<QString, int>& rowsPerFolder, const QString& filePath)
{
    return rowsPerFolder.value(holdingFolder(filePath).toLower(), 0) >= 5;
}

bool isFolderLikeShowName(const QString& showName)
{
    return EcmaRegex::cached(kFolderLikeShowNamePattern, kCaseInsensitive).test(showName.trimmed());
}

}  // namespace pel

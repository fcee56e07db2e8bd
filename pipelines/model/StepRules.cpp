// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/StepRules.h"

#include "core/text/TitleText.h"
#include "database/access/AppDatabase.h"
#include "library/parse/MediaName.h"
#include "library/scan/WatchfolderOperations.h"
#include "naming/engine/ChosenNames.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/engine/NamingSettings.h"
#include "naming/engine/RegenerateNames.h"

#include <QDir>

namespace pel {

namespace {

// Decides where a media item belongs below a library root, and answers small questions about
// roots, media types and naming settings. The folder choice prefers a destination already proposed
// for the item and falls back to one built from the parsed file name. "TV Shows" and "Movies" are
// treated as top folders: they are needed under a mixed root but dropped under a root that holds
// only one of the two kinds. The functions keep no state.
bool isTopFolder(const QString& part)
{
    return part == QLatin1String("TV Shows") || part == QLatin1String("Movies");
}

QStringList partsOf(const QString& folder)
{
    return QDir::fromNativeSeparators(folder).split(u'/', Qt::SkipEmptyParts);
}

}  // namespace

QString stepNamingPresetId(const Json& settings)
{
    const QString preset = settings.is_object() ? jsonText(settings, "namingPresetId") : QString();
    return preset.isEmpty() ? QStringLiteral("plex_standard") : preset;
}

bool hasChosenName(const db::MediaItem& item, const ChosenNames& chosen)
{
    QueueNamingItem q;
    q.type = item.type;
    q.tmdbId = item.tmdbId;
    q.tvdbId = item.tvdbId;
    // The stored choices are asked first, by type and ids. Failing that, the facts saved with the
    // item can still mark its name as chosen; missing or unreadable facts count as not chosen.
    if (chosenNameOf(q, chosen))
        return true;
    const std::optional<MovieNameFacts> facts = MovieNameFacts::fromJson(item.namePartsJson.value_or(QString()));
    return facts && facts->chosen;
}

std::optional<QString> libraryRelativeFolder(const db::MediaItem* item, const FolderLayouts* layouts,
                                             const db::LibraryRoot& root)
{
    const QString proposed = item && item->destinationPath ? item->destinationPath->trimmed() : QString();
    const bool specific = root.type == QLatin1String("TV") || root.type == QLatin1String("Movie");
    const QStringList parts = partsOf(proposed);
    // When the layouts move this kind of item, the proposal is final and the file name is not
    // parsed. Under a TV or Movie root, "Movies/Film (1999)" becomes "Film (1999)".
    if (item && layouts && layouts->movesKind(item->type) && !proposed.isEmpty()) {
        if (specific && !parts.isEmpty() && isTopFolder(parts.first()))
            return parts.mid(1).join(u'/');
        return proposed;
    }
    // A proposal that is only "TV Shows" or "Movies" names no folder for the title, so it falls
    // through to the parsed name.
    if (!proposed.isEmpty() && !isTopFolder(proposed)) {
        if (!specific || parts.size() < 2 || !isTopFolder(parts.first()))
            return proposed;
        return parts.mid(1).join(u'/');
    }
    if (!item)
        return std::nullopt;
    const QString name = item->newName ? *item->newName : item->fileName;
    const ParsedContext parsed = parseMediaFileName(name, item->originalPath);
    const QString show = parsed.value(ParsedKey::showName).toString().trimmed();
    if (show.isEmpty())
        return std::nullopt;
    if (item->type == QLatin1String("TV")) {
        // The item's own season comes first, then the one parsed from the name, then 1. The number
        // is padded to two digits, so season 3 gives "Season 03".
        qint64 season = 1;
        if (item->season)
            season = *item->season;
        else if (parsed.value(ParsedKey::s).isValid() && !parsed.value(ParsedKey::s).isNull())
            season = parsed.value(ParsedKey::s).toLongLong();
        const QString folder = sanitizeFileName(show) + QStringLiteral("/Season ") +
                               QStringLiteral("%1").arg(season, 2, 10, QLatin1Char('0'));
        return root.type == QLatin1String("TV") ? folder : QStringLiteral("TV Shows/") + folder;
    }
    if (item->type == QLatin1String("Movie")) {
        QString folder = sanitizeFileName(show);
        const QString year = parsed.value(ParsedKey::year).toString().trimmed();
        // Without a year the folder is the bare title, which avoids empty brackets.
        if (!year.isEmpty())
            folder += QStringLiteral(" (") + year + QLatin1Char(')');
        return root.type == QLatin1String("Movie") ? folder : QStringLiteral("Movies/") + folder;
    }
    return std::nullopt;
}

QString datedFolder(const QDateTime& taken)
{
    const QDate d = taken.date();
    const QString year = QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
    return year + u'/' + year + u'-' + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
}

std::optional<HomeMediaKind> homeMediaKindOf(const QString& type)
{
    if (type == QLatin1String("Photo"))
        return HomeMediaKind::photo;
    if (type == QLatin1String("HomeVideo"))
        return HomeMediaKind::homeVideo;
    return std::nullopt;
}

bool isHomeRoot(const db::LibraryRoot& root)
{
    return root.type == QLatin1String("Home");
}

bool isRootWithId(const db::LibraryRoot& root, const Json& settings)
{
    if (!settings.is_object())
        return false;
    const auto it = settings.find("libraryRootId");
    if (it == settings.end())
        return false;
    // A missing or unreadable id matches no root.
    const std::optional<qint64> id = jsonInteger(*it);
    return id && *id == root.id;
}

bool isRootOfType(const db::LibraryRoot& root, const QString& type)
{
    return root.type == type;
}

}  // namespace pel

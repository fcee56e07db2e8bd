// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/GenreFolders.h"

#include "core/fs/FileOperations.h"
#include "naming/engine/NameSanitizer.h"
#include "naming/organise/OrganiseChoices.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace pel {

namespace {

// Finds out how films are already sorted into genre folders and makes organising follow that. The
// scan records the genre folders, the series folders inside them and whether films mostly have
// folders of their own; the other functions take that result as read-only input.
// withFollowedGenres settles one genre per film on the items, while keepSeriesFolders works on an
// existing plan and holds series films in place. Genres are compared by normalised key and paths
// in canonical form, and items that are not films pass through both unchanged.
QString gfNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString gfKey(const QString& genre)
{
    return normalizeTitleKey(genre.trimmed());
}

// A film's own genres, trimmed, blanks dropped, each once by key.
QStringList gfOwnGenres(const NamedOrganiseItem& item)
{
    // The single genre counts only when the list is empty; the two are not merged.
    QStringList raw = item.genres;
    if (raw.isEmpty() && item.genre)
        raw << *item.genre;
    QStringList out;
    QSet<QString> seen;
    for (const QString& g : raw) {
        const QString t = g.trimmed();
        const QString key = gfKey(t);
        if (t.isEmpty() || key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        out << t;
    }
    return out;
}

bool gfIsGenreFolderName(const QString& name, const QSet<QString>& extra)
{
    // Names such as "1984" or "2012" and "unsorted" are ruled out before the general check, so a
    // folder by year is not taken for a genre, even if a film lists such a word.
    static const QRegularExpression year(QStringLiteral("^(19|20)\\d\\d$"));
    const QString t = name.trimmed().toLower();
    if (t == QStringLiteral("unsorted") || year.match(t).hasMatch())
        return false;
    return isLayoutFolderName(name, extra);
}

// The genre folder that holds the path (strictly), or none.
std::optional<QString> gfGenreFolderOf(const QString& canonicalPath, const GenreFolderScan& scan)
{
    // The added slash keeps "/films/Drama" from claiming a path under "/films/Dramatic".
    for (const QString& g : scan.genreFolders)
        if (canonicalPath.startsWith(g + u'/'))
            return g;
    return std::nullopt;
}

// Genre folder names by key, the first spelling met winning.
QHash<QString, QString> gfFolderNamesByKey(const GenreFolderScan& scan)
{
    QHash<QString, QString> out;
    for (const QString& g : scan.genreFolders) {
        const QString name = gfNameOf(g);
        const QString key = gfKey(name);
        if (!key.isEmpty() && !out.contains(key))
            out.insert(key, name);
    }
    return out;
}

bool gfIsFilm(const NamedOrganiseItem& item)
{
    return item.kind == OrganiseKind::movie;
}

}  // namespace

GenreFolderScan scanGenreFolders(const QList<NamedOrganiseItem>& items, const QStringList& baseFolders,
                                 const std::function<QStringList(const QString&)>& listChildFolders)
{
    // Genres of all items count here, not just those of films. They are sanitised because a folder
    // on disk can only carry the sanitised form of a name.
    QSet<QString> extra;
    for (const auto& item : items)
        for (const QString& g : gfOwnGenres(item))
            extra.insert(sanitizeFileName(g).toLower());
    GenreFolderScan scan;
    QSet<QString> seenBases;
    for (const QString& b : baseFolders) {
        const QString base = lexicalCanonicalPath(b);
        // Two spellings of one base folder would otherwise list its genre folders twice.
        if (base.isEmpty() || seenBases.contains(base))
            continue;
        seenBases.insert(base);
        for (const QString& child : listChildFolders(base))
            if (gfIsGenreFolderName(child, extra))
                scan.genreFolders << (base == QStringLiteral("/") ? base + child : base + u'/' + child);
    }
    int own = 0;
    int straight = 0;
    QMap<QString, QSet<QString>> filmsBelow;  // folder inside a genre folder -> film keys
    QSet<QString> series;
    for (const auto& item : items) {
        if (!gfIsFilm(item))
            continue;
        const QString path = lexicalCanonicalPath(item.path);
        const std::optional<QString> genre = gfGenreFolderOf(path, scan);
        if (!genre)
            continue;
        // The path below the genre folder: "/films/Drama/Heat (1995)/heat.mkv" under
        // "/films/Drama" gives "Heat (1995)" and "heat.mkv". A single part means that the film
        // lies straight in the genre folder.
        const QStringList parts = path.mid(genre->size() + 1).split(u'/');
        if (parts.size() == 1) {
            ++straight;
            continue;
        }
        const QString below = *genre + u'/' + parts[0];
        if (folderMatchesTitle(parts[0], item.title, item.year)) {
            ++own;
            continue;
        }
        // One film is enough to mark a series folder when it has its own folder inside. In
        // "Action/Alien Films/Aliens (1986)/aliens.mkv" the second part matches the film, so
        // "Alien Films" is recorded.
        if (parts.size() >= 3 && folderMatchesTitle(parts[1], item.title, item.year)) {
            ++own;
            series.insert(below);
        }
        // The key is title and year, so two files of one film count once. The folder becomes a
        // series folder below only when it holds two different films.
        filmsBelow[below].insert(normalizeTitleKey(item.title) + u'|' + item.year.value_or(QString()));
    }
    for (auto it = filmsBelow.constBegin(); it != filmsBelow.constEnd(); ++it)
        if (it.value().size() >= 2)
            series.insert(it.key());
    // The set has no fixed order, so the list is sorted to give the same result on each run.
    scan.seriesFolders = QStringList(series.begin(), series.end());
    std::sort(scan.seriesFolders.begin(), scan.seriesFolders.end());
    // A tie, including no films at all, counts as films lying straight in the genre folder.
    scan.filmsInOwnFolders = own > straight;
    return scan;
}

bool followsGenreFolders(OrganiseLayout layout, const QList<NamedOrganiseItem>& items, const GenreFolderScan& scan)
{
    if (layout != OrganiseLayout::genre && layout != OrganiseLayout::genreFiles)
        return false;
    // Following needs at least one genre folder on disk as well as one film among the items.
    return scan.found() && std::any_of(items.begin(), items.end(), gfIsFilm);
}

QStringList organiseGenresOffered(const NamedOrganiseItem& item, const GenreFolderScan& scan)
{
    if (!gfIsFilm(item))
        return {};
    // The film's own genres come first in their recorded order. Folder names follow
    // alphabetically, leaving out those whose key is already offered.
    QStringList out = gfOwnGenres(item);
    QSet<QString> seen;
    for (const QString& g : out)
        seen.insert(gfKey(g));
    const QHash<QString, QString> folders = gfFolderNamesByKey(scan);
    QStringList names;
    for (const QString& name : folders)
        names << name.trimmed();
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& name : names) {
        const QString key = gfKey(name);
        if (name.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        out << name;
    }
    return out;
}

std::optional<QString> organiseGenreChoiceFor(const NamedOrganiseItem& item, const OrganiseChoices& choices)
{
    // Overrides are looked up by canonical path, so their keys must be stored in that form. A
    // blank override counts as none.
    const auto it = choices.genreOverrides.constFind(lexicalCanonicalPath(item.path));
    if (it == choices.genreOverrides.constEnd() || it->trimmed().isEmpty())
        return std::nullopt;
    return *it;
}

QList<NamedOrganiseItem> withFollowedGenres(const QList<NamedOrganiseItem>& items, const GenreFolderScan& scan,
                                            const OrganiseChoices& choices)
{
    const QHash<QString, QString> folders = gfFolderNamesByKey(scan);
    // Prefers the spelling of an existing folder, so that a genre differing only in form does not
    // lead to a second folder. Without one, the trimmed genre is used.
    const auto spelled = [&folders](const QString& genre) { return folders.value(gfKey(genre), genre.trimmed()); };
    QList<NamedOrganiseItem> out = items;
    for (auto& item : out) {
        if (!gfIsFilm(item))
            continue;
        // The user's choice wins over everything below, even when the film's record does not list
        // that genre.
        if (const std::optional<QString> chosen = organiseGenreChoiceFor(item, choices)) {
            item.genre = spelled(*chosen);
            continue;
        }
        const QStringList own = gfOwnGenres(item);
        if (own.isEmpty())
            continue;
        std::optional<QString> pick;
        // A film already in a folder for one of its genres keeps that genre, which saves a
        // needless move. The later steps run only while nothing is picked.
        if (const std::optional<QString> in = gfGenreFolderOf(lexicalCanonicalPath(item.path), scan)) {
            const QString key = gfKey(gfNameOf(*in));
            for (const QString& g : own)
                if (gfKey(g) == key)
                    pick = gfNameOf(*in);
        }
        // The user's order is the outer loop, so it outranks the film's: with the order Comedy,
        // Drama, a film listing Drama, Comedy gets Comedy.
        for (qsizetype i = 0; !pick && i < choices.genreOrder.size(); ++i)
            for (const QString& g : own)
                if (!pick && gfKey(g) == gfKey(choices.genreOrder[i]))
                    pick = g;
        // Next comes the film's first genre that already has a folder. If there is none, its first
        // genre is used below.
        for (qsizetype i = 0; !pick && i < own.size(); ++i)
            if (folders.contains(gfKey(own[i])))
                pick = own[i];
        item.genre = spelled(pick.value_or(own.first()));
    }
    return out;
}

OrganisePlan keepSeriesFolders(const OrganisePlan& plan, const GenreFolderScan& scan, const OrganiseChoices& choices)
{
    if (scan.seriesFolders.isEmpty())
        return plan;
    OrganisePlan out = plan;
    for (auto& e : out.entries) {
        // Ignored entries keep their reason, and a genre chosen for a film overrides the wish to
        // keep its series together.
        if (!gfIsFilm(e.item) || e.reason == OrganiseReason::ignored || organiseGenreChoiceFor(e.item, choices))
            continue;
        const QString path = lexicalCanonicalPath(e.item.path);
        for (const QString& s : scan.seriesFolders) {
            if (!path.startsWith(s + u'/'))
                continue;
            e.reason = OrganiseReason::seriesFolder;
            // The destination becomes the film's present path, so the entry no longer asks for a
            // move. Clearing the drive flag goes with that.
            e.destination = path;
            e.crossDrive = false;
            e.existingFolder = s;
            break;
        }
    }
    return out;
}

QString genreSummaryText(const GenreFolderScan& scan)
{
    // Picks singular or plural by count: "1 genre folder", "3 series folders".
    const auto n = [](qsizetype count, const QString& noun) {
        return QString::number(count) + u' ' + noun +
               (count == 1 ? QStringLiteral(" folder") : QStringLiteral(" folders"));
    };
    QString out = QStringLiteral("Found ") + n(scan.genreFolders.size(), QStringLiteral("genre"));
    if (!scan.seriesFolders.isEmpty())
        out += QStringLiteral(" and ") + n(scan.seriesFolders.size(), QStringLiteral("series"));
    out += QStringLiteral(", with films ") + (scan.filmsInOwnFolders ? QStringLiteral("in a folder of their own")
                                                                     : QStringLiteral("straight in the genre folder"));
    out += QStringLiteral(
        ". A film already in one of its genres stays, a series folder stays together, and only films in the wrong "
        "genre move. Use a row's … menu to ignore a film or choose its genre.");
    return out;
}

QString genreOrderText(const QStringList& genreOrder)
{
    // An empty order is explained in words, matching the fallback in withFollowedGenres.
    if (genreOrder.isEmpty())
        return QStringLiteral(
            "Genre order: the order each film's record lists, preferring a genre that already has a folder.");
    return QStringLiteral("Genre order: ") + genreOrder.join(QStringLiteral(", ")) + u'.';
}

}  // namespace pel

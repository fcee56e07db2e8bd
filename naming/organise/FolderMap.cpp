// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/FolderMap.h"

#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "naming/track_record/FileMoves.h"

#include <QHash>

#include <algorithm>

namespace pel {

namespace {

// Turns library rows into a folder map and into candidates for organising. The per-folder counts,
// the paths with name issues and the library roots go into groupFolders, which merges them into a
// model; buildFolderMapRows then flattens that model into display rows according to the view
// state. Folders are compared by a canonical key, while the text shown keeps its original
// spelling. The candidate functions copy episode, film and media rows into one common shape.
bool orgIsSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

}  // namespace

// Makes spellings of one folder comparable: "D:\TV\Show\" and "d:/tv/show" both give "d:/tv/show".
// Text of three characters or fewer keeps its ending, so the drive root "C:/" does not shrink to
// "C:". The result is for comparison, not for display, as it loses case and backslashes.
QString canonicalFolderKey(const QString& path)
{
    QString out = path;
    out.replace(u'\\', u'/');
    while (out.size() > 3 && out.endsWith(u'/'))
        out.chop(1);
    return out.toLower();
}

QString parentFolderOf(const QString& filePath)
{
    // Taking the later of the two positions copes with paths that mix separators. A path without a
    // separator, or with its only one at the start, gives an empty folder.
    const qsizetype at = std::max(filePath.lastIndexOf(u'/'), filePath.lastIndexOf(u'\\'));
    return at <= 0 ? QString() : filePath.left(at);
}

QString trimTrailingSeparators(const QString& path)
{
    QString out = path;
    while (out.size() > 3 && orgIsSeparator(out.back()))
        out.chop(1);
    return out;
}

FolderMapModel groupFolders(const QList<QPair<QString, FolderCounts>>& counts, const QStringList& nameIssuePaths,
                            const QStringList& roots)
{
    struct Entry {
        QString display;
        int files = 0;
        int damaged = 0;
        int issues = 0;
    };
    QHash<QString, int> index;
    QList<QPair<QString, Entry>> entries;
    // Finds or creates the entry for a key; the first spelling met stays as the display text. The
    // returned reference points into the list, so use it before the next call, which may append
    // and move the entries.
    auto slot = [&](const QString& key, const QString& display) -> Entry& {
        auto it = index.constFind(key);
        if (it != index.constEnd())
            return entries[*it].second;
        index.insert(key, int(entries.size()));
        entries.append({key, Entry{display}});
        return entries.last().second;
    };
    for (const auto& [folder, c] : counts) {
        Entry& e = slot(canonicalFolderKey(folder), trimTrailingSeparators(folder));
        e.files += c.files;
        e.damaged += c.damaged;
    }
    // A folder known only from a name issue still gets an entry, with zero files and zero damaged.
    for (const QString& file : nameIssuePaths) {
        const QString folder = parentFolderOf(file);
        slot(canonicalFolderKey(folder), folder).issues += 1;
    }
    QStringList rootKeys;
    QStringList rootPrefixes;
    for (const QString& r : roots) {
        rootKeys.append(canonicalFolderKey(r));
        // The closing slash keeps a root "d:/tv" from claiming "d:/tv2/show". A root that already
        // ends in one, such as "c:/", gets no second.
        rootPrefixes.append(rootKeys.last().endsWith(u'/') ? rootKeys.last() : rootKeys.last() + u'/');
    }
    QList<QList<FolderMapFolder>> buckets(roots.size());
    QList<FolderMapFolder> outside;
    for (const auto& [key, e] : entries) {
        int best = -1;
        for (int i = 0; i < rootKeys.size(); ++i) {
            const QString& rk = rootKeys[i];
            if (rk.isEmpty())
                continue;
            // The longest matching root wins, so with roots "/media" and "/media/films" the folder
            // "/media/films/heat" goes to the second. On equal length the earlier root stays.
            if ((key == rk || key.startsWith(rootPrefixes[i])) && (best < 0 || rk.size() > rootKeys[best].size()))
                best = i;
        }
        FolderMapFolder f{e.display, QString(), e.files, e.damaged, e.issues};
        if (best >= 0) {
            const qsizetype cut = trimTrailingSeparators(roots[best]).size();
            // For root "/media" and folder "/media/tv/lost", the cut at 6 leaves "/tv/lost" and
            // the loop makes it "tv/lost". A folder that is the root itself keeps an empty
            // relative path.
            if (roots[best].size() < e.display.size()) {
                QString rel = e.display.mid(cut);
                while (!rel.isEmpty() && orgIsSeparator(rel.front()))
                    rel.remove(0, 1);
                f.relativePath = rel;
            }
            buckets[best].append(f);
        } else {
            f.relativePath = e.display;
            outside.append(f);
        }
    }
    // Each folder's lower-case path once, not once per comparison.
    auto sorted = [](const QList<FolderMapFolder>& folders) {
        QList<QPair<QString, qsizetype>> keys;
        keys.reserve(folders.size());
        for (qsizetype i = 0; i < folders.size(); ++i)
            keys.append({folders[i].relativePath.toLower(), i});
        // Stable, so folders whose lower-case paths are equal stay in the order they were met.
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<FolderMapFolder> out;
        out.reserve(folders.size());
        for (const auto& k : keys)
            out.append(folders[k.second]);
        return out;
    };
    FolderMapModel model;
    // Groups follow the order of the roots, and the one without a root comes last. Roots without
    // folders get no group.
    for (int i = 0; i < roots.size(); ++i)
        if (!buckets[i].isEmpty())
            model.groups.append(FolderMapGroup{roots[i], sorted(buckets[i])});
    if (!outside.isEmpty())
        model.groups.append(FolderMapGroup{std::nullopt, sorted(outside)});
    return model;
}

QList<FolderMapRow> buildFolderMapRows(const FolderMapModel& model, const FolderMapViewState& state)
{
    QList<FolderMapRow> rows;
    for (int g = 0; g < model.groups.size(); ++g) {
        const FolderMapGroup& group = model.groups[g];
        QList<FolderMapFolder> visible;
        for (const auto& f : group.folders)
            if (!state.issuesOnly || f.hasIssues())
                visible.append(f);
        if (visible.isEmpty())
            continue;
        // The index is the group's place in the model, not among the rows, so collapsedRoots still
        // fits when the issues filter hides a whole group. The row carries the full group, but its
        // count covers the visible folders only.
        rows.append(FolderMapRootRow{g, group, int(visible.size())});
        // A collapsed group keeps its heading row and its count.
        if (state.collapsedRoots.contains(g))
            continue;
        for (const auto& f : visible) {
            rows.append(FolderMapFolderRow{f});
            // Expansion is looked up by the exact display path. A folder without issues gets no
            // detail row even when it is marked as expanded.
            if (state.expandedFolders.contains(f.path) && f.hasIssues())
                rows.append(FolderMapDetailRow{f});
        }
    }
    return rows;
}

QCoro::Task<QList<QPair<QString, FolderCounts>>> folderFileCounts(db::AppDatabase& database)
{
    QList<QPair<QString, FolderCounts>> out;
    // Maps a folder's text to its place in the result, so a folder holding both episodes and films
    // gets one entry with the sums. The match is by exact text here; groupFolders later merges
    // other spellings.
    QHash<QString, int> at;
    const db::Table tables[] = {db::tables::libraryEpisodes, db::tables::libraryMovies};
    for (const db::Table table : tables) {
        const db::QueryResult rows = co_await db::folderFileCountRows(database, table);
        for (const auto& row : rows.rows) {
            const QString folder = row[0].isNull() ? QString() : row[0].text();
            if (folder.isEmpty())
                continue;
            auto it = at.constFind(folder);
            if (it == at.constEnd()) {
                at.insert(folder, int(out.size()));
                out.append({folder, FolderCounts{}});
                it = at.constFind(folder);
            }
            out[*it].second.files += int(row[1].integer());
            out[*it].second.damaged += int(row[2].integer());
        }
    }
    co_return out;
}

QCoro::Task<QList<DamagedFile>> damagedFiles(db::AppDatabase& database)
{
    QList<DamagedFile> out;
    const db::Table tables[] = {db::tables::libraryEpisodes, db::tables::libraryMovies};
    for (const db::Table table : tables) {
        const db::QueryResult rows = co_await db::damagedFileRows(database, table);
        for (const auto& row : rows.rows)
            out.append(
                DamagedFile{row[0].text(), row[1].text(), row[2].text(), row[3].isNull() ? QString() : row[3].text()});
    }
    co_return out;
}

QCoro::Task<QList<OrganiseCandidate>> folderOrganiseCandidates(db::AppDatabase& database, QString folder)
{
    QString prefix = folder;
    while (!prefix.isEmpty() && orgIsSeparator(prefix.back()))
        prefix.chop(1);
    QString escaped = prefix;
    // The escape character must be doubled first, or the marks added for % and _ would be doubled
    // too. For example, "50%_a!" becomes "50!%!_a!!".
    escaped.replace(u'!', QStringLiteral("!!")).replace(u'%', QStringLiteral("!%")).replace(u'_', QStringLiteral("!_"));
    const QString like = escaped + u'%';
    const QString key = canonicalFolderKey(folder);
    QList<OrganiseCandidate> out;
    const QList<db::LibraryEpisode> episodes = co_await db::episodesWithPathLike(database, like);
    // The pattern also matches subfolders and neighbours that share the prefix, so "/tv/lost"
    // finds files under "/tv/lost2". Comparing the parent folder's key keeps just the files
    // directly inside.
    for (const auto& e : episodes)
        if (canonicalFolderKey(parentFolderOf(e.filePath)) == key)
            out.append(candidateFromEpisode(e));
    const QList<db::LibraryMovie> movies = co_await db::filmsWithPathLike(database, like);
    for (const auto& m : movies)
        if (canonicalFolderKey(parentFolderOf(m.filePath)) == key)
            out.append(candidateFromMovie(m));
    co_return out;
}

OrganiseCandidate candidateFromEpisode(const db::LibraryEpisode& row, const QString& showName)
{
    OrganiseCandidate c;
    c.kind = OrganiseKind::episode;
    c.id = row.id;
    c.path = row.filePath;
    c.fileName = row.fileName;
    // A show name given by the caller goes before the row's own, unless it is blank.
    c.showName = showName.trimmed().isEmpty() ? row.showName.value_or(QString()) : showName;
    c.season = row.season ? std::optional<int>(int(*row.season)) : std::nullopt;
    c.tvdbId = row.seriesTvdbId;
    c.tmdbId = row.seriesTmdbId;
    c.size = row.fileSize;
    c.subtitlePath = row.subtitlePath;
    return c;
}

OrganiseCandidate candidateFromMovie(const db::LibraryMovie& row)
{
    OrganiseCandidate c;
    c.kind = OrganiseKind::movie;
    c.id = row.id;
    c.path = row.filePath;
    c.fileName = row.fileName;
    c.title = row.title.value_or(QString());
    c.year = row.year;
    c.genres = parseGenreList(row.genresJson);
    // The single genre is the first of the list; with an empty list it stays unset.
    if (!c.genres.isEmpty())
        c.genre = c.genres.first();
    c.tmdbId = row.tmdbId;
    c.tvdbId = row.tvdbId;
    c.size = row.fileSize;
    c.subtitlePath = row.subtitlePath;
    return c;
}

OrganiseCandidate candidateFromMediaRow(const db::LibraryMediaItem& row)
{
    OrganiseCandidate c;
    c.kind = OrganiseKind::media;
    c.id = row.id;
    c.path = row.filePath;
    c.fileName = row.fileName;
    c.title = row.title.value_or(QString());
    // Media rows take their year from the date taken. A missing or invalid date leaves the year
    // unset.
    if (row.dateTaken && row.dateTaken->isValid())
        c.year = QString::number(row.dateTaken->date().year());
    c.genre = row.genre;
    c.size = row.fileSize;
    return c;
}

QStringList parseGenreList(const std::optional<QString>& text)
{
    QStringList out;
    if (!text || text->isEmpty())
        return out;
    const std::optional<Json> doc = parseJson(*text);
    if (!doc || !doc->is_array())
        return out;
    // Unusable elements are skipped without giving up the list: ["Drama", 5, " "] gives just
    // "Drama". Order and duplicates are kept.
    for (const auto& element : *doc) {
        if (!element.is_string())
            continue;
        const QString g = pel::fromJson(element).trimmed();
        if (!g.isEmpty())
            out.append(g);
    }
    return out;
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/reconcile/ReconciliationRules.h"

#include <QHash>
#include <QSet>

namespace pel::servers {

// Pairs the files a media server lists with the local library and words the differences.
// compareServerWithLibrary tries each server file by exact path, then with a path prefix removed,
// then by file name, and notes which library paths were claimed; appendLocalOnlyRows reports the
// rest. Once a file is paired by exact path or by name, the mismatch functions decide whether
// numbers, ids or titles still disagree, comparing titles through the normalised key built here.
// Rows carry both sides, so their wording and dismissal key need nothing but the row. No state is
// kept between calls.
QString normaliseMatchTitle(const QString& text)
{
    const QString lower = text.toLower();
    // Spaces and punctuation are left out of the key: "Spider-Man: No Way Home" becomes
    // "spidermannowayhome".
    QString out;
    out.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        // A character beyond 16 bits takes two QChars, and neither half counts as a letter alone.
        // The pair is judged as one code point and copied whole, and the extra step passes its
        // second half. An unpaired half reaches the other branch and is dropped.
        if (c.isHighSurrogate() && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, lower.at(i + 1));
            if (QChar::isLetterOrNumber(code))
                out.append(c).append(lower.at(i + 1));
            ++i;
        } else if (c.isLetterOrNumber()) {
            out.append(c);
        }
    }
    return out;
}

// Pads but never cuts: 3 gives "03" and 112 stays "112".
QString twoDigits(qint64 n)
{
    return QString::number(n).rightJustified(2, u'0');
}

namespace {
// Containment is enough, so "office" agrees with "theofficeus". An empty key is contained in every
// string, so a title of punctuation alone agrees with any other.
bool matchKeysAgree(const QString& a, const QString& b)
{
    return a == b || a.contains(b) || b.contains(a);
}

QString forwardSlashed(QString text)
{
    text.replace(u'\\', u'/');
    return text;
}

// The last "/" segment (the local system's rules: only "/" separates).
QString lastSlashSegment(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// For an episode the show's name is the one to compare with the library's showName. A show name
// that is present wins even when it is empty.
QString reconcileServerTitle(const MediaServerItem& item)
{
    return item.showName ? *item.showName : item.title;
}
}  // namespace

bool titlesAgree(const QString& a, const QString& b)
{
    return matchKeysAgree(normaliseMatchTitle(a), normaliseMatchTitle(b));
}

bool serverItemHasFilePath(const MediaServerItem& item)
{
    return item.filePath && !item.filePath->isEmpty();
}

namespace {
// `folded` holds the library paths slashed and lower-cased, in the same order.
std::optional<QString> mapThroughMediaPrefix(const QString& serverPath, const QString& prefix,
                                             const QStringList& libraryPaths, const QStringList& folded)
{
    // Both sides get forward slashes first, so a Windows-style prefix can match a path written
    // either way. The replacement keeps the length, which lets the prefix's size cut the path
    // below.
    const QString path = forwardSlashed(serverPath);
    const QString lead = forwardSlashed(prefix);
    if (!path.toLower().startsWith(lead.toLower()))
        return std::nullopt;
    // With prefix "/data/media", the server path "/data/media/Films/A.mkv" leaves "/films/a.mkv",
    // which finds the library path "D:/Video/Films/A.mkv" by its ending.
    const QString rest = path.mid(lead.size()).toLower();
    // The first library path with that ending wins, so the order of the list decides between
    // several. The match is found in the folded copy, but the path is returned as the library
    // spells it.
    for (qsizetype i = 0; i < folded.size(); ++i)
        if (folded[i].size() >= rest.size() && folded[i].endsWith(rest))
            return libraryPaths[i];
    return std::nullopt;
}

// Keeps one entry per path in the same order, because mapThroughMediaPrefix uses an index into
// this list to pick from the original one.
QStringList foldedLibraryPaths(const QStringList& paths)
{
    QStringList out;
    out.reserve(paths.size());
    for (const QString& p : paths)
        out.append(forwardSlashed(p).toLower());
    return out;
}
}  // namespace

// Folds the whole library on each call. compareServerWithLibrary folds once and calls the inner
// function directly, which spares that work for every server file.
std::optional<QString> mapServerPathToLocal(const QString& serverPath, const QString& prefix,
                                            const QStringList& libraryPaths)
{
    return mapThroughMediaPrefix(serverPath, prefix, libraryPaths, foldedLibraryPaths(libraryPaths));
}

// Picks among library episodes that share a file name. Season and episode together give 20, more
// than both ids and an exact show name can (5 + 5 + 8 = 18), so the right numbers beat the right
// show.
int bestEpisodeCandidate(const QList<const db::LibraryEpisode*>& candidates, const MediaServerItem& item)
{
    // A single candidate needs no score. An empty list also gives 0, so the caller must make sure
    // there is a candidate before using the index.
    if (candidates.size() <= 1)
        return 0;
    const QString t = reconcileServerTitle(item);
    const QString tKey = normaliseMatchTitle(t);
    int best = 0;
    // Starts below the lowest possible score, so the first candidate is taken even with 0 points.
    int bestScore = -1;
    for (int i = 0; i < candidates.size(); ++i) {
        const db::LibraryEpisode& e = *candidates[i];
        int score = 0;
        if (e.season && item.season && *e.season == *item.season)
            score += 10;
        if (e.episode && item.episode && *e.episode == *item.episode)
            score += 10;
        if (e.seriesTmdbId && item.tmdbId && *e.seriesTmdbId == *item.tmdbId)
            score += 5;
        if (e.seriesTvdbId && item.tvdbId && *e.seriesTvdbId == *item.tvdbId)
            score += 5;
        if (e.showName && !t.isEmpty()) {
            const QString key = normaliseMatchTitle(*e.showName);
            if (key == tKey)
                score += 8;
            else if (key.contains(tKey) || tKey.contains(key))
                score += 3;
        }
        // Strictly greater, so on a tie the earlier candidate stays.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

namespace {
QString tmdbMismatchSentence(qint64 server, qint64 local)
{
    return QStringLiteral("TMDB ID mismatch: Server %1 vs Local %2").arg(server).arg(local);
}

QString titleMismatchSentence(const QString& server, const QString& local)
{
    // Joined piece by piece rather than with arg(), so a percent sign in a title is never read as
    // a place marker.
    return QStringLiteral("Title mismatch: Server \"") + server + QStringLiteral("\" vs Local \"") + local +
           QStringLiteral("\"");
}
}  // namespace

// Only values known on both sides can disagree; a missing id or title is no mismatch. Differing
// ids are reported first, and equal ids still leave the titles to be compared.
std::optional<QString> describeMovieMismatch(const db::LibraryMovie& film, const MediaServerItem& item)
{
    if (item.tmdbId && film.tmdbId && *item.tmdbId != *film.tmdbId)
        return tmdbMismatchSentence(*item.tmdbId, *film.tmdbId);
    if (film.title && !item.title.isEmpty() && !titlesAgree(item.title, *film.title))
        return titleMismatchSentence(item.title, *film.title);
    return std::nullopt;
}

// Returns the first disagreement in the order numbers, id, title, so a row names one reason even
// when several apply. No value means the two sides agree as far as they can be compared.
std::optional<QString> describeEpisodeMismatch(const db::LibraryEpisode& episode, const MediaServerItem& item)
{
    // All four numbers must be known. Server 1x02 against local 1x03 gives "Server S01E02 vs Local
    // S01E03".
    if (item.season && item.episode && episode.season && episode.episode &&
        (*item.season != *episode.season || *item.episode != *episode.episode))
        return QStringLiteral("S/E mismatch: Server S") + twoDigits(*item.season) + u'E' + twoDigits(*item.episode) +
               QStringLiteral(" vs Local S") + twoDigits(*episode.season) + u'E' + twoDigits(*episode.episode);
    // The item's id is held against the series id, not an id of the single episode.
    if (item.tmdbId && episode.seriesTmdbId && *item.tmdbId != *episode.seriesTmdbId)
        return tmdbMismatchSentence(*item.tmdbId, *episode.seriesTmdbId);
    const QString t = reconcileServerTitle(item);
    if (episode.showName && !t.isEmpty() && !titlesAgree(t, *episode.showName))
        return titleMismatchSentence(t, *episode.showName);
    return std::nullopt;
}

// The local title and numbers come first and the server's stand in for them. Numbers are used only
// as a full pair from one side, so a local season is never shown with a server episode.
QString ReconciliationItem::titleLine() const
{
    const QString t = localTitle ? *localTitle : serverTitle.value_or(QString());
    if (localSeason && localEpisode)
        return t + QStringLiteral(" S") + twoDigits(*localSeason) + u'E' + twoDigits(*localEpisode);
    if (serverSeason && serverEpisode)
        return t + QStringLiteral(" S") + twoDigits(*serverSeason) + u'E' + twoDigits(*serverEpisode);
    return t.isEmpty() ? QStringLiteral("Unknown") : t;
}

// Builds a fuller explanation for mismatch rows from the fields of both sides; other kinds show
// their stored detail.
QString ReconciliationItem::describe() const
{
    if (kind != QLatin1String("mismatch"))
        return detail;
    QStringList sentences;
    const QString s = serverTitle.value_or(QString()).trimmed();
    const QString l = localTitle.value_or(QString()).trimmed();
    // Stricter than titlesAgree, as only case is ignored: "The Office" and "The Office (US)" are
    // worded as different here although they agree there.
    if (!s.isEmpty() && !l.isEmpty() && s.compare(l, Qt::CaseInsensitive) != 0)
        sentences << QStringLiteral("Your server calls this \"") + s + QStringLiteral("\"; PEL has \"") + l +
                         QStringLiteral("\"");
    if (serverSeason && serverEpisode && localSeason && localEpisode &&
        (*serverSeason != *localSeason || *serverEpisode != *localEpisode))
        sentences << QStringLiteral("server says S%1E%2, PEL says S%3E%4")
                         .arg(*serverSeason)
                         .arg(*serverEpisode)
                         .arg(*localSeason)
                         .arg(*localEpisode);
    const std::optional<qint64> a = serverTmdbId ? serverTmdbId : serverTvdbId;
    const std::optional<qint64> b = localTmdbId ? localTmdbId : localTvdbId;
    if (a && b && *a != *b)
        sentences << QStringLiteral("they point at different entries in the metadata provider");
    else if (b && !a)
        sentences << QStringLiteral("your server has no provider id for it");
    else if (a && !b)
        sentences << QStringLiteral("PEL has no provider id for it");
    // The fields may show no difference that can be worded; the detail stored at comparison time
    // then serves instead.
    if (sentences.isEmpty())
        return detail;
    return sentences.join(QStringLiteral(". ")) + u'.';
}

QString ReconciliationItem::fileName() const
{
    QString path = localPath ? *localPath : serverPath.value_or(QString());
    // Trailing separators go first, or the name would come out empty: "D:\TV\Show\" gives "Show".
    // Both kinds of slash count, since the path may come from a server on another system.
    while (path.endsWith(u'/') || path.endsWith(u'\\'))
        path.chop(1);
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString ReconciliationItem::kindBadge() const
{
    if (kind == QLatin1String("server_only"))
        return QStringLiteral("Server only");
    if (kind == QLatin1String("local_only"))
        return QStringLiteral("Local only");
    if (kind == QLatin1String("mismatch"))
        return QStringLiteral("Mismatch");
    if (kind == QLatin1String("matched_by_name"))
        return QStringLiteral("Disk resolved");
    // A kind without a label is shown by its raw name rather than as a blank badge.
    return kind;
}

// The kind is not part of the key, so a dismissed file stays dismissed when its row changes from
// one kind to another but keeps its path and server type. The local path is preferred: a Plex row
// for "/Films/A.mkv" gives "plex|/films/a.mkv", and a local-only row, having no server type,
// starts with "|". Stored keys are compared as text, so a change of format would orphan them.
QString reconciliationDismissalKey(const ReconciliationItem& row)
{
    const QString path = row.localPath ? *row.localPath : row.serverPath.value_or(QString());
    return row.serverType.value_or(QString()).trimmed().toLower() + u'|' + path.trimmed().toLower();
}

// Splits a listing into files ready for comparison and the ids of entries that have no usable file
// of their own. An entry with neither a guid nor a file lands in neither list.
ShowLibraryListing splitShowLibrary(QList<MediaServerItem> listed)
{
    ShowLibraryListing out;
    bool episodesListed = false;
    // Needs a full pass of its own, because a show container may stand in the list before the
    // episodes that decide its fate.
    for (const MediaServerItem& item : listed)
        episodesListed = episodesListed || (serverItemHasFilePath(item) && !isServerShowContainer(item));
    for (const MediaServerItem& show : listed) {
        const bool container = isServerShowContainer(show);
        // Once any real file is listed, containers are left out, as their episodes would otherwise
        // turn up twice. Entries that have no path and are not containers are still passed on.
        if (show.serverGuid && (!serverItemHasFilePath(show) || container) && !(container && episodesListed))
            out.shows.append(*show.serverGuid);
    }
    // Moves items out of the list, so it must come after the loops that read them.
    for (MediaServerItem& item : listed)
        if (serverItemHasFilePath(item) && !isServerShowContainer(item))
            out.files.append(std::move(item));
    return out;
}

QStringList reconciliationDismissalKeys(const QList<ReconciliationItem>& rows)
{
    QStringList keys;
    keys.reserve(rows.size());
    for (const ReconciliationItem& row : rows)
        keys.append(reconciliationDismissalKey(row));
    return keys;
}

namespace {
// Title and ids are those of the series, matching what describeEpisodeMismatch compares.
void fillLocalSide(ReconciliationItem& row, const db::LibraryEpisode& e)
{
    row.localPath = e.filePath;
    row.localTitle = e.showName;
    row.localSeason = e.season;
    row.localEpisode = e.episode;
    row.localTmdbId = e.seriesTmdbId;
    row.localTvdbId = e.seriesTvdbId;
}

void fillLocalSide(ReconciliationItem& row, const db::LibraryMovie& m)
{
    row.localPath = m.filePath;
    row.localTitle = m.title;
    row.localTmdbId = m.tmdbId;
    row.localTvdbId = m.tvdbId;
}

// A film counterpart takes the item's title and no season or episode.
void fillServerSide(ReconciliationItem& row, const MediaServerItem& item, bool film)
{
    row.serverPath = item.filePath;
    row.serverTitle = film ? item.title : reconcileServerTitle(item);
    if (!film) {
        row.serverSeason = item.season;
        row.serverEpisode = item.episode;
    }
    row.serverTmdbId = item.tmdbId;
    row.serverTvdbId = item.tvdbId;
    row.serverItemKey = item.serverGuid;
    row.serverType = item.serverType;
}
}  // namespace

namespace {

// A row for each library file no server item claimed.
void appendLocalOnlyRows(ReconciliationCounts& out, const QStringList& localPaths, const QSet<QString>& claimed,
                         const QHash<QString, int>& episodeByPath, const QHash<QString, int>& movieByPath,
                         const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies)
{
    // Follows the library order, episodes before films, and each path occurs once, so a file held
    // in both tables gives one row.
    for (const QString& path : localPaths) {
        if (claimed.contains(path))
            continue;
        ReconciliationItem row;
        const auto e = episodeByPath.constFind(path);
        const auto m = movieByPath.constFind(path);
        // The film's fields go in first, so that the episode's can be laid over them below.
        if (m != movieByPath.cend())
            fillLocalSide(row, movies[*m]);
        if (e != episodeByPath.cend()) {
            // The episode's fields first, the film's where the episode has none.
            ReconciliationItem fromEpisode;
            fillLocalSide(fromEpisode, episodes[*e]);
            row.localPath = fromEpisode.localPath;
            row.localTitle = fromEpisode.localTitle ? fromEpisode.localTitle : row.localTitle;
            row.localSeason = fromEpisode.localSeason;
            row.localEpisode = fromEpisode.localEpisode;
            row.localTmdbId = fromEpisode.localTmdbId ? fromEpisode.localTmdbId : row.localTmdbId;
            row.localTvdbId = fromEpisode.localTvdbId ? fromEpisode.localTvdbId : row.localTvdbId;
        }
        row.kind = QStringLiteral("local_only");
        row.detail = QStringLiteral("File is in local library but not found on server");
        out.rows.append(std::move(row));
        ++out.localOnly;
    }
}

}  // namespace

// Exact matches without a disagreement are only counted; every other outcome adds a row and raises
// its own counter. An item without a file path adds neither. An empty server list makes every
// library file a local-only row.
ReconciliationCounts compareServerWithLibrary(const QList<MediaServerItem>& items,
                                              const QList<db::LibraryEpisode>& episodes,
                                              const QList<db::LibraryMovie>& movies,
                                              const std::optional<QString>& mediaPathPrefix,
                                              const std::function<void(int, int)>& progress)
{
    QHash<QString, int> episodeByPath;
    QHash<QString, int> movieByPath;
    QHash<QString, QList<int>> episodesByName;
    QHash<QString, QList<int>> moviesByName;
    episodeByPath.reserve(episodes.size());
    movieByPath.reserve(movies.size());
    QStringList localPaths;
    localPaths.reserve(episodes.size() + movies.size());
    QSet<QString> listed;
    for (int i = 0; i < episodes.size(); ++i) {
        const QString& p = episodes[i].filePath;
        episodeByPath.insert(p, i);
        // Several files may share a name, such as "episode 01.mkv" in many show folders, so each
        // name keeps a list of indexes. Names are lower-cased here and at lookup, while the path
        // tables stay case-sensitive.
        episodesByName[lastSlashSegment(p).toLower()].append(i);
        // A path is listed once even if several records or both tables hold it, which keeps it
        // from getting two local-only rows.
        if (!listed.contains(p)) {
            listed.insert(p);
            localPaths.append(p);
        }
    }
    for (int i = 0; i < movies.size(); ++i) {
        const QString& p = movies[i].filePath;
        movieByPath.insert(p, i);
        moviesByName[lastSlashSegment(p).toLower()].append(i);
        if (!listed.contains(p)) {
            listed.insert(p);
            localPaths.append(p);
        }
    }
    const QString prefix = mediaPathPrefix.value_or(QString());
    // Built only after localPaths is complete, since the two lists must match index for index.
    // Without a prefix it is never used and stays empty.
    const QStringList folded = prefix.isEmpty() ? QStringList() : foldedLibraryPaths(localPaths);

    ReconciliationCounts out;
    // A file both sides hold under one path: matched, or a mismatch row.
    const auto tallySamePath = [&out](const auto& local, const MediaServerItem& item, bool film,
                                      const std::optional<QString>& why) {
        if (!why) {
            ++out.matched;
            return;
        }
        ReconciliationItem row;
        fillLocalSide(row, local);
        fillServerSide(row, item, film);
        row.kind = QStringLiteral("mismatch");
        row.detail = *why;
        out.rows.append(std::move(row));
        ++out.mismatches;
    };
    // Library paths already paired with a server item. A file-name match checks this set before it
    // takes a path, and what is missing from it at the end becomes local-only.
    QSet<QString> claimed;
    const int total = int(items.size());
    for (int n = 0; n < total; ++n) {
        const MediaServerItem& item = items[n];
        if (serverItemHasFilePath(item)) {
            const QString& path = *item.filePath;
            ReconciliationItem row;
            // Episodes are asked before films, so a path in both tables is judged as an episode.
            if (const auto e = episodeByPath.constFind(path); e != episodeByPath.cend()) {
                claimed.insert(path);
                tallySamePath(episodes[*e], item, false, describeEpisodeMismatch(episodes[*e], item));
            } else if (const auto m = movieByPath.constFind(path); m != movieByPath.cend()) {
                claimed.insert(path);
                tallySamePath(movies[*m], item, true, describeMovieMismatch(movies[*m], item));
            } else if (const std::optional<QString> mapped =
                           prefix.isEmpty() ? std::nullopt : mapThroughMediaPrefix(path, prefix, localPaths, folded)) {
                claimed.insert(*mapped);
                const auto e2 = episodeByPath.constFind(*mapped);
                // Every path in localPaths comes from one of the two tables, so one that is not an
                // episode's must be a film's and the lookup below finds it.
                const bool film = e2 == episodeByPath.cend();
                if (!film)
                    fillLocalSide(row, episodes[*e2]);
                else
                    fillLocalSide(row, movies[movieByPath.value(*mapped)]);
                fillServerSide(row, item, film);
                // Titles, ids and numbers are not compared on this branch; the shared path ending
                // alone makes the match.
                row.kind = QStringLiteral("matched_by_name");
                row.detail = QStringLiteral("Matched via path prefix translation");
                out.rows.append(std::move(row));
                ++out.matchedByName;
            } else {
                const QString name = lastSlashSegment(path).toLower();
                std::optional<QString> why;
                bool found = false;
                // Films are consulted only when no episode has this file name.
                if (const auto named = episodesByName.constFind(name); named != episodesByName.cend()) {
                    QList<const db::LibraryEpisode*> candidates;
                    candidates.reserve(named->size());
                    for (int i : *named)
                        candidates.append(&episodes[i]);
                    // A name in the table has at least one index, so the candidate list is not
                    // empty and the returned index is valid.
                    const db::LibraryEpisode& e = *candidates[bestEpisodeCandidate(candidates, item)];
                    if (!claimed.contains(e.filePath)) {
                        found = true;
                        claimed.insert(e.filePath);
                        fillLocalSide(row, e);
                        fillServerSide(row, item, false);
                        why = describeEpisodeMismatch(e, item);
                    }
                } else if (const auto films = moviesByName.constFind(name); films != moviesByName.cend()) {
                    const db::LibraryMovie& m = movies[films->first()];
                    if (!claimed.contains(m.filePath)) {
                        found = true;
                        claimed.insert(m.filePath);
                        fillLocalSide(row, m);
                        fillServerSide(row, item, true);
                        why = describeMovieMismatch(m, item);
                    }
                }
                // The same name in another folder is weaker evidence than a shared path, so even
                // an agreeing pair gets a row instead of being counted silently.
                if (found && why) {
                    row.kind = QStringLiteral("mismatch");
                    row.detail = QStringLiteral("Matched by filename. ") + *why;
                    ++out.mismatches;
                } else if (found) {
                    row.kind = QStringLiteral("matched_by_name");
                    row.detail = QStringLiteral("Matched by filename — paths differ");
                    ++out.matchedByName;
                } else {
                    row = ReconciliationItem();
                    // Passing false for film keeps the season and episode, which titleLine needs
                    // to tell the server-only episodes of a show apart.
                    fillServerSide(row, item, false);
                    row.kind = QStringLiteral("server_only");
                    row.detail = QStringLiteral("File exists on server but not in local library");
                    ++out.serverOnly;
                }
                out.rows.append(std::move(row));
            }
        }
        // Called for items without a path too, so the count runs from 1 to the total without gaps.
        if (progress)
            progress(n + 1, total);
    }
    // Must run last: until every server item has had its turn, an unclaimed path may still be
    // claimed.
    appendLocalOnlyRows(out, localPaths, claimed, episodeByPath, movieByPath, episodes, movies);
    return out;
}

}  // namespace pel::servers

// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/LibraryComparison.h"

#include "servers/matchcheck/IssueStore.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "database/queries/ServerQueries.h"
#include "library/identify/ServerIdentify.h"
#include "naming/engine/MediaFileName.h"

#include <tuple>
#include <utility>

namespace pel::matchcheck {

namespace {

// Compares what a media server reports with the library and turns the differences into stored
// issues. compareServerWithLibrary fetches both sides, pairs each server path with a library row
// and has checkEpisode or checkMovie judge the pair. A pair without a difference still gives a
// finding, only without an issue type. applyComparisonFindings takes the findings afterwards and
// inserts, updates or clears issues, matching them by comparisonIssueKey. The comparison itself
// writes nothing to the database, and the applying step does not contact the server.
QString inQuotes(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool present(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Containment is enough, so the keys "office" and "officeus" agree. An empty key is contained in
// every string and therefore agrees with any title.
bool looselyAgree(const QString& a, const QString& b)
{
    const QString ka = looseTitleKey(a);
    const QString kb = looseTitleKey(b);
    return ka == kb || ka.contains(kb) || kb.contains(ka);
}

std::optional<int> asInt(const std::optional<qint64>& v)
{
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

// The file name the rename would give, in the user's naming choice.
QString nameInUserStyle(MediaNameRequest request, const NamingChoice& naming)
{
    request.format = naming.format;
    request.platform = naming.platform;
    request.capitalization = naming.capitalization;
    return buildMediaFileName(request);
}

// A file checked and found fine: it clears an open issue of its key.
ServerMatchFinding fineFinding(const QString& path, const QString& kind)
{
    // issueType stays unset, and that is what applyComparisonFindings reads as "fine".
    ServerMatchFinding f;
    f.filePath = path;
    f.serverType = kind;
    return f;
}

// The part of a mismatch both item kinds fill alike. A match the user chose
// keeps its name; the note says so instead of offering a rename.
template <typename Facts, typename Row>
ServerMatchFinding mismatchFinding(const Facts& s, const Row& row, const QString& kind, const QString& serverTitle,
                                   const std::optional<QString>& localTitle, const QString& note,
                                   const std::optional<QString>& built)
{
    ServerMatchFinding f;
    if (row.matchSource == u"user") {
        f.notes = userChoiceNote(localTitle, serverTitle, s.serverKind, note);
    } else {
        f.suggestedName = suggestedNameIfDifferent(built, row.fileName);
        f.notes = note;
    }
    // The server's path is kept here because it is half of the issue key. The library's own path
    // can differ from it and goes into localFilePath.
    f.filePath = s.path;
    f.serverType = s.serverKind;
    f.issueType = kind;
    f.serverTitle = serverTitle;
    f.serverGuid = s.itemId;
    f.localTitle = localTitle;
    f.localFilePath = row.filePath;
    return f;
}

// Titles that do not loosely agree. An item not identified yet is asked to be
// identified (`what` is "show" or "film", `where` the tab to do it in); an
// identified one has the wrong title.
std::pair<QString, QString> titleDisagreement(const QString& serverTitle, const QString& localTitle, bool identified,
                                              const QString& what, const QString& where)
{
    if (!identified)
        return {QStringLiteral("missing_local_id"),
                QStringLiteral("Your server says ") + inQuotes(serverTitle) + QStringLiteral("; PEL read ") +
                    inQuotes(localTitle) + QStringLiteral(" out of the file name and has not identified the ") + what +
                    QStringLiteral(". Identify it from ") + where + QStringLiteral(" to compare the two.")};
    return {QStringLiteral("title_mismatch"),
            QStringLiteral("Server: ") + inQuotes(serverTitle) + QStringLiteral(" vs Local: ") + inQuotes(localTitle)};
}

// Titles that agree only loosely with no id on either side; `noIds` names
// the ids missing ("No TMDB id").
std::pair<QString, QString> unverifiedMatch(const QString& noIds, const QString& serverTitle, const QString& localTitle)
{
    return {QStringLiteral("unverified_match"),
            noIds + QStringLiteral(" on either side. Loose title match: server=") + inQuotes(serverTitle) +
                QStringLiteral(" vs local=") + inQuotes(localTitle) + QStringLiteral(". Manual review recommended.")};
}

}  // namespace

QString comparisonIssueKey(const QString& serverType, const QString& filePath)
{
    // A null character cannot occur in a file path, so the type and the path cannot run into each
    // other: "ab" with "c" and "a" with "bc" give different keys.
    return serverType + QChar(u'\0') + filePath;
}

// The checks run from strong to weak evidence and the first to set `kind` wins: numbers, ids,
// titles, missing ids, loose titles. An agreeing series id returns none even after the number
// check has set a kind, so the order of these blocks decides the result.
std::optional<ServerMatchFinding> checkEpisode(const ServerEpisodeFacts& s, const db::LibraryEpisode& row,
                                               const NamingChoice& naming)
{
    std::optional<QString> kind;
    QString note;
    std::optional<QString> built;
    // One file can hold several episodes. If the server lists S01E01 and S01E02 for a path and the
    // row says S01E02, the pair is in pairsOfPath and the S01E01 item is no mismatch. All four
    // numbers must be known, otherwise nothing is compared.
    if (s.season && s.episode && row.season && row.episode && !s.pairsOfPath.contains({*row.season, *row.episode}) &&
        !(*s.season == *row.season && *s.episode == *row.episode)) {
        kind = QStringLiteral("se_mismatch");
        note = QStringLiteral("Server: ") + seasonEpisodeText(*s.season, *s.episode) + QStringLiteral(" vs Local: ") +
               seasonEpisodeText(*row.season, *row.episode);
        if (present(row.showName)) {
            // The suggested name combines the server's season and episode with the library's show
            // name and episode title. Without a show name in the row no name is suggested.
            MediaNameRequest request;
            request.title = *row.showName;
            request.season = asInt(s.season);
            request.episode = asInt(s.episode);
            request.episodeTitle = row.episodeTitle;
            request.extension = row.extension;
            request.kind = QStringLiteral("TV");
            built = nameInUserStyle(std::move(request), naming);
        }
    }
    // Agreeing series ids settle it, whatever the numbers say.
    if ((s.showTvdbId && row.seriesTvdbId && *s.showTvdbId == *row.seriesTvdbId) ||
        (s.showTmdbId && row.seriesTmdbId && *s.showTmdbId == *row.seriesTmdbId))
        return std::nullopt;
    // Equal ids have returned already, so two ids present here are known to differ. TMDB ids are
    // looked at only when one side lacks a TVDB id.
    if (!kind) {
        if (s.showTvdbId && row.seriesTvdbId) {
            kind = QStringLiteral("id_mismatch");
            note = QStringLiteral("TVDB series ID: server=%1, local=%2").arg(*s.showTvdbId).arg(*row.seriesTvdbId);
        } else if (s.showTmdbId && row.seriesTmdbId) {
            kind = QStringLiteral("id_mismatch");
            note = QStringLiteral("TMDB series ID: server=%1, local=%2").arg(*s.showTmdbId).arg(*row.seriesTmdbId);
        }
    }
    const bool namesPresent = !s.showName.isEmpty() && present(row.showName);
    const QString localShow = row.showName.value_or(QString());
    if (!kind && namesPresent && !looselyAgree(s.showName, localShow)) {
        // Assigning through std::tie gives the empty `kind` a value, which turns off the checks
        // further down. Either series id counts as identified.
        std::tie(kind, note) = titleDisagreement(s.showName, localShow, row.seriesTvdbId || row.seriesTmdbId,
                                                 QStringLiteral("show"), QStringLiteral("TV Shows"));
    }
    // Reached only when a show name is missing on one side. With both names present, the title
    // checks are the ones that decide. A server id of 81 against a row with neither ids nor a name
    // gives "TVDB=81" and "(unknown)" in the note.
    if (!kind && (s.showTvdbId || s.showTmdbId) && !row.seriesTvdbId && !row.seriesTmdbId && !namesPresent) {
        QStringList ids;
        if (s.showTvdbId)
            ids << QStringLiteral("TVDB=%1").arg(*s.showTvdbId);
        if (s.showTmdbId)
            ids << QStringLiteral("TMDB=%1").arg(*s.showTmdbId);
        kind = QStringLiteral("missing_local_id");
        note = QStringLiteral("Server reports ") + ids.join(QStringLiteral(", ")) +
               QStringLiteral(" but the local library has no matching id for ") +
               inQuotes(present(row.showName) ? localShow : QStringLiteral("(unknown)")) +
               QStringLiteral(". Enrich the show to verify this isn't a mismatch.");
    }
    // Titles that do not agree loosely already have a kind, so this catches those where one key
    // merely contains the other, such as "office" and "officeus". Identical keys pass as a match.
    if (!kind && !s.showTvdbId && !s.showTmdbId && !row.seriesTvdbId && !row.seriesTmdbId && namesPresent &&
        looseTitleKey(s.showName) != looseTitleKey(localShow)) {
        std::tie(kind, note) = unverifiedMatch(QStringLiteral("No TVDB/TMDB ids"), s.showName, localShow);
    }
    if (!kind)
        return std::nullopt;
    ServerMatchFinding f = mismatchFinding(s, row, *kind, s.showName, row.showName, note, built);
    f.serverSeason = s.season;
    f.serverEpisode = s.episode;
    // The server side stores the item's own ids and the library side the series ids, so the two
    // must not be compared with each other. The id check above used showTvdbId and showTmdbId for
    // that reason.
    f.serverTmdbId = s.tmdbId;
    f.serverTvdbId = s.tvdbId;
    f.localSeason = row.season;
    f.localEpisode = row.episode;
    f.localTmdbId = row.seriesTmdbId;
    f.localTvdbId = row.seriesTvdbId;
    return f;
}

// An equal TMDB id settles the film at once, whatever the titles say. The server facts carry no
// TVDB id, so the row's own one serves only to tell whether the film has been identified.
std::optional<ServerMatchFinding> checkMovie(const ServerFilmFacts& s, const db::LibraryMovie& row,
                                             const NamingChoice& naming)
{
    if (s.tmdbId && row.tmdbId && *s.tmdbId == *row.tmdbId)
        return std::nullopt;
    std::optional<QString> kind;
    QString note;
    std::optional<QString> built;
    const QString localTitle = row.title.value_or(QString());
    const bool titlesPresent = !s.title.isEmpty() && !localTitle.isEmpty();
    // Both ids present means they differ here, since equal ones have returned. The title checks
    // are then skipped.
    if (s.tmdbId && row.tmdbId) {
        kind = QStringLiteral("id_mismatch");
        note = QStringLiteral("TMDB ID: server=%1, local=%2").arg(*s.tmdbId).arg(*row.tmdbId);
    }
    if (!kind && titlesPresent && !looselyAgree(s.title, localTitle)) {
        const bool identified = row.tmdbId || row.tvdbId;
        std::tie(kind, note) =
            titleDisagreement(s.title, localTitle, identified, QStringLiteral("film"), QStringLiteral("Movies"));
        // Only an identified film gets a suggested name, built from the library's title and year
        // and not from the server's. The other kinds of film issue leave `built` empty and so
        // offer no rename.
        if (identified) {
            MediaNameRequest request;
            request.title = localTitle;
            request.year = row.year;
            request.extension = row.extension;
            request.kind = QStringLiteral("Movie");
            built = nameInUserStyle(std::move(request), naming);
        }
    }
    // As with episodes, what is left here are titles that agree by containment without having the
    // same key.
    if (!kind && !s.tmdbId && !row.tmdbId && titlesPresent && looseTitleKey(s.title) != looseTitleKey(localTitle))
        std::tie(kind, note) = unverifiedMatch(QStringLiteral("No TMDB id"), s.title, localTitle);
    if (!kind)
        return std::nullopt;
    ServerMatchFinding f = mismatchFinding(s, row, *kind, s.title, row.title, note, built);
    // Season and episode stay unset for a film, and by their absence matchIdLinksFor recognises it
    // as one.
    f.serverTmdbId = s.tmdbId;
    f.localTmdbId = row.tmdbId;
    return f;
}

// Keeps only keys that belong to exactly one row, since a key with two rows cannot tell which file
// is meant. Rows with an empty key are left out.
QHash<QString, qint64> uniqueParentAndNameIndex(const QList<QPair<QString, qint64>>& rows)
{
    QHash<QString, qint64> out;
    QSet<QString> shared;
    for (const auto& [path, id] : rows) {
        const QString key = parentAndNameKey(path);
        if (key.isEmpty() || shared.contains(key))
            continue;
        if (out.contains(key)) {
            // The key is removed and also remembered as shared. With three rows of one key, the
            // first is inserted, the second removes it, and the third would be inserted again as
            // unique if `shared` did not stop it.
            out.remove(key);
            shared.insert(key);
            continue;
        }
        out.insert(key, id);
    }
    return out;
}

// Exceptions do not leave this task: they end up in result.error, with whatever was gathered until
// then. The error has to be looked at before the findings are applied with a soleKind, because
// that clears open issues that have no finding. The database and the connection are held by
// reference and must outlive the task.
QCoro::Task<ComparisonResult> compareServerWithLibrary(db::AppDatabase& database,
                                                       servers::MediaServerConnection& connection, NamingChoice naming,
                                                       std::function<void(int done, int total)> progress)
{
    ComparisonResult result;
    try {
        QList<servers::MediaServerItem> items;
        const QList<servers::MediaServerLibrary> libraries = co_await connection.getLibraries();
        for (const servers::MediaServerLibrary& library : libraries) {
            auto more = co_await connection.getLibraryItems(library.id);
            items += std::move(more);
        }
        result.serverItems = int(items.size());

        const QList<db::LibraryEpisode> episodes = co_await database.allLibraryEpisodes();
        const QList<db::LibraryMovie> films = co_await database.allLibraryMovies();
        QHash<QString, qsizetype> episodeByPath;
        QHash<QString, qsizetype> filmByPath;
        QList<QPair<QString, qint64>> episodePaths;
        QList<QPair<QString, qint64>> filmPaths;
        // The maps hold positions in `episodes` and `films`, which stay unchanged for the whole
        // run. If two rows had the same path, the later one would win.
        for (qsizetype i = 0; i < episodes.size(); ++i) {
            episodeByPath.insert(episodes[i].filePath, i);
            episodePaths.append({episodes[i].filePath, qint64(i)});
        }
        for (qsizetype i = 0; i < films.size(); ++i) {
            filmByPath.insert(films[i].filePath, i);
            filmPaths.append({films[i].filePath, qint64(i)});
        }
        // Second choice for files that the server and the library know under different full paths.
        const QHash<QString, qint64> episodeByKey = uniqueParentAndNameIndex(episodePaths);
        const QHash<QString, qint64> filmByKey = uniqueParentAndNameIndex(filmPaths);

        // Collected over all items before any is checked, because an episode's partner in the same
        // file may come later in the list.
        QHash<QString, QSet<QPair<qint64, qint64>>> pairsByPath;
        for (const servers::MediaServerItem& item : items)
            if (item.filePath && !item.filePath->isEmpty() && item.season && item.episode)
                pairsByPath[*item.filePath].insert({*item.season, *item.episode});

        // A file with two episodes arrives as two items with one path. Only the first is judged,
        // so each matched path gives one finding and counts once in `matched`.
        QSet<QString> handled;
        const int total = int(items.size());
        for (int at = 0; at < total; ++at) {
            const servers::MediaServerItem& item = items[at];
            const QString path = item.filePath.value_or(QString());
            if (!path.isEmpty() && !handled.contains(path)) {
                std::optional<qsizetype> episode;
                std::optional<qsizetype> film;
                // An exact path is tried before the parent-and-name key, and episodes before films
                // within each. The first hit ends the search, so at most one of `episode` and
                // `film` is set.
                if (const auto e = episodeByPath.constFind(path); e != episodeByPath.constEnd())
                    episode = *e;
                else if (const auto m = filmByPath.constFind(path); m != filmByPath.constEnd())
                    film = *m;
                else if (const auto ek = episodeByKey.constFind(parentAndNameKey(path)); ek != episodeByKey.constEnd())
                    episode = *ek;
                else if (const auto mk = filmByKey.constFind(parentAndNameKey(path)); mk != filmByKey.constEnd())
                    film = *mk;
                if (episode) {
                    const db::LibraryEpisode& row = episodes[*episode];
                    ServerEpisodeFacts facts{path,        item.episode,    pairsByPath.value(path), item.serverGuid,
                                             item.season, item.showTmdbId, item.showTvdbId,         serverNameOf(item),
                                             item.tmdbId, item.tvdbId,     connection.serverType()};
                    std::optional<ServerMatchFinding> f = checkEpisode(facts, row, naming);
                    if (!f)
                        f = fineFinding(path, connection.serverType());
                    // Fills in the path for a fine finding; a mismatch already has it from
                    // mismatchFinding.
                    if (!f->localFilePath)
                        f->localFilePath = row.filePath;
                    result.findings.append(*f);
                    handled.insert(path);
                    ++result.matched;
                } else if (film) {
                    const db::LibraryMovie& row = films[*film];
                    const ServerFilmFacts facts{path, item.serverGuid, item.title, item.tmdbId,
                                                connection.serverType()};
                    std::optional<ServerMatchFinding> f = checkMovie(facts, row, naming);
                    if (!f)
                        f = fineFinding(path, connection.serverType());
                    if (!f->localFilePath)
                        f->localFilePath = row.filePath;
                    result.findings.append(*f);
                    handled.insert(path);
                    ++result.matched;
                } else if (result.unmatchedSamples.size() < 10) {
                    // Stops at ten samples, so the size of this list is not the number of
                    // unmatched files.
                    result.unmatchedSamples.append(path);
                }
            }
            if (progress)
                progress(at + 1, total);
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("ServerMatchChecker"), QStringLiteral("error: ") + errorText(e));
        result.error = errorText(e);
    }
    co_return result;
}

namespace {

// Equal content means the row is not written, which spares the watched lists a pointless reload.
// The notes are part of the comparison, so a change in the wording of a note rewrites the open
// rows that carry it.
bool sameContent(const ServerMatchIssue& issue, const ServerMatchFinding& f)
{
    return issue.issueType == f.issueType.value_or(QString()) && issue.suggestedName == f.suggestedName &&
           issue.serverTitle == f.serverTitle && issue.serverTvdbId == f.serverTvdbId &&
           issue.serverTmdbId == f.serverTmdbId && issue.localTitle == f.localTitle &&
           issue.localTvdbId == f.localTvdbId && issue.localTmdbId == f.localTmdbId &&
           issue.localFilePath == f.localFilePath && issue.notes == f.notes;
}

}  // namespace

// Works in two passes: the first goes through the open issues and decides which to clear or
// update, the second goes through the findings and decides which to insert. Nothing is written
// until both are done. With soleKind set, open issues of that server type without a finding are
// cleared too; without it they are left alone.
QCoro::Task<AppliedFindings> applyComparisonFindings(db::AppDatabase& database, QList<ServerMatchFinding> findings,
                                                     QString serverName, std::optional<QString> soleKind, QDateTime now)
{
    AppliedFindings out;
    // No findings together with a soleKind still goes on, because then the open issues of that
    // kind have to be cleared.
    if (findings.isEmpty() && !soleKind)
        co_return out;
    QHash<QString, qsizetype> byKey;
    // For a repeated key the last finding is the one compared with the open issue.
    for (qsizetype i = 0; i < findings.size(); ++i)
        byKey.insert(comparisonIssueKey(findings[i].serverType, findings[i].filePath), i);
    const QList<ServerMatchIssue> open = co_await db::openMatchIssues(database);
    const QList<ServerMatchIssue> ignored = co_await db::ignoredMatchIssues(database);
    QHash<QString, QList<qsizetype>> ignoredByKey;
    for (qsizetype i = 0; i < ignored.size(); ++i)
        ignoredByKey[comparisonIssueKey(ignored[i].serverType, ignored[i].filePath)].append(i);

    // Keys that already have an open issue or are about to get one. Both passes use it to keep one
    // issue per key.
    QSet<QString> met;
    QList<qint64> toClear;
    QList<ServerMatchIssue> toUpdate;
    QList<ServerMatchIssue> toInsert;
    for (const ServerMatchIssue& issue : open) {
        const QString key = comparisonIssueKey(issue.serverType, issue.filePath);
        const auto found = byKey.constFind(key);
        if (found == byKey.constEnd()) {
            if (soleKind && *soleKind == issue.serverType)
                toClear.append(issue.id);
            continue;
        }
        // A second open row with the same key is a duplicate: the first one met is handled, the
        // rest are cleared.
        if (met.contains(key)) {
            toClear.append(issue.id);
            continue;
        }
        met.insert(key);
        const ServerMatchFinding& f = findings[*found];
        if (!f.issueType) {
            toClear.append(issue.id);
        } else if (!sameContent(issue, f)) {
            // Starts from the stored issue so that its id is at hand for the update further down.
            ServerMatchIssue changed = issue;
            copyFindingIntoIssue(changed, f, serverName, now);
            toUpdate.append(changed);
        }
    }
    for (const ServerMatchFinding& f : findings) {
        if (!f.issueType)
            continue;
        const QString key = comparisonIssueKey(f.serverType, f.filePath);
        if (met.contains(key))
            continue;
        // An ignored issue holds back a finding only while type, titles and the server's numbers
        // are the same. If S01E02 was ignored and the server now says S01E03, a new open issue is
        // added and the ignored row stays as it is. A change in ids or notes alone does not bring
        // it back.
        bool stillIgnored = false;
        for (qsizetype at : ignoredByKey.value(key)) {
            const ServerMatchIssue& i = ignored[at];
            if (i.issueType == *f.issueType && i.serverTitle == f.serverTitle && i.localTitle == f.localTitle &&
                i.serverSeason == f.serverSeason && i.serverEpisode == f.serverEpisode) {
                stillIgnored = true;
                break;
            }
        }
        if (stillIgnored)
            continue;
        ServerMatchIssue fresh;
        copyFindingIntoIssue(fresh, f, serverName, now);
        fresh.status = QStringLiteral("open");
        toInsert.append(fresh);
        // Keeps a second finding with the same key from being inserted as well.
        met.insert(key);
    }
    if (!toUpdate.isEmpty() || !toInsert.isEmpty()) {
        // The lists are captured by value, and `write` is a named local, so the captures stay
        // alive while the transaction is suspended. Updates and inserts share one transaction and
        // take effect together or not at all.
        const std::function<QCoro::Task<>(db::AppDatabase&)> write = [toUpdate,
                                                                      toInsert](db::AppDatabase& tx) -> QCoro::Task<> {
            for (const ServerMatchIssue& issue : toUpdate) {
                const db::ServerMatchIssuesCompanion row = issueToCompanion(issue);
                co_await tx.updateCompanionById(row, issue.id);
            }
            for (const ServerMatchIssue& issue : toInsert) {
                const db::ServerMatchIssuesCompanion row = issueToCompanion(issue);
                co_await tx.insertCompanion(row, db::InsertMode::Plain);
            }
        };
        co_await database.transaction<void>(write);
    }
    // Runs after the transaction and outside it, so a failure here leaves the updates and inserts
    // in place. The ids are of rows that are not in toUpdate.
    co_await db::clearMatchIssues(database, toClear);
    // The counts come from the planned lists, not from the number of rows the database reports as
    // changed.
    out.cleared = int(toClear.size());
    out.added = int(toInsert.size());
    out.updated = int(toUpdate.size());
    co_return out;
}

}  // namespace pel::matchcheck

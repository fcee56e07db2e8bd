// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/UserMatchCarryOver.h"

#include "core/json/Json.h"
#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "core/work/PoolRun.h"
#include "library/parse/MediaName.h"

#include <utility>

namespace pel {

namespace user_match_carry {

// Carries a match the user made by hand in the library over to new queue items for the same files.
// carryUserMatches gathers the items' paths, readUserMatches looks them up among films and
// episodes and returns a hash keyed by file path, and applyUserMatch writes each hit into its
// item. De-duplication and the final lookup run on the pool, while the items are changed in the
// coroutine itself. The database and the item list are held by reference across the awaits, so
// both must outlive the task.
constexpr qsizetype kChunk = 500;

}  // namespace user_match_carry

QCoro::Task<QHash<QString, UserMatchCarry>> readUserMatches(db::AppDatabase& database, QStringList paths)
{
    using namespace user_match_carry;
    QHash<QString, UserMatchCarry> out;
    // De-duplicating a large intake's paths (15-20 ms at 100,000) is done on
    // the pool, which also lets go of the list it was given.
    std::function<QStringList()> distinct = [paths = std::move(paths)]() mutable {
        paths.removeDuplicates();
        return std::move(paths);
    };
    paths = co_await runInPool(std::move(distinct));
    for (qsizetype start = 0; start < paths.size(); start += kChunk) {
        // mid() stops at the end of the list: 1,200 paths give chunks of 500, 500 and 200. An
        // empty list runs no query.
        const QStringList chunk = paths.mid(start, kChunk);
        const QList<db::LibraryMovie> movies = co_await db::userMatchedFilmsAt(database, chunk);
        for (const db::LibraryMovie& m : movies) {
            if (!m.tvdbId || *m.tvdbId < 1)
                continue;
            UserMatchCarry c;
            c.tvdbId = *m.tvdbId;
            c.title = m.title.value_or(QString());
            c.year = m.year.value_or(QString());
            out.insert(m.filePath, c);
        }
        const QList<db::LibraryEpisode> episodes = co_await db::userMatchedEpisodesAt(database, chunk);
        for (const db::LibraryEpisode& e : episodes) {
            if (!e.seriesTvdbId || *e.seriesTvdbId < 1)
                continue;
            UserMatchCarry c;
            c.episode = true;
            c.tvdbId = *e.seriesTvdbId;
            c.title = e.showName.value_or(QString());
            // Both numbers are carried or neither; with one missing, applyUserMatch leaves the
            // item's own season and episode alone.
            if (e.season && e.episode) {
                c.season = *e.season;
                c.episodeNumber = *e.episode;
            }
            // Episodes are inserted after the films of the same chunk, so a path found in both
            // ends up as the episode.
            out.insert(e.filePath, c);
        }
    }
    co_return out;
}

void applyUserMatch(db::MediaItem& item, const UserMatchCarry& carry)
{
    Json candidate = Json::object();
    candidate["id"] = carry.tvdbId;
    if (carry.episode) {
        candidate["name"] = toJsonString(carry.title);
    } else {
        candidate["title"] = toJsonString(carry.title);
        candidate["release_date"] = toJsonString(carry.year);
    }
    candidate["_tvdbOnly"] = true;
    candidate["_userMatch"] = true;
    Json list = Json::array();
    list.push_back(candidate);
    item.type = carry.episode ? QStringLiteral("TV") : QStringLiteral("Movie");
    item.tvdbId = carry.tvdbId;
    item.tmdbId.reset();
    item.manualOverride = true;
    item.candidatesJson = QString::fromUtf8(dumpJson(list, -1));
    if (!carry.episode || !carry.season || !carry.episodeNumber)
        return;
    // A number the parser did not find counts as different. With a row of season 2, episode 5, a
    // name parsed as 2 and 5 leaves the item as it is, while 1 and 5 or no episode writes both 2
    // and 5.
    const ParsedContext parsed = parseMediaFileName(item.fileName, item.originalPath, QStringLiteral("TV"));
    const std::optional<int> s = parsed::s(parsed);
    const std::optional<int> e = parsed::e(parsed);
    if (s != std::optional<int>(int(*carry.season)) || e != std::optional<int>(int(*carry.episodeNumber))) {
        item.season = carry.season;
        item.episode = carry.episodeNumber;
    }
}

QCoro::Task<> carryUserMatches(db::AppDatabase& database, QList<db::MediaItem>& items)
{
    QStringList paths;
    paths.reserve(items.size());
    for (const db::MediaItem& item : std::as_const(items))
        paths << item.originalPath;
    // The paths go in as a copy, so the de-duplication there leaves this list in step with
    // `items`: place i here is item i, even when two items share a path.
    const QHash<QString, UserMatchCarry> matches = co_await readUserMatches(database, paths);
    if (matches.isEmpty())
        co_return;
    // Which items were matched is looked up on the pool (a hash of every path
    // of a large intake); only those items are marked here.
    std::function<QList<std::pair<qsizetype, UserMatchCarry>>()> find = [paths = std::move(paths), matches]() {
        QList<std::pair<qsizetype, UserMatchCarry>> found;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const auto it = matches.constFind(paths.at(i));
            if (it != matches.constEnd())
                found.append({i, *it});
        }
        return found;
    };
    const QList<std::pair<qsizetype, UserMatchCarry>> found = co_await runInPool(std::move(find));
    // Matches are tied to items by place. The bounds check covers a list that got shorter during
    // the awaits, but not one that was reordered.
    for (const auto& [index, carry] : found)
        if (index < items.size())
            applyUserMatch(items[index], carry);
}

}  // namespace pel

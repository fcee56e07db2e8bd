// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/UserMatchCarryOver.h"

#include "core/json/Json.h"
#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "library/parse/MediaName.h"

namespace pel {

namespace user_match_carry {

constexpr qsizetype kChunk = 500;

}  // namespace user_match_carry

QCoro::Task<QHash<QString, UserMatchCarry>> readUserMatches(db::AppDatabase& database, QStringList paths)
{
    using namespace user_match_carry;
    QHash<QString, UserMatchCarry> out;
    paths.removeDuplicates();
    for (qsizetype start = 0; start < paths.size(); start += kChunk) {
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
            if (e.season && e.episode) {
                c.season = *e.season;
                c.episodeNumber = *e.episode;
            }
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
    for (const db::MediaItem& item : std::as_const(items))
        paths << item.originalPath;
    const QHash<QString, UserMatchCarry> matches = co_await readUserMatches(database, paths);
    if (matches.isEmpty())
        co_return;
    for (db::MediaItem& item : items) {
        const auto it = matches.constFind(item.originalPath);
        if (it != matches.constEnd())
            applyUserMatch(item, *it);
    }
}

}  // namespace pel

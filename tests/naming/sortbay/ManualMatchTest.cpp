// SPDX-License-Identifier: GPL-3.0-or-later
// Matches settled by hand over a real database: the ids, the one-entry
// candidate list and the numbers a match leaves, related files settled before
// the item, a kind chosen, and items put back when a lookup fails.
#include "core/types/PelError.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/SortbayListActions.h"
#include "tests/naming/run/RunWorld.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::sortbay;
using pel::test::await;

namespace {

// Runs the list actions over the test world's database with the lookups replaced by a recorder. An
// action marks and saves its items, then calls `enrichItem`, which notes the stored row in
// `lookedUp` and may throw for `failingId`; `passes` counts how often a whole queue pass was asked
// for. The tests therefore see both the state an item had when its lookup began and the state left
// afterwards.
struct MatchWorld : runtest::World {
    runtest::TrashThatRefuses trash{prefs};
    SortbayState state;
    int passes = 0;
    // What each lookup saw of its item when it started.
    QList<MediaItem> lookedUp;
    std::optional<qint64> failingId;
    std::function<void(qint64)> onLookup;
    // Declared last so that it is destroyed first, while the `state` it was given a pointer to
    // still exists.
    std::unique_ptr<SortbayListActions> actions;

    MatchWorld()
    {
        SortbayActionServices s;
        s.database = database.get();
        s.state = &state;
        s.audit = &audit;
        s.enrichQueue = [this] { ++passes; };
        // The order counts: `onLookup` sees the database first, then the row is noted, and only
        // then may the lookup fail, so a failing item is recorded too.
        s.enrichItem = [this](qint64 id) -> QCoro::Task<> {
            if (onLookup)
                onLookup(id);
            lookedUp << *item(id);
            if (failingId == id)
                throw PelError(QStringLiteral("lookup broke"));
            co_return;
        };
        // Every file its own content, so no copy is found.
        s.fingerprint = [](QString path) -> QCoro::Task<QString> { co_return QStringLiteral("fp-") + path; };
        actions = std::make_unique<SortbayListActions>(s, trash);
    }
};

// The parsed result is dereferenced unchecked, so the text must be valid JSON.
Json matchOf(const char* json)
{
    return *parseJson(QByteArray(json));
}

}  // namespace

TEST(ManualMatch, WritesTheIdsTheCandidateAndTheNumbers)
{
    struct Case {
        const char* file;
        const char* match;
        const char* kind;
        // `season` and `episode` are what the user typed, the `want` fields what the row must
        // hold. In the second case episode 4 comes without a season, so the half pair is dropped
        // and S01E02E03 in the file name gives 1, 2 and 3.
        std::optional<qint64> season, episode;
        std::optional<qint64> tmdb, tvdb;
        std::optional<qint64> wantSeason, wantEpisode, wantEnd;
        const char* candidates;
    };
    const Case cases[] = {
        // A TMDB id given as text is stored as a number; the typed numbers win and the range goes.
        {"Game.S01E02E03.mkv", R"({"id": "1399", "name": "Game", "first_air_date": "2011-04-17"})", "TV", 2, 3, 1399,
         std::nullopt, 2, 3, std::nullopt, R"([{"id":"1399","name":"Game","first_air_date":"2011-04-17"}])"},
        // Without numbers, the file name's; an id text that is no number stores no id.
        {"Show.S01E02E03.mkv", R"({"id": "abc", "title": "Show", "firstAired": "2001", "_tvdbOnly": true})", "TV",
         std::nullopt, 4, std::nullopt, std::nullopt, 1, 2, 3,
         R"([{"id":"abc","name":"Show","first_air_date":"2001","_tvdbOnly":true}])"},
        {"Film.2010.mkv", R"({"id": 81189, "_tvdbOnly": true})", "Movie", std::nullopt, std::nullopt, std::nullopt,
         81189, std::nullopt, std::nullopt, std::nullopt,
         R"([{"id":81189,"name":"Show","first_air_date":"","_tvdbOnly":true,"_userMatch":true}])"},
    };
    for (const Case& c : cases) {
        // Each case gets a world of its own, so `lookedUp` holds that case's lookup alone.
        MatchWorld f;
        const qint64 id = f.addItem(QString::fromLatin1(c.file), QStringLiteral("Old.mkv"), "Unknown", "Ambiguous");
        {
            MediaItem m = *f.item(id);
            // Old ids are planted so that a leftover would show: where a case expects no id, 5 or
            // 6 must have been cleared.
            m.tmdbId = 5;
            m.tvdbId = 6;
            await(f.database->putMediaItem(m));
        }
        await(f.actions->applyManualMatch(id, matchOf(c.match), QString::fromLatin1(c.kind), c.season, c.episode));
        ASSERT_EQ(f.lookedUp.size(), 1) << c.file;
        const MediaItem& seen = f.lookedUp.front();
        // These values exist only while the lookup runs, which is why they are read from the
        // recorded row and not from the database afterwards.
        EXPECT_EQ(seen.status, QStringLiteral("Processing..."));
        EXPECT_EQ(seen.newName, QStringLiteral("Fetching details..."));
        EXPECT_EQ(seen.type, QString::fromLatin1(c.kind));
        EXPECT_TRUE(seen.manualOverride);
        EXPECT_EQ(seen.tmdbId, c.tmdb) << c.file;
        EXPECT_EQ(seen.tvdbId, c.tvdb) << c.file;
        EXPECT_EQ(seen.season, c.wantSeason) << c.file;
        EXPECT_EQ(seen.episode, c.wantEpisode) << c.file;
        EXPECT_EQ(seen.episodeEnd, c.wantEnd) << c.file;
        EXPECT_EQ(seen.candidatesJson, QString::fromLatin1(c.candidates));
        // A match whose lookup works is complete in itself and asks for no pass over the queue.
        EXPECT_EQ(f.passes, 0);
    }
}

TEST(ManualMatch, RelatedFilesAreSettledFirstAndKeepTheirOwnNumbers)
{
    MatchWorld f;
    const qint64 item = f.addItem("Show.S01E01.mkv", std::nullopt, "TV", "Review");
    const qint64 second = f.addItem("Show.S01E02.mkv", std::nullopt, "TV", "Review");
    // This one is already "Ready" with a name, so the test also shows that a settled related file
    // is marked and looked up anew.
    const qint64 third = f.addItem("Show.S02E05.mkv", QStringLiteral("Kept.mkv"), "TV", "Ready");
    QStringList statusesAtFirstLookup;
    f.onLookup = [&](qint64) {
        // Filled by the first lookup alone; later ones would see rows that have already had their
        // turn.
        if (statusesAtFirstLookup.isEmpty())
            for (qint64 id : {second, third})
                statusesAtFirstLookup << f.item(id)->status + u'|' + f.item(id)->newName.value_or(QString());
    };
    await(f.actions->applyManualMatch(item, matchOf(R"({"id": 42, "name": "Show"})"), QStringLiteral("TV"), 1, 1,
                                      QSet<qint64>{second, third}));
    // Both waited, marked, before the first was looked up.
    EXPECT_EQ(statusesAtFirstLookup,
              (QStringList{QStringLiteral("Processing...|Queued..."), QStringLiteral("Processing...|Queued...")}));
    ASSERT_EQ(f.lookedUp.size(), 3);
    // A QSet has no order of its own, so these lines pin the order down: the related files in the
    // order they were added, then the item.
    EXPECT_EQ(f.lookedUp[0].id, second);
    EXPECT_EQ(f.lookedUp[1].id, third);
    EXPECT_EQ(f.lookedUp[2].id, item);
    // The typed 1 and 1 belong to the item; this file keeps the S02E05 of its own name.
    EXPECT_EQ(f.lookedUp[1].season, 2);
    EXPECT_EQ(f.lookedUp[1].episode, 5);
    for (const MediaItem& m : f.lookedUp) {
        EXPECT_EQ(m.tmdbId, 42);
        EXPECT_TRUE(m.manualOverride);
        EXPECT_EQ(m.candidatesJson, QStringLiteral(R"([{"id":42,"name":"Show","first_air_date":""}])"));
    }
}

TEST(ManualMatch, AFailedLookupPutsTheTouchedItemsBack)
{
    MatchWorld f;
    const qint64 item = f.addItem("Show.S01E01.mkv", std::nullopt, "TV", "Review");
    const qint64 second = f.addItem("Show.S01E02.mkv", std::nullopt, "TV", "Review");
    const qint64 third = f.addItem("Show.S01E03.mkv", std::nullopt, "TV", "Review");
    // It shows the same "Processing..." status as the touched items, so putting rows back by
    // status alone would catch it wrongly.
    const qint64 other = f.addItem("Other.S01E01.mkv", QStringLiteral("Other.mkv"), "TV", "Processing...");
    // `second` is looked up before the item itself, so the failure comes while the item still
    // waits under its placeholder name.
    f.failingId = second;
    await(f.actions->applyManualMatch(item, matchOf(R"({"id": 42, "name": "Show"})"), QStringLiteral("TV"),
                                      std::nullopt, std::nullopt, QSet<qint64>{second, third}));
    for (qint64 id : {item, second, third}) {
        EXPECT_EQ(f.item(id)->status, QStringLiteral("Pending")) << id;
        EXPECT_FALSE(f.item(id)->newName) << id;
    }
    // An item the match never touched is left as it is.
    EXPECT_EQ(f.item(other)->status, QStringLiteral("Processing..."));
    // The items put back are "Pending" again, and one pass is asked for to take them up.
    EXPECT_EQ(f.passes, 1);
}

TEST(ManualMatch, KindChosenByHand)
{
    MatchWorld f;
    const qint64 id = f.addItem("Mystery.mkv", std::nullopt, "TV", "Review");
    // A kind that is not accepted changes nothing and starts no lookup.
    await(f.actions->setChosenType(id, QStringLiteral("Neither")));
    EXPECT_TRUE(f.lookedUp.isEmpty());
    EXPECT_EQ(f.item(id)->type, QStringLiteral("TV"));

    await(f.actions->setChosenType(id, QStringLiteral("Movie")));
    ASSERT_EQ(f.lookedUp.size(), 1);
    EXPECT_EQ(f.lookedUp[0].type, QStringLiteral("Movie"));
    EXPECT_EQ(f.lookedUp[0].status, QStringLiteral("Processing..."));
    EXPECT_EQ(f.lookedUp[0].newName, QStringLiteral("Fetching details..."));
    EXPECT_TRUE(f.lookedUp[0].manualOverride);

    f.failingId = id;
    await(f.actions->setChosenType(id, QStringLiteral("TV")));
    EXPECT_EQ(f.item(id)->status, QStringLiteral("Pending"));
    EXPECT_FALSE(f.item(id)->newName);
    // The failure resets status and name but not the kind: the user's choice stays for the next
    // try.
    EXPECT_EQ(f.item(id)->type, QStringLiteral("TV"));
    EXPECT_EQ(f.passes, 1);
}

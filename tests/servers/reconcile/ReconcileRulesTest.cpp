// SPDX-License-Identifier: GPL-3.0-or-later
// The matching rules of the comparison, the rows it makes with their page
// texts, and the dismissal store.

#include "servers/reconcile/ReconciliationDismissalStore.h"
#include "servers/reconcile/ReconciliationRules.h"
#include "servers/reconcile/ServerReconciliation.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace pel::servers {
namespace {

// Show, season, episode and ids are optional because the rules treat a value the library lacks
// differently from one that disagrees.
db::LibraryEpisode episodeReconcileRules(QString path, std::optional<QString> show, std::optional<qint64> season,
                                         std::optional<qint64> ep, std::optional<qint64> tmdb = {},
                                         std::optional<qint64> tvdb = {})
{
    db::LibraryEpisode e;
    e.filePath = std::move(path);
    e.showName = std::move(show);
    e.season = season;
    e.episode = ep;
    e.seriesTmdbId = tmdb;
    e.seriesTvdbId = tvdb;
    return e;
}

db::LibraryMovie movie(QString path, std::optional<QString> title, std::optional<qint64> tmdb = {})
{
    db::LibraryMovie m;
    m.filePath = std::move(path);
    m.title = std::move(title);
    m.tmdbId = tmdb;
    return m;
}

// Every item gets the same guid, so no test can tell items apart by it. The show name stays unset,
// and tests about episodes fill it in afterwards, because the title is that of the episode itself.
MediaServerItem item(std::optional<QString> path, QString title, std::optional<qint64> season = {},
                     std::optional<qint64> ep = {}, std::optional<qint64> tmdb = {})
{
    MediaServerItem i;
    i.filePath = std::move(path);
    i.title = std::move(title);
    i.season = season;
    i.episode = ep;
    i.tmdbId = tmdb;
    i.serverGuid = QStringLiteral("k1");
    i.serverType = QStringLiteral("plex");
    return i;
}

TEST(ReconcileRules, TitlesPathsAndCandidates)
{
    // Only letters and digits remain, in lower case. Accented letters are kept, and a title made
    // up of punctuation becomes empty.
    EXPECT_EQ(normaliseMatchTitle("Blue Harbor: Year One"), "blueharboryearone");
    EXPECT_EQ(normaliseMatchTitle("Café 2000!"), "café2000");
    EXPECT_EQ(normaliseMatchTitle("!!!"), "");
    // An empty normalised title agrees with anything, since it offers nothing to compare.
    EXPECT_TRUE(titlesAgree("!!!", "Anything"));
    // Titles agree when one normalised form contains the other: northshore is part of
    // northshore2019, so an added year or country does no harm.
    EXPECT_TRUE(titlesAgree("North Shore", "North Shore (2019)"));
    EXPECT_TRUE(titlesAgree("The Office (US)", "the office"));
    EXPECT_FALSE(titlesAgree("Office", "Parks"));
    // Pads to two digits but never cuts, so 100 keeps all three.
    EXPECT_EQ(twoDigits(7), "07");
    EXPECT_EQ(twoDigits(100), "100");

    const QStringList local{"/mnt/media/tv/show/s01e01.mkv", "/mnt/media/TV/Show/S01E01.mkv"};
    // Case and slash direction are ignored, both in the prefix and in the rest of the path. Both
    // local paths therefore fit, and the first is returned although the second matches the
    // server's spelling exactly.
    EXPECT_EQ(mapServerPathToLocal("d:/media/TV/Show/S01E01.mkv", "D:\\Media", local),
              QStringLiteral("/mnt/media/tv/show/s01e01.mkv"));
    EXPECT_EQ(mapServerPathToLocal("/data/x.mkv", "/srv", local), std::nullopt);
    EXPECT_EQ(mapServerPathToLocal("/DATA/TV/Show/S01E01.mkv", "/data", {"/mnt/media/TV/Show/S01E01.mkv"}),
              QStringLiteral("/mnt/media/TV/Show/S01E01.mkv"));
    // Cutting /data/tv from /data/tvshows/a.mkv leaves shows/a.mkv, which is how the local path
    // ends.
    EXPECT_EQ(mapServerPathToLocal("/data/tvshows/a.mkv", "/data/tv", {"/x/shows/a.mkv"}),
              QStringLiteral("/x/shows/a.mkv"))
        << "the prefix is plain text, not whole folder names";

    MediaServerItem it = item("/s/x.mkv", "Ep", 1, 5, 44);
    it.showName = QStringLiteral("Show");
    it.tvdbId = 9;
    // This row shares season 1 and episode 5 with the item but not the show name, for a score of
    // 20. The next one shares the show name and both provider ids but neither number, for 18. The
    // result is a position in the list passed in, hence 1.
    const db::LibraryEpisode byNumbers = episodeReconcileRules("/a/x.mkv", "Other", 1, 5);
    const db::LibraryEpisode byIds = episodeReconcileRules("/b/x.mkv", "Show", 2, 6, 44, 9);
    EXPECT_EQ(bestEpisodeCandidate({&byIds, &byNumbers}, it), 1) << "20 beats 18";
    const db::LibraryEpisode a = episodeReconcileRules("/a/x.mkv", std::nullopt, 1, 9, 44);  // 10 + 5
    const db::LibraryEpisode b = episodeReconcileRules("/b/x.mkv", std::nullopt, 1, 9, 44);  // 10 + 5
    // Earlier means earlier in the list, not by path: b stands first here, so 0 refers to
    // /b/x.mkv.
    EXPECT_EQ(bestEpisodeCandidate({&b, &a}, it), 0) << "equal scores: the earlier wins";
}

TEST(ReconcileRules, MismatchSentences)
{
    // The titles differ too, but when both sides have a TMDB id the ids are compared first and
    // theirs is the sentence given.
    EXPECT_EQ(describeMovieMismatch(movie("/m.mkv", "Alpha", 603), item("/m.mkv", "Beta", {}, {}, 604)),
              QStringLiteral("TMDB ID mismatch: Server 604 vs Local 603"));
    // With no local id there is nothing to hold 604 against, so the titles decide.
    EXPECT_EQ(describeMovieMismatch(movie("/m.mkv", "Alpha"), item("/m.mkv", "Beta", {}, {}, 604)),
              QStringLiteral("Title mismatch: Server \"Beta\" vs Local \"Alpha\""));
    EXPECT_EQ(describeMovieMismatch(movie("/m.mkv", "North Shore"), item("/m.mkv", "North Shore (2019)")),
              std::nullopt);
    MediaServerItem it = item("/e.mkv", "Pilot", 1, 7);
    it.showName = QStringLiteral("Show");
    EXPECT_EQ(describeEpisodeMismatch(episodeReconcileRules("/e.mkv", "Show", 1, 6), it),
              QStringLiteral("S/E mismatch: Server S01E07 vs Local S01E06"));
    // Once the numbers agree, the show names are compared. The item's own title, Pilot, plays no
    // part.
    it.episode = 6;
    EXPECT_EQ(describeEpisodeMismatch(episodeReconcileRules("/e.mkv", "Elsewhere", 1, 6), it),
              QStringLiteral("Title mismatch: Server \"Show\" vs Local \"Elsewhere\""));
}

TEST(ReconcileRules, RowTextsOfThePage)
{
    ReconciliationItem r;
    r.kind = QStringLiteral("mismatch");
    r.detail = QStringLiteral("detail");
    r.localTitle = QStringLiteral("Doctor Who");
    r.serverTitle = QStringLiteral("Dr. Who");
    r.localSeason = 1;
    r.localEpisode = 3;
    r.serverSeason = 1;
    r.serverEpisode = 2;
    // The heading uses the local title and numbers, padded to two digits; the sentence below
    // writes the same numbers unpadded.
    EXPECT_EQ(r.titleLine(), "Doctor Who S01E03");
    EXPECT_EQ(r.describe(),
              "Your server calls this \"Dr. Who\"; PEL has \"Doctor Who\". server says S1E2, PEL says "
              "S1E3.");
    r.localTitle = QStringLiteral("dr. who");
    r.serverEpisode = 3;
    EXPECT_EQ(r.describe(), "detail") << "titles apart only in case, numbers and ids agreeing";
    // An id on one side only is worth a sentence of its own, and it names the side that lacks one.
    // Clearing it and setting a local id turns the sentence round.
    r.serverTmdbId = 5;
    EXPECT_EQ(r.describe(), "PEL has no provider id for it.");
    r.serverTmdbId.reset();
    r.localTvdbId = 8;
    EXPECT_EQ(r.describe(), "your server has no provider id for it.");
    r.localSeason = 100;
    r.localEpisode = 1;
    EXPECT_EQ(r.titleLine(), "dr. who S100E01");

    ReconciliationItem plain;
    plain.kind = QStringLiteral("server_only");
    plain.detail = QStringLiteral("File exists on server but not in local library");
    // The trailing slash must not produce an empty file name.
    plain.serverPath = QStringLiteral("/srv/Show/ep.mkv/");
    // With no title on either side the heading falls back to a fixed word, and the description to
    // the stored detail.
    EXPECT_EQ(plain.titleLine(), "Unknown");
    EXPECT_EQ(plain.describe(), plain.detail);
    EXPECT_EQ(plain.fileName(), "ep.mkv");
    EXPECT_EQ(plain.kindBadge(), "Server only");

    ReconciliationItem plex;
    plex.serverType = QStringLiteral(" Plex");
    plex.localPath = QStringLiteral("/Media/TV/Show S01E01.mkv");
    // The key joins server type and path, with the type trimmed and both in lower case, so a
    // dismissal still applies when the spelling changes. Without a type the separator stays, as in
    // the key below.
    EXPECT_EQ(reconciliationDismissalKey(plex), "plex|/media/tv/show s01e01.mkv");
    ReconciliationItem local;
    local.localPath = QStringLiteral("/a.mkv");
    EXPECT_EQ(reconciliationDismissalKey(local), "|/a.mkv");
}

TEST(ReconcileRules, ComparisonKindsCountsAndOrder)
{
    const QList<db::LibraryEpisode> episodes{
        episodeReconcileRules("/lib/Show/S01E05.mkv", "Show", 1, 5),  // exact, agrees
        episodeReconcileRules("/lib/Show/S02E05.mkv", "Show", 2, 5),  // exact, season differs
        episodeReconcileRules("/lib/A/dup.mkv", "Show", 3, 1),        // same name twice
        episodeReconcileRules("/lib/B/dup.mkv", "Show", 3, 2),
        episodeReconcileRules("/mnt/media/TV/Pre/x.mkv", "Pre", 1, 1),  // reached by the prefix
        episodeReconcileRules("/lib/alone.mkv", "Alone", 1, 1),         // local only
    };
    const QList<db::LibraryMovie> movies{movie("/lib/films/Film.mkv", "Film", 603)};
    // Each item takes a different route: exact path, exact path with other numbers, shared file
    // name, shared file name again, translated prefix, no path, and a file name whose id
    // disagrees.
    QList<MediaServerItem> items{
        item("/lib/Show/S01E05.mkv", "Pilot", 1, 5),
        item("/lib/Show/S02E05.mkv", "Pilot", 1, 5),
        item("/srv/dup.mkv", "x", 3, 2),
        item("/srv/other/dup.mkv", "x", 3, 2),  // best candidate taken: server only
        item("/data/TV/Pre/x.mkv", "whatever", 9, 9),
        item(std::nullopt, "a show"),
        item("/srv/Film.mkv", "Film", {}, {}, 604),
    };
    // Only episode items get a show name. The prefix item now says Show, season 9, episode 9
    // against the local Pre, season 1, episode 1, and still counts as matched by name: that route
    // reports no mismatch.
    for (MediaServerItem& i : items)
        if (i.title != "Film" && i.title != "a show")
            i.showName = QStringLiteral("Show");
    QList<std::pair<int, int>> ticks;
    const ReconciliationCounts c =
        compareServerWithLibrary(items, episodes, movies, QStringLiteral("/data"), [&ticks](int d, int t) {
            ticks.append({d, t});
        });
    // The counts for the seven items are one match, two mismatches, two matches by name and one
    // server only; the item without a path is in none of them.
    EXPECT_EQ(ticks.size(), items.size()) << "items without a path advance the progress too";
    EXPECT_EQ(ticks.last(), std::make_pair(7, 7));
    EXPECT_EQ(c.matched, 1);
    EXPECT_EQ(c.mismatches, 2);
    EXPECT_EQ(c.matchedByName, 2);
    EXPECT_EQ(c.serverOnly, 1);
    // The second dup.mkv again picks the file in folder B, which is already taken. It does not
    // fall back to the one in A, so that file is reported as local only together with alone.mkv.
    EXPECT_EQ(c.localOnly, 2);
    QStringList kinds;
    for (const ReconciliationItem& r : c.rows)
        kinds << r.kind + u':' + r.detail;
    // Rows follow the order of the server items, with the local-only rows at the end. The item
    // that matched fully gives no row, so the first one belongs to the second item.
    EXPECT_EQ(kinds, (QStringList{"mismatch:S/E mismatch: Server S01E05 vs Local S02E05",
                                  "matched_by_name:Matched by filename — paths differ",
                                  "server_only:File exists on server but not in local library",
                                  "matched_by_name:Matched via path prefix translation",
                                  "mismatch:Matched by filename. TMDB ID mismatch: Server 604 vs Local 603",
                                  "local_only:File is in local library but not found on server",
                                  "local_only:File is in local library but not found on server"}));
    EXPECT_EQ(c.rows[1].localPath, QStringLiteral("/lib/B/dup.mkv"));
    EXPECT_EQ(c.rows[4].serverSeason, std::nullopt) << "rows of films carry no numbers";
    EXPECT_EQ(c.rows[4].serverTitle, QStringLiteral("Film"));
    EXPECT_EQ(c.rows[5].localPath, QStringLiteral("/lib/A/dup.mkv"));
    EXPECT_EQ(c.rows[6].localPath, QStringLiteral("/lib/alone.mkv"));
}

TEST(ReconcileRules, LastScanTextAndTheFifteenMinuteRule)
{
    // A fixed time keeps the results independent of the clock.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(10'000'000'000);
    EXPECT_EQ(lastScanText(now.addSecs(-59), now), "Last scan: just now");
    // Units are rounded down: 61 minutes read as 1h and 49 hours as 2d.
    EXPECT_EQ(lastScanText(now.addSecs(-61 * 60), now), "Last scan: 1h ago");
    EXPECT_EQ(lastScanText(now.addSecs(-5 * 60), now), "Last scan: 5m ago");
    EXPECT_EQ(lastScanText(now.addSecs(-49 * 3600), now), "Last scan: 2d ago");
    // Without an earlier scan a run is due at once. The next two checks lie a minute either side
    // of the limit.
    EXPECT_TRUE(reconcileRunIsDue(std::nullopt, now));
    EXPECT_FALSE(reconcileRunIsDue(now.addSecs(-14 * 60), now));
    EXPECT_TRUE(reconcileRunIsDue(now.addSecs(-16 * 60), now));
}

TEST(ReconcileDismissals, StoreReadsOnceWritesSortedAndDropsBadEntries)
{
    test::TempDir dir;
    // Of five entries only the two non-empty strings are loaded, with their case unchanged.
    const QString file = dir.write("reconciliation_dismissals.json",
                                   R"({"schema":"pel-reconciliation-dismissals","version":1,"entries":)"
                                   R"(["plex|/b", 3, null, "", "Plex|/A"]})");
    {
        ReconciliationDismissalStore store(dir.path());
        EXPECT_EQ(test::await(store.load()), (QSet<QString>{"plex|/b", "Plex|/A"}));
        // The blank key is dropped, so the store now holds three entries: two read from the file
        // and one added.
        test::await(store.add({"  ", "jellyfin|/c"}));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const Json json = *parseJson(f.readAll());
        // The order is by character code, which puts the capital P before the lower-case j.
        EXPECT_EQ(json["entries"], Json::array({"Plex|/A", "jellyfin|/c", "plex|/b"}));
        // The file keeps its keys in the order they were written; sorted by name, "entries" would
        // come first.
        EXPECT_EQ(json.begin().key(), "schema");
        EXPECT_TRUE(QString::fromStdString(json["exportedAt"].get<std::string>()).endsWith(u'Z'));
        // The store keeps what it read: a file changed behind it is not read again.
        dir.write("reconciliation_dismissals.json", "{}");
        EXPECT_EQ(test::await(store.load()).size(), 3);
        test::await(store.clear());
        EXPECT_TRUE(test::await(store.load()).isEmpty());
    }
    // Another version number, a missing one and text that is not JSON all load as an empty set
    // rather than an error. Each case needs a new store, because a store reads its file once.
    for (const char* text : {R"({"schema":"pel-reconciliation-dismissals","version":2,"entries":["a|b"]})",
                             R"({"schema":"pel-reconciliation-dismissals","entries":["a|b"]})", "not json"}) {
        dir.write("reconciliation_dismissals.json", text);
        ReconciliationDismissalStore store(dir.path());
        EXPECT_TRUE(test::await(store.load()).isEmpty()) << text;
    }
    // The folder does not exist, so nothing can be written, yet the added key must stay in effect
    // for as long as this store lives.
    ReconciliationDismissalStore nowhere(dir.filePath("missing/folder"));
    test::await(nowhere.add({"a|b"}));  // logged only
    EXPECT_EQ(test::await(nowhere.load()), QSet<QString>{"a|b"});
}

}  // namespace
}  // namespace pel::servers

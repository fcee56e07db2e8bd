// SPDX-License-Identifier: GPL-3.0-or-later
// Episode verification by dialogue: the keyword decision's boundaries, where
// the dialogue is read from (real ffmpeg for embedded streams), the episode
// lists of the media servers (scripted clients over real connection rows)
// and one library row checked end to end.

#include "subtitles/manager/EpisodeVerifier.h"

#include "core/types/PelError.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// A synopsis of `count` keywords of its own ("e3kw01" …).
EpisodeSynopsis synopsisOf(qint64 episode, int count, const QString& name = {})
{
    // Keywords are matched as substrings, so the two-digit padding matters: without it "e3kw1"
    // would also be found inside "e3kw10" and the hit counts would be wrong. The episode number in
    // front keeps the words of different episodes apart.
    QStringList words;
    for (int i = 1; i <= count; ++i)
        words << QStringLiteral("e%1kw%2").arg(episode).arg(i, 2, 10, QLatin1Char('0'));
    return episodeSynopsis(episode, name, words.join(QLatin1Char(' ')));
}

// Dialogue holding the first `count` keywords of that episode.
QString spoken(qint64 episode, int count)
{
    // Must spell the words just as synopsisOf does. With 20 keywords in the synopsis, spoken(3, 9)
    // scores 9/20 = 0.45; a count of 0 gives an empty string.
    QStringList words;
    for (int i = 1; i <= count; ++i)
        words << QStringLiteral("e%1kw%2").arg(episode).arg(i, 2, 10, QLatin1Char('0'));
    return words.join(QLatin1Char(' '));
}

TEST(EpisodeKeywords, DecisionBoundaries)
{
    // One row of the decision table: the hits fix both scores, and the rest is the verdict
    // expected from them.
    struct Case {
        const char* name;
        int claimedHits;  // of 20 keywords of the claimed E2
        int winnerHits;   // of 20 keywords of E3
        bool mismatch;
        double confidence;
        const char* decisionLine;  // none: no decision line
    };
    // A mismatch needs a lead of at least 0.2 and a winner that is strong enough itself. 9/20 -
    // 5/20 gives 0.2 and is a mismatch. 7/20 - 3/20 is 0.2 on paper, but as doubles 0.35 - 0.15
    // falls just under it. 4/20 against 0 has the lead, yet 0.2 is too weak a score, so no
    // decision is logged. Confidence is the winner's score on a mismatch and the claimed episode's
    // score otherwise.
    const Case cases[] = {
        {"lead exactly 0.2", 5, 9, true, 0.45, "Phase 1 suspects mismatch: claimed E2 (25.0%) vs winner E3 (45.0%)."},
        {"lead just below 0.2", 3, 7, false, 0.15, "Phase 1 conclusive: identity confirmed."},
        {"small lead", 3, 6, false, 0.15, "Phase 1 conclusive: identity confirmed."},
        {"weak winner", 0, 4, false, 0.0, nullptr},
        {"claimed wins", 10, 4, false, 0.5, "Phase 1 conclusive: identity confirmed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The names add no keywords of their own, so the divisor stays 20. A name that counted
        // would turn 9/20 into 9/21 and shift the boundaries under test.
        const QList<EpisodeSynopsis> list{synopsisOf(2, 20, QStringLiteral("Two")),
                                          synopsisOf(3, 20, QStringLiteral("Ten"))};
        QString log;
        // The claimed episode comes before the season in this call, as the detected numbers below
        // show.
        const VerifyResult r =
            checkByKeywords(2, 1, list, spoken(2, c.claimedHits) + QLatin1Char(' ') + spoken(3, c.winnerHits), log);
        EXPECT_EQ(r.mismatch, c.mismatch);
        EXPECT_DOUBLE_EQ(r.confidence, c.confidence);
        EXPECT_EQ(r.method, QStringLiteral("phase1_keywords"));
        EXPECT_EQ(r.detectedSeason, 1);
        // Without a mismatch the claimed episode is reported as detected, even in the weak winner
        // case where E3 scored higher.
        EXPECT_EQ(r.detectedEpisode, c.mismatch ? 3 : 2);
        EXPECT_EQ(r.log, log);
        if (c.decisionLine)
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.decisionLine))) << log.toStdString();
        else
            EXPECT_FALSE(log.contains(QStringLiteral("Phase 1 conclusive")) || log.contains("suspects"))
                << log.toStdString();
        if (c.mismatch) {
            EXPECT_EQ(r.episodeTitle, QStringLiteral("Ten"));
            EXPECT_EQ(r.reason,
                      QStringLiteral("Keyword analysis matches E3 \"Ten\" more closely (45% vs 25% for claimed E2)"));
        } else {
            EXPECT_FALSE(r.reason);
        }
    }
}

// Covers how scores are built: which words count, what a repeated episode number does and how an
// unknown claimed episode is reported.
TEST(EpisodeKeywords, ScoresStopWordsRepeatsAndTheLog)
{
    QString log;
    // "walt" counts inside "walter"; short and stop words never count.
    const QList<EpisodeSynopsis> list{episodeSynopsis(1, QStringLiteral("Pilot"), QStringLiteral("Walt is a teacher")),
                                      episodeSynopsis(2, QStringLiteral("The"), QStringLiteral("it was a day")),
                                      episodeSynopsis(1, QStringLiteral("Pilot again"), QStringLiteral("nothing"))};
    // E1 is listed twice and the later entry takes over. Its words aren't spoken, so both episodes
    // score 0 and the tie goes to E1.
    KeywordScores k = scoreEpisodesByKeywords(QStringLiteral("hello walter"), 2, list, log);
    // The later E1 replaced the earlier one; "pilot", "again", "nothing": none spoken.
    EXPECT_EQ(k.winnerEpisode, 1);
    EXPECT_EQ(k.winnerScore, 0.0);
    EXPECT_EQ(k.winnerName, QStringLiteral("Pilot again"));
    EXPECT_EQ(k.claimedScore, 0.0);
    EXPECT_EQ(log, QStringLiteral("[Verifier] Phase 1 scores (top 3):\n  E1: 0.00% \"Pilot again\"\n"
                                  "  E2: 0.00% \"The\"\n"));
    log.clear();
    // mid(0, 1) keeps just the first "Pilot" entry, so nothing replaces it. Claimed episode 7
    // isn't in the list, which gives an empty name and a score of 0 rather than a failure.
    k = scoreEpisodesByKeywords(QStringLiteral("hello walter"), 7, list.mid(0, 1), log);
    // pilot, walt, teacher: "walt" is inside "walter".
    EXPECT_DOUBLE_EQ(k.winnerScore, 1.0 / 3.0);
    EXPECT_EQ(k.claimedName, QString());
    EXPECT_EQ(k.claimedScore, 0.0);
}

TEST(EpisodeSidecars, CandidateOrder)
{
    // The order is the priority: srt before ass before ssa, and within a format the plain name
    // before the ".en" one.
    EXPECT_EQ(Verifier::sidecarCandidates(QStringLiteral("/tv/Show.S01E01.mkv")),
              (QStringList{"/tv/Show.S01E01.srt", "/tv/Show.S01E01.en.srt", "/tv/Show.S01E01.ass",
                           "/tv/Show.S01E01.en.ass", "/tv/Show.S01E01.ssa", "/tv/Show.S01E01.en.ssa"}));
    // No extension: what follows the path's last dot, here in a folder name.
    EXPECT_EQ(Verifier::sidecarCandidates(QStringLiteral("/tv/Show.2020/episode")).front(),
              QStringLiteral("/tv/Show.srt"));
}

// A media server client whose answers are set by the test. The verifier owns the clients it gets
// from the maker, so what a test wants to read afterwards is kept outside the client.
class ScriptedClient final : public EpisodeListClient {
public:
    QString describe() const override { return name; }
    QCoro::Task<QList<SynopsisShow>> searchShows(QString query) override
    {
        // Counted before the failure is thrown, so a search on a failing server counts as well.
        ++*searches;
        if (fail)
            throw PelError(QStringLiteral("connection reset"));
        Q_UNUSED(query);
        co_return shows;
    }
    QCoro::Task<QList<SynopsisEpisode>> showEpisodes(QString id, std::optional<int> season) override
    {
        askedSeason = season;
        askedId = id;
        co_return episodes;
    }
    QString name;
    bool fail = false;
    QList<SynopsisShow> shows;
    QList<SynopsisEpisode> episodes;
    std::optional<int> askedSeason;
    QString askedId;
    // Points to the fixture's counter, shared by the clients the maker builds. It is used without
    // a null check, so it must be set before the first search.
    int* searches = nullptr;
};

// Joins a real database, an in-memory secure store and scripted clients, so connection rows and
// tokens take their normal way while the servers' answers are fixed.
class VerifierTest : public ::testing::Test {
protected:
    dbtest::StartupDatabase database;
    test::InMemorySecureStore secrets;
    test::TempDir dir;
    int searches = 0;
    // Type and URL of the clients built, in order. A connection that is skipped leaves no entry.
    QStringList made;
    // The fields are number, name, title and overview. The second entry has a title but no name,
    // and the third has no number, to test the fallback and the leaving out.
    QList<SynopsisEpisode> served{{1, QStringLiteral("Pilot"), {}, QStringLiteral("the chemistry teacher walter")},
                                  {2, {}, QStringLiteral("Cat in the bag"), QStringLiteral("a body dissolves in acid")},
                                  {std::nullopt, QStringLiteral("Special"), {}, {}}};

    EpisodeListClientMaker maker()
    {
        // The closure reads served when a client is made, so a test can replace the episodes until
        // then. A URL containing "broken" makes that client's search throw.
        return [this](QString type, QString url, QString) -> std::unique_ptr<EpisodeListClient> {
            made << type + QLatin1Char(' ') + url;
            auto c = std::make_unique<ScriptedClient>();
            c->name = url;
            c->searches = &searches;
            c->fail = url.contains(QStringLiteral("broken"));
            // The near match comes first on purpose: taking the first hit would give "x", while
            // the name that is equal apart from case and outer spaces is "42".
            c->shows = {{QStringLiteral("Breaking Bad (2008)"), QStringLiteral("x")},
                        {QStringLiteral(" breaking bad "), QStringLiteral("42")}};
            c->episodes = served;
            return c;
        };
    }
    void addServer(const QString& type, const QString& url, const std::optional<QString>& token)
    {
        db::ServerConnectionRow row;
        row.serverType = type;
        row.name = type;
        row.url = url;
        // The row holds just the key, and the token goes to the secure store under it. Without a
        // token the row has no key at all. The URL in the key lets a test make one server's token
        // fail.
        if (token) {
            row.tokenKey = QStringLiteral("token_") + url;
            test::await(secrets.write(*row.tokenKey, *token));
        }
        test::await(database->upsertServerConnection(row));
    }
    // By default no ffmpeg is found, so dialogue can come from sidecar files alone.
    Verifier verifier(ToolResolver ffmpeg = [] { return std::optional<QString>(); })
    {
        EpisodeVerifierLinks links;
        // The database and the secure store are lent as plain pointers, so they must outlive the
        // verifier; as fixture members they do.
        links.database = database.database.get();
        links.secrets = &secrets;
        links.clients = maker();
        links.ffmpeg = std::move(ffmpeg);
        return Verifier(std::move(links));
    }
};

TEST_F(VerifierTest, EpisodeListsComeFromTheFirstServerThatKnowsTheShow)
{
    // Built before any connection is saved. The same object finds the servers added later, so
    // connections are read at look-up time, not when it is built.
    Verifier v = verifier();
    EXPECT_FALSE(test::await(v.loadEpisodeSynopses(QStringLiteral("Breaking Bad"), 1))) << "no connection saved";
    addServer(QStringLiteral("emby"), QStringLiteral("http://127.0.0.2:1"), QStringLiteral("t"));
    addServer(QStringLiteral("plex"), QStringLiteral("http://127.0.0.2:2"), std::nullopt);
    addServer(QStringLiteral("jellyfin"), QStringLiteral("http://127.0.0.2:3/broken"), QStringLiteral("t"));
    addServer(QStringLiteral("plex"), QStringLiteral("http://127.0.0.2:4"), QStringLiteral("t"));
    const std::optional<QList<EpisodeSynopsis>> list =
        test::await(v.loadEpisodeSynopses(QStringLiteral("Breaking Bad"), 1));
    ASSERT_TRUE(list);
    // Emby is not used and a row without a token is skipped.
    EXPECT_EQ(made, (QStringList{"jellyfin http://127.0.0.2:3/broken", "plex http://127.0.0.2:4"}));
    // One search on the broken Jellyfin server and one on the Plex server that answers.
    EXPECT_EQ(searches, 2) << "the failing server is passed over";
    ASSERT_EQ(list->size(), 2) << "an episode without a number is left out";
    EXPECT_EQ((*list)[0].dump(), R"({"episode_number":1,"name":"Pilot","overview":"the chemistry teacher walter"})");
    EXPECT_EQ((*list)[1]["name"], "Cat in the bag") << "the title stands in for a missing episode title";

    // Names are compared without case and outer spaces, and an equal name beats an earlier partial
    // one.
    EXPECT_EQ(
        pickBestShowMatch(QStringLiteral("Breaking Bad"), {{"Breaking Bad (2008)", "x"}, {" breaking bad ", "42"}})
            ->serverId,
        QStringLiteral("42"));
    // With no equal name, one that contains the wanted name is taken, though "Bad" stands first.
    EXPECT_EQ(pickBestShowMatch(QStringLiteral("Breaking"), {{"Bad", "1"}, {"Breaking Bad", "2"}})->serverId, "2");
    // With no name in common the first show is used, so a search that found something still yields
    // a match.
    EXPECT_EQ(pickBestShowMatch(QStringLiteral("Other"), {{"Bad", "1"}, {"Breaking Bad", "2"}})->serverId, "1");

    // One source keeps a list ten minutes.
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The clock is a reference to now, so moving that variable ages the cached list without
    // waiting.
    MetadataSource source(*database, secrets, maker(), [&now] { return now; });
    ASSERT_TRUE(test::await(source.connect()));
    // Reset after connecting, so that the counts below come from the fetches alone.
    searches = 0;
    test::await(source.fetchEpisodeList(QStringLiteral("Breaking Bad"), std::nullopt));
    // Exactly 600 seconds is still fresh; one second more makes the list stale. The upper-case
    // name hits the same entry, so the cache ignores case.
    now = now.addSecs(600);
    test::await(source.fetchEpisodeList(QStringLiteral("BREAKING BAD"), std::nullopt));
    EXPECT_EQ(searches, 2) << "the cached list served the second call";
    now = now.addSecs(1);
    test::await(source.fetchEpisodeList(QStringLiteral("Breaking Bad"), std::nullopt));
    // The stale list is fetched anew, and both servers are asked again because the broken one is
    // still tried first.
    EXPECT_EQ(searches, 4);

    // A secure store that cannot answer ends the look-up.
    secrets.failWith(QStringLiteral("token_http://127.0.0.2:4"), SecureResult::Status::Error);
    // A server that fails is passed over, but an unreadable token is an error for the caller. The
    // throw also shows that the list loaded earlier by this verifier isn't reused.
    EXPECT_THROW(test::await(v.loadEpisodeSynopses(QStringLiteral("Breaking Bad"), 1)), std::exception);
}

TEST_F(VerifierTest, AnotherEpisodesSubtitleIsCaughtAndTheRightOneConfirmed)
{
    addServer(QStringLiteral("plex"), QStringLiteral("http://127.0.0.2:4"), QStringLiteral("t"));
    // Replaced before the verifier makes its clients. The dialogue below speaks all five overview
    // words of episode 2 and none of episode 1, so the lead is clear.
    served = {{1, QStringLiteral("Pilot"), {}, QStringLiteral("Walter learns chemistry teacher cancer diagnosis")},
              {2, QStringLiteral("Cat's in the Bag"), {}, QStringLiteral("Jesse dissolves body acid bathtub")}};
    const QString video = dir.write(QStringLiteral("Breaking Bad S01E01.mkv"), "video");
    // The .en.srt is used while no plain .srt exists: it holds episode 2's dialogue.
    dir.write(QStringLiteral("Breaking Bad S01E01.en.srt"),
              "1\n00:00:01,000 --> 00:00:03,000\n<i>Jesse</i>, the acid goes in the bathtub.\n\n"
              "2\n00:00:04,000 --> 00:00:06,000\nThe body dissolves.\n\n");
    db::LibraryEpisode row = dbtest::libraryEpisode(video);
    row.showName = QStringLiteral("Breaking Bad");
    row.season = 1;
    row.episode = 1;
    const qint64 id = test::await(database->upsertLibraryEpisode(row));
    Verifier v = verifier();
    std::optional<VerifyResult> r = test::await(v.verifyEpisode(id));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->mismatch) << r->log.toStdString();
    EXPECT_EQ(r->detectedEpisode, 2);
    EXPECT_EQ(r->episodeTitle, QStringLiteral("Cat's in the Bag"));
    EXPECT_TRUE(r->log.startsWith(QStringLiteral("[Verifier] ") + video + QStringLiteral(" → claimed S01E01\n")));
    EXPECT_TRUE(r->log.contains(QStringLiteral("[Verifier] Using sidecar subtitle: ") +
                                dir.filePath("Breaking Bad S01E01.en.srt")));

    // A plain .srt wins over the .en.srt.
    dir.write(QStringLiteral("Breaking Bad S01E01.srt"),
              "1\n00:00:01,000 --> 00:00:03,000\nWalter, your cancer diagnosis is bad.\n\n");
    // The same verifier sees the new file because the candidates are looked up again on each run.
    // "Walter", "cancer" and "diagnosis" belong to episode 1, so the claim now holds.
    r = test::await(v.verifyEpisode(id));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->mismatch) << r->log.toStdString();
    EXPECT_EQ(r->detectedEpisode, 1);
    EXPECT_FALSE(r->reason);

    // An id without a row gives no result at all, unlike the results below, which carry a reason.
    EXPECT_FALSE(test::await(v.verifyEpisode(id + 100)));
    // The empty list ends the check although sidecars exist: dialogue is useless without something
    // to compare it with.
    const VerifyResult none = test::await(v.verifyFileAgainstSynopses(1, 1, {}, video));
    EXPECT_EQ(none.method, QStringLiteral("no_data"));
    EXPECT_TRUE(none.reason->startsWith(QStringLiteral("No episode list for this show")));
    EXPECT_FALSE(none.detectedEpisode);
    // The opposite case: a synopsis is there, but the file has no sidecar and there is no ffmpeg
    // to read it with.
    const VerifyResult silent = test::await(
        v.verifyFileAgainstSynopses(1, 1, {synopsisOf(1, 3)}, dir.write(QStringLiteral("Quiet.mkv"), "video")));
    EXPECT_TRUE(silent.reason->startsWith(QStringLiteral("This episode has no subtitle text to read")));
}

TEST_F(VerifierTest, AnEmbeddedStreamIsReadBeforeSidecarsWithTheToolsFolderFfmpeg)
{
    test::MediaSpec spec;
    spec.subtitleCodecs = {QStringLiteral("subrip")};
    const QString video = test::makeMedia(dir.filePath(QStringLiteral("Embedded.mkv")), spec);
    ASSERT_FALSE(video.isEmpty());
    // Its text differs from the embedded stream's, so reading the wrong source would show.
    dir.write(QStringLiteral("Embedded.srt"), "1\n00:00:01,000 --> 00:00:02,000\nSIDECAR words\n\n");
    Verifier v = verifier([] { return std::optional<QString>(test::ffmpegPath()); });
    auto log = std::make_shared<QString>();
    const std::optional<QString> text = test::await(v.readEpisodeSubtitleText(video, log));
    ASSERT_TRUE(text);
    // Looked for in lower case because the returned text is lower-cased; "SIDECAR" would be
    // missing either way.
    EXPECT_FALSE(text->contains(QStringLiteral("sidecar")));
    EXPECT_EQ(*text, text->toLower());
    EXPECT_EQ(*log, QStringLiteral("[Verifier] Using embedded subtitle stream.\n"));

    // Without an embedded stream (or without ffmpeg) the sidecar is read.
    const QString plain = test::makeMedia(dir.filePath(QStringLiteral("Plain.mkv")), test::MediaSpec{});
    // With no .srt or .en.srt beside the video, the search goes on to the third candidate.
    dir.write(QStringLiteral("Plain.ass"), "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello there\n");
    // Emptied so that the exact comparison below sees the lines of this read alone.
    log->clear();
    const std::optional<QString> side = test::await(v.readEpisodeSubtitleText(plain, log));
    ASSERT_TRUE(side);
    EXPECT_EQ(*log, QStringLiteral("[Verifier] Using sidecar subtitle: ") + dir.filePath("Plain.ass") + "\n");
}

}  // namespace
}  // namespace pel

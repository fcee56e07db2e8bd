// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/log/Log.h"
#include "jobs/duplicates/DuplicateGrouping.h"
#include "jobs/duplicates/DuplicatePlan.h"
#include "library/probe/QualityAnalysis.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroTimer>

using namespace pel;
using namespace pel::dup;

namespace duplicate_grouping_test {

// Pins down the rules for duplicates on copies built in memory, from the JSON form of a copy to
// the final delete plan. The tests follow the path of the data: copies that are one file under
// several paths are folded, the rest are grouped by hash, by title and name, or by library match,
// a group gets a recommendation of what to keep, and the recommendations are merged into one plan.
// episode() and movie() fill in the same show or title each time, so copies agree by default and a
// test sets only the field that should make the difference. TableProbe stands in for media
// analysis where a recommendation has no score to go by.
DuplicateCopy episode(const QString& path, qint64 season, qint64 ep, std::optional<QString> hash = std::nullopt)
{
    DuplicateCopy c;
    c.path = path;
    c.fileName = path.section(u'/', -1);
    c.kind = QStringLiteral("episode");
    c.show = QStringLiteral("Show");
    c.season = season;
    c.episode = ep;
    c.hash = std::move(hash);
    c.id = qHash(path) % 100000;
    return c;
}

// Every copy made here has the same title and year, so two of them share a title key unless the
// test changes one. Hash and size stay unset unless given.
DuplicateCopy movie(const QString& path, std::optional<QString> hash = std::nullopt, std::optional<qint64> size = {})
{
    DuplicateCopy c;
    c.path = path;
    c.fileName = path.section(u'/', -1);
    c.kind = QStringLiteral("movie");
    c.title = QStringLiteral("Harbour Lights");
    c.year = QStringLiteral("2019");
    c.hash = std::move(hash);
    c.size = size;
    return c;
}

TEST(DuplicateModel, CompactJsonKeepsOnlyPresentKeysAndReadsNumbersLoosely)
{
    DuplicateCopy bare;
    bare.path = "/a.mkv";
    bare.fileName = "a.mkv";
    bare.kind = "movie";
    bare.id = 3;
    // Unset fields leave no key at all, while the id is written; -1 asks for output without
    // indentation.
    EXPECT_EQ(QString::fromUtf8(dumpJson(bare.toJson(), -1)), R"({"p":"/a.mkv","n":"a.mkv","m":"movie","id":3})");
    // Numbers may arrive in either form: 7.0 is accepted for the integer id and 42 for the
    // fractional score. A path that is a number is refused with an exception, as the check below
    // shows.
    const DuplicateCopy read =
        DuplicateCopy::fromJson(*parseJson(QStringLiteral(R"({"p":"x","n":"x","m":"movie","id":7.0,"qs":42})")));
    EXPECT_EQ(read.id, 7);
    EXPECT_EQ(read.qualityScore, std::optional<double>(42.0));
    EXPECT_THROW(DuplicateCopy::fromJson(*parseJson(QStringLiteral(R"({"p":1,"n":"x","m":"movie","id":1})"))),
                 std::exception);
    DuplicateGroup g = DuplicateGroup::fromJson(
        *parseJson(QStringLiteral(R"({"t":"weird","k":"hash:1","e":[{"p":"x","n":"x","m":"movie","id":1}]})")));
    // An unknown type name does not fail the read; the group falls back to `both`.
    EXPECT_EQ(g.type, dup::DuplicateGroupType::both);
    EXPECT_EQ(g.key, "hash:1");
    EXPECT_EQ(g.copies.size(), 1);

    // A full copy survives the round trip.
    DuplicateCopy full = episode("/s/x.mkv", 1, 2, "h");
    full.also = {"/t/x.mkv"};
    full.qualityScore = 30.5;
    full.matchKey = "episode:tvdb:1:s1e2";
    EXPECT_EQ(DuplicateCopy::fromJson(full.toJson()), full);
}

TEST(DuplicateModel, MatchKeysAndResolutionVariants)
{
    const auto none = std::optional<qint64>();
    // A movie takes its key from the fourth argument (4242), an episode from the third (4321) plus
    // season and episode. An id of 0 counts as no id, a status other than Matched gives no key
    // even with ids present, and an episode without a season has none either.
    EXPECT_EQ(duplicateMatchKey("movie", QStringLiteral("Matched"), none, 4242, none, none),
              std::optional<QString>("movie:tmdb:4242"));
    EXPECT_EQ(duplicateMatchKey("movie", QStringLiteral("Matched"), 0, 0, none, none), std::nullopt);
    EXPECT_EQ(duplicateMatchKey("movie", QStringLiteral("Unknown"), 5, 5, none, none), std::nullopt);
    EXPECT_EQ(duplicateMatchKey("episode", QStringLiteral("Matched"), 4321, none, 1, 7),
              std::optional<QString>("episode:tvdb:4321:s1e7"));
    EXPECT_EQ(duplicateMatchKey("episode", QStringLiteral("Matched"), 4321, none, none, 7), std::nullopt);

    DuplicateGroup g;
    g.type = dup::DuplicateGroupType::namingDuplicate;
    g.copies = {movie("/a.mkv"), movie("/b.mkv")};
    g.copies[0].resolution = "1080p";
    // One known resolution is not enough to call the copies variants; the second copy has to state
    // a different one.
    EXPECT_FALSE(g.isResolutionVariantGroup());
    g.copies[1].resolution = "4K";
    EXPECT_TRUE(g.isResolutionVariantGroup());
    g.type = dup::DuplicateGroupType::contentDuplicate;
    // Identical bytes cannot be two resolutions, so the same copies in a content group are not
    // variants, whatever their fields say.
    EXPECT_FALSE(g.isResolutionVariantGroup());
}

TEST(DuplicateGrouping, NameKeysAndSimilarity)
{
    // What remains is the words after the episode tag, without the release details: both spellings
    // give "pilot". A movie name has no episode tag and gives an empty key.
    EXPECT_EQ(releaseNameKey("Show.S01E01.Pilot.720p.HDTV.x264.mkv"), "pilot");
    EXPECT_EQ(releaseNameKey("Show S01E01 Pilot 1080p.mkv"), "pilot");
    EXPECT_EQ(releaseNameKey("Harbour.Lights.2019.1080p.BluRay.mkv"), "");
    // The title is lowercased and stripped of punctuation, then joined to the season and episode
    // or, lacking those, to the year.
    EXPECT_EQ(titleKey("Harbour Lights!", 1, 7, std::nullopt), "harbour lights|s1e7");
    EXPECT_EQ(titleKey("Film", std::nullopt, std::nullopt, QStringLiteral("1999")), "film|1999");
    // A blank name is similar to anything, since it holds nothing to contradict. "a b" lies wholly
    // within "a b c" and passes; one shared word out of four does not.
    EXPECT_TRUE(namesSimilar("a b c", ""));
    EXPECT_TRUE(namesSimilar("a b", "a b c"));
    EXPECT_FALSE(namesSimilar("a b c d", "a x y z"));
}

TEST(DuplicateGrouping, FoldsHardLinksAndBuildsEachKindOfGroup)
{
    // One file under two paths folds into the first path in text order.
    DuplicateCopy b = movie("/b/x.mkv");
    DuplicateCopy a = movie("/a/x.mkv");
    DuplicateCopy empty = movie("/c/x.mkv");
    b.fileIdentity = a.fileIdentity = QStringLiteral("10:20");
    // A blank identity says nothing about which file it is, so this copy is not folded: three go
    // in and two come out.
    empty.fileIdentity = QString();
    int folded = 0;
    const QList<DuplicateCopy> out = foldSameFileCopies({b, a, empty}, &folded);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].path, "/a/x.mkv");
    EXPECT_EQ(out[0].also, QStringList{"/b/x.mkv"});
    EXPECT_EQ(folded, 1);

    // Only a file with a second link counts as a hardlinked path; one file
    // listed twice (each row saying one link) is folded all the same.
    struct LinkCase {
        const char* name;
        std::optional<qint64> countA, countB;
        QString pathB;
        int folded;
    };
    // One row reporting two links is enough to count the path, and unknown counts are given the
    // same benefit. Two rows that both say one link cannot be two links to a file, so they merge
    // with a count of 0, as does a path listed twice.
    const LinkCase links[] = {
        {"two links", 2, 2, "/b/x.mkv", 1},
        {"one row not yet refreshed", 1, 2, "/b/x.mkv", 1},
        {"counts unknown", std::nullopt, std::nullopt, "/b/x.mkv", 1},
        {"a row left behind by a move", 1, 1, "/b/x.mkv", 0},
        {"the same path twice", 2, 2, "/a/x.mkv", 0},
    };
    for (const LinkCase& c : links) {
        DuplicateCopy first = movie("/a/x.mkv");
        DuplicateCopy second = movie(c.pathB);
        first.fileIdentity = second.fileIdentity = QStringLiteral("10:20");
        first.linkCount = c.countA;
        second.linkCount = c.countB;
        // Starts at -1 so that the cases expecting 0 also prove the count was written.
        int n = -1;
        EXPECT_EQ(foldSameFileCopies({second, first}, &n).size(), 1) << c.name;
        EXPECT_EQ(n, c.folded) << c.name;
        // Grouping does its own folding first and must report the same number.
        EXPECT_EQ(groupDuplicateCopies({second, first}).foldedPaths, c.folded) << c.name;
    }

    // Three copies with one hash, two of them one title: one `both` group.
    const GroupingResult three =
        groupDuplicateCopies({movie("/1.mkv", "h"), movie("/2.mkv", "h"), episode("/Show.S01E01.mkv", 1, 1, "h")});
    ASSERT_EQ(three.groups.size(), 1);
    EXPECT_EQ(three.groups[0].type, dup::DuplicateGroupType::both);
    EXPECT_EQ(three.groups[0].key, "hash:h");
    EXPECT_EQ(three.groups[0].copies.size(), 3);

    // Different bytes, same episode, similar names: one naming group without "|t:".
    const GroupingResult naming = groupDuplicateCopies({episode("/Show.S01E01.Pilot.720p.HDTV.x264.mkv", 1, 1, "x"),
                                                        episode("/Show S01E01 Pilot 1080p.mkv", 1, 1, "y")});
    ASSERT_EQ(naming.groups.size(), 1);
    EXPECT_EQ(naming.groups[0].type, dup::DuplicateGroupType::namingDuplicate);
    EXPECT_EQ(naming.groups[0].key, "name:show|s1e1");

    // Rows that agree but whose names carry other episode tags: nothing, not even by match.
    DuplicateCopy e1 = episode("/Show.S01E01.mkv", 1, 1);
    DuplicateCopy e2 = episode("/Show.S01E02.mkv", 1, 1);
    // With a shared match key the later match stage has a reason to group the two; without it the
    // empty result would say nothing about that stage.
    e1.matchKey = e2.matchKey = QStringLiteral("episode:tvdb:1:s1e1");
    EXPECT_TRUE(groupDuplicateCopies({e1, e2}).groups.isEmpty());

    // Names that share no word split into one-copy parts, held back from matching.
    DuplicateCopy n1 = episode("/Show.S01E01.Alpha.Beta.mkv", 1, 1);
    DuplicateCopy n2 = episode("/Show.S01E01.Gamma.Delta.mkv", 1, 1);
    n1.matchKey = n2.matchKey = QStringLiteral("episode:tvdb:1:s1e1");
    EXPECT_TRUE(groupDuplicateCopies({n1, n2}).groups.isEmpty());
}

TEST(DuplicateGrouping, MatchGroupsSkipLargeEpisodeGroupsWithABlankName)
{
    // Makes n copies of one episode in separate folders, all tied by the match key. With `blank`,
    // the last file name loses "Pilot" and so has no words after its tag.
    const auto copies = [](int n, bool blank) {
        QList<DuplicateCopy> list;
        for (int i = 0; i < n; ++i) {
            DuplicateCopy c = episode(QStringLiteral("/d%1/Show.S01E01.Pilot.mkv").arg(i), 1, 1);
            c.show.reset();  // no name group
            c.matchKey = QStringLiteral("episode:tvdb:9:s1e1");
            list << c;
        }
        if (blank)
            list.last().fileName = QStringLiteral("Show.S01E01.mkv");
        return list;
    };
    // Marks the limit: with a blank name among them, six episode copies are too many to trust the
    // match alone, while five still form a group.
    EXPECT_TRUE(groupDuplicateCopies(copies(6, true)).groups.isEmpty());
    const GroupingResult five = groupDuplicateCopies(copies(5, true));
    ASSERT_EQ(five.groups.size(), 1);
    EXPECT_EQ(five.groups[0].type, dup::DuplicateGroupType::sameMatch);
    EXPECT_EQ(five.groups[0].key, "match:episode:tvdb:9:s1e1");
}

// A probe that answers from a table, counting the runs in flight.
struct TableProbe {
    QHash<QString, QualityAnalysisResult> answers;
    int inFlight = 0;
    int most = 0;
    QualityProbe probe()
    {
        return [this](QString path) -> QCoro::Task<QualityAnalysisResult> {
            ++inFlight;
            // Keeps the highest number of runs seen at once, which the test reads after all have
            // ended.
            most = std::max(most, inFlight);
            // The pause hands control back to the caller in mid-run. Without it each run would end
            // before the next began, and `most` could never rise above 1.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            --inFlight;
            // A path missing from the table gets a bare result, so it ranks below one with real
            // figures.
            co_return answers.value(path, QualityAnalysisResult::bare(path));
        };
    }
};

TEST(DuplicateGrouping, RecommendationsAndTheirReasons)
{
    DuplicateGroup g;
    g.type = dup::DuplicateGroupType::namingDuplicate;
    DuplicateCopy keep = movie("/k.mkv");
    keep.resolution = "1080p";
    keep.videoCodec = "hevc";
    keep.qualityVerdict = "good";
    keep.qualityScore = 30.84;
    DuplicateCopy other = movie("/o.mkv");
    other.qualityScore = 10;
    g.copies = {other, keep};
    // Both copies have a score, so an empty probe will do. 30.84 beats 10 although the better copy
    // is listed second, and the reason rounds it to 30.8.
    std::optional<DuplicateRecommendation> r = test::await(smartRecommend(g, {}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->keep.path, "/k.mkv");
    EXPECT_EQ(r->others.size(), 1);
    EXPECT_EQ(r->reason, QStringLiteral("1080p · HEVC · Good quality · Score: 30.8"));
    // With no facts to list, the reason falls back to a fixed sentence.
    EXPECT_EQ(recommendationReason(movie("/x.mkv"), {}), "Highest quality score");

    // Two unplayable copies of three, no scores: the one that plays.
    DuplicateGroup three;
    three.type = dup::DuplicateGroupType::contentDuplicate;
    three.copies = {movie("/1.mkv"), movie("/2.mkv"), movie("/3.mkv")};
    // The third copy has no integrity status, which does not count against it. It wins without a
    // score or a probe, and the reason opens with how many copies were ruled out.
    three.copies[0].integrityStatus = "structuralError";
    three.copies[1].integrityStatus = "fileNotFound";
    r = test::await(smartRecommend(three, {}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->keep.path, "/3.mkv");
    EXPECT_EQ(r->reason, QStringLiteral("2 other copies cannot be played · The one copy that plays"));

    // Both flagged, no scores: ranked by probing, at most two at once, no prefix.
    DuplicateGroup probed;
    probed.type = dup::DuplicateGroupType::namingDuplicate;
    probed.copies = {movie("/a.mkv"), movie("/b.mkv"), movie("/c.mkv")};
    // The same flag on all three tells none of them apart, so the choice falls to the probe. Only
    // /c.mkv has figures in the table.
    for (DuplicateCopy& c : probed.copies)
        c.integrityStatus = "hashMismatch";
    TableProbe table;
    QualityAnalysisResult best = QualityAnalysisResult::bare("/c.mkv");
    best.resolution = "2160p";
    best.videoCodec = "hevc";
    best.height = 2160;
    best.width = 3840;
    best.bitrateKbps = 20000;
    best.verdict = QualityVerdict::good;
    table.answers.insert("/c.mkv", best);
    r = test::await(smartRecommend(probed, table.probe()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->keep.path, "/c.mkv");
    EXPECT_EQ(r->reason, QStringLiteral("2160p · HEVC · Good quality"));
    // Three copies are probed, so a run that started them all together would reach 3 here.
    EXPECT_LE(table.most, 2);

    // No recommendation for a matched-title group.
    DuplicateGroup match = probed;
    match.type = dup::DuplicateGroupType::sameMatch;
    // Same copies and same probe as above; the group type alone withholds the recommendation.
    EXPECT_FALSE(test::await(smartRecommend(match, table.probe())));
}

TEST(DuplicateGrouping, SubtitleNotesFollowTheMissingLanguages)
{
    // Builds a track inventory holding only subtitles, numbered from 2. {"eng", "fre"} becomes
    // tracks 2 and 3, with a comma before the second only, so the text stays valid JSON.
    const auto withSubs = [](const QString& path, const QStringList& langs) {
        DuplicateCopy c = movie(path);
        QString tracks;
        for (int i = 0; i < langs.size(); ++i)
            tracks += QStringLiteral(R"(%1{"i":%2,"k":"subtitle","c":"subrip","l":"%3"})")
                          .arg(i ? "," : "")
                          .arg(i + 2)
                          .arg(langs[i]);
        c.tracksJson = QStringLiteral(R"({"schema":"pel-track-inventory","version":1,"tracks":[%1]})").arg(tracks);
        return c;
    };
    // Only languages the kept copy lacks are named: eng is on both sides and drops out. Two
    // missing languages switch to the plural wording and are listed in alphabetical order, not in
    // track order.
    EXPECT_EQ(subtitleAdvantageNote(withSubs("/k", {"eng"}), {withSubs("/o", {"eng", "fre"})}),
              std::optional<QString>("the other copy has a fre subtitle this one does not"));
    EXPECT_EQ(subtitleAdvantageNote(withSubs("/k", {"eng"}), {withSubs("/o", {"ger", "fre"})}),
              std::optional<QString>("the other copies have fre, ger subtitles this one does not"));
    // Without an inventory the kept copy's subtitles are unknown, so nothing can be said to be
    // missing.
    EXPECT_EQ(subtitleAdvantageNote(movie("/k"), {withSubs("/o", {"fre"})}), std::nullopt);
}

TEST(DuplicatePlan, SummariesAndThePlanNeverDeleteAKeptCopy)
{
    DuplicateGroup content;
    content.type = dup::DuplicateGroupType::contentDuplicate;
    content.key = "hash:h";
    content.copies = {movie("/a.mkv", "h", 1000), movie("/b.mkv", "h", 1000)};
    const DuplicateGroupSummary cs = DuplicateGroupSummary::of(content, std::nullopt);
    EXPECT_EQ(cs.title, "Harbour Lights (2019)");
    EXPECT_EQ(cs.description, QStringLiteral("identical copies — 2 × 1000 B"));
    // Even without a recommendation one copy is taken to stay, so two copies of 1000 bytes free
    // 1000.
    EXPECT_EQ(cs.reclaimableBytes, 1000);

    DuplicateGroup eps;
    eps.type = dup::DuplicateGroupType::namingDuplicate;
    eps.copies = {episode("/x/e.mkv", 1, 2), episode("/y/e.mkv", 1, 2), episode("/z/e.mkv", 1, 2),
                  episode("/w/e.mkv", 1, 2)};
    eps.copies[0].resolution = "1080p";
    eps.copies[1].resolution = "720p";
    eps.copies[1].videoCodec = "h264";
    eps.copies[1].size = 2048;
    const DuplicateGroupSummary es = DuplicateGroupSummary::of(eps, std::nullopt);
    EXPECT_EQ(es.title, "Show S01E02");
    // The first three copies are described and the fourth becomes "+1 more". Each shows just the
    // facts it has, 2048 bytes reading as 2.0 KB, and a copy with none shows "?".
    EXPECT_EQ(es.description, QStringLiteral("1080p vs 720p H264 2.0 KB vs ? +1 more"));

    // /b is kept in one group and an extra copy of another: never deleted.
    DuplicateRecommendation keepA{content.copies[0], {content.copies[1]}, "r"};
    DuplicateGroup second;
    second.type = dup::DuplicateGroupType::namingDuplicate;
    second.key = "name:x";
    second.copies = {movie("/b.mkv", "h", 1000), movie("/c.mkv", std::nullopt, 500)};
    DuplicateRecommendation keepB{second.copies[0], {second.copies[1]}, "r"};
    // Repeats the second group's recommendation under the matched-title type; /c.mkv must still be
    // listed, and its bytes counted, only once.
    DuplicateGroup third = second;
    third.type = dup::DuplicateGroupType::sameMatch;
    const RecommendationPlan plan =
        RecommendationPlan::of({DuplicateGroupSummary::of(content, keepA), DuplicateGroupSummary::of(second, keepB),
                                DuplicateGroupSummary::of(third, keepB)});
    ASSERT_EQ(plan.toDelete.size(), 1);
    EXPECT_EQ(plan.toDelete[0].path, "/c.mkv");
    EXPECT_EQ(plan.totalBytes, 500);
    EXPECT_EQ(plan.contributingGroups, 2);
    EXPECT_EQ(dup::formatBytes(1536), "1.5 KB");
}

}  // namespace duplicate_grouping_test

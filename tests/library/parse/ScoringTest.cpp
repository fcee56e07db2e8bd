// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/CandidateRanking.h"
#include "library/parse/FilmPickers.h"
#include "library/parse/MatchConfidence.h"
#include "tests/library/parse/QtPrinters.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Pins the point arithmetic that rates a series or film match, and the ranking and picking built
// on it. Confidence is earned points over the points that the known facts could give, as a
// percentage, so an unknown fact lowers the maximum instead of counting against the match. The
// small builders make aired and local episodes with the same titles and runtimes, which lets a
// test change one fact at a time. Candidate ranking then compares these confidences, while the
// film pickers work from names, years and runtimes.
QSet<EpisodePair> pairs(int season, int from, int to)
{
    QSet<EpisodePair> out;
    for (int e = from; e <= to; ++e)
        out.insert({season, e});
    return out;
}

TEST(MatchConfidence, ShowWorkedExample)
{
    // +20 seasons, +20 episode numbers, +20 titles, +15 runtime, +5 dressed on 25 base: 105 of 110.
    const ConfidenceResult r =
        showConfidence(pairs(1, 1, 10), pairs(1, 1, 10), {1}, 44.0, NameAgreement::dressed, 1, 45, 5, 10, 1);
    // 105 / 110 is 95.45, which rounds to 95.
    EXPECT_EQ(r.confidence, 95);
    // Seasons, episode numbers, titles and runtime count as evidence; the agreement of the name
    // does not.
    EXPECT_EQ(r.evidenceCount, 4);
    EXPECT_TRUE(r.reasons.isEmpty());
    // High confidence without reasons yields no note at all.
    EXPECT_EQ(unsureNote(r), std::nullopt);
}

TEST(MatchConfidence, ShowSeasonFolders)
{
    const ConfidenceResult one =
        showConfidence({}, {}, {8}, std::nullopt, NameAgreement::exact, 1, std::nullopt, 0, 0, 5);
    EXPECT_EQ(one.reasons, QStringList{"a season folder past the 5 the series aired"});
    // The maximum is 55 because only base 25, seasons 20 and name 10 are known: 10 / 55 is 18.2.
    EXPECT_EQ(one.confidence, 18);  // (25 - 25 + 10) / 55
    const ConfidenceResult three =
        showConfidence({}, {}, {6, 7, 8}, std::nullopt, NameAgreement::exact, 1, std::nullopt, 0, 0, 5);
    EXPECT_EQ(three.reasons, QStringList{"3 season folders, the series aired 5"});
    // Base and exact name again give 35 points, so a result of 0 shows that three folders past the
    // count cost more than the 25 points that one folder cost.
    EXPECT_EQ(three.confidence, 0);
    const ConfidenceResult none =
        showConfidence({}, {}, {}, std::nullopt, NameAgreement::none, 7, std::nullopt, 0, 0, std::nullopt);
    // Nothing but the name is known here, and a name is no evidence, so the count stays at 0.
    EXPECT_EQ(none.evidenceCount, 0);
    EXPECT_EQ(none.confidence, 0);
    EXPECT_EQ(none.reasons, QStringList{"the name did not agree"});
}

TEST(MatchConfidence, ShowEpisodeNumbersAndRuntime)
{
    // Ten local numbers, 1 to 9 and 20, of which only 20 has not aired.
    QSet<EpisodePair> local = pairs(1, 1, 9);
    local.insert({1, 20});
    const ConfidenceResult fewMissing = showConfidence(pairs(1, 1, 10), local, {1}, std::nullopt,
                                                       NameAgreement::loneResult, 1, std::nullopt, 0, 0, std::nullopt);
    // A lone result earns nothing for its name, as the 25 of 50 below shows, so the 5 points come
    // from the episode numbers: one stray in ten still adds a little.
    EXPECT_EQ(fewMissing.confidence, 55);  // (25 + 5) / 55 = 54.5 -> 55
    // Adding 21 and removing 9 keeps the total at ten but makes two strays, 20 and 21, which is
    // enough for a reason.
    local.insert({1, 21});
    local.remove({1, 9});
    const ConfidenceResult manyMissing = showConfidence(pairs(1, 1, 10), local, {1}, std::nullopt,
                                                        NameAgreement::loneResult, 1, std::nullopt, 0, 0, std::nullopt);
    EXPECT_EQ(manyMissing.reasons, QStringList{"2 of 10 episode numbers are not in the aired list"});

    // Short series: double-length files change nothing; much longer ones cost points.
    const ConfidenceResult shortOk =
        showConfidence({}, {}, {}, 44.0, NameAgreement::loneResult, 1, 11, 0, 0, std::nullopt);
    // Files of 44 minutes are four times the 11 of the series and still earn or cost nothing. The
    // 15 runtime points stay in the maximum: 25 + 15 + 10 = 50.
    EXPECT_EQ(shortOk.confidence, 50);  // 25 / 50
    const ConfidenceResult shortBad =
        showConfidence({}, {}, {}, 60.0, NameAgreement::loneResult, 1, 11, 0, 0, std::nullopt);
    // 60 minutes is more than five times 11, past what a short series is allowed.
    EXPECT_EQ(shortBad.reasons, QStringList{"files run 60 min, the series 11 min"});

    // Local seasons past the aired count are counted too (when the aired list has seasons).
    QSet<EpisodePair> past = pairs(1, 1, 2);
    // Season 3 lies past the aired count of 2, yet its episode stays in the total, giving 1 of 3.
    past.insert({3, 1});
    const ConfidenceResult counted =
        showConfidence(pairs(1, 1, 2), past, {1, 3}, std::nullopt, NameAgreement::exact, 1, std::nullopt, 0, 0, 2);
    EXPECT_TRUE(counted.reasons.contains("1 of 3 episode numbers are not in the aired list"));
}

TEST(MatchConfidence, UnsureNoteOrder)
{
    QSet<EpisodePair> local = pairs(1, 1, 2);
    // Episode 9 is outside the five aired ones, so one of three local numbers is a stray.
    local.insert({1, 9});
    const ConfidenceResult r =
        showConfidence(pairs(1, 1, 5), local, {1}, 15.0, NameAgreement::dressed, 10, 44, 0, 0, std::nullopt);
    EXPECT_LT(r.confidence, 60);
    // The note joins the reasons with semicolons in the order they were found, episode numbers
    // before runtime. A dressed name adds no reason.
    EXPECT_EQ(unsureNote(r), std::optional<QString>("Unsure: 1 of 3 episode numbers are not in the aired list; "
                                                    "files run 15 min, the series 44 min"));
}

TEST(MatchConfidence, Film)
{
    EXPECT_EQ(runtimeAgreement(100.0, 95), 1);
    // 25 minutes over a 95 minute film is about 26 percent, a clear miss.
    EXPECT_EQ(runtimeAgreement(120.0, 95), -1);
    EXPECT_EQ(runtimeAgreement(std::nullopt, 95), 0);
    // A film runtime of 0 means unknown, so it gives neither agreement nor a miss.
    EXPECT_EQ(runtimeAgreement(120.0, 0), 0);
    EXPECT_EQ(runtimeAgreement(112.0, 100), 0);  // d 12, r 0.12

    // 2004 against 2005 still agrees, as one year of difference is accepted; the next case is two
    // years off and becomes a reason.
    const ConfidenceResult agree = filmConfidence(100.0, 2004, NameAgreement::exact, 1, 2005, 95);
    EXPECT_EQ(agree.confidence, 100);  // 40 + 25 + 20 + 15 = 100 of 100
    EXPECT_EQ(agree.evidenceCount, 2);
    const ConfidenceResult off = filmConfidence(120.0, 2003, NameAgreement::none, 5, 2005, 95);
    // The score does not go below 0, however many facts disagree.
    EXPECT_EQ(off.confidence, 0);
    EXPECT_EQ(off.reasons, (QStringList{"the file says 2003, the match is 2005",
                                        "the file runs 120 min, the film 95 min", "the name did not agree"}));
    const ConfidenceResult bare =
        filmConfidence(std::nullopt, std::nullopt, NameAgreement::dressed, 2, std::nullopt, std::nullopt);
    // Without year and runtime their 20 and 15 points leave the maximum: 100 - 35 = 65, and 35 /
    // 65 is 53.8, rounded to 54.
    EXPECT_EQ(bare.confidence, 54);  // 35 / 65
    EXPECT_EQ(bare.evidenceCount, 0);

    EXPECT_EQ(nameAgreementText(NameAgreement::loneResult), "NameAgreement.loneResult");
    // Reads as kilobits per second and bytes: 60,000,000 bytes are 480,000,000 bits, which at
    // 8,000,000 bits per second last 60 seconds.
    EXPECT_DOUBLE_EQ(*runtimeMinutesFromSize(8000, 60'000'000), 1.0);
    // A rate of 0 must give no runtime, since it would be the divisor.
    EXPECT_EQ(runtimeMinutesFromSize(0, 100), std::nullopt);
    EXPECT_EQ(runtimeMinutesFromSize(std::nullopt, 100), std::nullopt);
}

// seasons is the count the candidate claims and airedSeasons the seasons actually filled in, so
// the two can be set apart. Titles follow the pattern "Title 2-3", the same as in localEpisodes,
// so equal season and episode numbers also mean equal titles.
SeriesCandidate candidate(int id, NameAgreement agreement, std::optional<int> seasons, int airedSeasons, int perSeason)
{
    SeriesCandidate c;
    c.tvdbId = id;
    c.nameAgreement = agreement;
    c.seasonCount = seasons;
    for (int s = 1; s <= airedSeasons; ++s)
        for (int e = 1; e <= perSeason; ++e)
            c.airedEpisodes.insert({s, e}, AiredEpisode{QStringLiteral("Title %1-%2").arg(s).arg(e), 44});
    return c;
}

// With titled false the titles are nullopt, which takes title matching out of the comparison. The
// runtime of 44 equals that of candidate().
QList<LocalEpisodeFacts> localEpisodes(int seasons, int perSeason, bool titled)
{
    QList<LocalEpisodeFacts> out;
    for (int s = 1; s <= seasons; ++s)
        for (int e = 1; e <= perSeason; ++e)
            out << LocalEpisodeFacts{
                s, e, titled ? std::optional<QString>(QStringLiteral("Title %1-%2").arg(s).arg(e)) : std::nullopt,
                44.0};
    return out;
}

TEST(CandidateRanking, Sample)
{
    const QList<LocalEpisodeFacts> sample = sampleTitledEpisodes(localEpisodes(3, 10, true));
    // Thirty titled episodes are cut to 12, taken in turn from the three seasons: index 0 to 2 are
    // the first episodes, index 3 is season 1 episode 2, and index 11 is season 3 episode 4.
    ASSERT_EQ(sample.size(), 12);
    EXPECT_EQ(sample.at(0).season, 1);
    EXPECT_EQ(sample.at(1).season, 2);
    EXPECT_EQ(sample.at(2).season, 3);
    EXPECT_EQ(sample.at(3).episode, 2);
    EXPECT_EQ(sample.at(11).season, 3);
    EXPECT_EQ(sample.at(11).episode, 4);
    // Episodes without a title cannot be compared by title, so the sample is empty.
    EXPECT_TRUE(sampleTitledEpisodes(localEpisodes(2, 3, false)).isEmpty());
}

TEST(CandidateRanking, RankingAndRunnerUpCap)
{
    EXPECT_EQ(rankSeriesCandidates({}, {}, 1), std::nullopt);

    // A single candidate never gets the cap.
    const auto single =
        rankSeriesCandidates({candidate(1, NameAgreement::none, 1, 1, 3)}, localEpisodes(1, 3, false), 5);
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->result.reasons.contains("another series fits almost as well"));

    // Equal confidence: exact beats dressed, whatever the order.
    const auto tie = rankSeriesCandidates(
        {candidate(1, NameAgreement::dressed, 2, 2, 5), candidate(2, NameAgreement::exact, 2, 2, 5)},
        localEpisodes(2, 5, true), 2);
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->best.tvdbId, 2);
    // The cap of 59 holds even for a candidate that fits perfectly, because the runner-up fits as
    // well.
    EXPECT_LE(tie->result.confidence, 59);
    // The cap's reason is put in front of the others, so a note built from the reasons starts with
    // it.
    EXPECT_EQ(tie->result.reasons.first(), "another series fits almost as well");

    // Season counts below the local seasons drop a candidate; if all drop, all stay.
    const auto dropped =
        rankSeriesCandidates({candidate(1, NameAgreement::exact, 4, 4, 2), candidate(2, NameAgreement::none, 8, 8, 2)},
                             localEpisodes(6, 2, false), 1);
    ASSERT_TRUE(dropped);
    // Six local seasons rule out the candidate with 4, so the one with 8 wins despite its name not
    // agreeing. Being alone after the drop, it is not capped.
    EXPECT_EQ(dropped->best.tvdbId, 2);
    EXPECT_FALSE(dropped->result.reasons.contains("another series fits almost as well"));
    const auto kept =
        rankSeriesCandidates({candidate(1, NameAgreement::exact, 4, 4, 2), candidate(2, NameAgreement::exact, 4, 4, 2)},
                             localEpisodes(6, 2, false), 1);
    ASSERT_TRUE(kept);
    // Both claim 4 seasons for 6 local ones, so both return to the ranking, and on a full tie the
    // first in the list wins.
    EXPECT_EQ(kept->best.tvdbId, 1);
    EXPECT_EQ(kept->result.reasons.first(), "another series fits almost as well");

    // A clear winner (gap of 10 or more) keeps its confidence.
    const auto clear =
        rankSeriesCandidates({candidate(1, NameAgreement::exact, 2, 2, 5), candidate(2, NameAgreement::none, 1, 1, 1)},
                             localEpisodes(2, 5, true), 1);
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->best.tvdbId, 1);
    EXPECT_GT(clear->result.confidence, 59);
}

TEST(CandidateRanking, ExactNamePickAndDisplayTitle)
{
    const Json answers = Json::parse(R"([
        {"tvdb_id": 0, "name": "Some Show"},
        {"id": "77", "name": "Some-Show", "image_url": " http://img/1.jpg "},
        {"tvdb_id": 5, "name": "Some Show"}
    ])");
    // The first answer has the exact name but id 0, so it is passed over. The second wins over the
    // third because it comes earlier: its string id is read as a number, and the hyphen does not
    // spoil the exact match.
    const auto pick = pickExactNameCandidate("Some Show", answers, "eng", false);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->tvdbId, 77);
    EXPECT_EQ(pick->imageUrl, "http://img/1.jpg");
    // The title keeps the answer's own spelling, not that of the query.
    EXPECT_EQ(pick->title, "Some-Show");
    // A query of punctuation alone leaves nothing to compare, so it must not match.
    EXPECT_EQ(pickExactNameCandidate("!!!", answers, "eng", false), std::nullopt);
    // A lone answer is taken when a name is title-equivalent.
    const auto lone =
        pickExactNameCandidate("The Show (2019)", Json::parse(R"([{"tvdb_id": 9, "name": "Show"}])"), "eng", false);
    ASSERT_TRUE(lone);
    // The leading article and the year in brackets are ignored when comparing "The Show (2019)"
    // with "Show".
    EXPECT_EQ(lone->tvdbId, 9);

    const Json record = Json::parse(R"({
        "name": "Sekai", "primary_language": "jpn",
        "translations": {"eng": "The World", "fra": "Le Monde", "jpn": "Sekai"}
    })");
    // A translation in the wanted language comes before the name that matched.
    EXPECT_EQ(chooseDisplayTitle(record, "eng", false, QStringLiteral("Le Monde")), "The World");
    EXPECT_EQ(chooseDisplayTitle(record, "eng", true), "Sekai");
    // There is no German translation, and the main name is already in the record's own language,
    // so it is kept over the French match.
    EXPECT_EQ(chooseDisplayTitle(record, "deu", false, QStringLiteral("Le Monde")), "Sekai");
    // The main name is a third-language translation and the own-language name differs.
    const Json foreign = Json::parse(R"({
        "name": "Le Monde", "primary_language": "jpn",
        "translations": {"fra": "Le Monde", "jpn": "Sekai"}
    })");
    // "Le Monde" is the French translation, neither the Japanese original nor the wanted English,
    // so the main name is not fit for display.
    EXPECT_TRUE(primaryNameIsForeignTranslation(foreign, "eng"));
    EXPECT_EQ(chooseDisplayTitle(foreign, "eng", false, QStringLiteral("Sekai Alias")), "Sekai Alias");
    EXPECT_EQ(translationLanguageOf(foreign, "Le Monde", "eng"), std::optional<QString>("fra"));
    // With an empty record and no name, the query is the last resort.
    EXPECT_EQ(candidateDisplayTitle(Json::object(), "", "query", "eng", false), "query");
}

TEST(CandidateRanking, ScriptsAndLanguageCodes)
{
    EXPECT_EQ(scriptLanguageCodes(QString::fromUtf8("すずみや")), QStringList{"jpn"});
    // Han characters alone fit two languages, so both are returned and Chinese is tried first;
    // kana above settles on Japanese.
    EXPECT_EQ(scriptLanguageCodes(QString::fromUtf8("東京")), (QStringList{"zho", "jpn"}));
    EXPECT_EQ(scriptLanguageCodes(QString::fromUtf8("Война и мир")), (QStringList{"rus", "ukr"}));
    EXPECT_EQ(scriptLanguageCodes(QString::fromUtf8("한국")), QStringList{"kor"});
    EXPECT_EQ(scriptLanguageCodes("Latin only"), QStringList());
    // One Greek word is enough, while the accented é still counts as Latin.
    EXPECT_TRUE(hasNonLatinLetter(QString::fromUtf8("Café Ελλάδα")));
    EXPECT_FALSE(hasNonLatinLetter(QString::fromUtf8("Café 123 !")));
    EXPECT_EQ(firstLanguageCode(" ENG ", "fra"), std::optional<QString>("eng"));
    // Only three-letter codes are accepted: "en" is skipped and the next argument is used, or
    // nullopt if none is left.
    EXPECT_EQ(firstLanguageCode("en", "fra"), std::optional<QString>("fra"));
    EXPECT_EQ(firstLanguageCode("en", "fr"), std::nullopt);
}

TEST(FilmPickers, ExactAndFuzzy)
{
    // The year appears once as a number and once as a string, and the first result carries the
    // wanted name only in title, so both fields and both forms are exercised.
    const Json results = Json::parse(R"([
        {"tvdb_id": 1, "year": 2001, "name": "Other", "title": "Some Film"},
        {"tvdb_id": 2, "year": "2004", "name": "Some Film", "image_url": "u2"}
    ])");
    // The first result's matching name is two years off: skipped.
    EXPECT_EQ(pickExactFilm("Some Film", 2003, results), (FilmChoice{"u2", 2}));
    // 2001 is one year from 2002, so the first result now wins. It has no image, which gives an
    // empty string.
    EXPECT_EQ(pickExactFilm("Some Film", 2002, results), (FilmChoice{"", 1}));
    EXPECT_EQ(pickExactFilm("!!!", 2002, results), std::nullopt);
    EXPECT_EQ(pickExactFilm("The Film (2010)", 2010, Json::parse(R"([{"id": 7, "year": 2011, "name": "Film"}])")),
              (FilmChoice{"", 7}));

    // An identical name still gives nothing when the title is a single five-letter word.
    EXPECT_TRUE(fuzzyFilmCandidates("Abcde", std::nullopt, Json::parse(R"([{"id": 1, "name": "Abcde"}])")).isEmpty());
    const auto fuzzy = fuzzyFilmCandidates("The Longest Journey", std::nullopt, Json::parse(R"([
        {"id": 3, "name": "The Longest Journy"},
        {"id": 3, "name": "The Longest Journey"},
        {"id": 4, "name": "Something Else"},
        {"id": 5, "name": "Longest Journey"}
    ])"));
    // Id 3 appears twice but is listed once, and "Something Else" is too far off.
    ASSERT_EQ(fuzzy.size(), 2);
    EXPECT_EQ(fuzzy.at(0).tvdbId, 5);
    // The leading "The" does not count, so "Longest Journey" scores a full 1.0.
    EXPECT_DOUBLE_EQ(fuzzy.at(0).score, 1.0);
    EXPECT_EQ(fuzzy.at(1).tvdbId, 3);

    // Swapping the arguments must not change the score, even with a different number of words.
    EXPECT_DOUBLE_EQ(wordSimilarity("alpha beta", "beta alpha gamma"),
                     wordSimilarity("beta alpha gamma", "alpha beta"));
    EXPECT_DOUBLE_EQ(wordSimilarity("", "x"), 0.0);
}

TEST(FilmPickers, RuntimeAndReaders)
{
    const QList<FilmCandidate> close = {{"", 0.91, 1}, {"", 0.90, 2}};
    // Both runtimes agree and the scores are only 0.01 apart, so there is no pick instead of a
    // guess; the 0.03 gap in the next case is enough.
    EXPECT_EQ(pickFilmByRuntime(close, 100.0, {{1, 100}, {2, 100}}), std::nullopt);
    const QList<FilmCandidate> apart = {{"", 0.93, 1}, {"", 0.90, 2}};
    EXPECT_EQ(pickFilmByRuntime(apart, 100.0, {{1, 100}, {2, 100}})->tvdbId, 1);
    // Runtime agreement outranks the score; a clear runtime miss drops the candidate.
    EXPECT_EQ(pickFilmByRuntime(apart, 100.0, {{1, 150}, {2, 100}})->tvdbId, 2);
    // A runtime miss drops even a sole candidate, so callers must handle nullopt.
    EXPECT_EQ(pickFilmByRuntime({{"", 0.9, 1}}, 100.0, {{1, 150}}), std::nullopt);

    const Json results = Json::parse(R"([{"id": 3, "tvdb_id": 4, "overview": " Text ", "year": "1999"}])");
    // For this result the overview is found under id and the year under tvdb_id. Passing the other
    // number gives an empty string or nullopt, so callers must keep the two ids apart.
    EXPECT_EQ(resultOverview(results, 3), "Text");
    EXPECT_EQ(resultOverview(results, 4), "");
    EXPECT_EQ(resultYear(results, 4), 1999);
    EXPECT_EQ(resultYear(results, 3), std::nullopt);
}

}  // namespace

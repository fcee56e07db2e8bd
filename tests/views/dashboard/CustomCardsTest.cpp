// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/CustomCards.h"
#include "views/dashboard/DashboardEditing.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::dashboard;

namespace customcards {

// Checks the rules behind user-made dashboard cards: the labels of their choices, the row counts
// they accept, and the figures, lists and rankings they show. The helpers build cards and library
// rows with just the fields a test needs. Config goes in as JSON, either written by hand or made
// by addCardConfig from the text a user would type, and the card functions read it back. Much of
// the checking is about fallbacks for missing, unknown or out-of-range values.
DashboardCard cardOf(const QString& type, Json config)
{
    DashboardCard c;
    c.id = type + QStringLiteral("_1");
    c.cardType = type;
    c.config = std::move(config);
    return c;
}

// Size and added time stay empty when not given, which the sorting tests rely on.
db::LibraryEpisode episode(const QString& name, std::optional<qint64> size, std::optional<QDateTime> added = {})
{
    db::LibraryEpisode e;
    e.fileName = name;
    e.filePath = QStringLiteral("/tv/") + name;
    e.fileSize = size;
    e.addedAt = added;
    return e;
}

db::LibraryMovie movie(const QString& name, std::optional<qint64> size, std::optional<QDateTime> added = {})
{
    db::LibraryMovie m;
    m.fileName = name;
    m.filePath = QStringLiteral("/films/") + name;
    m.fileSize = size;
    m.addedAt = added;
    return m;
}

}  // namespace customcards

using namespace customcards;

TEST(CustomCards, ChoiceLabelsFallBackToTheKeyAndAreEmptyForNone)
{
    EXPECT_EQ(customCardChoiceLabel("chart", QStringLiteral("integrity")), "Integrity breakdown");
    // Labels belong to a card type: hdrFormat is a choice of chipCloud but not of chart, so here
    // the key itself comes back.
    EXPECT_EQ(customCardChoiceLabel("chart", QStringLiteral("hdrFormat")), "hdrFormat");
    EXPECT_EQ(customCardChoiceLabel("chipCloud", QStringLiteral("hdrFormat")), "HDR formats");
    EXPECT_EQ(customCardChoiceLabel("stat", std::nullopt), "");
    EXPECT_EQ(customCardChoiceLabel("heatmap", QStringLiteral("x")), "x");
    // Asserted, because the next line indexes into the catalogue.
    ASSERT_EQ(customCardTypeCatalogue().size(), 4);
    EXPECT_EQ(customCardTypeCatalogue()[1].key, "topN");
    EXPECT_EQ(customCardChoices("stat").first().key, "totalFiles");
    EXPECT_EQ(customCardChoices("topN").size(), 4);
}

TEST(CustomCards, RowCountsAreCutAndKeptWithinOneToTwenty)
{
    struct Case {
        Json n;
        int rows;
    };
    // A fraction is cut, not rounded, so 3.9 gives 3. Numbers outside the range move to its
    // nearest end, while the string "8" is not a number and gives the default of 5.
    for (const Case& c : {Case{0, 1}, Case{50, 20}, Case{3.9, 3}, Case{-2, 1}, Case{7, 7}, Case{"8", 5}}) {
        Json config = Json::object();
        config["n"] = c.n;
        EXPECT_EQ(customCardRowCount(cardOf("topN", config)), c.rows) << c.n.dump();
    }
    EXPECT_EQ(customCardRowCount(cardOf("topN", Json::object())), 5);

    struct TextCase {
        const char* text;
        int rows;
    };
    // Typed text follows a stricter rule than JSON: "2.5" is not a whole number and falls back to
    // 5. Spaces around the digits do not matter.
    for (const TextCase& c : {TextCase{"0", 1}, TextCase{"50", 20}, TextCase{"abc", 5}, TextCase{"", 5},
                              TextCase{" 12 ", 12}, TextCase{"2.5", 5}})
        EXPECT_EQ(rowCountFromText(QString::fromUtf8(c.text)), c.rows) << c.text;

    const Json config = addCardConfig("topN", "largestFiles", "  Big ones  ", "50");
    // Comparing the dumped text also fixes the order of the keys, not only their values.
    EXPECT_EQ(config.dump(), R"({"title":"Big ones","source":"largestFiles","n":20})");
    // A stat card has no rows, so the "9" is dropped, and its choice is stored under statKind
    // instead of source.
    EXPECT_EQ(addCardConfig("stat", "integrityPct", "", "9").dump(), R"({"title":"","statKind":"integrityPct"})");
}

TEST(CustomCards, StatKindsGiveTheirValueCaptionAndTone)
{
    // Three of four checked files are fine, which makes the 75% below. The byte total is 1.5 x
    // 1024 x 1024 x 1024, shown as 1.5 GB.
    DashboardFigures f;
    f.totalFiles = 12;
    f.integrityOk = 3;
    f.integrityFlagged = 1;
    f.integrityChecked = 4;
    f.openMatchIssues = 0;
    f.totalBytes = 1610612736;

    EXPECT_EQ(statCardFigure("totalFiles", f, std::nullopt).value, "12");
    EXPECT_EQ(statCardFigure("totalSize", f, std::nullopt).value, "1.5 GB");
    const StatCardFigure integrity = statCardFigure("integrityPct", f, std::nullopt);
    EXPECT_EQ(integrity.value, "75%");
    EXPECT_EQ(integrity.tone, CardTone::Warning);
    EXPECT_EQ(statCardFigure("flaggedFiles", f, std::nullopt).tone, CardTone::Bad);
    const StatCardFigure match = statCardFigure("matchIssues", f, std::nullopt);
    EXPECT_EQ(match.caption, "No server mismatches");
    EXPECT_EQ(match.tone, CardTone::Good);
    const StatCardFigure unknown = statCardFigure("nonsense", f, std::nullopt);
    EXPECT_EQ(unknown.value, "—");
    EXPECT_EQ(unknown.caption, "Unknown stat");

    // With nothing checked there is no share to work out, so the card shows a dash and a hint
    // instead of 0%.
    DashboardFigures none;
    const StatCardFigure unscanned = statCardFigure("integrityPct", none, std::nullopt);
    EXPECT_EQ(unscanned.value, "—");
    EXPECT_EQ(unscanned.caption, "Run integrity scan first");
    EXPECT_EQ(unscanned.tone, CardTone::Muted);
    EXPECT_EQ(statCardFigure("flaggedFiles", none, std::nullopt).caption, "Library is clean");

    struct Case {
        // Total first, then the number that comply.
        std::optional<QPair<int, int>> report;
        const char* value;
        CardTone tone;
    };
    // No report gives a dash, but a report on zero files counts as 100%. 8496 of 10000 is 84.96%,
    // which prints as 85.0% and is still a Warning. 50% is a Warning too, and 49% is Bad.
    for (const Case& c :
         {Case{std::nullopt, "—", CardTone::Muted}, Case{QPair<int, int>(0, 0), "100.0%", CardTone::Good},
          Case{QPair<int, int>(10000, 8496), "85.0%", CardTone::Warning},
          Case{QPair<int, int>(100, 50), "50.0%", CardTone::Warning},
          Case{QPair<int, int>(100, 49), "49.0%", CardTone::Bad}}) {
        const StatCardFigure got = statCardFigure("compliancePct", f, c.report);
        EXPECT_EQ(got.value, QString::fromUtf8(c.value));
        EXPECT_EQ(got.tone, c.tone) << c.value;
    }
}

TEST(CustomCards, TopNListsSortTheRowsAndKeepTheFirstN)
{
    // A fixed time is passed in, so the result does not depend on the clock. It is later than both
    // added dates, which puts the episode without one last among the oldest.
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    const QList<db::LibraryEpisode> eps{
        episode("a.mkv", qint64(3) << 30, QDateTime(QDate(2026, 1, 5), QTime(10, 0))),
        episode("b.mkv", std::nullopt, std::nullopt),
        episode("c.mkv", qint64(700) << 20, QDateTime(QDate(2026, 3, 5), QTime(10, 0)))};
    const QList<db::LibraryMovie> films{movie("f.mkv", qint64(5) << 30)};

    // Episodes and films are ranked together: 5 GB, 3 GB, 700 MB, then the one without a size.
    // Asking for two keeps the film and a.mkv.
    const QList<TopNRow> largest = topNRows("largestFiles", 2, eps, films, now);
    ASSERT_EQ(largest.size(), 2);
    EXPECT_EQ(largest[0].name, "f.mkv");
    EXPECT_EQ(largest[0].detail, "Movie · 5.0 GB");
    EXPECT_EQ(largest[1].detail, "Episode · 3.0 GB");
    // A missing size counts as 0 and sorts last. Asking for more rows than exist returns what
    // there is.
    EXPECT_EQ(topNRows("largestFiles", 20, eps, films, now).last().detail, "Episode · 0 KB");

    const QList<TopNRow> newest = topNRows("newestEpisodes", 5, eps, films, now);
    // Three rows, not four: the film is left out of the episode lists.
    ASSERT_EQ(newest.size(), 3);
    EXPECT_EQ(newest[0].name, "c.mkv");
    EXPECT_EQ(newest[0].detail, "2026-03-05");
    EXPECT_EQ(newest[2].detail, "—");  // a missing time counts as 1970
    const QList<TopNRow> oldest = topNRows("oldestEpisodes", 5, eps, films, now);
    EXPECT_EQ(oldest[0].name, "a.mkv");
    EXPECT_EQ(oldest[2].name, "b.mkv");  // a missing time counts as now
    EXPECT_EQ(topNRows("mostRecentMovies", 5, eps, films, now).size(), 1);
    EXPECT_TRUE(topNRows("unknown", 5, eps, films, now).isEmpty());
}

TEST(CustomCards, ChartsKeepTheTwelveHighestAndChipsScaleWithTheirShare)
{
    DashboardFigures f;
    // c0 to c14 get the counts 1 to 15, so the twelve highest run from 15 down to 4.
    for (int i = 0; i < 15; ++i)
        f.codecBreakdown.add(QStringLiteral("c%1").arg(i), i + 1);
    f.codecBreakdown.add(QStringLiteral("zero"), 0);
    const auto bars = rankedEntries(customCardSourceMap("codec", f), 12);
    ASSERT_EQ(bars.size(), 12);
    EXPECT_EQ(bars.first().first, "c14");
    EXPECT_EQ(bars.last().second, 4);
    // Without a limit there are still 15 entries, because the one with a count of zero is dropped.
    EXPECT_EQ(rankedEntries(customCardSourceMap("codec", f), std::nullopt).size(), 15);
    EXPECT_TRUE(customCardSourceMap("nope", f).isEmpty());

    f.integrityOk = 5;
    f.integrityFlagged = 2;
    const auto integrity = customCardSourceMap("integrity", f);
    ASSERT_EQ(integrity.size(), 2);
    EXPECT_EQ(integrity[1], (QPair<QString, qint64>("Issues", 2)));

    // Both results fit a straight line on the share of the highest count: opacity 0.1 + 0.35 x
    // share and size 10 + 4 x share. A share of one half gives 0.275 and 12.
    const ChipLook only = chipLook(7, 7);
    EXPECT_DOUBLE_EQ(only.opacity, 0.45);
    EXPECT_DOUBLE_EQ(only.fontPoints, 14);
    const ChipLook half = chipLook(1, 2);
    EXPECT_DOUBLE_EQ(half.opacity, 0.275);
    EXPECT_DOUBLE_EQ(half.fontPoints, 12);
}

TEST(CustomCards, TheEditorListsACardUnderItsTitleElseItsChoiceLabel)
{
    EXPECT_EQ(dashboardCardTitle(cardOf("topN", addCardConfig("topN", "largestFiles", "", "5"))), "Largest files");
    EXPECT_EQ(dashboardCardTitle(cardOf("topN", addCardConfig("topN", "largestFiles", "Mine", "5"))), "Mine");
    // With no stat chosen in the config, the title is that of the first choice, totalFiles.
    EXPECT_EQ(dashboardCardTitle(cardOf("stat", Json::object())), "Total files");
    // An unknown card type has no choices to name it, so the type itself is shown.
    EXPECT_EQ(dashboardCardTitle(cardOf("heatmap", Json::object())), "heatmap");
}

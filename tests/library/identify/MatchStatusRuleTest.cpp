// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/identify/MatchStatusRule.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Checks the rules that turn a match status, a confidence and a user confirmation into the text
// shown for an episode or a whole show. The first test runs a table of single statuses through
// isLowConfidenceMatch and matchStatusText; the last builds episode lists with row() and folds
// each into one status, one lowest confidence and one text. Both tables add a trace for each case,
// so a failure tells which row broke.
struct StatusCase {
    const char* status;
    std::optional<qint64> confidence;
    bool userConfirmed;
    bool low;
    const char* text;
};

// A row without a source counts as an automatic match, so its confidence takes part in the show's
// lowest value.
db::LibraryEpisode row(const char* status, std::optional<qint64> confidence = std::nullopt,
                       std::optional<QString> source = std::nullopt)
{
    db::LibraryEpisode e;
    e.matchStatus = QString::fromLatin1(status);
    e.matchConfidence = confidence;
    e.matchSource = std::move(source);
    return e;
}

}  // namespace

TEST(MatchStatusRule, EveryStatusAndTheTrustBoundary)
{
    // The boundary lies between 59 and 60: a Matched row below 60 needs verification unless the
    // user confirmed it. A confidence of 0 is a real value and low, while a missing one is not
    // low. Other statuses are never low here, and "matched" in lower case is not recognised.
    const StatusCase cases[] = {
        {"Matched", 59, false, true, "Needs verification (59% sure)"},
        {"Matched", 60, false, false, "Matched"},
        {"Matched", 0, false, true, "Needs verification (0% sure)"},
        {"Matched", 42, false, true, "Needs verification (42% sure)"},
        {"Matched", 10, true, false, "Matched"},
        {"Matched", 59, true, false, "Matched"},
        {"Matched", std::nullopt, false, false, "Matched"},
        {"Matched", 100, false, false, "Matched"},
        {"matched", 10, false, false, "Not checked yet"},
        {"Mismatch", 30, false, false, "File name and match disagree"},
        {"Unmatched", std::nullopt, false, false, "No match found"},
        {"Unidentified", 20, false, false, "No match found"},
        {"Suspect", 20, false, false, "Looks like a folder name, not a show"},
        {"Unknown", 20, false, false, "Not checked yet"},
        {"", std::nullopt, false, false, "Not checked yet"},
    };
    for (const StatusCase& c : cases) {
        // Prints "none" for a missing confidence, so that case can be told from a confidence of 0.
        SCOPED_TRACE(std::string(c.status) + " " + (c.confidence ? std::to_string(*c.confidence) : "none") +
                     (c.userConfirmed ? " user" : ""));
        const QString status = QString::fromLatin1(c.status);
        EXPECT_EQ(isLowConfidenceMatch(status, c.confidence, c.userConfirmed), c.low);
        EXPECT_EQ(matchStatusText(status, c.confidence, c.userConfirmed), QString::fromUtf8(c.text));
    }
}

TEST(MatchStatusRule, OnlyTheSourceUserCountsAsConfirmed)
{
    EXPECT_TRUE(isUserMatchSource(QStringLiteral("user")));
    EXPECT_FALSE(isUserMatchSource(QStringLiteral("auto")));
    // The comparison is exact, so a different letter case does not count as confirmed.
    EXPECT_FALSE(isUserMatchSource(QStringLiteral("User")));
    EXPECT_FALSE(isUserMatchSource(std::nullopt));
}

TEST(MatchStatusRule, AShowFoldsItsRowsIntoOneStatus)
{
    struct ShowCase {
        const char* name;
        QList<db::LibraryEpisode> rows;
        const char* status;
        std::optional<qint64> lowest;
        const char* text;
    };
    // The pairs put the weaker status first, so a fold that simply took the first row would fail.
    // Confidences fold apart from the status: with 95, a user's 40 and 70, the 40 is skipped and
    // 70 is the lowest, which is still trusted; an automatic 41 falls under 60 and asks for
    // verification.
    const ShowCase cases[] = {
        {"suspect before mismatch",
         {row("Mismatch"), row("Suspect")},
         "Suspect",
         std::nullopt,
         "Looks like a folder name, not a show"},
        {"mismatch before unmatched",
         {row("Unmatched"), row("Mismatch")},
         "Mismatch",
         std::nullopt,
         "File name and match disagree"},
        {"unmatched before unidentified",
         {row("Unidentified"), row("Unmatched")},
         "Unmatched",
         std::nullopt,
         "No match found"},
        {"an unknown row", {row("Matched", 90), row("Unknown")}, "Unknown", 90, "Not checked yet"},
        {"no rows", {}, "Matched", std::nullopt, "Matched"},
        {"confirmed rows never lower it",
         {row("Matched", 95), row("Matched", 40, QStringLiteral("user")), row("Matched", 70)},
         "Matched",
         70,
         "Matched"},
        {"one unsure automatic match",
         {row("Matched", 95), row("Matched", 41, QStringLiteral("auto")), row("Matched")},
         "Matched",
         41,
         "Needs verification (41% sure)"},
        {"only confidences of matched rows",
         {row("Matched", 80), row("Mismatch", 5)},
         "Mismatch",
         80,
         "File name and match disagree"},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(showMatchStatus(c.rows), QString::fromLatin1(c.status));
        EXPECT_EQ(lowestAutoMatchConfidence(c.rows), c.lowest);
        EXPECT_EQ(showMatchStatusText(c.rows), QString::fromUtf8(c.text));
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// What the audio balance review lists and says: grades, scores, the order,
// the search and the texts, over rows built as the database gives them.

#include "subtitles/balance/AudioBalanceReview.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the rules behind the review list without a database or a window. Reports are built in
// memory, turned into row views by AudioBalanceRowViews, and then filtered, searched and ordered
// by shownAudioBalanceRows. The measured numbers travel as JSON inside the report, while path,
// grade and time are fields of their own, so a row keeps its grade even when its JSON can't be
// read. Times count back from a fixed noon, which keeps the newest-first order repeatable. The
// empty and status texts are tested as plain functions of their arguments.
db::AudioBalanceReport report(qint64 id, const QString& path, const QString& severity, double overall = -20,
                              double speech = -28, double range = 10, int minutesAgo = 0)
{
    AudioBalanceMeasurement m;
    m.overallVolumeDb = overall;
    m.speechBandVolumeDb = speech;
    m.loudnessRange = range;
    // minutesAgo counts backwards, so a larger number is an older report: 5 gives 11:55.
    m.measuredAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0)).addSecs(-60 * minutesAgo);
    db::AudioBalanceReport r;
    r.id = id;
    r.audioPath = path;
    // The grade is set only here, while the measurement in the JSON keeps its default one. Rows
    // that differ in grade therefore get it from this field.
    r.severity = severity;
    r.reportJson = m.toJsonText();
    r.measuredAt = m.measuredAt;
    return r;
}

QStringList names(const QList<AudioBalanceRowView>& rows)
{
    QStringList out;
    for (const AudioBalanceRowView& r : rows)
        out << r.displayName;
    return out;
}

TEST(AudioBalanceReviewRules, WorstFirstRanksSeverityThenScore)
{
    AudioBalanceRowViews views;
    // gap 6, range 20 -> 14; gap 10, range 10 -> 10; severe with a small score first.
    const QList<AudioBalanceRowView> rows =
        views.build({report(1, "/m/A/b.mkv", "strong", -20, -30, 10), report(2, "/m/A/a.mkv", "strong", -20, -26, 20),
                     report(3, "/m/B/c.mkv", "severe", -20, -21, 1), report(4, "/m/B/d.mkv", "mild")},
                    {});
    // The views keep the order of the reports, so rows[1] is a.mkv. Its wide range lifts it over
    // b.mkv although its gap is 6 against 10.
    EXPECT_DOUBLE_EQ(rows[1].worstScore(), 14);
    EXPECT_DOUBLE_EQ(rows[0].worstScore(), 10);
    // Severity decides before the score: c.mkv leads with a gap of only 1, and d.mkv comes last
    // although its gap of 8 is larger than a.mkv's 6.
    EXPECT_EQ(names(shownAudioBalanceRows(rows, AudioBalanceFilter::all, {}, AudioBalanceSort::worst)),
              (QStringList{"c.mkv", "a.mkv", "b.mkv", "d.mkv"}));
    // The strong filter means strong or worse, so the severe c.mkv is listed too. The mild filter
    // below takes the mild grade alone.
    EXPECT_EQ(names(shownAudioBalanceRows(rows, AudioBalanceFilter::strong, {}, AudioBalanceSort::name)),
              (QStringList{"a.mkv", "b.mkv", "c.mkv"}));
    EXPECT_EQ(names(shownAudioBalanceRows(rows, AudioBalanceFilter::mild, {}, AudioBalanceSort::worst)),
              (QStringList{"d.mkv"}));
    const AudioBalanceCounts c = audioBalanceCounts(rows);
    EXPECT_EQ(c.worth, 3);
    EXPECT_EQ(c.milder, 1);
    EXPECT_EQ(c.all, 4);
}

TEST(AudioBalanceReviewRules, FolderAndNewestOrders)
{
    AudioBalanceRowViews views;
    const QList<AudioBalanceRowView> rows =
        views.build({report(1, "/m/b/Z.mkv", "mild", -20, -28, 10, 5), report(2, "/m/B/y.mkv", "mild", -20, -28, 10, 1),
                     report(3, "/m/a/x.mkv", "mild", -20, -28, 10, 9)},
                    {});
    // Letter case must not matter here. A case-sensitive order would put folder B before a and
    // give y, x, Z.
    EXPECT_EQ(names(shownAudioBalanceRows(rows, AudioBalanceFilter::all, {}, AudioBalanceSort::folder)),
              (QStringList{"x.mkv", "y.mkv", "Z.mkv"}));
    // The measuring times are 1, 5 and 9 minutes back, which gives y, Z, x.
    EXPECT_EQ(names(shownAudioBalanceRows(rows, AudioBalanceFilter::all, {}, AudioBalanceSort::newest)),
              (QStringList{"y.mkv", "Z.mkv", "x.mkv"}));
}

TEST(AudioBalanceReviewRules, SearchIsTrimmedAndIgnoresCase)
{
    AudioBalanceRowViews views;
    const QList<AudioBalanceRowView> rows =
        views.build({report(1, "/tv/Show/Season 1/e1.mkv", "strong"), report(2, "/tv/Show/SEASON 10/e2.mkv", "strong"),
                     report(3, "/tv/Show/Season 2/e3.mkv", "strong")},
                    {});
    // Trimmed to "season 1", the search matches inside the folder name, so SEASON 10 is found as
    // well and Season 2 is not.
    EXPECT_EQ(names(shownAudioBalanceRows(rows, AudioBalanceFilter::all, "  season 1 ", AudioBalanceSort::name)),
              (QStringList{"e1.mkv", "e2.mkv"}));
    // The message quotes the search as typed, with its spaces, although the matching trims it.
    EXPECT_EQ(audioBalanceEmptyText("  nope ", AudioBalanceFilter::all, 3, false),
              QStringLiteral("No file here matches \"  nope \"."));
}

TEST(AudioBalanceReviewRules, SummaryLines)
{
    AudioBalanceRowViews views;
    db::AudioBalanceReport unreadable = report(4, "/m/u.mkv", "strong");
    // Text that is not JSON leaves the row without numbers but must not drop it from the list.
    unreadable.reportJson = QStringLiteral("{not json");
    const QList<AudioBalanceRowView> rows =
        views.build({report(1, "/m/a.mkv", "strong", -20, -27.5, 19), report(2, "/m/b.mkv", "mild", -20, -18, 0),
                     report(3, "/m/c.mkv", "mild", -20, -26, 0), unreadable},
                    {});
    // The gap is -20 - (-27.5) = 7.5 dB, and the range of 19 is wide enough to be mentioned as
    // well.
    EXPECT_EQ(
        rows[0].summaryLine(),
        QStringLiteral("dialogue sits 7.5 dB under the rest of the mix; loudness swings 19.0 dB across the file."));
    // Speech at -18 is 2 dB above the whole and the range is 0, so there is nothing to describe
    // and the line falls back to the grade.
    EXPECT_EQ(rows[1].summaryLine(), QStringLiteral("Flagged as mild."));
    EXPECT_EQ(rows[2].summaryLine(), QStringLiteral("dialogue sits 6.0 dB under the rest of the mix."));
    EXPECT_EQ(rows[3].summaryLine(), QStringLiteral("Flagged as strong."));
    // Without readable numbers the score is 0, while the rank still comes from the stored grade.
    EXPECT_EQ(rows[3].worstScore(), 0);
    EXPECT_EQ(rows[3].severityRank(), 2);
    EXPECT_EQ(rows[0].folderLabel, QStringLiteral("m"));
}

// The views keep what they parsed between builds, and readCount tells how often a report's JSON
// was really read. The count runs over the whole life of the object, so each expectation builds on
// the calls before it.
TEST(AudioBalanceReviewRules, ViewsAreReadAgainOnlyWhenTheMeasurementChanged)
{
    AudioBalanceRowViews views;
    db::AudioBalanceReport a = report(1, "/m/film.mkv", "strong");
    views.build({a, report(2, "/m/b.mkv", "mild")}, {});
    EXPECT_EQ(views.readCount(), 2);
    views.build({a}, {{"/m/film.mkv", "Film.mkv"}});
    // The same report with a new display name is not parsed again, and the film missing from this
    // build leaves the cache.
    EXPECT_EQ(views.readCount(), 2);
    EXPECT_EQ(views.cachedCount(), 1);
    const QList<AudioBalanceRowView> named = views.build({a}, {{"/m/film.mkv", "Film.mkv"}});
    // Names are applied on each build, so a cached view still shows the current one.
    EXPECT_EQ(named[0].displayName, QStringLiteral("Film.mkv"));
    // Only the time changes and the JSON stays the same, so the measuring time alone is enough to
    // force a new read.
    a.measuredAt = a.measuredAt.addSecs(60);
    views.build({a}, {});
    EXPECT_EQ(views.readCount(), 3);
}

TEST(AudioBalanceReviewRules, EmptyAndStatusTexts)
{
    using F = AudioBalanceFilter;
    EXPECT_EQ(audioBalanceEmptyText({}, F::ignored, 0, false),
              QStringLiteral(
                  "Nothing ignored. Files you tell PEL to stop reporting show up here, so you can change your mind."));
    // Two files are flagged overall but none of them is in this filter, so the text points to the
    // milder ones.
    EXPECT_EQ(audioBalanceEmptyText({}, F::strong, 2, false),
              QStringLiteral("Nothing bad enough to be worth a fix. Milder cases are behind the next filter."));
    EXPECT_EQ(audioBalanceEmptyText({}, F::mild, 2, false), QStringLiteral("Nothing in this grade."));
    // With a count of 0 there is nothing behind any other filter, so the hint about milder cases
    // gives way to a general text.
    EXPECT_TRUE(audioBalanceEmptyText({}, F::strong, 0, true).startsWith("Nothing flagged yet."));
    EXPECT_TRUE(audioBalanceEmptyText({}, F::all, 0, false).startsWith("Nothing flagged. Either"));

    // One state is changed step by step from here on, so the order of these checks matters.
    AudioBalanceBatchState s;
    EXPECT_EQ(audioBalanceStatusText(s, 0),
              QStringLiteral("Runs on its own after a library scan. Sensitivity is in Settings → Library."));
    s.status = AudioBalanceBatchStatus::running;
    // A running batch whose total is not set yet has no progress to show.
    EXPECT_EQ(audioBalanceStatusText(s, 0), QStringLiteral("starting…"));
    s.total = 40;
    s.done = 12;
    s.flagged = 3;
    EXPECT_EQ(audioBalanceStatusText(s, 0), QStringLiteral("12 of 40 · 3 flagged so far"));
    s.status = AudioBalanceBatchStatus::completed;
    s.done = 120;
    s.failed = 3;
    // A finished batch shows the flagged count passed as the argument, 14, and not the state's own
    // 3, which belongs to the running text. The total, still 40, plays no part.
    EXPECT_EQ(audioBalanceStatusText(s, 14), QStringLiteral("120 checked · 14 flagged · 3 unreadable"));
}

}  // namespace
}  // namespace pel

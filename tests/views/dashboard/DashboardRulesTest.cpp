// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/StorageEnums.h"
#include "views/dashboard/ContentTimeline.h"
#include "views/dashboard/DashboardRules.h"
#include "views/dashboard/FileActivity.h"

#include "tests/database/access/DbTestHelpers.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::dashboard;

namespace dashrules {

// A fixed time keeps the results independent of the clock. Ages and due dates below are offsets
// from it.
const QDateTime kNow(QDate(2027, 3, 1), QTime(12, 0));

// The deviating count comes from the totals, while the list holds just the names passed in. The
// two may differ: report(20, 8) has 12 deviating files and an empty list.
ComplianceReport report(int total, int compliant, QStringList currentNames = {})
{
    ComplianceReport r;
    r.totalFiles = total;
    r.compliantFiles = compliant;
    r.deviatingFiles = total - compliant;
    for (const QString& n : currentNames) {
        ComplianceDeviation d;
        d.filePath = QStringLiteral("/tv/") + n;
        d.currentFileName = n;
        d.expectedFileName = QStringLiteral("Good.mkv");
        r.deviations << d;
    }
    return r;
}

// Without lastOk the job has no last run at all, which the summaries treat as "has not run yet".
// With it, the run ended at finish, three hours before kNow unless stated otherwise.
jobs::ScheduledJobStatus job(const QString& title, std::optional<bool> lastOk = std::nullopt,
                             QDateTime finish = kNow.addSecs(-3 * 3600))
{
    jobs::ScheduledJobStatus s;
    s.spec.id = title.toLower();
    s.spec.title = title;
    if (lastOk)
        s.lastRun = jobs::JobRunRecord{finish.addSecs(-10), finish, *lastOk, std::nullopt, std::nullopt};
    return s;
}

}  // namespace dashrules

using namespace dashrules;

// A run is allowed when there was none, when the last one predates the view, when ten minutes have
// passed, or when the episode count differs from the one kept at that run. The limit is inclusive:
// exactly 600 seconds is enough. Without a kept count a change cannot be shown, so the lock stays.
TEST(DashboardRules, TheCooldownLocksARunForTenMinutesUnlessTheLibraryChanges)
{
    const QDateTime created = kNow.addSecs(-3600);
    struct Case {
        const char* name;
        std::optional<QDateTime> last;
        std::optional<qint64> countAtRun;
        qint64 current;
        bool allowed;
    } cases[] = {
        {"never ran", std::nullopt, std::nullopt, 10, true},
        {"ran before the view was made", created.addSecs(-1), 10, 10, true},
        {"ten minutes ago", kNow.addSecs(-600), 10, 10, true},
        {"nine minutes ago, same library", kNow.addSecs(-540), 10, 10, false},
        {"nine minutes ago, one more episode", kNow.addSecs(-540), 10, 11, true},
        {"nine minutes ago, no count kept", kNow.addSecs(-540), std::nullopt, 11, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanRunAllowed(c.last, c.countAtRun, c.current, created, kNow), c.allowed) << c.name;

    // Both times are rounded down to whole minutes: 200 seconds ago reads 3m, and the 400 seconds
    // left of 600 read 6m.
    EXPECT_EQ(scanCooldownText(kNow.addSecs(-200), kNow),
              "Last scan 3m ago. Re-runs unlock when the library changes, the app is relaunched, or in 6m.");
    EXPECT_TRUE(scanCooldownText(kNow.addSecs(-540), kNow).endsWith("or in 1m."));
    EXPECT_TRUE(scanCooldownText(kNow.addSecs(-20), kNow).startsWith("Last scan just now."));
}

TEST(DashboardRules, ComplianceIsGradedAtFiftyAndEightyFive)
{
    // An empty library counts as fully compliant, which also avoids dividing by zero.
    EXPECT_DOUBLE_EQ(compliancePercentage(report(0, 0)), 100.0);
    EXPECT_DOUBLE_EQ(compliancePercentage(report(8, 7)), 87.5);
    // Both limits belong to the better grade: 50.0 is already Warning and 85.0 already Healthy. No
    // percentage gives the grade None, whose word is empty.
    struct Case {
        std::optional<double> pct;
        ComplianceGrade grade;
        const char* word;
    } cases[] = {{std::nullopt, ComplianceGrade::None, ""},   {49.9, ComplianceGrade::Critical, "Critical"},
                 {50.0, ComplianceGrade::Warning, "Warning"}, {84.9, ComplianceGrade::Warning, "Warning"},
                 {85.0, ComplianceGrade::Healthy, "Healthy"}, {100.0, ComplianceGrade::Healthy, "Healthy"}};
    for (const Case& c : cases) {
        // The -1 merely labels a failure message for the case without a percentage; it is not
        // passed to the function.
        EXPECT_EQ(complianceGrade(c.pct), c.grade) << c.pct.value_or(-1);
        EXPECT_EQ(complianceGradeWord(c.grade), QString::fromUtf8(c.word));
    }
}

TEST(DashboardRules, TheMissingStripSaysWhatStateTheRowsAreIn)
{
    QList<db::LibraryEpisode> episodes;
    QList<db::LibraryMovie> movies;
    // A missing row without a removal date still needs review, while one with a date is scheduled.
    // The list size goes into the path so that each row gets its own.
    auto missingEpisode = [&](std::optional<QDateTime> due) {
        db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/e%1.mkv").arg(episodes.size()));
        e.isMissing = true;
        e.removalDueAt = due;
        episodes << e;
    };
    // A file that is present must not be counted, so the total stays at zero until the first
    // missing row is added.
    episodes << dbtest::libraryEpisode(QStringLiteral("/tv/present.mkv"));
    EXPECT_EQ(missingEntriesSummary(episodes, movies).total(), 0);

    missingEpisode(std::nullopt);
    MissingEntriesSummary one = missingEntriesSummary(episodes, movies);
    EXPECT_EQ(missingStripTitle(one), "1 library file missing on disk");
    EXPECT_TRUE(missingStripExplanation(one, kNow).startsWith(
        "These rows still count toward stats and transcode savings. Run Smart Purge"));

    // The film is due in 12 days and the episode added next in 10. The summary has to keep the
    // earlier date, whichever list it comes from.
    db::LibraryMovie gone = dbtest::libraryMovie(QStringLiteral("/films/gone.mkv"));
    gone.isMissing = true;
    gone.removalDueAt = kNow.addDays(12);
    movies << gone;
    missingEpisode(kNow.addDays(10));
    const MissingEntriesSummary mixed = missingEntriesSummary(episodes, movies);
    // One row needs review, the undated episode; two are scheduled, one episode and one film; the
    // earliest date is in 10 days.
    EXPECT_EQ(mixed, (MissingEntriesSummary{1, 2, kNow.addDays(10)}));
    EXPECT_TRUE(
        missingStripExplanation(mixed, kNow).startsWith("1 needs review · 2 scheduled for removal. These rows"));

    // With nothing left to review the text changes from asking for a purge to saying that nothing
    // needs doing, and it speaks of a single row in the singular.
    const MissingEntriesSummary reconciled{0, 1, kNow.addDays(10)};
    EXPECT_EQ(missingStripExplanation(reconciled, kNow),
              "Already reconciled. This row is approved for removal and comes out in 10 days. Nothing to do until "
              "then; put the file back and it is picked up on the next scan instead.");
    // A removal date in the past is worded as "on the next scan" rather than as a negative number
    // of days.
    EXPECT_TRUE(missingStripExplanation({0, 3, kNow.addDays(-1)}, kNow)
                    .contains("These rows are approved for removal "
                              "and come out on the next scan."));
}

// The distance is counted in full 24-hour periods: 20 hours hold none and read as the next scan,
// 36 hours hold one and read as tomorrow. Up to 14 days are counted out, and at 15 the date itself
// is shown, day first and without leading zeros.
TEST(DashboardRules, RemovalWhenCountsWholeDaysAhead)
{
    struct Case {
        std::optional<QDateTime> date;
        const char* text;
    } cases[] = {
        {std::nullopt, "once the grace window ends"},
        {kNow.addSecs(-3600), "on the next scan"},
        {kNow.addSecs(20 * 3600), "on the next scan"},
        {kNow.addSecs(36 * 3600), "tomorrow"},
        {kNow.addDays(14), "in 14 days"},
        {QDateTime(QDate(2027, 3, 16), QTime(13, 0)), "on 16/3/2027"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(removalWhenText(c.date, kNow), QString::fromUtf8(c.text)) << c.text;
}

// "Clean" needs two things: no findings and no skipped folder. Findings change the title, and a
// skipped folder limits the claim to the folders that could be checked.
TEST(DashboardRules, TheSmartPurgeNoticeTellsCleanFromFoundAndSkipped)
{
    SmartPurgeResult nothing;
    SmartPurgeNotice n = smartPurgeNotice(nothing);
    EXPECT_TRUE(n.clean);
    EXPECT_EQ(n.title, "Library is clean");
    EXPECT_EQ(n.text, "No moved, renamed, or missing files found.");

    SmartPurgeResult found;
    // Empty findings are enough here, since the text is built from the length of each list.
    found.repointed = {SmartPurgeFinding{}, SmartPurgeFinding{}};
    found.pendingReconcile = {SmartPurgeFinding{}};
    n = smartPurgeNotice(found);
    EXPECT_FALSE(n.clean);
    EXPECT_EQ(n.title, "Smart Purge complete");
    EXPECT_EQ(n.text, "2 repointed · 1 need review · 0 flagged missing. Open Vestibra to review the flagged rows.");

    // Nothing was found, but an unplugged drive was skipped, so the result must not be called
    // clean.
    SmartPurgeResult unplugged;
    StorageHealthEntry drive;
    drive.path = QStringLiteral("/mnt/usb");
    drive.problem = StorageProblem::driveMissing;
    unplugged.skipped.add(drive);
    n = smartPurgeNotice(unplugged);
    EXPECT_FALSE(n.clean);
    EXPECT_TRUE(n.text.startsWith("No moved, renamed, or missing files found in the folders that could be checked. "));
    // The notice ends with the summary of the skipped folders, which has a value here because an
    // entry was added above.
    EXPECT_TRUE(n.text.endsWith(*unplugged.skipped.summary()));
}

TEST(DashboardRules, UnsureMatchesCountShowsOnceAndSkipTheUsersOwn)
{
    QList<db::LibraryEpisode> episodes;
    // Two doubtful episodes of the same show must count as one unsure show, because a match is
    // reviewed per show.
    for (int i = 0; i < 2; ++i) {
        db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/Show/e%1.mkv").arg(i));
        e.showName = QStringLiteral("Show");
        e.matchStatus = QStringLiteral("Matched");
        e.matchConfidence = 40;
        episodes << e;
    }
    QList<db::LibraryMovie> movies;
    auto film = [&](std::optional<qint64> confidence, std::optional<QString> source) {
        db::LibraryMovie m = dbtest::libraryMovie(QStringLiteral("/films/%1.mkv").arg(movies.size()));
        m.matchStatus = QStringLiteral("Matched");
        m.matchConfidence = confidence;
        m.matchSource = source;
        movies << m;
    };
    // Only the first film counts. The limit is below 60, so 59 is in and 60 is out. A low score
    // chosen by the user is left alone, and a film without a score cannot be judged.
    film(59, std::nullopt);
    film(10, QStringLiteral("user"));
    film(std::nullopt, std::nullopt);
    film(60, std::nullopt);
    EXPECT_EQ(countUnsureMatches(episodes, movies), (UnsureMatches{1, 1}));

    NextStepInputs in;
    // One film and one show add up to 2 in the title. When both kinds are present the action opens
    // the shows; with films alone, as below, it opens the films.
    in.unsure = countUnsureMatches(episodes, movies);
    QList<NextStepItem> steps = nextSteps(in);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].title, "Review 2 unsure matches");
    EXPECT_EQ(steps[0].action, NextStepAction::OpenTvShows);
    in.unsure = {1, 0};
    EXPECT_EQ(nextSteps(in)[0].title, "Review 1 unsure match");
    EXPECT_EQ(nextSteps(in)[0].actionLabel, "Open Movies");
}

TEST(DashboardRules, NextStepsFollowTheFiguresInOrder)
{
    // Default inputs yield no step, not even the one for FFprobe: that appears once its presence
    // is explicitly false.
    NextStepInputs fine;
    EXPECT_TRUE(nextSteps(fine).isEmpty());

    NextStepInputs noProbe;
    noProbe.ffprobePresent = false;
    QList<NextStepItem> steps = nextSteps(noProbe);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].actionLabel, "Install now");
    // While the install is running the title shows its phase and the button disappears, so a
    // second install cannot be started from this step.
    noProbe.ffprobeInstallBusy = true;
    noProbe.ffprobeInstallPhase = QStringLiteral("downloading and verifying…");
    steps = nextSteps(noProbe);
    EXPECT_EQ(steps[0].title, "Installing FFprobe — downloading and verifying…");
    EXPECT_FALSE(steps[0].actionLabel);

    // Each figure is set to trigger one step, so the list below fixes the order as well as the
    // titles. The 12 naming issues are 20 files minus 8 compliant ones.
    NextStepInputs all;
    all.ffprobePresent = true;
    all.fileDataPending = 1;
    all.report = report(20, 8);
    all.integrityFlagged = 1;
    all.filesWithoutSubtitles = 1;
    all.openMatchIssues = 1;
    all.oversizedFiles = 1;
    QStringList titles;
    for (const NextStepItem& s : nextSteps(all))
        titles << s.title;
    EXPECT_EQ(titles, (QStringList{"Analyze 1 file that have not been read yet", "Fix 12 naming issues",
                                   "Resolve 1 integrity issue", "Add subtitles to 1 files", "Fix 1 server match issue",
                                   "Review 1 large file for transcoding"}));
    EXPECT_EQ(nextSteps(all)[1].detail, "40% compliant");
    // The tone follows the compliance limits: 8 of 20 is 40% and critical, while 10 of 20 is
    // exactly 50% and a warning.
    EXPECT_EQ(nextSteps(all)[1].tone, NextStepTone::Critical);
    all.report = report(20, 10);
    EXPECT_EQ(nextSteps(all)[1].tone, NextStepTone::Warning);
}

// The cases run through the precedence: failed jobs come before running ones, running ones before
// the last finished run, and a list where nothing has run yet announces the first runs.
TEST(DashboardRules, TheMaintenanceSummaryPutsFailuresFirst)
{
    using jobs::ScheduledJobsState;
    EXPECT_EQ(maintenanceSummary({}, kNow), "");
    EXPECT_EQ(maintenanceSummary({job("Rescan")}, kNow), "1 job · the first runs start shortly after PEL opens");
    // The age belongs to the most recent run of the list: Sweep finished 120 seconds ago, Rescan
    // three hours ago.
    EXPECT_EQ(maintenanceSummary({job("Rescan", true), job("Sweep", true, kNow.addSecs(-120))}, kNow),
              "2 jobs · the last one finished 2 minutes ago");
    EXPECT_EQ(maintenanceSummary({job("Library rescan", false)}, kNow), "Library rescan failed 3 hours ago");
    // A failed job that is running again is reported as a retry instead of a failure, so the user
    // is not alarmed about something already under way.
    jobs::ScheduledJobStatus again = job("Library rescan", false);
    again.running = true;
    EXPECT_EQ(maintenanceSummary({again}, kNow), "Library rescan is running again");
    // One failure is named with its age and two are named without it. From a longer list the first
    // two are named and the rest counted, so five give "A, B and 3 more".
    EXPECT_EQ(maintenanceSummary({job("A", false), job("B", false)}, kNow), "A and B failed");
    EXPECT_EQ(
        maintenanceSummary({job("A", false), job("B", false), job("C", false), job("D", false), job("E", false)}, kNow),
        "A, B and 3 more failed");
    // This job has no last run, so the text cannot come from a failure. A single running job is
    // named, several are only counted.
    jobs::ScheduledJobStatus running = job("Sweep");
    running.running = true;
    EXPECT_EQ(maintenanceSummary({running, job("Rescan")}, kNow), "Sweep is running now");
    EXPECT_EQ(maintenanceSummary({running, running}, kNow), "2 jobs are running now");
}

// Disabled jobs and jobs waiting for a connection are passed over. Among the rest a job without a
// due date goes first, even behind dated ones in the list, and otherwise the earliest date wins.
TEST(DashboardRules, TheNextJobIsTheFirstUndatedElseTheEarliestDue)
{
    jobs::ScheduledJobStatus disabled = job("Off");
    disabled.enabled = false;
    jobs::ScheduledJobStatus offline = job("Offline");
    offline.waitingForOnline = true;
    jobs::ScheduledJobStatus later = job("Later");
    later.nextDue = kNow.addSecs(7200);
    jobs::ScheduledJobStatus sooner = job("Sooner");
    sooner.nextDue = kNow.addSecs(60);
    // Due at the same second as Sooner but listed after it, which shows that a tie goes to the job
    // listed first.
    jobs::ScheduledJobStatus tie = job("Tie");
    tie.nextDue = kNow.addSecs(60);
    jobs::ScheduledJobStatus never = job("Never");

    EXPECT_FALSE(nextDueJob({disabled, offline}));
    EXPECT_EQ(nextDueJob({disabled, later, sooner, tie})->spec.title, "Sooner");
    EXPECT_EQ(nextDueJob({later, never})->spec.title, "Never");

    // Both runs ended at the same time, so the first in the list is kept. A job without a run is
    // no candidate, hence the empty result for never.
    jobs::ScheduledJobStatus a = job("A", true, kNow.addSecs(-60));
    jobs::ScheduledJobStatus b = job("B", true, kNow.addSecs(-60));
    EXPECT_EQ(latestRun({a, b})->spec.title, "A");
    EXPECT_FALSE(latestRun({never}));
}

TEST(DashboardRules, DrillDownValuesMatchTheirColumns)
{
    db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/a.mkv"));
    e.resolution = QStringLiteral("1080p");
    // Zero channels is a real value and must be found under "0", not under "Unknown"; only the
    // absent value of the other row belongs there.
    e.audioChannels = 0;
    e.matchStatus = QStringLiteral("Unknown");
    db::LibraryEpisode blank = dbtest::libraryEpisode(QStringLiteral("/tv/b.mkv"));
    blank.resolution = QString();
    blank.audioChannels = std::nullopt;
    blank.qualityVerdict = QString();
    blank.matchStatus = QStringLiteral("Matched");
    // The columns a and b hold the expected result for the filled and the blank row. A field name
    // that is not recognised matches nothing, so it does not fall into the "Unknown" group.
    struct Case {
        const char* field;
        const char* value;
        bool a, b;
    } cases[] = {
        {"resolution", "1080p", true, false},    {"resolution", "Unknown", false, true},
        {"audioChannels", "0", true, false},     {"audioChannels", "Unknown", false, true},
        {"matchStatus", "Unknown", true, false}, {"qualityVerdict", "Unknown", false, true},
        {"videoCodec", "Unknown", true, true},   {"nonsense", "Unknown", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowHasValue(e, c.field, c.value), c.a) << c.field << " " << c.value;
        EXPECT_EQ(rowHasValue(blank, c.field, c.value), c.b) << c.field << " " << c.value;
    }
    EXPECT_EQ(fileListTitle("Match: Mismatch", 12), "Match: Mismatch (12 files)");
    EXPECT_EQ(fileListTitle("Healthy files", 1), "Healthy files (1 files)");
}

TEST(DashboardRules, IssueTextsCountInTheSingularForOne)
{
    EXPECT_EQ(deviationHint(report(10, 10)), "");
    // Three files deviate but just the first two names are quoted, which keeps the hint short.
    // With no deviation the hint is empty.
    EXPECT_EQ(deviationHint(report(10, 7, {"a.mkv", "b.mkv", "c.mkv"})),
              "3 files deviate — e.g. \"a.mkv\", \"b.mkv\". The Naming compliance card below opens the full list.");
    EXPECT_EQ(deviationHint(report(10, 9, {"a.mkv"})),
              "1 file deviate — e.g. \"a.mkv\". The Naming compliance card below opens the full list.");
    EXPECT_EQ(flaggedFilesSentence(1),
              "1 file failed its last readability check. Cleanup lists each one with the reason and the way out.");
    EXPECT_TRUE(flaggedFilesSentence(2).startsWith("2 files failed their last"));
    EXPECT_EQ(integrityCompleteTitle(0), "Integrity scan complete — 0 issues found");
    EXPECT_EQ(integrityCompleteTitle(1), "Integrity scan complete — 1 issue found");
    // The two checks treat an unfamiliar flag differently. Renaming is refused for listed flags
    // and allowed for others, while a file counts as flagged only for known ones. A new flag
    // therefore has to be added to the second check before its files are counted.
    for (const char* s : {"OK", "Unknown", "FileNotFound", "StructuralError"})
        EXPECT_FALSE(isRenameableFlag(s)) << s;
    EXPECT_TRUE(isRenameableFlag("HashMismatch"));
    EXPECT_TRUE(isRenameableFlag("SomethingNew"));
    EXPECT_FALSE(isIntegrityFlagged("SomethingNew"));
}

// The top is the first multiple of the step that lies above the peak: 37 gives 40, but 40 gives
// 50, since a peak on a grid line would touch the edge. Zero and negative peaks fall back to a
// step and top of 1, so the axis has some height.
TEST(DashboardRules, AxisStepsAreRoundAndTheTopLiesAboveThePeak)
{
    struct Case {
        double peak, step, top;
    } cases[] = {{37, 10, 40}, {40, 10, 50}, {3, 0.5, 3.5}, {0, 1, 1}, {-5, 1, 1}, {1000, 200, 1200}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(niceAxisInterval(c.peak), c.step) << c.peak;
        EXPECT_DOUBLE_EQ(axisMaxAbove(c.peak, niceAxisInterval(c.peak)), c.top) << c.peak;
    }
    // A peak that is not a number gets the same step of 1 instead of passing the NaN on to the
    // axis.
    EXPECT_DOUBLE_EQ(niceAxisInterval(std::nan("")), 1);
}

// Links address a tab by its index, so inserting or moving one shifts those behind it and these
// numbers have to follow. The match is case-sensitive, and an unmatched title gives -1.
TEST(DashboardRules, TabsAreAddressedByTheirPosition)
{
    EXPECT_EQ(vestibraTabPosition("TV Shows"), 0);
    EXPECT_EQ(vestibraTabPosition("Subtitles"), 9);
    EXPECT_EQ(vestibraTabPosition("Shrink & Convert"), 11);
    EXPECT_EQ(vestibraTabPosition("Cleanup"), 12);
    EXPECT_EQ(vestibraTabPosition("Maintenance"), 15);
    EXPECT_EQ(vestibraTabPosition("maintenance"), -1);
}

TEST(DashboardRules, TheVerdictBarLabelsOnlySegmentsAboveATenth)
{
    // Without rated files there is no segment, which also avoids a division by zero.
    EXPECT_TRUE(verdictSegments(0, 0, 0).isEmpty());
    // Verdicts with a count of zero get no segment, so the one that is left fills the bar.
    QList<VerdictSegment> one = verdictSegments(5, 0, 0);
    ASSERT_EQ(one.size(), 1);
    EXPECT_DOUBLE_EQ(one[0].fraction, 1.0);
    EXPECT_EQ(one[0].label, "100%");
    QList<VerdictSegment> tenth = verdictSegments(90, 10, 0);
    ASSERT_EQ(tenth.size(), 2);
    EXPECT_EQ(tenth[1].key, "overCompressed");
    EXPECT_FALSE(tenth[1].label);  // 10 is not more than a tenth of 100
    // 11 of 101 files is about 10.9%, just over a tenth, so the label appears and is rounded to
    // 11%.
    EXPECT_EQ(verdictSegments(90, 11, 0)[1].label, "11%");
    const QList<VerdictSegment> thirds = verdictSegments(1, 1, 1);
    EXPECT_EQ(thirds[2].key, "largerThanNeeded");
    EXPECT_EQ(thirds[2].label, "33%");
}

TEST(DashboardRules, ScoreRowsRunAgainstTheTopScore)
{
    // Rows are sorted by score from the highest down, and equal scores keep their input order:
    // 2160p stays ahead of 1080p. The bar is the share of the top score, so 21.6 of 43.2 fills
    // half. A negative score gets an empty bar but keeps its real value in the text.
    const QList<ScoreRow> rows = averageScoreRows({{"720p", 21.6}, {"2160p", 43.2}, {"480p", -3.0}, {"1080p", 43.2}});
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], (ScoreRow{"2160p", 100, "43.2 pts"}));
    EXPECT_EQ(rows[1].resolution, "1080p");
    EXPECT_DOUBLE_EQ(rows[1].bar, 100);
    EXPECT_DOUBLE_EQ(rows[2].bar, 50);
    EXPECT_EQ(rows[3], (ScoreRow{"480p", 0, "-3.0 pts"}));
    // When even the top score is negative there is no scale to divide by, and the bar stays empty
    // instead of becoming full.
    EXPECT_DOUBLE_EQ(averageScoreRows({{"480p", -1.0}})[0].bar, 0);
    EXPECT_DOUBLE_EQ(averageScoreRows({{"720p", 7.0}})[0].bar, 100);
}

TEST(DashboardRules, StorageSharesAreSortedAndKeptWithinTheScale)
{
    db::CountBreakdown storage;
    storage.add(QStringLiteral("720p"), 100);
    storage.add(QStringLiteral("1080p"), 200);
    // 100 of 300 is a third. The rows are ordered by size and not by insertion, so 1080p comes
    // first.
    const QList<StorageShareRow> rows = storageShareRows(storage, 300);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].resolution, "1080p");
    EXPECT_NEAR(rows[1].percent, 33.33, 0.01);
    // A total of zero gives no rows, as no share can be worked out.
    EXPECT_EQ(storageShareRows(storage, 0).size(), 0);
    EXPECT_DOUBLE_EQ(storageShareRows(storage, 150)[0].percent, 100.0);  // more than the total: kept at 100
}

TEST(DashboardRules, TimelineBucketsGroupByTheChosenDateAndContent)
{
    // Quarters follow the calendar: February falls in the first, November in the fourth. Year
    // first and a padded month make the keys sort as text in date order.
    EXPECT_EQ(timelineBucketKey(QDate(2024, 2, 9), "quarter"), "2024 Q1");
    EXPECT_EQ(timelineBucketKey(QDate(2024, 11, 9), "quarter"), "2024 Q4");
    EXPECT_EQ(timelineBucketKey(QDate(2024, 3, 1), "month"), "2024-03");
    EXPECT_EQ(timelineBucketKey(QDate(2024, 3, 1), "year"), "2024");

    db::LibraryEpisode a;
    a.addedAt = QDateTime(QDate(2024, 2, 1), QTime(12, 0));
    a.fileSize = 100;
    // Has a size but no date, so it can go into no bucket and is missing from datedItems as well.
    db::LibraryEpisode undated;
    undated.fileSize = 5;
    db::LibraryMovie m;
    m.addedAt = QDateTime(QDate(2024, 11, 1), QTime(12, 0));
    // The creation date lies years before the added date, so the result shows which of the two was
    // used.
    m.fileCreatedAt = QDateTime(QDate(2020, 1, 1), QTime(12, 0));
    TimelineChoices c;
    c.grouping = QStringLiteral("quarter");
    ContentTimeline t = buildContentTimeline({a, undated}, {m}, c);
    // February and November give two buckets; the quarters between them are not filled in.
    ASSERT_EQ(t.buckets.size(), 2);
    EXPECT_EQ(t.datedItems, 2);
    EXPECT_EQ(t.buckets[0].key, "2024 Q1");
    EXPECT_EQ(t.buckets[0].tvBytes, 100);
    EXPECT_EQ(t.buckets[1].movieCount, 1);
    EXPECT_EQ(t.peakFiles, 1);
    c.content = QStringLiteral("tv");
    EXPECT_EQ(buildContentTimeline({a}, {m}, c).buckets.size(), 1);
    c.content = QStringLiteral("all");
    // By creation date the episode drops out, because it has none, and the film moves from 2024 to
    // 2020.
    c.dateSource = QStringLiteral("created");
    t = buildContentTimeline({a}, {m}, c);
    ASSERT_EQ(t.buckets.size(), 1);
    EXPECT_EQ(t.buckets[0].key, "2020 Q1");

    // With 40 buckets every fifth label is shown, plus the last one, so the end of the axis is
    // labelled although 39 is not a multiple of 5.
    QList<int> shown;
    for (int i = 0; i < 40; ++i)
        if (timelineLabelShown(i, 40))
            shown << i;
    EXPECT_EQ(shown, (QList<int>{0, 5, 10, 15, 20, 25, 30, 35, 39}));
}

TEST(DashboardRules, GrowthPointsKeepPlausibleYearsAndTheNewestTwoDozenMonths)
{
    // Years from 1950 to two years past the given one appear here, while 1899 and 2029 are
    // dropped. Dropped years are also left out of the running total, which goes 2, then 3, and not
    // 4 or 16.
    const QList<CumulativeCountPoint> years =
        buildReleaseYearPoints({{1899, 4}, {1950, 2}, {2028, 1}, {2029, 9}}, 2026);
    ASSERT_EQ(years.size(), 2);
    EXPECT_EQ(years[0], (CumulativeCountPoint{"1950", 2, 2}));
    EXPECT_EQ(years[1], (CumulativeCountPoint{"2028", 1, 3}));
    EXPECT_TRUE(buildReleaseYearPoints({}, 2026).isEmpty());

    // Thirty months with one file each, from 2022-01 to 2024-06. The padded month matters because
    // QMap orders its keys as text, and "2022-10" would otherwise come before "2022-2".
    QMap<QString, qint64> months;
    for (int i = 0; i < 30; ++i)
        months.insert(QStringLiteral("%1-%2").arg(2022 + i / 12).arg(i % 12 + 1, 2, 10, QLatin1Char('0')), 1);
    const QList<CumulativeCountPoint> points = buildFileMonthPoints(months);
    ASSERT_EQ(points.size(), 24);
    // The newest 24 of 30 months are kept, so the list starts at the seventh. Unlike dropped
    // years, the months cut off still count in the running total.
    EXPECT_EQ(points.first().label, "2022-07");
    EXPECT_EQ(points.first().runningTotal, 7);  // the six months left out, and its own
    EXPECT_EQ(points.last().runningTotal, 30);
}

namespace {

// Dates are counted back from the same fixed time that the activity test passes as now. Source and
// target folders differ in every entry, even for renames, so a missing folder line must come from
// the type of change.
db::TrackRecordEntry activityEntry(const char* type, int daysAgo, bool reverted, const char* from = "a.mkv",
                                   const char* to = "b.mkv")
{
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    db::TrackRecordEntry e;
    e.changeType = QString::fromLatin1(type);
    e.changedAt = now.addDays(-daysAgo);
    e.originalFileName = QString::fromLatin1(from);
    e.newFileName = QString::fromLatin1(to);
    e.sourcePath = QStringLiteral("/tv/Old/") + e.originalFileName;
    e.targetPath = QStringLiteral("/tv/New/") + e.newFileName;
    if (reverted)
        e.revertedAt = now;
    return e;
}

}  // namespace

TEST(DashboardRules, FileActivityCountsTheLastThirtyDaysByGroup)
{
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    // Renames and moves count two each, and the subtitle change adds only to the total, which
    // makes 5. The entry from 31 days ago is outside the window; with it there would be three
    // renames. The undone rename still counts as a rename.
    const QList<db::TrackRecordEntry> entries{
        activityEntry("rename", 1, true),         activityEntry("smart_rename", 2, false),
        activityEntry("move_detected", 3, false), activityEntry("move", 4, false),
        activityEntry("subtitle_sync", 5, false), activityEntry("regex_rename", 31, false)};
    const FileActivityCounts c = fileActivityCounts(entries, now);
    EXPECT_EQ(c.renames, 2);
    EXPECT_EQ(c.moves, 2);
    EXPECT_EQ(c.undone, 1);
    EXPECT_EQ(c.total, 5);
    EXPECT_EQ(activityGroup("subtitle_sync"), ActivityGroup::Other);

    EXPECT_EQ(activityNameLine(activityEntry("rename", 0, false)), "a.mkv → b.mkv");
    // Equal names are shown once, without an arrow.
    EXPECT_EQ(activityNameLine(activityEntry("rename", 0, false, "same.mkv", "same.mkv")), "same.mkv");
    // The folder line appears for a detected move but is empty for "move", although both entries
    // have the same two folders.
    EXPECT_EQ(activityFolderLine(activityEntry("move_detected", 0, false)), "/tv/Old → /tv/New");
    EXPECT_EQ(activityFolderLine(activityEntry("move", 0, false)), "");
    EXPECT_EQ(newestFirst(entries).last().changeType, "regex_rename");
}

TEST(DashboardRules, WatchTimesAndAgesReadShort)
{
    // Hours are left out below one hour, but minutes stay even when they are zero, as in 12h 0m.
    EXPECT_EQ(formatWatchTime(45 * 60), "45m");
    EXPECT_EQ(formatWatchTime(5400), "1h 30m");
    EXPECT_EQ(formatWatchTime(12 * 3600), "12h 0m");
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    struct Case {
        qint64 secondsAgo;
        const char* text;
    };
    // A time in the future, here by 30 seconds, reads as "just now", so a small clock difference
    // gives no negative age. Each unit is rounded down: 300 seconds are 5 minutes, and one day and
    // 5 seconds is "yesterday".
    for (const Case& c :
         {Case{-30, "just now"}, Case{59, "just now"}, Case{300, "5 min ago"}, Case{3 * 3600, "3 h ago"},
          Case{86400 + 5, "yesterday"}, Case{2 * 86400, "2 days ago"}, Case{45 * 86400, "45 days ago"}})
        EXPECT_EQ(formatRelativeAge(now.addSecs(-c.secondsAgo), now), QString::fromLatin1(c.text)) << c.secondsAgo;
}

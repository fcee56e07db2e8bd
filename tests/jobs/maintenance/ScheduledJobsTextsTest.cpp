// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/ScheduledJobsTexts.h"

#include <gtest/gtest.h>

namespace pel::jobs {
namespace {

using namespace std::chrono_literals;

const QDateTime kJobsNow(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);

ScheduledJobStatus jobAt(const QString& id, std::optional<JobRunRecord> last = {})
{
    ScheduledJobStatus s;
    s.spec.id = id;
    s.spec.title = id + QStringLiteral(" title");
    s.lastRun = std::move(last);
    return s;
}

JobRunRecord runRecord(qint64 finishedSecondsAgo, qint64 tookMs, bool ok, std::optional<qint64> count = {},
                       std::optional<QString> error = {})
{
    const QDateTime finish = kJobsNow.addSecs(-finishedSecondsAgo);
    return JobRunRecord{finish.addMSecs(-tookMs), finish, ok, count, std::move(error)};
}

TEST(ScheduledJobsTexts, RelativeTimeAndDuration)
{
    const struct {
        qint64 seconds;  // positive: in the past
        const char* text;
    } times[] = {{30, "just now"},
                 {-30, "in under a minute"},
                 {44, "just now"},
                 {45, "0 minutes ago"},
                 {60, "1 minute ago"},
                 {90 * 60, "1 hour ago"},
                 {47 * 3600, "47 hours ago"},
                 {49 * 3600, "2 days ago"},
                 {-5 * 3600, "in 5 hours"},
                 {-86400 * 3, "in 3 days"}};
    for (const auto& c : times)
        EXPECT_EQ(formatRelativeTime(kJobsNow.addSecs(-c.seconds), kJobsNow), c.text) << c.seconds;

    const struct {
        std::chrono::milliseconds took;
        const char* text;
    } durations[] = {{999ms, "under a second"}, {42s, "42s"},     {59900ms, "59s"},
                     {3min + 5s, "3m 5s"},      {3600s, "1h 0m"}, {2h + 14min + 59s, "2h 14m"}};
    for (const auto& c : durations)
        EXPECT_EQ(formatRunDuration(c.took), c.text) << c.took.count();
}

TEST(ScheduledJobsTexts, StatusLine)
{
    ScheduledJobStatus running = jobAt("library_rescan", runRecord(60, 1000, false));
    running.running = true;
    const struct {
        ScheduledJobStatus status;
        const char* text;
    } cases[] = {
        {running, "Running now"},
        {jobAt("library_rescan"), "Has not run yet"},
        {jobAt("library_rescan", runRecord(30, 5000, false)), "Failed just now"},
        {jobAt("library_rescan", runRecord(3 * 3600, 5000, false)), "Failed 3 hours ago"},
        {jobAt("library_rescan", runRecord(2 * 86400, 185000, true, 1)),
         "Ran 2 days ago · 1 new item found · took 3m 5s"},
        {jobAt("integrity_sweep", runRecord(60, 2000, true, 1)), "Ran 1 minute ago · 1 file checked · took 2s"},
        {jobAt("integrity_sweep", runRecord(60, 2000, true, 0)), "Ran 1 minute ago · 0 files checked · took 2s"},
        {jobAt("duplicate_scan", runRecord(60, 2000, true, 4)), "Ran 1 minute ago · 4 items · took 2s"},
        {jobAt("art_cache_purge", runRecord(5 * 60, 12000, true)), "Ran 5 minutes ago · took 12s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scheduledJobStatusText(c.status, kJobsNow), c.text);
}

TEST(ScheduledJobsTexts, NextRunLine)
{
    ScheduledJobStatus running = jobAt("a");
    running.running = true;
    ScheduledJobStatus off = jobAt("a");
    off.enabled = false;
    ScheduledJobStatus auditOff = jobAt("server_audit");
    auditOff.enabled = false;
    ScheduledJobStatus offline = jobAt("a");
    offline.waitingForOnline = true;
    ScheduledJobStatus soon = jobAt("a");
    soon.nextDue = kJobsNow.addSecs(30);
    ScheduledJobStatus past = jobAt("a");
    past.nextDue = kJobsNow.addSecs(-60);
    ScheduledJobStatus later = jobAt("a");
    later.nextDue = kJobsNow.addSecs(5 * 3600 + 10);
    const struct {
        ScheduledJobStatus status;
        const char* text;
    } cases[] = {
        {running, ""},
        {off, "Automatic runs off"},
        {auditOff, "Automatic runs off: turn on in Match Checker"},
        {offline, "Skipped while offline mode is on"},
        {jobAt("a"), "Due at the next check"},
        {past, "Due at the next check"},
        {soon, "Next in under a minute"},
        {later, "Next in 5 hours"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scheduledJobNextRunText(c.status, kJobsNow), c.text);
}

TEST(ScheduledJobsTexts, SummaryOrderAndButtons)
{
    EXPECT_EQ(maintenanceSummary({}), "No scheduled jobs are registered on this build");
    EXPECT_EQ(maintenanceSummary({jobAt("a"), jobAt("b")}), "No maintenance has run yet");
    EXPECT_EQ(maintenanceSummary({jobAt("a", runRecord(60, 1, true)), jobAt("b")}), "All maintenance ran normally");
    const ScheduledJobsState oneFailed = {jobAt("a", runRecord(60, 1, true)), jobAt("b", runRecord(60, 1, false)),
                                          jobAt("c")};
    EXPECT_EQ(maintenanceSummary(oneFailed), "1 job needs attention");
    const ScheduledJobsState twoFailed = {jobAt("a", runRecord(60, 1, false)), jobAt("b"),
                                          jobAt("c", runRecord(60, 1, false))};
    EXPECT_EQ(maintenanceSummary(twoFailed), "2 jobs need attention");

    QStringList order;
    for (const auto& s : scheduledJobRowOrder(twoFailed))
        order << s.spec.id;
    EXPECT_EQ(order, (QStringList{"a", "c", "b"}));

    ScheduledJobStatus running = jobAt("a");
    running.running = true;
    EXPECT_EQ(runButtonLabel(running), "Running…");
    EXPECT_EQ(runButtonToolTip(running), "Running now. The Processing panel shows its progress.");
    EXPECT_EQ(runButtonLabel(jobAt("a", runRecord(60, 1, false))), "Run again");
    EXPECT_EQ(runButtonLabel(jobAt("a", runRecord(60, 1, true))), "Run now");
    EXPECT_EQ(runButtonToolTip(jobAt("a")), "Start a title now instead of waiting for its next scheduled run");

    EXPECT_EQ(jobDescription("match_confidence_backfill"), "");
    EXPECT_EQ(jobDescription("library_rescan"), "Looks for new files in your library folders.");
}

TEST(ScheduledJobsTexts, RowColours)
{
    const struct {
        JobRowState state;
        bool dark;
        std::optional<QColor> icon, status;
    } cases[] = {
        {JobRowState::running, true, QColor(253, 224, 71), QColor(253, 224, 71)},
        {JobRowState::running, false, QColor(133, 77, 14), QColor(133, 77, 14)},
        {JobRowState::failed, true, QColor(252, 165, 165), QColor(252, 165, 165)},
        {JobRowState::failed, false, QColor(153, 27, 27), QColor(153, 27, 27)},
        {JobRowState::succeeded, true, QColor(134, 239, 172), std::nullopt},
        {JobRowState::succeeded, false, QColor(22, 101, 52), std::nullopt},
        {JobRowState::neverRun, true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jobRowIconColor(c.state, c.dark), c.icon) << int(c.state) << c.dark;
        EXPECT_EQ(jobRowStatusColor(c.state, c.dark), c.status) << int(c.state) << c.dark;
    }
}

}  // namespace
}  // namespace pel::jobs

// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cases/SupportTexts.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Checks the pure text functions that turn support cases and results into what the user reads:
// waiting times, ages, notices, summary lines and labels. Nothing here touches a network or a
// store; inputs are built in place and the wording is compared exactly. This helper builds a case
// from a status, a list of response authors and a number of tracked issues. The order of the
// authors matters, because the last one decides whose turn it is.
SupportCase caseWith(QString status, QStringList authors = {}, int issues = 0)
{
    SupportCase c;
    c.caseId = QStringLiteral("C-1");
    c.status = std::move(status);
    for (const QString& a : authors)
        c.responses.append(SupportCaseResponse{QStringLiteral("text"), a, QDateTime()});
    for (int i = 0; i < issues; ++i)
        c.issues.append(SupportCaseIssue{});
    return c;
}

TEST(SupportTexts, RetryAfterAndAgesReadAsThePartSays)
{
    // Seconds are shown up to at least 90, then minutes, then hours from 7200 on, always rounded
    // up so nobody retries too early: 150 s is 2.5 minutes and reads 3, 7199 s reads 120 minutes,
    // and 7201 s already reads 3 hours.
    const std::pair<qint64, const char*> retries[] = {
        {90, "90 seconds"}, {150, "3 minutes"}, {7199, "120 minutes"}, {7200, "2 hours"}, {7201, "3 hours"}};
    for (const auto& [seconds, text] : retries)
        EXPECT_EQ(formatRetryAfter(seconds), QString::fromUtf8(text)) << seconds;

    // Local time is used because older entries show a calendar date. Noon keeps that date stable
    // even if the clocks change by an hour during the week before.
    const QDateTime now(QDate(2025, 3, 14), QTime(12, 0), Qt::LocalTime);
    // Ages round down, unlike the retry times: 61 minutes is 1h, and 6 days 23 hours is still 6d.
    // A moment 300 seconds in the future reads as just now, and from 7 days on the date appears,
    // month first.
    const std::pair<qint64, QString> ages[] = {
        {59, QStringLiteral("just now")},
        {-300, QStringLiteral("just now")},
        {61 * 60, QStringLiteral("1h ago")},
        {5 * 60, QStringLiteral("5m ago")},
        {6 * 86400 + 23 * 3600, QStringLiteral("6d ago")},
        {7 * 86400, QStringLiteral("3/7/2025")},
    };
    for (const auto& [back, text] : ages)
        EXPECT_EQ(relativeAgeText(now.addSecs(-back), now), text) << back;
}

TEST(SupportTexts, ResultNoticesUseTheServersWordsOrTheDefaults)
{
    // One result is stripped step by step: with message and delay, then without the delay, then
    // without the message, where the default sentence takes over.
    SupportIntakeResult limited;
    limited.kind = SupportErrorKind::rateLimited;
    limited.message = QStringLiteral("Slow down.");
    limited.retryAfter = 150;
    SupportResultNotice n = supportResultNotice(limited, {});
    EXPECT_EQ(n.severity, NoticeSeverity::Warning);
    EXPECT_EQ(n.title, QStringLiteral("Limit reached"));
    EXPECT_EQ(n.text, QStringLiteral("Slow down. (Try again in 3 minutes.)"));
    limited.retryAfter.reset();
    EXPECT_EQ(supportResultNotice(limited, {}).text, QStringLiteral("Slow down."));
    limited.message.reset();
    EXPECT_EQ(supportResultNotice(limited, {}).text,
              QStringLiteral("Too many requests for now — please try again later."));

    // An unexpected result carries no server message, so the notice falls back to a general text
    // with the support address and passes the details through unchanged.
    SupportIntakeResult odd;
    odd.kind = SupportErrorKind::unexpected;
    odd.details = QStringLiteral("HTTP 418");
    n = supportResultNotice(odd, {});
    EXPECT_EQ(n.severity, NoticeSeverity::Error);
    EXPECT_EQ(n.title, QStringLiteral("Something went wrong"));
    EXPECT_TRUE(n.text.contains(kSupportEmail));
    EXPECT_EQ(n.details, QStringLiteral("HTTP 418"));

    SupportIntakeResult ok;
    ok.ok = true;
    // The second argument is the title for a success; the failures above pass it empty, since
    // their titles follow from the kind.
    EXPECT_EQ(supportResultNotice(ok, QStringLiteral("Sent.")).title, QStringLiteral("Sent."));
    SupportIntakeResult gone;
    gone.kind = SupportErrorKind::notFound;
    EXPECT_EQ(supportResultNotice(gone, {}).title, QStringLiteral("Ticket not found"));
}

TEST(SupportTexts, SummaryCountsOpenTicketsAndWhoIsWaiting)
{
    // Starts as true so that the first check proves the function writes false, rather than leaving
    // the flag alone.
    bool waiting = true;
    EXPECT_EQ(supportSummaryLine({caseWith(QStringLiteral("resolved")), caseWith(QStringLiteral("closed"))}, &waiting),
              QStringLiteral("No open tickets."));
    EXPECT_FALSE(waiting);
    // The user wrote last, so the ticket is open but it is support's turn.
    EXPECT_EQ(supportSummaryLine({caseWith(QStringLiteral("open"), {QStringLiteral("user")})}, &waiting),
              QStringLiteral("1 open ticket — waiting on support."));
    EXPECT_FALSE(waiting);
    // The status answered counts as waiting on the user even without responses, while a plain open
    // ticket without responses does not: two open, one waiting.
    EXPECT_EQ(supportSummaryLine({caseWith(QStringLiteral("open")), caseWith(QStringLiteral("answered"))}, &waiting),
              QStringLiteral("2 open tickets — 1 waiting on your reply. Tickets with no reply from you close "
                             "automatically after 7 days."));
    EXPECT_TRUE(waiting);
    // The last response is from the bot, so the user is expected to reply although the status is
    // only in_progress.
    EXPECT_TRUE(
        isWaitingOnUser(caseWith(QStringLiteral("in_progress"), {QStringLiteral("user"), QStringLiteral("bot")})));
    EXPECT_FALSE(isWaitingOnUser(caseWith(QStringLiteral("open"))));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // No category is set on this case, and the line still begins with Bug.
    SupportCase c = caseWith(QStringLiteral("open"), {}, 1);
    c.updatedAt = now.addSecs(-120);
    EXPECT_EQ(supportCaseSubline(c, now), QStringLiteral("Bug · updated 2m ago · 1 tracked issue"));
    c.issues.append(SupportCaseIssue{});
    c.issues.append(SupportCaseIssue{});
    EXPECT_TRUE(supportCaseSubline(c, now).endsWith(QStringLiteral(" · 3 tracked issues")));
    // With no issues the last part disappears completely, rather than reading 0 tracked issues.
    c.issues.clear();
    EXPECT_TRUE(supportCaseSubline(c, now).endsWith(QStringLiteral("2m ago")));

    EXPECT_EQ(supportAuthorLabel(QStringLiteral("bot")), QStringLiteral("Assistant"));
    EXPECT_EQ(supportAuthorLabel(QStringLiteral("agent")), QStringLiteral("Support"));
    EXPECT_EQ(supportTicketStatusLabel(QStringLiteral("in_progress")), QStringLiteral("In Progress"));
    // A status without a label of its own is shown as it came.
    EXPECT_EQ(supportTicketStatusLabel(QStringLiteral("answered")), QStringLiteral("answered"));
    EXPECT_EQ(supportIssueStatusLabel(QStringLiteral("pointed-to-github")), QStringLiteral("On GitHub"));
}

}  // namespace

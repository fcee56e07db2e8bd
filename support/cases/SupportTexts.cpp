// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cases/SupportTexts.h"

namespace pel {

// Turns support data into the text the support screen shows. Most functions are plain lookups or
// comparisons that keep no state, and the current time comes in as a parameter.
// supportResultNotice builds a notice from an intake result and uses formatRetryAfter for the
// wait. The label functions share labelFrom, while supportSummaryLine counts tickets through
// isOpenSupportCase and isWaitingOnUser, so both tests decide what the summary says.
QString formatRetryAfter(qint64 seconds)
{
    if (seconds < 120)
        return QString::number(seconds) + QStringLiteral(" seconds");
    // Minutes and hours round up so the user is not told to come back too early: 121 seconds gives
    // (121 + 59) / 60 = 3 minutes, and 7201 seconds gives 3 hours. Since each unit starts at two,
    // the plural words fit.
    if (seconds < 7200)
        return QString::number((seconds + 59) / 60) + QStringLiteral(" minutes");
    return QString::number((seconds + 3599) / 3600) + QStringLiteral(" hours");
}

// Ages round down, unlike the waits in formatRetryAfter: 3599 seconds is "59m ago". From seven
// days on, the local calendar date is shown as month/day/year.
QString relativeAgeText(const QDateTime& at, const QDateTime& now)
{
    const qint64 seconds = at.secsTo(now);
    // A time slightly in the future, as from a server clock running ahead, gives a negative
    // difference and also lands here. So does an invalid date, for which secsTo returns 0.
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("h ago");
    if (seconds < 7 * 86400)
        return QString::number(seconds / 86400) + QStringLiteral("d ago");
    const QDate day = at.toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(day.month()).arg(day.day()).arg(day.year());
}

// Success returns early with the caller's text. Any other result gets its title and a fallback
// text by kind, with severity Error unless the case lowers it to Warning for a limit or setting
// the user can act on.
SupportResultNotice supportResultNotice(const SupportIntakeResult& result, const QString& successText)
{
    if (result.ok)
        return {NoticeSeverity::Success, successText, QString(), std::nullopt};
    SupportResultNotice out;
    out.severity = NoticeSeverity::Error;
    QString fallback;
    // There is no default label, so a new kind needs its own case here; otherwise its title and
    // fallback stay empty.
    switch (result.kind) {
        case SupportErrorKind::offline:
            out.severity = NoticeSeverity::Warning;
            out.title = QStringLiteral("Online mode is off");
            fallback = QStringLiteral("Support tickets need online mode — enable it in Settings to submit.");
            break;
        case SupportErrorKind::rateLimited:
            out.severity = NoticeSeverity::Warning;
            out.title = QStringLiteral("Limit reached");
            fallback = QStringLiteral("Too many requests for now — please try again later.");
            break;
        case SupportErrorKind::quotaExceeded:
            out.severity = NoticeSeverity::Warning;
            out.title = QStringLiteral("Open ticket limit reached");
            fallback = QStringLiteral("You have too many open tickets — add a reply to an existing one instead.");
            break;
        case SupportErrorKind::invalidRequest:
            out.title = QStringLiteral("Not accepted");
            fallback = QStringLiteral("The server rejected the report. Shorten the title or details and try again.");
            break;
        case SupportErrorKind::network:
            out.title = QStringLiteral("Could not reach support");
            fallback = QStringLiteral("Check your connection and try again in a bit.");
            break;
        case SupportErrorKind::serverError:
            out.title = QStringLiteral("Support is having trouble");
            fallback = QStringLiteral("Support is having trouble right now. Try again later.");
            break;
        case SupportErrorKind::notFound:
            out.title = QStringLiteral("Ticket not found");
            fallback =
                QStringLiteral("That ticket could not be found. It may have been closed; open a new ticket instead.");
            break;
        case SupportErrorKind::none:
        case SupportErrorKind::unexpected:
            out.title = QStringLiteral("Something went wrong");
            fallback = QStringLiteral("Something went wrong sending this. Try again; if it keeps happening, email ") +
                       kSupportEmail + QStringLiteral(" with the details below.");
            break;
    }
    // The server's own message wins over the fallback, but an empty one counts as none, so the
    // notice is not left blank.
    out.text = result.message && !result.message->isEmpty() ? *result.message : fallback;
    // The wait is added to whichever text was chosen. With retryAfter at 300 it ends in "(Try
    // again in 5 minutes.)".
    if (result.kind == SupportErrorKind::rateLimited && result.retryAfter)
        out.text += QStringLiteral(" (Try again in %1.)").arg(formatRetryAfter(*result.retryAfter));
    out.details = result.details;
    return out;
}

namespace {

// Compares exactly, including case, and returns an unlisted value unchanged, so a status or
// category the table does not know still shows as stored.
QString labelFrom(const QString& value, std::initializer_list<std::pair<const char*, const char*>> table)
{
    for (const auto& [stored, label] : table)
        if (value == QLatin1String(stored))
            return QString::fromUtf8(label);
    return value;
}

}  // namespace

QString supportTicketStatusLabel(const QString& status)
{
    return labelFrom(
        status, {{"open", "Open"}, {"in_progress", "In Progress"}, {"resolved", "Resolved"}, {"closed", "Closed"}});
}

QString supportIssueStatusLabel(const QString& status)
{
    return labelFrom(
        status, {{"open", "Open"}, {"answered", "Answered"}, {"pointed-to-github", "On GitHub"}, {"fixed", "Fixed"}});
}

QString supportCategoryLabel(const QString& category)
{
    return labelFrom(category, {{"bug", "Bug"}, {"question", "Question"}, {"setup", "Setup help"}});
}

// Any author other than "user" and "bot", an empty one included, is shown as "Support".
QString supportAuthorLabel(const QString& author)
{
    if (author == QLatin1String("user"))
        return QStringLiteral("You");
    if (author == QLatin1String("bot"))
        return QStringLiteral("Assistant");
    return QStringLiteral("Support");
}

// Accepts the open states of both vocabularies: "in_progress" comes from the ticket labels and
// "answered" from the issue labels. An unknown status counts as not open.
bool isOpenSupportCase(const SupportCase& c)
{
    return c.status == QLatin1String("open") || c.status == QLatin1String("in_progress") ||
           c.status == QLatin1String("answered");
}

// An "answered" case waits on the user whatever its responses hold. For the other open states the
// last response decides, which relies on the list being ordered oldest first.
bool isWaitingOnUser(const SupportCase& c)
{
    if (!isOpenSupportCase(c))
        return false;
    if (c.status == QLatin1String("answered"))
        return true;
    // The empty check must come first, because last() may not be called on an empty list. A ticket
    // with no responses is waiting on support.
    return !c.responses.isEmpty() && c.responses.last().author != QLatin1String("user");
}

QString supportSummaryLine(const QList<SupportCase>& cases, bool* waiting)
{
    int open = 0;
    int waitingOnUser = 0;
    for (const SupportCase& c : cases) {
        open += isOpenSupportCase(c);
        // isWaitingOnUser is true for open cases alone, so this count cannot exceed the open
        // count.
        waitingOnUser += isWaitingOnUser(c);
    }
    // Set before the first return so a caller who passes a pointer gets a value on each path,
    // including false when nothing is open.
    if (waiting)
        *waiting = open > 0 && waitingOnUser > 0;
    if (open == 0)
        return QStringLiteral("No open tickets.");
    const QString head =
        QString::number(open) + (open == 1 ? QStringLiteral(" open ticket") : QStringLiteral(" open tickets"));
    if (waitingOnUser == 0)
        return head + QStringLiteral(" — waiting on support.");
    // Two open tickets, one of them answered, give "2 open tickets — 1 waiting on your reply." and
    // then the closing notice.
    return head + QStringLiteral(
                      " — %1 waiting on your reply. Tickets with no reply from you close automatically "
                      "after 7 days.")
                      .arg(waitingOnUser);
}

QString supportCaseSubline(const SupportCase& c, const QDateTime& now)
{
    QString line = supportCategoryLabel(c.category) + QStringLiteral(" · updated ") + relativeAgeText(c.updatedAt, now);
    // The issue part is left out when there are none. The second argument is just the plural
    // ending, so 1 gives "1 tracked issue" and 2 gives "2 tracked issues".
    if (!c.issues.isEmpty())
        line += QStringLiteral(" · %1 tracked issue%2").arg(c.issues.size()).arg(c.issues.size() == 1 ? "" : "s");
    return line;
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
// What the Match Checker says in its header and over its lists.
#include "servers/matchcheck/ui/MatchCheckerScreen.h"

#include "servers/matchcheck/ui/DisagreementAdvice.h"

#include <algorithm>
#include <map>

namespace pel::matchcheck {

// Builds the sentences the Match Checker shows, from the scan state, issue lists, counts and times
// that callers pass in. Nothing is kept between calls and the clock is not read here, so the same
// input gives the same text. Several texts put a short headline before the first newline and the
// detail after it. An issue counts as TV when either side has a season, season 0 included, and the
// audit filter builds on that test.
bool isTvIssue(const ServerMatchIssue& issue)
{
    return issue.serverSeason.has_value() || issue.localSeason.has_value();
}

// "TV" and "Movies" split the issues without overlap. Any other value, "All" among them, keeps
// every issue. The comparison is case-sensitive.
bool auditKindKeeps(const QString& kindFilter, const ServerMatchIssue& issue)
{
    if (kindFilter == u"TV")
        return isTvIssue(issue);
    if (kindFilter == u"Movies")
        return !isTvIssue(issue);
    return true;
}

QString auditListText(const BackgroundTaskState& s, const QString& kindFilter)
{
    const QString offline = QStringLiteral(
        "Online metadata checks were skipped (offline mode) — results come from your local library only. Enable "
        "online mode to also identify items your library doesn't know.");
    // Tested before the empty list, so that a list nobody has filled yet is not reported as an
    // audit without issues.
    if (!s.auditLoaded)
        return QStringLiteral(
            "Audit your servers' matches\nChecks each file the server already has against the name "
            "on disk and flags wrong or missing matches. Press \"Audit servers.\"");
    if (s.auditIssues.isEmpty()) {
        QString text = QStringLiteral("No match issues found\n");
        // The claim that every item lines up is made only when nothing was skipped. With 40
        // scanned and 3 skipped the text is "Looked at 40 item(s). 3 had no file path to check by
        // name."
        text += s.auditSkipped == 0 ? QStringLiteral("Every server item lines up with its file name.")
                                    : QStringLiteral("Looked at %1 item(s). %2 had no file path to check by name.")
                                          .arg(s.auditScanned)
                                          .arg(s.auditSkipped);
        if (s.onlineChecksSkipped)
            text += QStringLiteral("\n\n") + offline;
        return text;
    }
    // There are issues by now, so an empty view can only come from the filter. For "Movies" the
    // second line begins "No flagged movies".
    if (kindFilter != u"All" &&
        std::none_of(s.auditIssues.begin(), s.auditIssues.end(),
                     [&kindFilter](const ServerMatchIssue& issue) { return auditKindKeeps(kindFilter, issue); }))
        return QStringLiteral("No ") + kindFilter + QStringLiteral(" issues\nNo flagged ") + kindFilter.toLower() +
               QStringLiteral(" for the current filter. Switch the filter back to \"All\" to see every issue.");
    QString text = QStringLiteral("Audited %1 item").arg(s.auditScanned);
    if (s.auditScanned != 1)
        text += QLatin1Char('s');
    if (s.auditSkipped >= 1)
        text += QStringLiteral(" · %1 skipped (no file path to check)").arg(s.auditSkipped);
    if (s.onlineChecksSkipped)
        text += QLatin1Char('\n') + offline;
    return text;
}

QString auditScanBannerText(const QList<ServerMatchIssue>& issues)
{
    // The map sorts by server name, so the banner lines keep one order however the issues are
    // ordered.
    std::map<QString, int> unmatched;
    for (const ServerMatchIssue& issue : issues)
        if (issue.issueType == u"no_match" || issue.issueType == u"no_match_manual")
            ++unmatched[issue.serverName];
    QStringList lines;
    // Both no-match types add to one count: 30 of one and 20 of the other reach 50 and give a
    // line, 49 in total give none. With no server at 50 the result is an empty string.
    for (const auto& [server, count] : unmatched)
        if (count >= 50)
            lines << scanBannerText(server, count);
    return lines.join(QLatin1Char('\n'));
}

QString comparisonSummaryText(const BackgroundTaskState& s, const QList<ServerMatchIssue>& open)
{
    if (open.isEmpty()) {
        // Has to come before the plain lastScanAt case: a scan that saw items but matched none
        // also leaves no open issues, and would otherwise read as "All items match your servers".
        if (s.lastScanAt && s.lastScanServerItems > 0 && s.lastScanMatchedLocal == 0)
            return QStringLiteral("Couldn't correlate any server files with your library\nSaw ") +
                   QString::number(s.lastScanServerItems) +
                   QStringLiteral(
                       " server items but none of their file paths matched a local row. Plex / Jellyfin usually report "
                       "container paths (e.g. /data/tv/…); the library has them at their real disk location. Add a "
                       "path mapping in your server settings, or re-scan the library so its paths line up.");
        if (s.lastScanAt)
            return QStringLiteral(
                "All items match your servers\nLast scan found zero mismatches. Rescans run automatically when you "
                "reopen this view after 15 minutes.");
        return QStringLiteral("No match issues detected\nClick \"Scan servers\" to check your Plex/Jellyfin libraries");
    }
    const qsizetype n = open.size();
    // 120 matched files with 5 open issues leave 115 that agree. The signed type lets the
    // difference go below zero when more issues are open than files matched, and the next test
    // then returns an empty text.
    const qsizetype agree = qsizetype(s.lastScanMatchedLocal) - n;
    if (agree < 1)
        return {};
    return QString::number(agree) + QStringLiteral(" file") + (agree == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" agree with ") + serverKindLabel(open.front().serverType) + QStringLiteral(". The ") +
           QString::number(n) + QStringLiteral(" below do not; each says what to do about it.");
}

QString matchProgressText(int done, int total, const QString& label)
{
    // A total of zero is taken as a list still being fetched, which avoids "0 of 0 checked".
    if (total == 0)
        return QStringLiteral("Reading the list from ") + (label.isEmpty() ? QStringLiteral("your server") : label) +
               QStringLiteral("…");
    QString text = QString::number(done) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" checked");
    if (!label.isEmpty())
        text += QStringLiteral("  ·  ") + label;
    return text;
}

QString describeLastAutomaticRun(const std::optional<QDateTime>& lastRun, const QDateTime& now)
{
    if (!lastRun)
        return QStringLiteral("Has not run automatically yet");
    // A last run later than now, as after the clock was set back, counts as zero seconds and reads
    // "0m ago".
    const qint64 seconds = std::max<qint64>(0, lastRun->secsTo(now));
    const qint64 minutes = seconds / 60;
    const qint64 hours = seconds / 3600;
    // Units are cut, not rounded: 5400 seconds read "1h ago", and 86400 seconds are 24 hours and
    // read "1d ago".
    if (minutes < 60)
        return QStringLiteral("Last automatic run: %1m ago").arg(minutes);
    if (hours > 23)
        return QStringLiteral("Last automatic run: %1d ago").arg(seconds / 86400);
    return QStringLiteral("Last automatic run: %1h ago").arg(hours);
}

// A count of zero or less leaves out its part. With 2 and 3 the title is "Scan finished: 2 new
// issues, cleared 3 that no longer apply".
QString scanOutcomeTitle(int added, int cleared)
{
    QStringList parts;
    if (added > 0)
        parts << QString::number(added) + QStringLiteral(" new issue") + (added == 1 ? QString() : QStringLiteral("s"));
    if (cleared > 0)
        parts << QStringLiteral("cleared ") + QString::number(cleared) + QStringLiteral(" that no longer apply");
    if (parts.isEmpty())
        return QStringLiteral("Nothing changed — no new issues");
    return QStringLiteral("Scan finished: ") + parts.join(QStringLiteral(", "));
}

QString describeLastScan(const QDateTime& lastScanAt, const QDateTime& now)
{
    // Clamped like the automatic run's age, so a scan time in the future reads "just now".
    const qint64 seconds = std::max<qint64>(0, lastScanAt.secsTo(now));
    if (seconds < 60)
        return QStringLiteral("Last scan: just now");
    if (seconds < 3600)
        return QStringLiteral("Last scan: %1m ago").arg(seconds / 60);
    // 86399 seconds still give 23 hours, and one second more switches to "1d ago".
    if (seconds / 3600 > 23)
        return QStringLiteral("Last scan: %1d ago").arg(seconds / 86400);
    return QStringLiteral("Last scan: %1h ago").arg(seconds / 3600);
}

}  // namespace pel::matchcheck

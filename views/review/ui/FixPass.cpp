// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ui/FixPass.h"

#include <QPointer>

namespace pel::views {

// Takes the user through fix-match dialogs in turn and folds their outcomes into one closing
// report. fixMatchesOneByOne keeps a tally and a list of leftovers as it goes; fixPassReport turns
// the tally into lines and a severity, with its title built by fixPassSummary. A pass over one
// item skips that report and shows the item's own message. The screen may be closed during a
// dialog, so it is checked again after each wait.
QString fixPassSummary(int markedCorrect, int fixed, int gone, int skipped, int unvisited)
{
    QString first = QStringLiteral("Fixed ") + QString::number(fixed);
    if (markedCorrect > 0)
        first += QStringLiteral(", marked ") + QString::number(markedCorrect) + QStringLiteral(" as correct");
    if (skipped > 0)
        first += QStringLiteral(", skipped ") + QString::number(skipped);
    QStringList sentences{first + u'.'};
    if (unvisited > 0)
        sentences << QStringLiteral("Stopped with ") + QString::number(unvisited) + QStringLiteral(" still to go.");
    if (gone > 0)
        sentences << QString::number(gone) + (gone == 1 ? QStringLiteral(" was") : QStringLiteral(" were")) +
                         QStringLiteral(" no longer in the library.");
    return sentences.join(u' ');
}

std::optional<FixPassReport> fixPassReport(const FixPassTally& t)
{
    // Unvisited items alone do not count: stopping at the very first dialog did nothing worth a
    // notice.
    if (t.fixed + t.markedCorrect + t.skipped + t.gone < 1)
        return std::nullopt;
    QString leadIn;
    if (t.skipped > 0 && t.unvisited > 0)
        leadIn = QStringLiteral("What you skipped or did not reach");
    else if (t.skipped > 0)
        leadIn = QStringLiteral("What you skipped");
    else if (t.unvisited > 0)
        leadIn = QStringLiteral("What you did not reach");
    QStringList lines = t.warnings;
    if (!leadIn.isEmpty())
        lines << leadIn + QStringLiteral(" stays selected for another pass.");
    FixPassReport report;
    report.title = fixPassSummary(t.markedCorrect, t.fixed, t.gone, t.skipped, t.unvisited);
    report.details = lines.join(u'\n');
    // A warning outranks the counts, so three fixes with one warning still report as a warning.
    if (!t.warnings.isEmpty())
        report.severity = NoticeSeverity::Warning;
    else if (t.fixed < 1)
        // Nothing changed: a pass that only kept matches as they were is news, not a success.
        report.severity = NoticeSeverity::Info;
    else
        report.severity = NoticeSeverity::Success;
    return report;
}

QCoro::Task<QList<FixMatchSubject>> fixMatchesOneByOne(FixPassLinks links, QWidget* view, QList<FixMatchSubject> items,
                                                       std::function<std::optional<FixMatchSubject>(int)> refresh)
{
    QPointer<QWidget> screen(view);
    QList<FixMatchSubject> left;
    FixPassTally tally;
    QStringList sortbayPaths;
    bool reidentify = false;
    bool queued = false;
    std::optional<FixMatchOutcome> last;
    const int total = int(items.size());
    for (int i = 0; i < total; ++i) {
        // The previous dialog may have outlived the screen; the items from this one on go back
        // untouched.
        if (!screen) {
            left << items.mid(i);
            co_return left;
        }
        std::optional<FixMatchSubject> item = refresh ? refresh(i) : std::optional<FixMatchSubject>(items[i]);
        if (!item) {
            ++tally.gone;
            continue;
        }
        // A lone item gets no position, as "1 of 1" would tell nothing.
        if (total >= 2) {
            item->walkIndex = i + 1;
            item->walkCount = total;
        }
        std::optional<FixMatchOutcome> outcome;
        if (links.open)
            outcome = co_await links.open(screen.data(), *item);
        else
            outcome = co_await openFixMatchDialog(links.dialog, screen.data(), *item);
        if (!outcome) {
            // No outcome ends the pass. The item on show goes back as refreshed, the later ones as
            // they were given.
            left << *item;
            left << items.mid(i + 1);
            break;
        }
        if (outcome->skipped) {
            left << *item;
            ++tally.skipped;
            continue;
        }
        if (outcome->warning)
            tally.warnings << outcome->message;
        // Two outcomes may name the same file; it is queued once, in the order first seen.
        for (const QString& p : std::as_const(outcome->pathsToQueue))
            if (!sortbayPaths.contains(p))
                sortbayPaths << p;
        reidentify = reidentify || outcome->reidentifyLibrary;
        queued = queued || outcome->queuedInSortbay;
        if (outcome->markedCorrect)
            ++tally.markedCorrect;
        else
            ++tally.fixed;
        last = outcome;
    }
    if (!screen)
        co_return left;
    // `last` is none here when the single item was skipped, stopped or gone, and then no notice
    // appears.
    if (total == 1) {
        if (last)
            reportFixOutcome(screen.data(), last->warning ? NoticeSeverity::Warning : NoticeSeverity::Success,
                             last->message, QString(), last->pathsToQueue, last->reidentifyLibrary, links.notices,
                             last->queuedInSortbay);
        co_return left;
    }
    // `left` mixes skipped items with those not reached. Of five items, with one fixed, two
    // skipped and the fourth stopped, it holds 4, less 2 skipped: 2 unvisited.
    tally.unvisited = int(left.size()) - tally.skipped;
    if (const std::optional<FixPassReport> report = fixPassReport(tally))
        reportFixOutcome(screen.data(), report->severity, report->title, report->details, sortbayPaths, reidentify,
                         links.notices, queued);
    co_return left;
}

}  // namespace pel::views

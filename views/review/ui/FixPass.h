// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fixing the matches of several items one dialog after another: each outcome
// is gathered, and one report at the end says what the pass did; what was
// skipped or not reached is handed back to stay selected for another pass.

#include "views/review/ui/FixMatchRuns.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace pel::views {

// "Fixed 2, marked 1 as correct, skipped 1. Stopped with 3 still to go. 1 was no longer in the library."
QString fixPassSummary(int markedCorrect, int fixed, int gone, int skipped, int unvisited);

// What one pass did, as counted from its outcomes.
struct FixPassTally {
    int fixed = 0;
    int markedCorrect = 0;
    int skipped = 0;
    int gone = 0;
    int unvisited = 0;
    QStringList warnings;
};
// The report of a pass over several items: its lines and its severity.
struct FixPassReport {
    QString title;
    QString details;  // empty: none
    NoticeSeverity severity = NoticeSeverity::Success;
};
// None when nothing was fixed, marked correct, skipped or gone.
std::optional<FixPassReport> fixPassReport(const FixPassTally& tally);

struct FixPassLinks {
    FixMatchDialogLinks dialog;
    FixMatchNoticeLinks notices;
    // The dialog for one item; none: the fix-match dialog.
    std::function<QCoro::Task<std::optional<FixMatchOutcome>>(QWidget* view, FixMatchSubject item)> open;
};

// The pass over `items` in order. `refresh` (given the index) takes an item
// again just before its dialog, none there counting it as gone; without it
// the items are used as given. Answers the items skipped or not reached, in
// pass order.
QCoro::Task<QList<FixMatchSubject>> fixMatchesOneByOne(
    FixPassLinks links, QWidget* view, QList<FixMatchSubject> items,
    std::function<std::optional<FixMatchSubject>(int index)> refresh = {});

}  // namespace pel::views

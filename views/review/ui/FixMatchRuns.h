// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fixing several items one dialog after another, and the notice each
// outcome leaves over the screen.

#include "core/types/NoticeSeverity.h"
#include "views/review/ui/FixMatchDialog.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace pel::views {

struct FixMatchNoticeLinks {
    // Takes files into the Sortbay queue; none: not offered.
    std::function<void(QWidget* screen, QStringList paths)> sendToSortbay;
    // Starts an identification pass over the library; none: not started.
    std::function<void()> reidentifyLibrary;
    std::function<bool()> onlineMode;  // none: online
    // Starts the enrichment of the Sortbay queue; none: not started.
    std::function<void()> enrichQueue;
    // Opens the Sortbay over the screen; none: "Open Sortbay" is not offered.
    std::function<void(QWidget* screen)> openSortbay;
};

// The outcome as a notice over the screen, for 30 s; none for a skipped one.
void showFixMatchOutcomeNotice(QWidget* screen, const FixMatchOutcome& outcome, const FixMatchNoticeLinks& links);
// A fix's report over the screen, for 30 s: "Send to Sortbay" for the paths
// when there are any, and the identification pass started when asked and online.
// When files were `queued` in the Sortbay, its enrichment starts and the
// notice offers "Open Sortbay".
void reportFixOutcome(QWidget* screen, NoticeSeverity severity, const QString& title, const QString& details,
                      const QStringList& pathsToQueue, bool reidentifyLibrary, const FixMatchNoticeLinks& links,
                      bool queued = false);

// The dialog for one subject, then the notice of what it applied over the
// screen while that is still there: the one way every screen that opens Fix
// match for a single item reports its outcome.
QCoro::Task<> openFixMatchWithNotice(FixMatchDialogLinks links, FixMatchNoticeLinks notices, QWidget* context,
                                     FixMatchSubject subject);

// Walks the subjects one dialog after another: Stop or Cancel ends it, Skip
// goes on. Answers how many were fixed.
QCoro::Task<int> walkFixMatchItems(FixMatchDialogLinks links, FixMatchNoticeLinks notices, QWidget* context,
                                   QList<FixMatchSubject> subjects);

struct FixMatchWalkResult {
    int fixed = 0;
    QList<int> left;        // indexes of the subjects skipped or not reached
    int markedCorrect = 0;  // of the fixed, those only confirmed as they were
    int skipped = 0;
    int stillToGo = 0;  // not reached: the walk was stopped
    int gone = 0;       // passed over: their rows had gone
};
// The walk, each subject taken again just before its dialog by `refresh`
// (given its index): none there passes over a subject whose rows have gone.
QCoro::Task<FixMatchWalkResult> walkFixMatchSubjects(
    FixMatchDialogLinks links, FixMatchNoticeLinks notices, QWidget* context, QList<FixMatchSubject> subjects,
    std::function<std::optional<FixMatchSubject>(int index)> refresh = {});

}  // namespace pel::views

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Smart Purge command of the library browser: a confirmation, the run in
// the background behind a progress dialog, then the outcome: a notice when
// nothing was found, else the results dialog, where possible renames are
// settled one by one and the entries that stayed missing can be scheduled
// for removal after the grace window. Nothing here touches a file.

#include "core/ui/ContentDialog.h"
#include "jobs/cleanup/SmartPurge.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pel {

class BackgroundJobGate;
class NoticeBar;
class ProcessingCenter;

struct SmartPurgeFlowLinks {
    SmartPurgeService* service = nullptr;    // required
    BackgroundJobGate* gate = nullptr;       // none: the run starts at once
    ProcessingCenter* processing = nullptr;  // none: the scheduling is in no task list
    // Shows a notice bar over the view; none: the bar is dropped.
    std::function<void(NoticeBar* bar)> showNotice;
    // The confirmation; none: the kit's dialog.
    std::function<QCoro::Task<bool>(QWidget* context)> confirm;
    // The results dialog, shown and awaited; none: the kit's dialog.
    std::function<QCoro::Task<>(QWidget* context, SmartPurgeResult result, std::optional<QString> skipped)> showResults;
};

QCoro::Task<> runSmartPurgeInteractive(QWidget* view, SmartPurgeFlowLinks links);
QCoro::Task<> showSmartPurgeResults(QWidget* view, SmartPurgeFlowLinks links, SmartPurgeResult result);
// The number of rows scheduled; none when it failed (and was reported).
QCoro::Task<std::optional<qint64>> scheduleRemovalFromResults(QWidget* view, SmartPurgeFlowLinks links,
                                                              QList<SmartPurgeFinding> findings);

// "Scheduling 3 missing entries for removal in 15 days".
QString removalScheduleTitle(qsizetype count);
// "Remove 3 missing entries in 15 days".
QString removeMissingLabel(qsizetype count);
// The notice bars of the command.
NoticeBar* smartPurgeCompleteNotice(const std::optional<QString>& skipped);
NoticeBar* removalScheduledNotice(qint64 scheduled);
NoticeBar* entryKeptNotice();

// The results: moved (followed), missing and the possible renames still to
// settle; Accept and Remove act on one rename at once.
class SmartPurgeResultsDialog : public ContentDialog {
    Q_OBJECT
public:
    SmartPurgeResultsDialog(SmartPurgeResult result, std::optional<QString> skipped, SmartPurgeFlowLinks links,
                            QWidget* context, QWidget* parent = nullptr);

    const QList<SmartPurgeFinding>& pending() const { return m_pending; }
    QCoro::Task<> acceptPossibleRename(SmartPurgeFinding finding);
    QCoro::Task<> removePossibleRename(SmartPurgeFinding finding);

signals:
    void pendingChanged();

private:
    void redrawPending();
    void dropPending(const SmartPurgeFinding& finding);

    SmartPurgeResult m_result;
    QList<SmartPurgeFinding> m_pending;
    SmartPurgeFlowLinks m_links;
    QPointer<QWidget> m_context;
    QWidget* m_pendingBox = nullptr;
    QVBoxLayout* m_pendingRows = nullptr;
};

}  // namespace pel

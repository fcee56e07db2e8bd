// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/ui/SmartPurgeFlow.h"

#include "core/log/Log.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/work/BackgroundJobGate.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Takes the user from the question whether to scan, through the scan, to the decisions on what it
// found. runSmartPurgeInteractive asks first, runs the service's purge (through the job gate when
// there is one), then shows a notice if there were no findings or the results otherwise. Possible
// renames are settled row by row while the results dialog is open; missing entries are scheduled
// for removal only after its primary button has closed it. Hooks in SmartPurgeFlowLinks can
// replace the question, the results and the notices. The steps are coroutines, so widgets may
// vanish during a wait and are checked again afterwards.
constexpr int kGraceDays = int(kRemovalGraceSeconds / 86400);

// Just 1 takes the singular; 0 gives "entries", as in "0 entries".
QString entriesWord(qsizetype n)
{
    return n == 1 ? QStringLiteral("entry") : QStringLiteral("entries");
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    styleLabel(label, 11, TextTone::Primary, QFont::DemiBold);
    return label;
}

// A plain list of findings: a view over items, never a widget a row. It
// stands as tall as up to six of its rows in the font it has when shown (the
// window's scale sets that font after the list is made); a long name is cut
// in its middle, whole in its tooltip, rather than scrolled sideways over the
// rows.
class SmartPurgeFindingList : public QListWidget {
public:
    explicit SmartPurgeFindingList(QWidget* parent) : QListWidget(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // Lets the view measure one row for all, which fits sizeHint() using row 0 as the height
        // of each row.
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTextElideMode(Qt::ElideMiddle);
        // The fixed vertical policy makes the height from sizeHint() binding, so a layout neither
        // stretches nor squeezes the list.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The height is computed from the current font on each call. With a font height of 16 and rows
    // hinting 18, a row counts as max(18, 20) = 20; ten findings are capped at six rows, giving 6
    // * 20 + 4 = 124 with no frame. An empty list still gets the height of one row.
    QSize sizeHint() const override
    {
        const int row = std::max(count() > 0 ? sizeHintForRow(0) : 0, fontMetrics().height() + 4);
        const int rows = std::min(count(), 6);
        return {QListWidget::sizeHint().width(), row * std::max(rows, 1) + 2 * frameWidth() + 4};
    }
    // A width of 0 lets the dialog become narrower than the longest name, which is then elided;
    // the height may not shrink below the hint.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void changeEvent(QEvent* event) override
    {
        QListWidget::changeEvent(event);
        // Layouts keep the size hint they last read. Without updateGeometry() the list would keep
        // the height worked out for the old font.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            updateGeometry();
    }
};

// One builder for both sections: with `withNewName` a row reads "old  →  new", otherwise it shows
// the old name and keeps the full old path in the tooltip.
QListWidget* findingList(const QList<SmartPurgeFinding>& findings, bool withNewName, QWidget* parent)
{
    auto* list = new SmartPurgeFindingList(parent);
    list->setObjectName(withNewName ? QStringLiteral("smartPurgeMoved") : QStringLiteral("smartPurgeMissing"));
    for (const SmartPurgeFinding& f : findings) {
        // Constructing the item with the list as parent also appends it and gives the list
        // ownership, so there is no addItem() call.
        auto* item = new QListWidgetItem(list);
        if (withNewName) {
            // A finding without a new name repeats the old one, so the arrow never points at
            // nothing.
            const QString text = f.oldFileName + QStringLiteral("  →  ") + f.newFileName.value_or(f.oldFileName);
            item->setText(text);
            item->setToolTip(text);
        } else {
            item->setText(f.oldFileName);
            item->setToolTip(f.oldPath);
        }
    }
    return list;
}

// Only the primary button counts as yes; any other way of ending the dialog returns false and no
// scan starts.
QCoro::Task<bool> askToStart(QWidget* context)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Run Smart Purge?"), context));
    dialog->setContentText(
        QStringLiteral("This will scan your library for moved, renamed, or missing files.\n\nThe "
                       "scan runs in the background. You'll be shown results before any changes "
                       "are made."));
    dialog->setPrimaryButtonText(QStringLiteral("Start scan"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    co_return answer == ContentDialog::Result::Primary;
}

// Not awaited: it stays until the run ends or the user dismisses it.
ContentDialog* openProgressDialog(QWidget* context)
{
    auto* dialog = new ContentDialog(QStringLiteral("Running Smart Purge…"), context);
    // Nobody awaits or deletes this dialog, so closing it must free it. Callers need a guarded
    // pointer, since the user can dismiss it while the scan is still running.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("smartPurgeProgress"));
    auto* body = new QWidget(dialog);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new ProgressRing(20, 2.5, body));
    auto* text = new QLabel(QStringLiteral("Scanning library for moved, renamed, or missing files…"), body);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    dialog->setContent(body);
    dialog->setCloseButtonText(QStringLiteral("Dismiss"));
    // Non-modal, and shown rather than awaited, so the user can go on working and the calling
    // coroutine moves straight on to the scan.
    dialog->setModal(false);
    dialog->show();
    return dialog;
}

// Takes over `bar`, which the builders below create without a parent. It goes to the hook if set,
// else to the overlay found for `context`; with neither, or with a null context, it is deleted
// here so it does not leak. Callers must not touch the bar afterwards.
void showNoticeBar(const SmartPurgeFlowLinks& links, QWidget* context, NoticeBar* bar)
{
    if (links.showNotice) {
        links.showNotice(bar);
        return;
    }
    if (NoticeOverlay* overlay = context ? NoticeOverlay::of(context) : nullptr)
        overlay->showBar(bar);
    else
        delete bar;
}

// Without a gate the service is called directly; with one, the gate decides when the job runs.
// Exceptions from either path reach the caller through co_await.
QCoro::Task<SmartPurgeResult> purgeUnderGate(SmartPurgeService* service, BackgroundJobGate* gate)
{
    if (!gate) {
        SmartPurgeResult direct = co_await service->smartPurge();
        co_return direct;
    }
    // The job captures the bare service pointer, so the service must outlive the run. The function
    // object itself stays in this coroutine's frame until the gate has finished.
    std::function<QCoro::Task<SmartPurgeResult>()> job = [service] { return service->smartPurge(); };
    SmartPurgeResult gated = co_await gate->run(job);
    co_return gated;
}

}  // namespace

// For a count of 1 the text starts "Scheduling 1 missing entry", for 2 "Scheduling 2 missing
// entries". The days come from an integer division, so a part of a day in the grace period would
// be dropped.
QString removalScheduleTitle(qsizetype count)
{
    return QStringLiteral("Scheduling %1 missing %2 for removal in %3 days")
        .arg(count)
        .arg(entriesWord(count))
        .arg(kGraceDays);
}

QString removeMissingLabel(qsizetype count)
{
    return QStringLiteral("Remove %1 missing %2 in %3 days").arg(count).arg(entriesWord(count)).arg(kGraceDays);
}

// `skipped` decides the tone: only a run that left nothing unchecked may call the library clean;
// otherwise the bar is a warning carrying the reason.
NoticeBar* smartPurgeCompleteNotice(const std::optional<QString>& skipped)
{
    if (!skipped)
        return new NoticeBar(NoticeSeverity::Success, QStringLiteral("Smart Purge complete — library is clean"));
    return new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Smart Purge complete"), *skipped);
}

NoticeBar* removalScheduledNotice(qint64 scheduled)
{
    return new NoticeBar(NoticeSeverity::Success,
                         QStringLiteral("%1 %2 scheduled for removal in %3 days")
                             .arg(scheduled)
                             .arg(entriesWord(scheduled))
                             .arg(kGraceDays),
                         QStringLiteral("Entries restore automatically if their files come back before then."));
}

// Shown when the service answers that it did not remove a possible rename; the row stays in the
// results dialog so the user can try again.
NoticeBar* entryKeptNotice()
{
    return new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Entry kept"),
                         QStringLiteral("Its folder can't be reached right now, so PEL left it alone. Try again when "
                                        "the folder is back."));
}

// `links` is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first wait.
QCoro::Task<> runSmartPurgeInteractive(QWidget* view, SmartPurgeFlowLinks links)
{
    // Becomes null if the view is destroyed during one of the waits below; the raw `view` must not
    // be used after a wait until this has been checked.
    QPointer<QWidget> context(view);
    bool yes = false;
    if (links.confirm)
        yes = co_await links.confirm(view);
    else
        yes = co_await askToStart(view);
    // Also stops when the view was hidden while the question was open, so no scan starts for a
    // page the user has left.
    if (!yes || !context || !context->isVisible())
        co_return;
    QPointer<ContentDialog> progress(openProgressDialog(view));
    SmartPurgeResult result;
    try {
        result = co_await purgeUnderGate(links.service, links.gate);
    } catch (const std::exception& e) {
        // The progress dialog stays until dismissed; the log keeps why.
        logLine(QStringLiteral("smartPurge"), QStringLiteral("interactive run failed: ") + errorText(e));
        if (context)
            postAppNotice(context, QStringLiteral("Smart Purge could not finish"), std::nullopt, e);
        co_return;
    }
    if (!context || !context->isVisible())
        co_return;
    // Null when the user has already dismissed the dialog, which deletes itself on closing.
    if (progress)
        progress->close();
    // No findings means no results dialog, just a bar. Folders that were skipped still turn it
    // into a warning.
    if (result.total() == 0) {
        showNoticeBar(links, context, smartPurgeCompleteNotice(result.skipped.summary()));
        co_return;
    }
    QWidget* shown = context;
    co_await showSmartPurgeResults(shown, links, std::move(result));
}

// Shows the findings and, if the user chooses so, goes on to schedule the removal. With a
// showResults hook set, the hook takes over entirely and nothing is scheduled from here.
QCoro::Task<> showSmartPurgeResults(QWidget* view, SmartPurgeFlowLinks links, SmartPurgeResult result)
{
    // Read before `result` is moved into the hook below; afterwards its contents could no longer
    // be relied on.
    const std::optional<QString> skipped = result.skipped.summary();
    if (links.showResults) {
        co_await links.showResults(view, std::move(result), skipped);
        co_return;
    }
    QPointer<QWidget> context(view);
    // Kept apart from the dialog, which works on its own copy of the result, so the list is at
    // hand once the dialog has answered.
    const QList<SmartPurgeFinding> missing = result.flaggedMissing;
    ScopedDialog<SmartPurgeResultsDialog> dialog(new SmartPurgeResultsDialog(result, skipped, links, view, view));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // The view may have gone while the dialog was open, so the guarded pointer is read again
    // before scheduling on it.
    QWidget* still = context;
    if (answer == ContentDialog::Result::Primary && still)
        co_await scheduleRemovalFromResults(still, links, missing);
}

// Returns the number the service reports as scheduled, or nullopt when it threw. Progress goes to
// the processing center if there is one; a null center only leaves out that display.
QCoro::Task<std::optional<qint64>> scheduleRemovalFromResults(QWidget* view, SmartPurgeFlowLinks links,
                                                              QList<SmartPurgeFinding> findings)
{
    QPointer<QWidget> context(view);
    // Only findings with the missing verdict count towards the title, though the service gets the
    // whole list. Three findings of which two are missing read "Scheduling 2 missing entries".
    qsizetype count = 0;
    for (const SmartPurgeFinding& f : findings)
        count += f.verdict == SmartPurgeVerdict::missing ? 1 : 0;
    QPointer<ProcessingCenter> center(links.processing);
    BackgroundJobEntry entry;
    // The done and failed states below are built from this same entry, so they carry the same id
    // and start time.
    entry.id = QStringLiteral("missing_removal_schedule");
    entry.title = removalScheduleTitle(count);
    entry.state = ProcessingState::running;
    entry.startedAt = QDateTime::currentDateTime();
    if (center)
        center->upsert(entry);
    QElapsedTimer watch;
    watch.start();
    try {
        const qint64 scheduled = co_await links.service->scheduleMissingEntryRemoval(findings);
        if (center)
            center->upsert(entry.withStep(QStringLiteral("%1 scheduled in %2 ms").arg(scheduled).arg(watch.elapsed()))
                               .withState(ProcessingState::done)
                               .withFinishedAt(QDateTime::currentDateTime()));
        // Visibility decides only whether the bar appears; the scheduled count is returned either
        // way.
        if (context && context->isVisible())
            showNoticeBar(links, context, removalScheduledNotice(scheduled));
        co_return scheduled;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("smartPurge"), QStringLiteral("scheduling the removal failed: ") + errorText(e));
        if (center)
            center->upsert(entry.withError(QStringLiteral("The removal could not be scheduled"))
                               .withState(ProcessingState::failed)
                               .withFinishedAt(QDateTime::currentDateTime()));
        if (context && context->isVisible())
            postAppNotice(context, QStringLiteral("Could not schedule the removal"),
                          QStringLiteral("Try again from Cleanup → Missing entries."), e);
    }
    co_return std::nullopt;
}

// `m_pending` is filled from `m_result`, not from the parameter, which has been moved from by
// then. Members initialize in declaration order, so `m_result` must stay declared before
// `m_pending`.
SmartPurgeResultsDialog::SmartPurgeResultsDialog(SmartPurgeResult result, std::optional<QString> skipped,
                                                 SmartPurgeFlowLinks links, QWidget* context, QWidget* parent)
    : ContentDialog(QStringLiteral("Smart Purge results"), parent),
      m_result(std::move(result)),
      m_pending(m_result.pendingReconcile),
      m_links(std::move(links)),
      m_context(context)
{
    setObjectName(QStringLiteral("smartPurgeResults"));
    setMaximumWidth(640);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (skipped) {
        auto* bar = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Some folders were not checked"), *skipped,
                                  nullptr, true, body);
        // Not closable, so the note about unchecked folders stays beside the findings it
        // qualifies.
        bar->setClosable(false);
        column->addWidget(bar);
    }
    if (!m_result.repointed.isEmpty()) {
        column->addWidget(
            sectionLabel(QStringLiteral("Automatically updated (%1 moved):").arg(m_result.repointed.size()), body));
        column->addWidget(findingList(m_result.repointed, true, body));
    }
    if (!m_result.flaggedMissing.isEmpty()) {
        column->addWidget(
            sectionLabel(QStringLiteral("Missing (%1 not found anywhere):").arg(m_result.flaggedMissing.size()), body));
        auto* note = new QLabel(
            QStringLiteral("These entries are kept but marked missing — they no longer appear in pickers or scans. "
                           "Removing them below starts a grace period: entries are deleted only if the files still "
                           "haven't returned, and restore automatically if they do."),
            body);
        note->setWordWrap(true);
        styleLabel(note, 10, TextTone::Muted);
        column->addWidget(note);
        column->addWidget(findingList(m_result.flaggedMissing, false, body));
        // The primary button gets its text only when something is missing; its answer is what
        // leads showSmartPurgeResults to schedule the removal.
        setPrimaryButtonText(removeMissingLabel(m_result.flaggedMissing.size()));
    }
    // Created even when there are no possible renames, because redrawPending() expects both the
    // box and its layout; it must therefore be built before the call at the end.
    m_pendingBox = new QWidget(body);
    m_pendingRows = new QVBoxLayout(m_pendingBox);
    m_pendingRows->setContentsMargins(0, 0, 0, 0);
    m_pendingRows->setSpacing(4);
    column->addWidget(m_pendingBox);
    setContent(body);
    setCloseButtonText(QStringLiteral("Close"));
    redrawPending();
}

// Rebuilds the whole section from `m_pending`, so the rows and the number in the heading cannot
// drift apart as findings are settled.
void SmartPurgeResultsDialog::redrawPending()
{
    // takeAt() only detaches the layout item; its widget remains a child of the box. Both need
    // deleting, the widget first, because it is reached through the item.
    while (QLayoutItem* item = m_pendingRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Hiding the box when nothing is left also takes its empty space out of the dialog's column.
    m_pendingBox->setVisible(!m_pending.isEmpty());
    if (m_pending.isEmpty())
        return;
    m_pendingRows->addWidget(
        sectionLabel(QStringLiteral("Needs your review (%1 possible renames):").arg(m_pending.size()), m_pendingBox));
    // Possible renames are few: each row carries its two buttons.
    for (const SmartPurgeFinding& f : m_pending) {
        auto* row = new QWidget(m_pendingBox);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* names = new QLabel(f.oldFileName + QStringLiteral("  →  ") + f.newFileName.value_or(QString()), row);
        names->setToolTip(f.oldPath + QStringLiteral("\n→ ") + f.newPath.value_or(QString()));
        names->setMinimumWidth(0);
        line->addWidget(names, 1);
        auto* accept = new KitButton(QStringLiteral("Accept"), KitButton::Kind::Standard, row);
        accept->setObjectName(QStringLiteral("smartPurgeAccept"));
        auto* remove = new KitButton(QStringLiteral("Remove"), KitButton::Kind::Standard, row);
        remove->setObjectName(QStringLiteral("smartPurgeRemove"));
        // The handlers capture the finding by value: the loop reference ends with this call, and
        // `m_pending` shrinks as rows are settled.
        connect(accept, &QPushButton::clicked, this, [this, f] { acceptPossibleRename(f); });
        connect(remove, &QPushButton::clicked, this, [this, f] { removePossibleRename(f); });
        line->addWidget(accept);
        line->addWidget(remove);
        m_pendingRows->addWidget(row);
    }
}

// Removes every entry equal to the finding, so duplicates go together. The signal comes last, when
// the list and the rows already agree.
void SmartPurgeResultsDialog::dropPending(const SmartPurgeFinding& finding)
{
    m_pending.removeAll(finding);
    redrawPending();
    emit pendingChanged();
}

QCoro::Task<> SmartPurgeResultsDialog::acceptPossibleRename(SmartPurgeFinding finding)
{
    // The dialog can be closed and destroyed while the service works. `this` must not be touched
    // after the wait unless this pointer is still set.
    QPointer<SmartPurgeResultsDialog> self(this);
    SmartPurgeService* service = m_links.service;
    try {
        co_await service->reconcilePossibleRename(finding, true);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("smartPurge"), QStringLiteral("accepting a rename failed: ") + errorText(e));
    }
    if (self)
        self->dropPending(finding);
}

// Unlike accepting, removing can be declined: the service returns whether the entry was removed,
// and only true drops the row.
QCoro::Task<> SmartPurgeResultsDialog::removePossibleRename(SmartPurgeFinding finding)
{
    QPointer<SmartPurgeResultsDialog> self(this);
    SmartPurgeService* service = m_links.service;
    bool removed = false;
    try {
        removed = co_await service->reconcilePossibleRename(finding, false);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("smartPurge"), QStringLiteral("removing a rename failed: ") + errorText(e));
    }
    if (!self)
        co_return;
    if (removed) {
        dropPending(finding);
    } else if (m_context && m_context->isVisible()) {
        // The bar goes to the view the dialog was opened for, not to the dialog, and only while
        // that view is visible.
        showNoticeBar(m_links, m_context, entryKeptNotice());
    }
}

}  // namespace pel

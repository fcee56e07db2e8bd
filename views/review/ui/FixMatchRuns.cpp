// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ui/FixMatchRuns.h"

#include "core/log/Log.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SelectableRows.h"
#include "core/ui/UiScaleScope.h"
#include "core/ui/SettingsPieces.h"
#include "library/identify/HomeVideoRouting.h"
#include "library/identify/ManualSearch.h"
#include "views/library/MatchStatus.h"
#include "views/library/actions/Reclassify.h"
#include "library/identify/MatchStatusRule.h"
#include "library/metadata/MetadataRecords.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::views {

// Opens the fix-match dialog for one subject or for a row of them and turns each outcome into a
// notice on the screen that asked. Both entry paths await the dialog, then pass its outcome here,
// which leaves out skipped ones and hands the rest to reportFixOutcome to build the bar and start
// follow-up work through the links. Since the screen can be destroyed while a dialog is awaited,
// the coroutines hold it in a QPointer and test it again after each wait.
void showFixMatchOutcomeNotice(QWidget* screen, const FixMatchOutcome& outcome, const FixMatchNoticeLinks& links)
{
    if (!screen || outcome.skipped)
        return;
    reportFixOutcome(screen, outcome.warning ? NoticeSeverity::Warning : NoticeSeverity::Success, outcome.message,
                     QString(), outcome.pathsToQueue, outcome.reidentifyLibrary, links, outcome.queuedInSortbay);
}

// Each link is optional: an unset one only drops its own button or follow-up. A null screen ends
// the call before anything happens, so neither the queue lookup nor the library pass is started.
void reportFixOutcome(QWidget* screen, NoticeSeverity severity, const QString& title, const QString& details,
                      const QStringList& pathsToQueue, bool reidentifyLibrary, const FixMatchNoticeLinks& links,
                      bool queued)
{
    if (!screen)
        return;
    // The files just queued are looked up now, not at the queue's next pass.
    if (queued && links.enrichQueue)
        links.enrichQueue();
    QWidget* action = nullptr;
    KitButton* openButton = nullptr;
    if (!pathsToQueue.isEmpty() && links.sendToSortbay) {
        auto* send = new KitButton(QStringLiteral("Send to Sortbay"));
        send->setObjectName(QStringLiteral("fixMatchSendToSortbay"));
        send->setToolTip(QStringLiteral("Queue these files in the Sortbay so their names follow the corrected match."));
        // The click comes after this function has returned, so the handler keeps its own copies of
        // the paths and the callback, not the reference parameters.
        const QStringList paths = pathsToQueue;
        const auto sendTo = links.sendToSortbay;
        QPointer<QWidget> page(screen);
        QObject::connect(send, &QPushButton::clicked, send, [send, paths, sendTo, page] {
            // Disabled before the call so that a second click cannot send the same paths again.
            send->setEnabled(false);
            if (page)
                sendTo(page.data(), paths);
        });
        action = send;
    }
    if (queued && links.openSortbay) {
        auto* open = new KitButton(QStringLiteral("Open Sortbay"));
        open->setObjectName(QStringLiteral("fixMatchOpenSortbay"));
        const auto openSortbay = links.openSortbay;
        QPointer<QWidget> page(screen);
        QObject::connect(open, &QPushButton::clicked, open, [openSortbay, page] {
            if (page)
                openSortbay(page.data());
        });
        openButton = open;
        // The notice takes a single action widget, so two buttons are wrapped in one row without
        // margins.
        if (action) {
            auto* both = new QWidget;
            auto* row = new QHBoxLayout(both);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(action);
            row->addWidget(open);
            action = both;
        } else {
            action = open;
        }
    }
    auto* bar = new NoticeBar(severity, title, details, action);
    bar->setObjectName(QStringLiteral("fixMatchOutcome"));
    // Connected only here because the bar has to exist first. Qt runs slots in the order they were
    // connected, so the Sortbay is opened before the bar is asked to close.
    if (openButton)
        QObject::connect(openButton, &QPushButton::clicked, bar, [bar] { emit bar->closeRequested(); });
    ScreenNotices(screen).show(bar, kOutcomeNoticeMs);
    // Without an onlineMode callback the app counts as online.
    const bool on = !links.onlineMode || links.onlineMode();
    if (reidentifyLibrary && on && links.reidentifyLibrary)
        links.reidentifyLibrary();
}

QCoro::Task<> openFixMatchWithNotice(FixMatchDialogLinks links, FixMatchNoticeLinks notices, QWidget* context,
                                     FixMatchSubject subject)
{
    QPointer<QWidget> screen(context);
    const std::optional<FixMatchOutcome> outcome = co_await openFixMatchDialog(std::move(links), context, subject);
    if (outcome && screen)
        showFixMatchOutcomeNotice(screen.data(), *outcome, notices);
}

QCoro::Task<int> walkFixMatchItems(FixMatchDialogLinks links, FixMatchNoticeLinks notices, QWidget* context,
                                   QList<FixMatchSubject> subjects)
{
    // Left empty, so the walk uses each subject as it was passed in.
    const std::function<std::optional<FixMatchSubject>(int)> asGiven;
    const FixMatchWalkResult result =
        co_await walkFixMatchSubjects(std::move(links), std::move(notices), context, std::move(subjects), asGiven);
    co_return result.fixed;
}

// Shows the subjects one after another until the list ends, the user closes a dialog without an
// outcome, or the screen is gone. The indexes in the result refer to the list as passed in.
QCoro::Task<FixMatchWalkResult> walkFixMatchSubjects(FixMatchDialogLinks links, FixMatchNoticeLinks notices,
                                                     QWidget* context, QList<FixMatchSubject> subjects,
                                                     std::function<std::optional<FixMatchSubject>(int index)> refresh)
{
    QPointer<QWidget> screen(context);
    FixMatchWalkResult result;
    const int count = int(subjects.size());
    int i = 0;
    for (; i < count; ++i) {
        if (!screen)
            break;
        // Asked for just before its dialog opens, so a subject can reflect what earlier fixes in
        // the walk changed. No value means it no longer exists: it is counted as gone and is not
        // listed in left.
        std::optional<FixMatchSubject> subject = refresh ? refresh(i) : std::optional<FixMatchSubject>(subjects[i]);
        if (!subject) {
            ++result.gone;
            continue;
        }
        // A lone subject gets no step numbers. The count includes gone subjects, so with the
        // second of three gone the steps read 1 of 3, then 3 of 3.
        if (count >= 2) {
            subject->walkIndex = i + 1;
            subject->walkCount = count;
        }
        // The links are copied, not moved, because the next round needs them again.
        const std::optional<FixMatchOutcome> outcome = co_await openFixMatchDialog(links, screen.data(), *subject);
        if (!outcome || !screen)
            break;
        if (outcome->skipped) {
            result.left << i;
            ++result.skipped;
            continue;
        }
        ++result.fixed;
        if (outcome->markedCorrect)
            ++result.markedCorrect;
        showFixMatchOutcomeNotice(screen.data(), *outcome, notices);
    }
    // After a break, i still points at the subject the walk stopped on, so that one is included.
    // Closing the second of three dialogs gives i = 1, stillToGo = 2 and adds 1 and 2 to left.
    // Skipped subjects are in left too but not in stillToGo; after a full walk stillToGo is 0.
    result.stillToGo = count - i;
    for (; i < count; ++i)
        result.left << i;
    co_return result;
}

}  // namespace pel::views

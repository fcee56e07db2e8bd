// SPDX-License-Identifier: GPL-3.0-or-later
// The buttons each row of the Match Checker's list shows, and what pressing one does.
#include "servers/matchcheck/ui/MatchCheckerScreen.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/KitControls.h"
#include "core/ui/RowSelection.h"
#include "servers/matchcheck/ServerItemLinks.h"
#include "servers/matchcheck/ui/DisagreementAdvice.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"

#include <QListView>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace pel::matchcheck {

namespace {

// Both layouts hang this text on their watch button, so an audit row and a comparison row explain
// the action in the same words.
const QString kWatchHereTip = QStringLiteral(
    "Play the file your server has for this item, here in PEL, to confirm the match. The server's own file, no "
    "transcode. If PEL cannot play it, the server button opens it there.");

QString renameFileTip(const QString& suggestedName)
{
    return QStringLiteral("Renames the file on disk to ") + suggestedName +
           QStringLiteral(". Your server keeps its own match. Undo it from Track Record.");
}

// Names an item by what it is, not by its row number, because the rows can move while an action is
// awaited. The line breaks keep the parts apart, so "a" + "bc" and "ab" + "c" give different keys.
// A missing guid counts as an empty one. The issue type is left out, so two findings on the same
// item and server are busy together.
QString busyKey(const ServerMatchIssue& issue)
{
    return issue.serverName + u'\n' + issue.filePath + u'\n' + issue.serverGuid.value_or(QString());
}

}  // namespace

// Works the buttons out afresh from the checker's state, the links and m_busy, and stores nothing.
// The delegates ask through the callback set in buildIssueList, and pressRow asks again when it
// fills the More menu. An index from another kind of model, or a row out of range, gets no
// buttons.
RowButtons MatchCheckerScreen::rowButtons(const QModelIndex& index) const
{
    RowButtons out;
    const auto* model = qobject_cast<const MatchIssueModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->rowCount())
        return out;
    const BackgroundTaskState& s = m_links.checker->state();
    const bool busy = s.scanning || s.fixing;
    // Fixing needs both the issue store and the server connections. With either one missing the
    // fix button is greyed on a group header and left out on an issue row.
    const bool fixes = m_links.store && m_links.connections;
    const bool audit = model->layout() == MatchIssueModel::Layout::audit;
    const MatchIssueModel::Entry& e = model->entry(index.row());
    using Type = MatchIssueModel::EntryType;
    switch (e.type) {
        case Type::serverHeader:
            // A running scan greys this out but a fix run does not, unlike Recheck and Ignore on
            // the audit rows, which wait for both.
            out.buttons.append({RowAction::recheckServer, QStringLiteral("Re-check"), false, !s.scanning,
                                QStringLiteral("Re-check just this server now")});
            break;
        case Type::scanBanner:
            // Once a scan was started for this server, the first button stays as a disabled label
            // and a second one appears. That second one ends in the same recheckServer call as the
            // header's Re-check.
            if (!m_scanStarted.contains(e.server)) {
                out.buttons.append({RowAction::startScan, QStringLiteral("Start library scan"), false, true, {}});
            } else {
                out.buttons.append({RowAction::startScan, QStringLiteral("Scan started"), false, false, {}});
                out.buttons.append(
                    {RowAction::recheckWhenDone, QStringLiteral("Re-check when done"), false, !s.scanning,
                     QStringLiteral("Click once the server finishes scanning to re-check just this server")});
            }
            break;
        case Type::groupHeader:
            // Group headers carry buttons in the audit layout only; in the comparison they stay
            // bare.
            if (audit)
                out.buttons.append(
                    {RowAction::copyTitle, QStringLiteral("Copy title"), false, true, QStringLiteral("Copy title")});
            // A group without a fixable issue gets no fix button at all, while a group that has
            // one keeps the button and greys it during a scan or fix.
            if (audit && e.fixable > 0)
                out.buttons.append(
                    {RowAction::fixGroup,
                     QStringLiteral("Fix ") + e.title + QStringLiteral(" on ") + serverKindLabel(e.serverType),
                     false,
                     fixes && !busy,
                     {}});
            break;
        case Type::sectionHeader: break;
        case Type::issue: {
            const ServerMatchIssue& issue = model->issues()[e.issue];
            // A row whose action is still running shows the busy mark in place of its buttons, so
            // it offers nothing to press until runRowAction takes its key out again.
            if (m_busy.contains(busyKey(issue))) {
                out.busy = true;
                break;
            }
            const QString server = serverKindLabel(issue.serverType);
            // Playing here needs the play link and a server id that is present and not empty. An
            // item without an id gets no watch button.
            const bool watch = bool(m_links.play) && issue.serverGuid && !issue.serverGuid->isEmpty();
            // One of the two ids is enough to tell the server what to match.
            const bool localIds = issue.localTmdbId || issue.localTvdbId;
            if (audit) {
                if (watch)
                    out.buttons.append({RowAction::watchHere, QStringLiteral("Watch here"), true, true, kWatchHereTip});
                if (serverLinkOf(s, issue))
                    out.buttons.append(
                        {RowAction::openOnServer, openOnServerLabel(issue.serverType), false, true,
                         QStringLiteral("Open this item in your media server to watch it and confirm the match "
                                        "yourself")});
                out.buttons.append({RowAction::recheck, QStringLiteral("Recheck"), false, !busy,
                                    QStringLiteral("Re-check just this one item against your server now")});
                out.buttons.append({RowAction::ignore, QStringLiteral("Ignore"), false, !busy, {}});
                // Needs a suggested name, the store and the rename link together. Unlike Recheck
                // and Ignore, the button stays enabled during a scan or fix.
                if (issue.suggestedName && m_links.store && m_links.followRename)
                    out.buttons.append({RowAction::renameFile, QStringLiteral("Rename the file"), true, true,
                                        renameFileTip(*issue.suggestedName)});
                if (fixes && localIds)
                    out.buttons.append({RowAction::fixOnServer, QStringLiteral("Fix on ") + server, false, !busy,
                                        QStringLiteral("Sets ") + server +
                                            QStringLiteral(" to the match PEL has. The file on disk is not touched. "
                                                           "Undo it from Track Record.")});
                break;
            }
            // The comparison: the recommended way out, the others under More.
            QList<RowButton> offered;
            // Keeps the order in which availableAdviceActions lists the actions. One whose link is
            // missing is dropped here, so it can become neither the main button nor a reason to
            // show More.
            for (AdviceAction a : availableAdviceActions(issue, model->localFileMissing(index))) {
                if (a == AdviceAction::fixOnServer && fixes)
                    offered.append({RowAction::fixOnServer, adviceActionLabel(a, issue.serverType), false, !busy, {}});
                else if (a == AdviceAction::renameFile && m_links.store && m_links.followRename)
                    offered.append({RowAction::renameFile, adviceActionLabel(a, issue.serverType), false, true,
                                    issue.suggestedName ? renameFileTip(*issue.suggestedName) : QString()});
                else if (a == AdviceAction::watchHere && watch)
                    offered.append(
                        {RowAction::watchHere, adviceActionLabel(a, issue.serverType), false, true, kWatchHereTip});
                else if (a == AdviceAction::ignore && m_links.store)
                    offered.append({RowAction::ignore, adviceActionLabel(a, issue.serverType), false, true, {}});
                else if (a == AdviceAction::identify && m_links.store && m_links.openFixMatch)
                    offered.append({RowAction::identify, adviceActionLabel(a, issue.serverType), false, true, {}});
            }
            const DisagreementAdvice* advice = model->adviceAt(index);
            // Without advice this stays empty and is compared with the labels like any other text.
            const QString recommended = advice ? adviceActionLabel(advice->recommended, issue.serverType) : QString();
            // The main button is found by its label, so the offered buttons and the recommendation
            // must both take their text from adviceActionLabel. If the recommended action was
            // dropped above, the row has no main button and the rest sit under More. The loop
            // stops right after takeAt, which shifts the later positions.
            for (qsizetype i = 0; i < offered.size(); ++i)
                if (offered[i].label == recommended) {
                    RowButton main = offered.takeAt(i);
                    main.primary = true;
                    out.buttons.append(main);
                    break;
                }
            // Three offered actions with one recommended give a main button and More for the other
            // two. One offered action that is also the recommended one gives no More.
            if (!offered.isEmpty())
                out.buttons.append({RowAction::more, QStringLiteral("More"), false, true, {}});
            break;
        }
    }
    return out;
}

// Server and group actions are handled first and return. What is left concerns one issue: it runs
// at once, or for More opens a menu whose entries run the same way.
void MatchCheckerScreen::pressRow(const QModelIndex& index, RowAction action, QPoint globalPos)
{
    const auto* model = qobject_cast<const MatchIssueModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->rowCount())
        return;
    // A copy, so the server and title stay readable even if the action resets the model.
    const MatchIssueModel::Entry e = model->entry(index.row());
    switch (action) {
        case RowAction::recheckServer:
        case RowAction::recheckWhenDone: recheckServer(e.server); return;
        case RowAction::startScan: startLibraryScanAndWatch(e.server, e.serverType); return;
        case RowAction::copyTitle: copyToClipboardWithNotice(this, e.title, QStringLiteral("title")); return;
        // Collects the group again from the model's issues by server, issue type and title, the
        // same title text the header shows. Going through the issues and not the rows makes the
        // result independent of how the rows are laid out.
        case RowAction::fixGroup: {
            QList<ServerMatchIssue> group;
            for (const ServerMatchIssue& issue : model->issues())
                if (issue.serverName == e.server && issue.issueType == e.issueType &&
                    issueGroupTitle(issue, QStringLiteral("Unknown")) == e.title && isFixableIssue(issue))
                    group.append(issue);
            const std::optional<QList<ServerMatchIssue>> chosen(group);
            const std::optional<QString> title(e.title);
            autoFixIssues(chosen, title);
            return;
        }
        default: break;
    }
    const ServerMatchIssue* found = model->issueAt(index);
    if (!found)
        return;
    // Copied out of the model because the action, or a menu entry pressed later, can outlast the
    // row.
    const ServerMatchIssue issue = *found;
    if (action != RowAction::more) {
        runRowAction(issue, action);
        return;
    }
    // Every offered action but the main one, in menu order.
    RowButtons buttons = rowButtons(index);
    // popup returns at once, so the menu has to live on the heap. The close attribute deletes it
    // when it closes, and the parent covers the case where the screen goes first.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("match-row-more"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    bool skippedMain = false;
    QList<RowButton> rest;
    const DisagreementAdvice advice = adviceForIssue(issue);
    const QString recommended = adviceActionLabel(advice.recommended, issue.serverType);
    for (AdviceAction a : availableAdviceActions(issue, model->localFileMissing(index))) {
        const QString label = adviceActionLabel(a, issue.serverType);
        const auto offered = std::find_if(buttons.buttons.begin(), buttons.buttons.end(),
                                          [&label](const RowButton& b) { return b.label == label; });
        // The recommended action is skipped only if the row already shows it as a button.
        // Otherwise it is listed here like the others.
        if (label == recommended && offered != buttons.buttons.end() && !skippedMain) {
            skippedMain = true;
            continue;
        }
        // Starts as ignore, and the chain below replaces it. An advice action with no row action
        // of its own falls to the last branch and is left out.
        RowAction id = RowAction::ignore;
        if (a == AdviceAction::fixOnServer)
            id = RowAction::fixOnServer;
        else if (a == AdviceAction::watchHere)
            id = RowAction::watchHere;
        else if (a == AdviceAction::identify)
            id = RowAction::identify;
        else if (a == AdviceAction::renameFile)
            id = RowAction::renameFile;
        else if (a != AdviceAction::ignore)
            continue;
        // Leaves out an action whose link is missing: renaming, for instance, needs both the store
        // and followRename.
        if ((id == RowAction::fixOnServer && !(m_links.store && m_links.connections)) ||
            (id == RowAction::renameFile && !(m_links.store && m_links.followRename)) ||
            (id == RowAction::watchHere && !m_links.play) || (id == RowAction::ignore && !m_links.store) ||
            (id == RowAction::identify && !(m_links.store && m_links.openFixMatch)))
            continue;
        QAction* item = menu->addAction(label);
        // The issue and action are captured by value, since the row may be gone by the time the
        // entry is pressed.
        connect(item, &QAction::triggered, this, [this, issue, id] { runRowAction(issue, id); });
    }
    menu->popup(globalPos);
}

// Takes the issue by value so the coroutine holds its own copy across the awaits. One action at a
// time runs per item: a second press on a busy item returns without doing anything.
QCoro::Task<> MatchCheckerScreen::runRowAction(ServerMatchIssue issue, RowAction action)
{
    const QString key = busyKey(issue);
    if (m_busy.contains(key))
        co_return;
    // Marked before the first await, so a press that arrives while the action runs already finds
    // the key.
    m_busy.insert(key);
    m_view->viewport()->update();
    m_busyTurn->start();
    // Turns null if the screen is destroyed during an await. It is tested below before any member
    // is used again.
    QPointer<MatchCheckerScreen> screen(this);
    try {
        switch (action) {
            case RowAction::watchHere: co_await watchHere(issue); break;
            case RowAction::openOnServer: openOnServer(issue); break;
            case RowAction::recheck: co_await recheckIssue(issue); break;
            case RowAction::ignore: co_await ignoreIssue(issue); break;
            case RowAction::fixOnServer: co_await fixIssue(issue); break;
            case RowAction::identify: co_await identifyIssue(issue); break;
            case RowAction::renameFile: co_await renameIssueFile(issue); break;
            default: break;
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("[MatchCheckerView]"), QStringLiteral("row action failed: ") + errorText(e));
    }
    if (!screen)
        co_return;
    // With two busy rows, the first to finish leaves the timer running for the other; the last one
    // stops it.
    m_busy.remove(key);
    if (m_busy.isEmpty())
        m_busyTurn->stop();
    // The timer may have stopped, so this repaint is what brings the row's buttons back.
    m_view->viewport()->update();
}

}  // namespace pel::matchcheck

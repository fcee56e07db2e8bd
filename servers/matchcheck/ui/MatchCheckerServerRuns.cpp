// SPDX-License-Identifier: GPL-3.0-or-later
// The Match Checker's runs across servers: the header's audit or scan, the
// automatic fix runs, the pull of server changes, the review and push, the
// daily switch and the re-audit of one server after its library scan.
#include "servers/matchcheck/ui/MatchCheckerScreen.h"

#include "core/log/Log.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "servers/matchcheck/PathMapping.h"

#include <QCoro/QCoroTimer>
#include <QListView>

namespace pel::matchcheck {

// The stored setting is written first and m_autoRunEnabled follows only after the write succeeded,
// so after a failure refresh() still works from the old value. Without a setAutoRun link nothing
// happens.
QCoro::Task<> MatchCheckerScreen::setServerAuditAutoRun(bool enabled)
{
    if (!m_links.setAutoRun)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    // A copy of the link, because m_links goes away with the screen while the write may still be
    // running.
    const auto write = m_links.setAutoRun;
    try {
        co_await write(enabled);
    } catch (const std::exception& e) {
        // The switch goes back to what is stored; nothing is shown.
        logTagged(QStringLiteral("MatchCheckerView"),
                  QStringLiteral("Could not save the daily audit switch: ") + errorText(e));
        if (screen)
            screen->refresh();
        co_return;
    }
    if (!screen)
        co_return;
    m_autoRunEnabled = enabled;
    refresh();
}

// Needs both the store and the connections, else no dialog opens. The dialog gets copies of this
// screen's links, and the task ends when the dialog does. m_reviewDialog is a QPointer, so it
// turns null by itself once the dialog is destroyed.
QCoro::Task<> MatchCheckerScreen::openReviewPush()
{
    if (!m_links.store || !m_links.connections)
        co_return;
    ReviewPushLinks links;
    links.store = m_links.store;
    links.connections = m_links.connections;
    links.onlineMode = m_links.onlineMode;
    links.confirm = m_links.confirm;
    ScopedDialog<ReviewPushDialog> dialog(new ReviewPushDialog(links, this));
    m_reviewDialog = dialog.get();
    co_await askAwaited(dialog.get());
}

// Two empty values mean every fixable issue of the current tab, asked about under the general
// title.
QCoro::Task<> MatchCheckerScreen::autoFixAll()
{
    co_await autoFixIssues(std::nullopt, std::nullopt);
}

// Runs in four steps: pick the fixable issues, ask, run the fixes for the tab's kind, report. An
// absent list means the whole tab, while a given but empty list ends in the "nothing fixable"
// warning. The arguments are taken by value because the coroutine is suspended several times and a
// caller's references could be gone by then.
QCoro::Task<> MatchCheckerScreen::autoFixIssues(std::optional<QList<ServerMatchIssue>> issues,
                                                std::optional<QString> groupTitle)
{
    if (!m_links.store || !m_links.connections)
        co_return;
    if (!online()) {
        notice(NoticeSeverity::Warning, QStringLiteral("Auto-fix requires online mode"));
        co_return;
    }
    // Read once, before the question is asked, so that the wording, the fix route and the notice
    // all belong to the same tab even if the user switches tabs meanwhile.
    const bool audit = m_links.checker->state().tab == MatchCheckerTab::serverAudit;
    QList<ServerMatchIssue> fixable;
    const QList<ServerMatchIssue> all =
        issues ? *issues : (audit ? m_links.checker->state().auditIssues : m_comparison);
    for (const ServerMatchIssue& i : all)
        if (isFixableIssue(i))
            fixable.append(i);
    // Counts the fixable issues, not the listed ones: with 5 issues of which 2 are fixable, the
    // button reads "Fix 2" on the audit tab and "Fix 2 issues" on the comparison tab, and the
    // closing notice gets 2 as its total.
    const int count = int(fixable.size());
    if (count == 0) {
        notice(NoticeSeverity::Warning, audit ? QStringLiteral("No auto-fixable items — the rest need a manual match")
                                              : QStringLiteral("No fixable issues — need local TVDB/TMDB IDs"));
        co_return;
    }
    const QString s = count == 1 ? QString() : QStringLiteral("s");
    QString askTitle;
    QString askText;
    QString askConfirm;
    if (audit) {
        askTitle = groupTitle ? QStringLiteral("Fix ") + *groupTitle + QStringLiteral(" on server")
                              : QStringLiteral("Fix all matches on server");
        askText = QStringLiteral(
                      "This will set the match on your media servers for %1 item%2 using the titles PEL "
                      "detected from the file names.\n\nThis changes metadata on your servers.")
                      .arg(count)
                      .arg(s);
        askConfirm = QStringLiteral("Fix %1").arg(count);
    } else {
        askTitle = QStringLiteral("Auto-fix all issues");
        askText = QStringLiteral(
                      "This will call fixMatch on your media servers for %1 issue%2. Each server will be "
                      "told to re-match using your local TVDB/TMDB IDs.\n\nThis changes metadata on your "
                      "servers.")
                      .arg(count)
                      .arg(s);
        askConfirm = QStringLiteral("Fix %1 issue%2").arg(count).arg(s);
    }
    const bool yes = co_await ask(askTitle, askText, askConfirm);
    if (!yes)
        co_return;
    // From here on the run must survive the closing of the screen. All it needs from m_links is
    // therefore copied or held by pointer first, and the screen itself is reached only after a
    // check of this QPointer.
    QPointer<MatchCheckerScreen> screen(this);
    MatchChecker* checker = m_links.checker;
    ServerMatchChecker* store = m_links.store;
    ProcessingCenter* processing = m_links.processing;
    const FixLimits limits = m_links.limits;
    const auto connectionsOf = m_links.connections;
    const auto fixBatch = m_links.fixBatch;
    // The flag sits on the checker, which outlives the screen, and has to be paired with the
    // setFixing(false) at the end. For that reason nothing in the try block returns early.
    checker->setFixing(true);
    try {
        const ConnectionsByType connections = co_await connectionsOf();
        FixRunNotice shown;
        if (audit) {
            // runAuditFixes is handed the processing center itself, so this branch keeps no entry
            // of its own. Only the issues reported as fixed leave the audit list; the others stay
            // there for another try.
            const ServerFixOutcome outcome =
                co_await runAuditFixes(processing, connections, store->database(), fixable, limits);
            checker->removeAuditIssues(outcome.fixedIssues, AuditRemoval::changedOnServer);
            shown = auditFixNotice(outcome, count);
        } else {
            // Shared by the batch, which gets its address, and the progress callback, which holds
            // a reference. It lives in this block, so the callback must not be kept or called
            // after the batch has completed.
            FixTiming timing;
            // The fixed id is how the progress callback and the closing steps find the entry
            // again.
            const QString entryId = QStringLiteral("match_check_autofix");
            if (processing) {
                BackgroundJobEntry entry;
                entry.id = entryId;
                entry.title = QStringLiteral("Fixing matches on your servers");
                entry.state = ProcessingState::running;
                entry.startedAt = QDateTime::currentDateTime();
                processing->upsert(entry);
            }
            const std::function<void(int, int)> progress = [processing, entryId, &timing](int done, int total) {
                if (!processing)
                    return;
                // The entry is looked up afresh on each call, and when it is no longer there the
                // progress is dropped instead of bringing the entry back.
                std::optional<BackgroundJobEntry> e = processing->findById(entryId);
                if (!e)
                    return;
                // `done` counts finished items while the text names the one in work: done 3 of 12
                // gives "item 4 of 12". At 12 of 12 the last text stays, since "item 13 of 12"
                // would be wrong, but the numbers below still move on.
                if (done < total)
                    e->step = QStringLiteral("item %1 of %2").arg(done + 1).arg(total) + timing.eachSuffix();
                e->done = done;
                e->total = total;
                processing->upsert(*e);
            };
            // Stays empty when the batch throws. The exception is kept, the processing entry is
            // closed as failed, and then it is thrown again for the outer handler to show. The
            // dereference further down is thus reached only with a result.
            std::optional<ServerFixBatchResult> ran;
            std::exception_ptr failure;
            try {
                if (fixBatch)
                    ran = co_await fixBatch(*store, connections, fixable, progress, &timing, limits);
                else
                    ran = co_await fixIssuesOnServers(*store, connections, fixable, progress, &timing, limits);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                // The entry must not stay "running" in the processing history.
                if (processing) {
                    if (std::optional<BackgroundJobEntry> e = processing->findById(entryId)) {
                        e->step = QStringLiteral("The fix could not be completed");
                        e->state = ProcessingState::failed;
                        e->finishedAt = QDateTime::currentDateTime();
                        processing->upsert(*e);
                    }
                }
                std::rethrow_exception(failure);
            }
            const ServerFixBatchResult batch = *ran;
            // With nothing fixed there is no reason to have the servers refresh. Otherwise each
            // connection is refreshed in turn, not just the ones whose items changed, within
            // limits.refresh.
            if (batch.fixed > 0)
                for (const std::shared_ptr<servers::MediaServerConnection>& c : std::as_const(connections))
                    co_await refreshWithin(c, limits.refresh, QStringLiteral("post-fix library refresh failed: "));
            if (processing) {
                if (std::optional<BackgroundJobEntry> e = processing->findById(entryId)) {
                    // A partial result such as "fixed 3 of 5" still ends as done; the failed state
                    // is kept for a batch that threw.
                    e->step = QStringLiteral("fixed %1 of %2").arg(batch.fixed).arg(count) + timing.perChangeSuffix();
                    e->state = ProcessingState::done;
                    e->finishedAt = QDateTime::currentDateTime();
                    processing->upsert(*e);
                }
            }
            logLine(QStringLiteral("[MatchCheckerView]"),
                    QStringLiteral("auto-fix: fixed %1 of %2; ").arg(batch.fixed).arg(count) + timing.logFields());
            shown = comparisonFixNotice(batch, timing, count);
            // Comes before the notice, so the list has been read again when the result appears.
            // The reload suspends too, which is why the screen is checked once more below.
            if (screen)
                co_await reloadComparison();
        }
        // notice() takes milliseconds, hence the factor: a count of 8 becomes 8000.
        if (screen)
            notice(shown.warning ? NoticeSeverity::Warning : NoticeSeverity::Success, shown.title, shown.text,
                   int(shown.shownFor.count() * 1000));
    } catch (const std::exception& e) {
        if (screen)
            postAppNotice(screen->m_noticeHost, QStringLiteral("Could not fix these matches"),
                          QStringLiteral("Try again, or fix them one at a time."), e);
    }
    // Reached after a finished run as well as after a caught exception, and without a check of the
    // screen, because the flag belongs to the checker.
    checker->setFixing(false);
}

// Does nothing without a pull link and only warns when offline. The link is copied because the
// pull may outlast the screen; in that case the counts are simply not shown.
QCoro::Task<> MatchCheckerScreen::pullFromServers()
{
    if (!m_links.pull)
        co_return;
    if (!online()) {
        notice(NoticeSeverity::Warning, QStringLiteral("Sync requires online mode"));
        co_return;
    }
    QPointer<MatchCheckerScreen> screen(this);
    const auto pull = m_links.pull;
    const PullCounts counts = co_await pull();
    if (screen)
        notice(NoticeSeverity::Success, pullNotice(counts));
}

// Stores the prefix and then starts the same run as the header's button. When the save reports
// false it ends without a notice or a run.
QCoro::Task<> MatchCheckerScreen::savePathMapping(qint64 connectionId, QString prefix)
{
    if (!m_links.store)
        co_return;
    // Holding a share of the flag keeps it readable after the screen is gone, when m_alive itself
    // no longer may be touched. It is checked after the save and again in the handler, since
    // runPrimary suspends as well.
    const std::shared_ptr<bool> alive = m_alive;
    try {
        const bool saved = co_await saveServerPathPrefix(m_links.store->database(), connectionId, prefix);
        if (!*alive || !saved)
            co_return;
        notice(NoticeSeverity::Success, QStringLiteral("Path mapping saved"),
               QStringLiteral("Re-scanning so we can see whether \"") + prefix +
                   QStringLiteral("\" lines up with your library."));
        co_await runPrimary(false);
    } catch (const std::exception& e) {
        if (*alive)
            postAppNotice(m_noticeHost, QStringLiteral("Could not save the path mapping"),
                          QStringLiteral("Check both paths are spelled the way they appear on disk, then save again."),
                          e);
    }
}

// The tab at the moment of the call decides between audit and library scan, and the choice is kept
// for the whole run. `full` matters only to the audit; a comparison scan ignores it. Failures come
// back in result.error, and each await is followed by a check that the screen still exists before
// a member is used.
QCoro::Task<> MatchCheckerScreen::runPrimary(bool full)
{
    const std::shared_ptr<bool> alive = m_alive;
    MatchChecker* checker = m_links.checker;
    const bool audit = checker->state().tab == MatchCheckerTab::serverAudit;
    if (!online()) {
        if (audit)
            notice(NoticeSeverity::Warning, QStringLiteral("Server audit requires online mode"),
                   QStringLiteral("Enable Online Mode in Settings to look up the correct matches."));
        else
            notice(NoticeSeverity::Warning, QStringLiteral("Match checking requires online mode"),
                   QStringLiteral("Enable Online Mode in Settings to scan media servers."));
        co_return;
    }
    AuditRunResult result;
    if (audit) {
        // The second argument is the inverse of `full`: a plain audit passes true, a full re-audit
        // false. recheckServer and watchServerScan also pass false, but name one server in the
        // third argument, which is left empty here.
        result = co_await checker->runAudit(std::nullopt, !full, std::nullopt);
    } else {
        result = co_await checker->scanAgainstLibrary();
    }
    if (!*alive)
        co_return;
    // Done before the error is looked at, so the list is read again even after a scan that ended
    // in an error. An audit needs no such step here.
    if (!audit)
        co_await reloadComparison();
    if (!*alive)
        co_return;
    if (result.error) {
        if (audit)
            postAppNotice(m_noticeHost, QStringLiteral("Could not check your matches against your servers"),
                          QStringLiteral("Check your servers are reachable, then try again."), *result.error);
        else
            postAppNotice(m_noticeHost, QStringLiteral("Could not finish the match scan"),
                          QStringLiteral("Check you are online, then try again."), *result.error);
        co_return;
    }
    // An audit reports only its findings, as in "Found 1 match issue to review" or "Found 3 match
    // issues to review". A comparison scan also passes on how many issues it cleared.
    if (audit) {
        if (result.issues == 0)
            notice(NoticeSeverity::Success, QStringLiteral("No match issues found"));
        else
            notice(NoticeSeverity::Warning, QStringLiteral("Found %1 match issue%2 to review")
                                                .arg(result.issues)
                                                .arg(result.issues == 1 ? QString() : QStringLiteral("s")));
        co_return;
    }
    notice(result.issues == 0 ? NoticeSeverity::Success : NoticeSeverity::Warning,
           scanOutcomeTitle(result.issues, result.cleared));
}

// The waits of watchServerScan go through here, so a given wait link can replace the real timer.
// After the await no member is touched, as the screen may have closed during the wait.
QCoro::Task<> MatchCheckerScreen::pause(std::chrono::milliseconds duration)
{
    if (m_links.wait) {
        const auto wait = m_links.wait;
        co_await wait(duration);
        co_return;
    }
    co_await QCoro::sleepFor(duration);
}

// Starts the audit with the same false as a full re-audit, limited to this server by the third
// argument. The screen is checked before the notice because the audit can outlast it.
QCoro::Task<> MatchCheckerScreen::recheckServer(QString serverName)
{
    QPointer<MatchCheckerScreen> screen(this);
    const std::optional<bool> deep;
    const std::optional<QString> only(serverName);
    const AuditRunResult result = co_await m_links.checker->runAudit(deep, false, only);
    if (!screen)
        co_return;
    if (!result.error)
        notice(NoticeSeverity::Success, serverName + QStringLiteral(" re-audited"));
    else
        postAppNotice(m_noticeHost, QStringLiteral("Could not re-check the matches on ") + serverName,
                      QStringLiteral("Check the server is reachable, then try again."), *result.error);
}

// The name is marked before the request is sent and unmarked only when the request is refused or
// fails. The set tells the view nothing about a change, so each time the viewport is asked to
// repaint.
QCoro::Task<> MatchCheckerScreen::startLibraryScanAndWatch(QString serverName, QString serverType)
{
    m_scanStarted.insert(serverName);
    m_view->viewport()->update();
    QPointer<MatchCheckerScreen> screen(this);
    bool accepted = false;
    try {
        accepted = co_await m_links.checker->startServerLibraryScan(serverName, serverType);
    } catch (const std::exception& e) {
        // The saved servers could not be read: as good as refused.
        logLine(QStringLiteral("[MatchCheckerView]"),
                QStringLiteral("starting a library scan failed: ") + errorText(e));
    }
    if (!screen)
        co_return;
    if (accepted) {
        notice(NoticeSeverity::Success, QStringLiteral("Library scan started on ") + serverName,
               QStringLiteral("I'll watch for it to finish and re-check this server automatically — many unmatched "
                              "items usually resolve."));
        // Deliberately not awaited: a QCoro task starts at once and runs on by itself, so this
        // call can finish while the watch goes on for minutes. The watch has its own copies of
        // both strings.
        watchServerScan(serverName, serverType);
        co_return;
    }
    m_scanStarted.remove(serverName);
    m_view->viewport()->update();
    notice(NoticeSeverity::Warning, QStringLiteral("Could not start a scan on ") + serverName,
           QStringLiteral("Check the server connection in Settings → Server Integrations, or start the scan from the "
                          "server's own dashboard."));
}

// Polls the server until its scan seems over, then re-audits that server alone. It ends quietly
// when the screen closes, which is checked after each wait and each reply.
QCoro::Task<> MatchCheckerScreen::watchServerScan(QString serverName, QString serverType)
{
    // One watch per server: a second call while the first still runs would poll twice and audit
    // twice.
    if (m_watched.contains(serverName))
        co_return;
    m_watched.insert(serverName);
    QPointer<MatchCheckerScreen> screen(this);
    MatchChecker* checker = m_links.checker;
    // Gives the server time to begin, so that the first poll does not take a scan that is still
    // starting for an idle server.
    co_await pause(std::chrono::seconds(10));
    bool seenScanning = false;
    int idlePolls = 0;
    // At most 60 polls with 15 seconds after each, so about 15 minutes plus the time the replies
    // take. The re-audit below follows also when the polls run out.
    for (int poll = 0; poll < 60; ++poll) {
        if (!screen)
            co_return;
        const bool scanning = co_await checker->isServerScanning(serverName, serverType);
        if (!screen)
            co_return;
        if (scanning) {
            seenScanning = true;
            // Once scanning was seen, two idle replies in a row end the watch; a single one may be
            // a gap, and a new scanning reply resets the count. If no scan was ever seen, the
            // fourth idle reply ends it: with idlePolls going 0, 1, 2, 3, that is about 55 seconds
            // after the start.
            idlePolls = 0;
        } else if ((seenScanning && idlePolls >= 1) || (!seenScanning && idlePolls >= 3)) {
            break;
        } else {
            ++idlePolls;
        }
        co_await pause(std::chrono::seconds(15));
    }
    if (!screen)
        co_return;
    const std::optional<bool> deep;
    const std::optional<QString> only(serverName);
    const AuditRunResult result = co_await checker->runAudit(deep, false, only);
    if (!screen)
        co_return;
    const QString title = serverName + QStringLiteral(" scan finished — re-audited");
    if (!result.error)
        notice(NoticeSeverity::Success, title);
    else
        notice(NoticeSeverity::Warning, title,
               QStringLiteral("The re-check after the scan did not finish. Run the check again to see the latest "
                              "results.\n") +
                   *result.error);
    // Removed only after the re-audit, so the server counts as watched until its new findings are
    // in. From here on a new watch can start.
    m_watched.remove(serverName);
}

}  // namespace pel::matchcheck

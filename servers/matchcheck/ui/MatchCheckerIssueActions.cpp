// SPDX-License-Identifier: GPL-3.0-or-later
// One issue's actions, from its row or the item panel: fix on the server,
// ignore, identify, rename the file, recheck, open or watch it on the server.
#include "servers/matchcheck/ui/MatchCheckerScreen.h"

#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "servers/matchcheck/IssueFileRename.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/ServerItemLinks.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

namespace pel::matchcheck {

// Carries out what the user picks for one issue, on the media server, on disk and in the library
// database. The methods for the selected row look the issue up and hand it to the method that does
// the work, which checks what it needs, acts and reports through a notice. The screen may be
// closed while a coroutine waits, so a QPointer or a shared flag is tested before the screen is
// touched again. Fixing and ignoring split on the current tab: audit findings are removed through
// the checker, comparison issues get a new status in the store.
QCoro::Task<> MatchCheckerScreen::fixSelected()
{
    const ServerMatchIssue* chosen = selectedIssue();
    if (!chosen)
        co_return;
    const ServerMatchIssue issue = *chosen;
    co_await fixIssue(issue);
}

QCoro::Task<> MatchCheckerScreen::fixIssue(ServerMatchIssue issue)
{
    if (!m_links.connections)
        co_return;
    // Holding a share of the flag keeps it readable after the question, even if the screen is gone
    // by then. No member may be used between the answer and that test.
    const std::shared_ptr<bool> alive = m_alive;
    const bool audit = m_links.checker->state().tab == MatchCheckerTab::serverAudit;
    const QString server = serverKindLabel(issue.serverType);
    // One of the two ids is enough; the call to the server passes both on, either of which may be
    // missing.
    if (!issue.localTmdbId && !issue.localTvdbId) {
        notice(NoticeSeverity::Warning, audit ? QStringLiteral("This item needs a manual match on the server")
                                              : QStringLiteral("Cannot fix: no local TVDB/TMDB ID available"));
        co_return;
    }
    // The server's own id names the item to change, so without it there is nothing to address.
    if (!issue.serverGuid || issue.serverGuid->isEmpty()) {
        notice(NoticeSeverity::Warning, audit ? QStringLiteral("This item needs a manual match on the server")
                                              : QStringLiteral("Cannot fix: no server item ID available"));
        co_return;
    }
    // The library's title goes to the server as well as into the question; the file name supplies
    // one when the library has none.
    const QString title = issue.localTitle.value_or(titleFromFileName(issue.filePath));
    QStringList lines;
    lines << (audit
                  ? QStringLiteral("This will set the match on your %1 server for:").arg(server)
                  : QStringLiteral("This will update the match on your %1 server for the following item:").arg(server));
    lines << QFileInfo(issue.filePath).fileName();
    lines << (audit ? QStringLiteral("PEL will match it to:")
                    : QStringLiteral("The server will be told to match against:"));
    if (issue.localTvdbId)
        lines << QStringLiteral("  TVDB ID: %1").arg(*issue.localTvdbId);
    if (issue.localTmdbId)
        lines << QStringLiteral("  TMDB ID: %1").arg(*issue.localTmdbId);
    lines << QStringLiteral("  Title: ") + title;
    lines << QStringLiteral("This changes metadata on your server and cannot be undone automatically.");
    const bool yes =
        co_await ask(QStringLiteral("Fix match on server"), lines.join(u'\n'), QStringLiteral("Fix on server"));
    if (!yes || !*alive)
        co_return;
    // An audit goes by the library's season alone, while a comparison says movie just when neither
    // side has a season. With no local season and server season 2, an audit gives Movie and a
    // comparison gives TV.
    const QString kind =
        audit ? (issue.localSeason ? QStringLiteral("TV") : QStringLiteral("Movie"))
              : (!issue.localSeason && !issue.serverSeason ? QStringLiteral("Movie") : QStringLiteral("TV"));
    // Taken out of the members before the next wait, because the work goes on with them after the
    // screen may have been destroyed. Both objects have to outlive this coroutine.
    MatchChecker* checker = m_links.checker;
    ServerMatchChecker* store = m_links.store;
    // Becomes null when the screen is destroyed, so it guards the notices and the reload, while
    // the changes to the server and the store go ahead without it.
    QPointer<MatchCheckerScreen> screen(this);
    try {
        const ConnectionsByType connections = co_await m_links.connections();
        const std::shared_ptr<servers::MediaServerConnection> connection = connections.value(issue.serverType);
        // A server type without a connection yields a null pointer here, and the attempt ends
        // before anything is changed.
        if (!connection) {
            if (screen)
                notice(NoticeSeverity::Error, QStringLiteral("No active %1 connection found").arg(issue.serverType));
            co_return;
        }
        const bool ok = co_await connection->fixMatch(issue.serverGuid.value_or(QString()), kind, title,
                                                      issue.localTmdbId, issue.localTvdbId);
        // A refusal leaves through here before any status or rollback record is written, so the
        // issue stays as it was.
        if (!ok) {
            if (screen) {
                if (audit)
                    notice(NoticeSeverity::Error, QStringLiteral("Server returned an error — match was not updated"));
                else
                    notice(NoticeSeverity::Error, QStringLiteral("Server rejected the change — match not updated"),
                           connection->lastErrorText().trimmed(), 12000);
            }
            co_return;
        }
        if (audit) {
            // Recorded before the refresh, so that a refresh that fails cannot cost the record of
            // the change.
            co_await recordIssueRollback(store->database(), issue, title, kind);
            bool refreshed = true;
            // Has its own handler because the match is already set by now: a failed refresh is
            // logged and adds a hint to the success notice instead of turning it into an error.
            try {
                co_await connection->refreshLibrary();
            } catch (const std::exception& e) {
                logLine(QStringLiteral("[MatchCheckerView]"),
                        QStringLiteral("post-fix refresh failed: ") + errorText(e));
                refreshed = false;
            }
            // Goes through the local pointer, so the finding leaves the list even when the screen
            // has been closed.
            checker->removeAuditIssue(issue, AuditRemoval::changedOnServer);
            if (screen)
                notice(NoticeSeverity::Success, QStringLiteral("Match set on %1 server").arg(server),
                       refreshed
                           ? QString()
                           : QStringLiteral("%1 did not refresh, so it may keep showing the old details until its "
                                            "next scan.")
                                 .arg(server));
        } else {
            // The status and the rollback record are written with or without a screen; the notice
            // and the reload below need one.
            co_await store->setIssueStatus(issue.id, QStringLiteral("fixed_on_server"));
            co_await recordIssueRollback(store->database(), issue, title, kind);
            logLine(QStringLiteral("Match checker"),
                    QStringLiteral("fixed on server — ") + QFileInfo(issue.filePath).fileName());
            if (screen) {
                notice(NoticeSeverity::Success, QStringLiteral("Match fixed on %1 server").arg(server));
                co_await reloadComparison();
            }
        }
    } catch (const std::exception& e) {
        // Catches failures from fetching the connections as well as from the change and the writes
        // after it. The log line needs no screen, so it is written in either case.
        logLine(QStringLiteral("[MatchCheckerView]"),
                (audit ? QStringLiteral("Audit fix failed: ") : QStringLiteral("Match checker fixOnServer failed: ")) +
                    errorText(e));
        if (screen)
            postAppNotice(screen->m_noticeHost, QStringLiteral("Could not change the match on the server"),
                          QStringLiteral("Check the server is reachable in Settings, then try again."), e);
    }
}

QCoro::Task<> MatchCheckerScreen::ignoreSelected()
{
    const ServerMatchIssue* chosen = selectedIssue();
    if (!chosen)
        co_return;
    // Copied before the first wait, as the pointer need not stay valid once other code runs.
    const ServerMatchIssue issue = *chosen;
    co_await ignoreIssue(issue);
}

QCoro::Task<> MatchCheckerScreen::ignoreIssue(ServerMatchIssue issue)
{
    // An audit finding is just taken off the checker's list, with no status written to the store.
    if (m_links.checker->state().tab == MatchCheckerTab::serverAudit) {
        m_links.checker->removeAuditIssue(issue);
        co_return;
    }
    if (!m_links.store)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    try {
        co_await m_links.store->setIssueStatus(issue.id, QStringLiteral("ignored"));
    } catch (const std::exception& e) {
        if (screen)
            postAppNotice(screen->m_noticeHost, QStringLiteral("Could not ignore this issue"), std::nullopt, e);
        // Leaves without a reload, since the status was not changed and the list still holds.
        co_return;
    }
    if (screen)
        co_await reloadComparison();
}

QCoro::Task<> MatchCheckerScreen::identifyIssue(ServerMatchIssue issue)
{
    // The library row is looked up by this path, so an issue without one cannot be identified.
    const QString local = issue.localFilePath.value_or(QString());
    if (local.isEmpty()) {
        notice(NoticeSeverity::Warning, QStringLiteral("PEL has not matched this file to your library"),
               QStringLiteral("Run a library scan so PEL knows about this file, then try again."));
        co_return;
    }
    if (!m_links.store || !m_links.openFixMatch)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    db::AppDatabase& database = m_links.store->database();
    // The callback is copied into the coroutine, because m_links belongs to the screen and may be
    // gone after a wait.
    const auto openFixMatch = m_links.openFixMatch;
    // A path names one row at most (the tables keep file paths unique).
    const std::optional<db::LibraryMovie> film = co_await database.movieByPath(local);
    if (!screen)
        co_return;
    if (film) {
        // The callback takes an episode and a film; the one that does not apply is passed empty.
        const std::optional<db::LibraryEpisode> noEpisode;
        co_await openFixMatch(this, noEpisode, film);
        // Runs however the dialog ended. The method reads the row again and clears nothing if it
        // still has no id.
        if (screen)
            co_await clearResolvedMissingIdIssues(local);
        co_return;
    }
    const std::optional<db::LibraryEpisode> episode = co_await database.episodeByPath(local);
    if (!screen)
        co_return;
    if (episode) {
        const std::optional<db::LibraryMovie> noFilm;
        co_await openFixMatch(this, episode, noFilm);
        if (screen)
            co_await clearResolvedMissingIdIssues(local);
        co_return;
    }
    // Reached when the path is in neither the film table nor the episode table.
    notice(NoticeSeverity::Warning, QStringLiteral("That file is no longer in your library"),
           QStringLiteral("PEL has no row for ") + local + QStringLiteral(". Re-scan and try again."));
}

QCoro::Task<> MatchCheckerScreen::clearResolvedMissingIdIssues(QString localPath)
{
    if (!m_links.store)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    ServerMatchChecker* store = m_links.store;
    db::AppDatabase& database = store->database();
    // Read afresh, because the row fetched before the dialog does not show an id chosen in it.
    const std::optional<db::LibraryMovie> film = co_await database.movieByPath(localPath);
    if (!screen)
        co_return;
    if (film) {
        // Either id counts as resolved. For an episode the ids of its series decide.
        if (!film->tmdbId && !film->tvdbId)
            co_return;
    } else {
        const std::optional<db::LibraryEpisode> episode = co_await database.episodeByPath(localPath);
        if (!screen || !episode || (!episode->seriesTmdbId && !episode->seriesTvdbId))
            co_return;
    }
    const QList<ServerMatchIssue> open = co_await readOpenComparisonIssues(database);
    if (!screen)
        co_return;
    // Goes through the whole list, so if several open issues name this file, they are all cleared.
    // Issues of other types for the same file keep their status.
    for (const ServerMatchIssue& i : open) {
        if (i.localFilePath.value_or(QString()) != localPath || i.issueType != u"missing_local_id")
            continue;
        co_await store->setIssueStatus(i.id, QStringLiteral("cleared"));
        if (!screen)
            co_return;
    }
}

QCoro::Task<bool> MatchCheckerScreen::reportRenameTargetTaken(QString newName, QString currentPath, QString newPath)
{
    QPointer<MatchCheckerScreen> screen(this);
    // Captures copies of the paths, because the check runs on a pool thread and must not reach
    // into the screen.
    const std::function<bool()> look = [currentPath, newPath] { return isOtherEntryAt(currentPath, newPath); };
    const bool taken = co_await runInPool(look);
    // Without a screen the notice is dropped, but the answer still goes back and stops the caller.
    if (taken && screen)
        postAppNotice(m_noticeHost,
                      QStringLiteral("Another file is already called \"") + newName +
                          QStringLiteral("\" in that folder, so nothing was renamed."),
                      QStringLiteral("Rename or move that file first, then try again."));
    co_return taken;
}

QCoro::Task<bool> MatchCheckerScreen::askRename(QString currentName, QString newName)
{
    const QString title = QStringLiteral("Rename file");
    const QString confirm = QStringLiteral("Rename");
    // A linked function takes the place of the dialog. It is copied first, so it lasts until its
    // answer is in.
    if (m_links.confirm) {
        const auto asker = m_links.confirm;
        const QString text = QStringLiteral("Current: ") + currentName + QStringLiteral("\nNew: ") + newName;
        const bool yes = co_await asker(title, text, confirm);
        co_return yes;
    }
    ScopedDialog<ContentDialog> dialog(new ContentDialog(title, this));
    // The label reads its text as markup, so the names are escaped; otherwise a name with "&" or
    // "<" in it would be shown wrongly.
    auto* names = new QLabel(QStringLiteral("Current: ") + currentName.toHtmlEscaped() +
                             QStringLiteral("<br><b>New: ") + newName.toHtmlEscaped() + QStringLiteral("</b>"));
    names->setTextFormat(Qt::RichText);
    names->setWordWrap(true);
    names->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dialog->setContent(names);
    dialog->setPrimaryButtonText(confirm);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // Closing or cancelling the dialog counts as no, like any result other than the primary
    // button.
    co_return answer == ContentDialog::Result::Primary;
}

QCoro::Task<> MatchCheckerScreen::renameIssueFile(ServerMatchIssue issue)
{
    if (!m_links.store)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    // The library's path comes first; the issue's own path is used when that is missing or empty.
    const QString current =
        issue.localFilePath && !issue.localFilePath->isEmpty() ? *issue.localFilePath : issue.filePath;
    // The pool task uses this pointer directly, so the guard has to live until the task is done.
    PathAccessGuard* guard = m_links.guard;
    // Both looks touch the disk (the guard resolves links), so neither runs here.
    const std::function<std::pair<bool, bool>()> look = [current, guard] {
        const bool exists = QFileInfo::exists(current);
        // The pair holds whether the file exists and whether it may be touched. With no guard
        // linked, the second is true.
        return std::pair<bool, bool>(exists, !guard || !guard->denialReason(current));
    };
    const std::pair<bool, bool> found = co_await runInPool(look);
    if (!screen)
        co_return;
    if (!found.first) {
        postAppNotice(m_noticeHost, QStringLiteral("This file is no longer on this computer"),
                      QStringLiteral("Scan servers again to clear it, or choose Ignore."));
        co_return;
    }
    if (!found.second) {
        notice(NoticeSeverity::Error, QStringLiteral("File is outside allowed directories"));
        co_return;
    }
    // Without a usable target from the suggested name there is nothing to rename, and the method
    // ends quietly.
    const std::optional<QString> target = issueRenameTarget(current, issue.suggestedName.value_or(QString()));
    if (!target)
        co_return;
    const QString newPath = *target;
    // The part after the last slash: "/tv/Show/a.mkv" gives "a.mkv".
    const QString newName = newPath.section(u'/', -1);
    const QString currentName = current.section(u'/', -1);
    // Looked up before the question, so the user is not asked to confirm a name that is already
    // taken.
    const bool takenBefore = co_await reportRenameTargetTaken(newName, current, newPath);
    if (takenBefore || !screen)
        co_return;
    const bool yes = co_await askRename(currentName, newName);
    if (!yes || !screen)
        co_return;
    // Looked up again because the folder may have changed while the question was open.
    const bool takenAfter = co_await reportRenameTargetTaken(newName, current, newPath);
    if (takenAfter || !screen)
        co_return;
    // These are copied out of m_links before the move, as the steps after it run on even if the
    // screen closes.
    ServerMatchChecker* store = m_links.store;
    const auto follow = m_links.followRename;
    const auto renameFile = m_links.renameFile ? m_links.renameFile : renameNoReplace;
    // Steps already done stay done: a renamed file stays renamed.
    std::optional<QString> failure;
    try {
        const std::function<FsResult()> move = [renameFile, current, newPath] { return renameFile(current, newPath); };
        const FsResult moved = co_await runInPool(move);
        // Turns a refused move into an exception, so it takes the same way out as a failure in the
        // later steps, and those are skipped.
        if (!moved.ok())
            throw PelError(moved.message());
        co_await followRenameInLibrary(store->database(), current, newPath, newName);
        // Stays false when no follow function is linked, and the notice then warns that the rename
        // cannot be undone in the app.
        bool recorded = false;
        if (follow)
            recorded = co_await follow(current, newPath);
        // Written after the library has followed the file, so a failure before this point leaves
        // the issue's status unchanged.
        co_await store->setIssueStatus(issue.id, QStringLiteral("renamed"));
        logLine(QStringLiteral("Match checker"),
                QStringLiteral("renamed ") + currentName + QStringLiteral(" → ") + newName);
        if (screen) {
            notice(recorded ? NoticeSeverity::Success : NoticeSeverity::Warning,
                   QStringLiteral("Renamed to ") + newName,
                   recorded ? QString()
                            : QStringLiteral("The change could not be saved to Track Record, so it cannot be undone "
                                             "from inside the app."));
            co_await reloadComparison();
        }
    } catch (const std::exception& e) {
        // The text is carried out of the handler because co_await is not allowed inside a catch
        // block, and the check below has to wait for the pool.
        failure = errorText(e);
    }
    if (!failure)
        co_return;
    logLine(QStringLiteral("Match checker rename failed"), *failure);
    const std::function<bool()> still = [current] { return QFileInfo::exists(current); };
    // Whether the old path still exists decides which advice the notice gives.
    const bool left = co_await runInPool(still);
    if (screen)
        postAppNotice(m_noticeHost, QStringLiteral("Could not rename this file"),
                      left ? QStringLiteral("Check the file is not open in another program, then try again.")
                           : QStringLiteral("This file is no longer on this computer. Scan servers again to clear "
                                            "it, or choose Ignore."),
                      *failure);
}

QCoro::Task<> MatchCheckerScreen::stopIgnoring(qint64 id)
{
    if (!m_links.store)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    ServerMatchChecker* store = m_links.store;
    // A failure goes to the program's handler of uncaught errors; the row stays ignored.
    co_await store->setIssueStatus(id, QStringLiteral("open"));
    // Reads the lists again, so that the issue shows under its new status.
    if (screen)
        co_await reloadComparison();
}

QCoro::Task<> MatchCheckerScreen::recheckSelected()
{
    const ServerMatchIssue* chosen = selectedIssue();
    if (!chosen)
        co_return;
    const ServerMatchIssue issue = *chosen;
    co_await recheckIssue(issue);
}

QCoro::Task<> MatchCheckerScreen::recheckIssue(ServerMatchIssue issue)
{
    // Tested first, because the recheck has to ask the server.
    if (!online()) {
        notice(NoticeSeverity::Warning, QStringLiteral("Recheck needs online mode"));
        co_return;
    }
    QPointer<MatchCheckerScreen> screen(this);
    try {
        // True means the server and the library now agree. The checker does the comparing, and
        // this method just puts the answer into words.
        const bool clean = co_await m_links.checker->recheckIssueOnServer(issue);
        if (screen)
            notice(clean ? NoticeSeverity::Success : NoticeSeverity::Warning,
                   clean ? QStringLiteral("Rechecked — now matches, cleared from the list")
                         : QStringLiteral("Rechecked — still flagged"));
    } catch (const std::exception& e) {
        if (screen)
            postAppNotice(screen->m_noticeHost, QStringLiteral("Could not re-check this item"),
                          QStringLiteral("Check the server is reachable in Settings, then try again."),
                          QStringLiteral("Exception: ") + errorText(e));
    }
}

void MatchCheckerScreen::openSelectedOnServer()
{
    if (const ServerMatchIssue* issue = selectedIssue())
        openOnServer(*issue);
}

void MatchCheckerScreen::openOnServer(const ServerMatchIssue& issue)
{
    // Looked up before the online test, so an item without a link does nothing instead of asking
    // for online mode.
    const std::optional<QString> link = serverLinkOf(m_links.checker->state(), issue);
    if (!link)
        return;
    if (!online()) {
        notice(NoticeSeverity::Info, QStringLiteral("Online mode is off"),
               QStringLiteral("Turn on Online Mode to open the item in Plex for verification."));
        return;
    }
    // A linked function takes over completely; the notice belongs to the desktop service, which
    // returns false when it could not open the link.
    if (m_links.openUrl)
        m_links.openUrl(*link);
    else if (!QDesktopServices::openUrl(QUrl(*link)))
        notice(NoticeSeverity::Warning, QStringLiteral("Could not open Plex"),
               QStringLiteral("No handler is available for the Plex link."));
}

QCoro::Task<> MatchCheckerScreen::watchHere(ServerMatchIssue issue)
{
    const QString server = serverKindLabel(issue.serverType);
    if (!online()) {
        notice(NoticeSeverity::Info, QStringLiteral("Online mode is off"),
               QStringLiteral("Turn on Online Mode to play the file from ") + server + u'.');
        co_return;
    }
    if (!m_links.play)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    // Declared outside the try so that a failed lookup leaves it null and ends in the same notice
    // as a missing connection.
    std::shared_ptr<servers::MediaServerConnection> connection;
    try {
        connection = co_await m_links.checker->connectionForServerName(issue.serverName);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("[MatchCheckerView]"),
                QStringLiteral("reading the saved servers failed: ") + errorText(e));
    }
    if (!screen)
        co_return;
    const QString guid = issue.serverGuid.value_or(QString());
    std::optional<QString> address;
    if (connection && !guid.isEmpty()) {
        // A Plex address has to be fetched and waited for, while a Jellyfin or Emby one is put
        // together from the base address, the token and the item id. The shared pointer held above
        // keeps the connection alive during the wait.
        if (auto* plex = dynamic_cast<servers::PlexConnection*>(connection.get())) {
            const QString token = plex->streamToken();
            address = co_await plexStreamUrl(*plex, token, guid);
        } else if (connection->serverType() == u"jellyfin" || connection->serverType() == u"emby") {
            address = jellyfinStreamUrl(connection->baseUrl(), connection->streamToken(), guid);
        }
    }
    // Fetching the address may have waited too, so the screen is tested once more before the
    // notice or the player.
    if (!screen)
        co_return;
    if (!address) {
        // The text depends on whether a connection was found: with one the item is named as the
        // cause, without one the server's setup.
        notice(NoticeSeverity::Warning, QStringLiteral("PEL could not get a stream from ") + server,
               connection ? QStringLiteral("The item has no file on ") + server + QStringLiteral(" to play. The ") +
                                server + QStringLiteral(" button still opens it there.")
                          : QStringLiteral("The server connection is missing or has no saved token. Check it under "
                                           "Servers."),
               8000);
        co_return;
    }
    // An empty server title counts as missing. The library's title comes next, and fixed words
    // stand in when that is missing too.
    const QString title = issue.serverTitle && !issue.serverTitle->isEmpty()
                              ? *issue.serverTitle
                              : issue.localTitle.value_or(QStringLiteral("Server item"));
    m_links.play(*address, title, server);
}

}  // namespace pel::matchcheck

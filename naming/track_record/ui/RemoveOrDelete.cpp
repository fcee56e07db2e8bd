// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/ui/RemoveOrDelete.h"

#include "core/log/Log.h"
#include "core/settings/TrashSettings.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/NoticeBar.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryReads.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/TrashCalls.h"

#include <QPointer>

namespace pel {

namespace remove_or_delete {

// Takes a selection of library items through one question, the PIN or password, the work and the
// notice of its outcome. removeOrDelete drives this: the answer sends it either to
// removeSelectionFromLibrary, which drops the rows kind by kind and audits each kind, or to the
// deleteFiles service. Throughout, an empty optional means a refused PIN or password, while an
// exception means the work broke off part-way. The screen can vanish during any wait, so it is
// checked again before a notice is shown, but the work itself does not depend on it.
const QString kLog = QStringLiteral("TrackRecord");

// Tries three places in turn: the installed showNotice, the overlay of the screen, and the log
// when there is no screen or no overlay. An outcome is therefore written down even with nowhere to
// show it.
void show(const RemoveOrDeleteServices& services, QWidget* screen, const OutcomeNotice& notice)
{
    if (services.showNotice) {
        services.showNotice(screen, notice);
        return;
    }
    NoticeOverlay* overlay = screen ? NoticeOverlay::of(screen) : nullptr;
    if (!overlay) {
        logLine(kLog, notice.title + (notice.line.isEmpty() ? QString() : QStringLiteral(": ") + notice.line));
        return;
    }
    // The bar has one text field, so line and detail are joined by a line break, which is left out
    // when the line is empty.
    QString text = notice.line;
    if (!notice.detail.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + notice.detail;
    overlay->showBar(new NoticeBar(notice.error ? NoticeSeverity::Error : NoticeSeverity::Success, notice.title, text),
                     notice.durationMs);
}

// The rows of one kind as read before they go: file path and the name the
// audit entry carries.
using AuditRow = db::PathAndName;

// Must run before the rows are removed, as the paths and names can't be read from them afterwards.
// Home media passes an empty column name, having no name for the audit entry.
QCoro::Task<QList<AuditRow>> auditRows(db::AppDatabase& database, LibraryRemovalTable kind, QList<qint64> ids)
{
    const QString nameColumn = kind == LibraryRemovalTable::episode ? QStringLiteral("show_name")
                               : kind == LibraryRemovalTable::movie ? QStringLiteral("title")
                                                                    : QString();
    const db::Table table = libraryRemovalSqlTable(kind);
    const QList<AuditRow> rows = co_await db::pathsAndNamesByIds(database, table, nameColumn, std::move(ids));
    co_return rows;
}

// The name goes under a different key for each kind, showName for episodes and title for movies;
// for home media it is dropped.
Json auditDetails(LibraryRemovalTable kind, const QString& name)
{
    Json d = Json::object();
    switch (kind) {
        case LibraryRemovalTable::episode:
            d["type"] = "episode";
            d["showName"] = toJsonString(name);
            break;
        case LibraryRemovalTable::movie:
            d["type"] = "movie";
            d["title"] = toJsonString(name);
            break;
        case LibraryRemovalTable::home: d["type"] = "home_media"; break;
    }
    d["source"] = "Vestibra";
    d["batch"] = "selection";
    return d;
}

// The removal stands whatever becomes of its audit entries: a failed write
// is logged.
QCoro::Task<> writeAudit(RemoveOrDeleteServices services, QList<RemovalAuditEntry> entries)
{
    // The batch writer takes precedence and gets the entries in one call. If it throws, there is
    // no second try entry by entry, only the log line.
    if (services.auditAll) {
        try {
            co_await services.auditAll(entries);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("AuditLog"), QStringLiteral("delete entries not written: ") + errorText(error));
        }
        co_return;
    }
    for (const RemovalAuditEntry& e : std::as_const(entries)) {
        if (!services.audit) {
            logLine(kLog, QStringLiteral("audit log is not installed; delete of ") + e.target +
                              QStringLiteral(" not written"));
            continue;
        }
        // Caught inside the loop, so one entry that fails to write does not keep the following
        // ones from being written.
        try {
            co_await services.audit(e.operation, e.target, e.details);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("AuditLog"), QStringLiteral("delete entry not written: ") + errorText(error));
        }
    }
}

// Raises the first letter only and leaves the rest as it is: "home video" becomes "Home video".
QString capitalised(const QString& noun)
{
    return noun.isEmpty() ? noun : noun.left(1).toUpper() + noun.mid(1);
}

}  // namespace remove_or_delete

QCoro::Task<std::optional<int>> removeSelectionFromLibrary(RemoveOrDeleteServices services,
                                                           QList<LibrarySelectionItem> selection, QString entry,
                                                           bool keepOutOfScans)
{
    using namespace remove_or_delete;
    // The PIN or password is checked before anything is read or removed. A refusal answers none,
    // which callers must keep apart from the 0 of an empty selection.
    if (services.checkPromptedPin) {
        const bool right = co_await services.checkPromptedPin(entry);
        if (!right)
            co_return std::nullopt;
    }
    if (selection.isEmpty())
        co_return 0;
    int removed = 0;
    QList<qint64> entryIds;
    const QList<LibraryRemovalTable> kinds = {LibraryRemovalTable::episode, LibraryRemovalTable::movie,
                                              LibraryRemovalTable::home};
    // Each kind has its own table, so the selection is split by kind and handled in this fixed
    // order. With 2 movies and 1 home item, the episode pass finds no ids and is skipped, then two
    // removals run. An exception from one kind leaves the function, and the kinds before it stay
    // removed.
    for (LibraryRemovalTable kind : kinds) {
        QList<qint64> ids;
        for (const LibrarySelectionItem& item : selection)
            if (item.kind == kind)
                ids.push_back(item.id);
        if (ids.isEmpty())
            continue;
        // Read ahead of the removal below; swapping the two would leave the audit entries without
        // paths and names.
        const QList<AuditRow> rows = co_await auditRows(*services.database, kind, ids);
        const std::optional<QString> noFolder;
        const QList<qint64> written =
            co_await removeFromLibrary(*services.database, *services.preferences, kind, ids, keepOutOfScans, noFolder);
        entryIds += written;
        // Counts the rows read just before the removal, not the entry ids that came back, which
        // are collected separately for the Undo.
        removed += int(rows.size());
        // Each kind's entries as soon as its rows are gone, so a later kind's
        // failure leaves the earlier removals audited.
        // Thousands of entries are built on the pool, not on the interface thread.
        std::function<QList<RemovalAuditEntry>()> build = [rows, kind] {
            // Works on the captured copies of rows and kind, since it runs on another thread while
            // this coroutine is suspended.
            QList<RemovalAuditEntry> out;
            out.reserve(rows.size());
            for (const AuditRow& row : rows)
                out.push_back(RemovalAuditEntry{QStringLiteral("delete"), row.path, auditDetails(kind, row.name)});
            return out;
        };
        QList<RemovalAuditEntry> entries = co_await runInPool(std::move(build));
        co_await writeAudit(services, entries);
    }
    // Called once with the entry ids of all kinds together, so that a mixed selection counts as a
    // single removal.
    if (services.setLastRemoval)
        services.setLastRemoval(QDateTime::currentDateTime(), entryIds);
    if (services.refreshStatsCache) {
        // The rows are already gone, so a failed refresh is only logged and the count is still
        // returned.
        try {
            co_await services.refreshStatsCache();
        } catch (const std::exception& error) {
            logLine(kLog, QStringLiteral("refreshStatsCache skipped (container/DB unavailable): ") + errorText(error));
        }
    } else {
        logLine(kLog, QStringLiteral("library statistics are not installed; not refreshed"));
    }
    co_return removed;
}

// Answers false when the user cancels, the selection is empty, the PIN or password is refused, or
// the screen goes away before the work starts. Once work has begun it answers true even after an
// exception, because some items may already have changed.
QCoro::Task<bool> removeOrDelete(RemoveOrDeleteServices services, QWidget* screen, QString consequence,
                                 QList<LibrarySelectionItem> selection, QString name, QString noun)
{
    using namespace remove_or_delete;
    if (selection.isEmpty())
        co_return false;
    // The dialog, the PIN prompt and the work all suspend this coroutine, and the screen can be
    // destroyed meanwhile. The raw pointer is used only up to the first wait, the guarded one
    // after it.
    QPointer<QWidget> page(screen);
    const int count = int(selection.size());
    const bool plural = count >= 2;
    const bool trashOn = TrashSettings::enabled.read(*services.preferences);
    // The retention period matters only while the trash is on; otherwise the request carries 0
    // days.
    const int days = trashOn ? int(trashRetentionDays(*services.preferences)) : 0;
    const RemoveOrDeleteRequest request = removeOrDeleteRequestFor(count, name, noun, consequence, trashOn, days);
    const std::optional<RemoveOrDeleteAnswer> answer = co_await services.ask(screen, request);
    if (!answer || !page)
        co_return false;
    const bool deleting = answer->choice == LibraryItemChoice::deleteFile;
    // Starts with a value, so that without a prompt service the flow goes on. Only a prompt that
    // answers none, as opposed to an entered text, stops it below.
    std::optional<QString> entry = QString();
    if (services.promptPinIfLocked)
        entry = co_await services.promptPinIfLocked(page.data(), removeOrDeletePinPrompt(deleting, count, noun));
    else
        logLine(kLog, QStringLiteral("app lock not installed; no lock set"));
    if (!entry || !page)
        co_return false;
    const QString reload = QStringLiteral("What changed is in Track Record. Reload the page to see what is left.");
    if (!deleting) {
        std::optional<int> removed;
        // Rows of an earlier kind may be gone when a later one throws. Hence the notice points to
        // Track Record and asks for a reload, and the answer is true.
        try {
            removed = co_await removeSelectionFromLibrary(services, selection, *entry, answer->keepOutOfScans);
        } catch (const std::exception& error) {
            if (page)
                show(services, page.data(),
                     OutcomeNotice{true, QStringLiteral("The items could not all be removed"), reload, errorText(error),
                                   8000});
            co_return true;
        }
        // The removal is done even if its screen is gone; only the notice is dropped, and the
        // answer still tells whether it ran.
        if (!page)
            co_return removed.has_value();
        // A refused PIN or password reaches the announcer as ran = false with a count of 0.
        if (services.announceLibraryRemoval)
            services.announceLibraryRemoval(page.data(), answer->keepOutOfScans, removed.has_value(), capitalised(noun),
                                            removed.value_or(0));
        else if (!removed)
            show(services, page.data(),
                 OutcomeNotice{true,
                               QStringLiteral("Nothing was removed"),
                               QString::fromLatin1("That PIN or password is not right."),
                               {},
                               8000});
        co_return removed.has_value();
    }
    std::optional<DeleteFilesResult> result;
    try {
        // Heading for the progress of the deletion: "Deleting 1 file" for one item, "Deleting 3
        // files" for three.
        const QString title = QStringLiteral("Deleting ") + QString::number(count) +
                              (plural ? QStringLiteral(" files") : QStringLiteral(" file"));
        result = co_await services.deleteFiles(selection, *entry, title);
    } catch (const std::exception& error) {
        if (page)
            show(services, page.data(),
                 OutcomeNotice{true, QStringLiteral("The files could not all be deleted"), reload, errorText(error),
                               8000});
        co_return true;
    }
    if (!page)
        co_return result.has_value();
    // Having a result means the PIN or password was accepted. Single files that failed are listed
    // in it and do not turn the answer to false.
    if (result) {
        show(services, page.data(), bulkDeleteNotice(count, result->deleted, result->failures, answer->toTrash));
        co_return true;
    }
    // No result means the PIN or password was refused, so nothing was attempted.
    show(services, page.data(), singleDeleteNotice(QStringLiteral("Incorrect PIN or password"), answer->toTrash));
    co_return false;
}

}  // namespace pel

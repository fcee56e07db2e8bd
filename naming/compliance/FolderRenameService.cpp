// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/compliance/FolderRenameService.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

#include "core/types/PelError.h"
#include "core/fs/FileOperations.h"
#include "core/fs/MoveJournal.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/text/TitleText.h"
#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"

namespace pel {
namespace folder_rename_detail {

const QString kLog = QStringLiteral("FolderRenameService");

FolderRenameResult refused(const QString& message, const QString& oldPath = {}, const QString& newPath = {})
{
    FolderRenameResult r;
    r.message = message;
    r.oldPath = oldPath;
    r.newPath = newPath;
    return r;
}

QString lastComponent(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    return clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
}

QString parentOf(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

QString rowsDetails(int rows)
{
    return QStringLiteral("{\"rows\":") + QString::number(rows) + QLatin1Char('}');
}

}  // namespace folder_rename_detail

FolderRenameService::FolderRenameService(db::AppDatabase& database, PathAccessGuard& guard, MoveJournal* journal)
    : m_database(database), m_guard(guard), m_journal(journal)
{}

QCoro::Task<int> FolderRenameService::rewritePathPrefixes(db::AppDatabase& database, QString oldFolder,
                                                          QString newFolder)
{
    const QString oldPath = QDir::cleanPath(oldFolder);
    const QString newPath = QDir::cleanPath(newFolder);
    const QString oldPrefix = oldPath + QLatin1Char('/');
    // substr counts code points; the prefix test and the cut agree on that.
    const qint64 n = qint64(oldPrefix.toUcs4().size());
    const QString newPrefix = newPath + QLatin1Char('/');
    const int changed = co_await db::replaceLibraryPathPrefix(database, oldPrefix, n, newPrefix);
    co_return changed;
}

QCoro::Task<FolderRenameResult> FolderRenameService::renameFolder(QString folderPath, QString newName,
                                                                  bool recordInTrackRecord)
{
    using namespace folder_rename_detail;
    const QString oldPath = folderPath.trimmed();
    const QString name = newName.trimmed();
    if (oldPath.isEmpty() || name.isEmpty())
        co_return refused(QStringLiteral("Nothing to rename."));
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        co_return refused(
            QStringLiteral("That is a path, not a folder name. The folder keeps its place; only its name changes."));
    if (sanitizeFileName(name) != name)
        co_return refused(QStringLiteral("A folder cannot be called \"%1\" on this system.").arg(name), oldPath);
    if (!QFileInfo(oldPath).isDir())
        co_return refused(QStringLiteral("That folder is not there any more."), oldPath);
    const QString newPath = QDir(parentOf(oldPath)).filePath(name);
    if (QDir::cleanPath(newPath) == QDir::cleanPath(oldPath))
        co_return refused(QStringLiteral("That is the name it already has."), oldPath, newPath);
    if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink())
        co_return refused(QStringLiteral("Something called \"%1\" is already there.").arg(name), oldPath, newPath);
    try {
        if (m_guard.protectedSystemPathReason(oldPath) || m_guard.protectedSystemPathReason(newPath))
            co_return refused(QStringLiteral("That is a system folder."), oldPath, newPath);
    } catch (const std::exception&) {
        co_return refused(QStringLiteral("That is a system folder."), oldPath, newPath);
    }
    if (m_guard.denialReason(oldPath) || m_guard.denialReason(newPath))
        co_return refused(QStringLiteral("That folder is outside the folders you have added."), oldPath, newPath);

    std::optional<QString> intentId;
    if (m_journal) {
        MoveIntent intent;
        intent.kind = kJournalKind;
        intent.from = QDir::cleanPath(oldPath);
        intent.to = QDir::cleanPath(newPath);
        intent.payload = Json::object({{"record", recordInTrackRecord}});
        try {
            intentId = m_journal->begin(intent);
        } catch (const std::exception& e) {
            co_return refused(QStringLiteral("The folder could not be renamed: ") + errorText(e), oldPath, newPath);
        }
    }
    const FsResult moved = renameNoReplace(oldPath, newPath);
    if (!moved.ok()) {
        if (intentId)
            m_journal->finish(*intentId);
        co_return refused(QStringLiteral("The folder could not be renamed: ") + moved.message(), oldPath, newPath);
    }

    int rows = 0;
    try {
        rows = co_await rewritePathPrefixes(m_database, oldPath, newPath);
    } catch (const std::exception& e) {
        // The rows still name the old folder: the folder goes back there.
        const QString why = errorText(e);
        const FsResult back = renameNoReplace(newPath, oldPath);
        if (back.ok()) {
            if (intentId)
                m_journal->finish(*intentId);
            logLine(kLog, QStringLiteral("library rows not moved, folder renamed back: ") + why);
            co_return refused(QStringLiteral("The library could not be updated, so the folder keeps its name: ") + why,
                              oldPath, newPath);
        }
        // The journal keeps the intent: the next start moves the rows along.
        logLine(kLog, QStringLiteral("library rows not moved and the folder could not be renamed back: ") + why);
        throw PelError(QStringLiteral("The folder was renamed, but the library still points at the old folder: ") +
                       why);
    }
    if (intentId)
        m_journal->finish(*intentId);

    FolderRenameResult result;
    result.ok = true;
    result.rowsUpdated = rows;
    result.oldPath = oldPath;
    result.newPath = newPath;
    if (recordInTrackRecord) {
        TrackRecordEntry entry;
        entry.sourcePath = oldPath;
        entry.targetPath = newPath;
        entry.originalFileName = lastComponent(oldPath);
        entry.newFileName = name;
        entry.sourceDirectory = parentOf(oldPath);
        entry.changedAt = QDateTime::currentDateTime();
        entry.source = QStringLiteral("Folder names");
        entry.changeType = change_type::folderRename;
        entry.details = rowsDetails(rows);
        try {
            co_await m_database.upsertTrackRecordEntry(entry);
            result.entry = entry;
        } catch (const std::exception& e) {
            logLine(kLog, QStringLiteral("could not record the rename: ") + errorText(e));
        }
    }
    co_return result;
}

QCoro::Task<FolderRenameResult> FolderRenameService::undoRename(FolderRenameResult done)
{
    using namespace folder_rename_detail;
    FolderRenameResult back = co_await renameFolder(done.newPath, lastComponent(done.oldPath), false);
    if (back.ok && done.entry) {
        TrackRecordEntry entry = *done.entry;
        entry.revertedAt = QDateTime::currentDateTime();
        try {
            co_await m_database.upsertTrackRecordEntry(entry);
        } catch (const std::exception& e) {
            logLine(kLog, QStringLiteral("could not mark the rename undone: ") + errorText(e));
        }
    }
    co_return back;
}

void FolderRenameService::registerRecovery(MoveJournal& journal, db::AppDatabase& database)
{
    db::AppDatabase* db = &database;
    journal.setFinisher(kJournalKind, [db](MoveIntent intent, MoveOutcome outcome) -> QCoro::Task<> {
        if (outcome != MoveOutcome::moved)
            co_return;
        const int rows = co_await rewritePathPrefixes(*db, intent.from, intent.to);
        logLine(QStringLiteral("FolderRenameService"),
                QStringLiteral("finished an interrupted rename of %1 (%2 rows)").arg(intent.from).arg(rows));
    });
}

QCoro::Task<std::optional<QString>> FolderRenameService::renameFolderBack(QString folder, QString newName)
{
    const FolderRenameResult back = co_await renameFolder(std::move(folder), std::move(newName), false);
    if (back.ok)
        co_return std::nullopt;
    co_return back.message.value_or(QString());
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/BackupPruning.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "database/schema/RecordSupport.h"
#include "jobs/backup/BackupLocation.h"
#include "jobs/backup/LibraryBackupWriter.h"
#include "jobs/backup/BackupFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pel::backup {

// Deletes backup folders of two kinds: those without a manifest, and scheduled ones beyond the
// newest kKeptScheduledBackups. The manifest decides both: its presence marks a backup as
// finished, and its trigger and createdAt make the folder a candidate for pruning. Both paths
// delete through removeBackupFolder, which checks the whole folder before it touches a file and
// logs why it refused or failed.
std::optional<Json> readBackupManifest(const QString& backupFolder)
{
    QFile file(QDir(backupFolder).filePath(kManifestName));
    if (!file.exists() || file.size() > kMaxManifestBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Json manifest = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (!manifest.is_object())
        return std::nullopt;
    return manifest;
}

bool isFinishedBackup(const QString& backupFolder)
{
    // Only the file's presence counts. A folder with a damaged manifest is therefore finished for
    // removeUnfinishedBackups and skipped as unreadable by pruneScheduledBackups, so neither
    // removes it.
    return QFileInfo(QDir(backupFolder).filePath(kManifestName)).isFile();
}

QStringList removeUnfinishedBackups(const QString& folder)
{
    QStringList removed;
    const QDir dir(folder);
    // An empty path would make QDir mean the working directory, whose folders must not be searched
    // for backups.
    if (folder.isEmpty() || !dir.exists())
        return removed;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!name.startsWith(kBackupFolderPrefix))
            continue;
        const QString path = dir.filePath(name);
        // A link to a folder is listed as a folder too; following it would delete files that lie
        // somewhere else.
        if (QFileInfo(path).isSymLink() || isFinishedBackup(path))
            continue;
        // Done before removeBackupFolder so that leftover temporaries are gone when it looks for
        // foreign entries.
        for (const QString& file : backupFolderFileNames())
            removeStaleWriteTemporaries(QDir(path).filePath(file));
        if (removeBackupFolder(path)) {
            logLine(QStringLiteral("ScheduledBackupRunner"),
                    QStringLiteral("Removed a backup that never finished: ") + path);
            removed << path;
        }
    }
    return removed;
}

bool removeBackupFolder(const QString& backupFolder)
{
    const QDir dir(backupFolder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Checked in a pass of its own: one foreign entry found later must not leave the folder half
    // emptied.
    for (const QFileInfo& entry : entries) {
        if (isForeignBackupEntry(entry)) {
            logLine(QStringLiteral("ScheduledBackupRunner"), QStringLiteral("Backup prune: ") + backupFolder +
                                                                 QStringLiteral(" holds other files; left in place"));
            return false;
        }
    }
    for (const QFileInfo& entry : entries) {
        const FsResult removed = removeFile(entry.filePath());
        if (!removed.ok()) {
            logLine(QStringLiteral("ScheduledBackupRunner"), QStringLiteral("Backup prune: could not remove ") +
                                                                 backupFolder + QStringLiteral(": ") +
                                                                 removed.message());
            return false;
        }
    }
    // rmdir takes only an empty folder, so a file added since the listing keeps the folder in
    // place.
    if (!QDir().rmdir(backupFolder)) {
        logLine(QStringLiteral("ScheduledBackupRunner"), QStringLiteral("Backup prune: could not remove ") +
                                                             backupFolder +
                                                             QStringLiteral(": the folder could not be removed"));
        return false;
    }
    return true;
}

QStringList pruneScheduledBackups(const QString& folder, const QString& keep)
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    QList<QPair<QDateTime, QString>> candidates;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!name.startsWith(kBackupFolderPrefix))
            continue;
        const QString path = dir.filePath(name);
        const std::optional<Json> manifest = readBackupManifest(path);
        if (!manifest)
            continue;
        const auto trigger = manifest->find("trigger");
        const auto created = manifest->find("createdAt");
        if (trigger == manifest->end() || *trigger != "scheduled" || created == manifest->end())
            continue;
        // A createdAt that is not a string is turned into its JSON text, because get<std::string>
        // would throw on it; the date parser then decides.
        const QString createdText =
            QString::fromStdString(created->is_string() ? created->get<std::string>() : created->dump());
        const std::optional<QDateTime> at = db::detail::parseIsoDateTime(createdText);
        if (!at)
            continue;
        candidates.append({*at, path});
    }
    const QString kept = lexicalCanonicalPath(keep);
    QStringList removed;
    const auto ordered = newestFirst(candidates);
    // With 13 candidates, indexes 10, 11 and 12 are up for removal; with 10 or fewer the loop does
    // not run. If `keep` sits at index 11 it is passed over, and 11 backups remain.
    for (qsizetype i = kKeptScheduledBackups; i < ordered.size(); ++i) {
        const QString& path = ordered[i].second;
        if (lexicalCanonicalPath(path) == kept)
            continue;
        if (removeBackupFolder(path))
            removed << path;
    }
    return removed;
}

}  // namespace pel::backup

// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/BackupLocation.h"

#include "core/diag/ErrorJournal.h"
#include "core/fs/FileOperations.h"
#include "core/work/PoolRun.h"
#include "jobs/backup/BackupContainer.h"
#include "jobs/backup/BackupPruning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace pel::backup {

bool isSafeBackupPath(const QString& path)
{
    return !path.contains(QChar(u'\0')) && !path.contains(QLatin1String("../")) &&
           !path.contains(QLatin1String("..\\"));
}

std::optional<BackupFileRef> findExportInFolder(const QString& folder)
{
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(kPlainExportName)).isFile())
        return BackupFileRef{dir.filePath(kPlainExportName), false, std::nullopt};
    if (QFileInfo(dir.filePath(kEncryptedExportName)).isFile())
        return BackupFileRef{dir.filePath(kEncryptedExportName), true, std::nullopt};
    return std::nullopt;
}

bool isEncryptedBackupFile(const QString& path)
{
    if (path.endsWith(QLatin1String(".enc")))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    if (head.isEmpty() || isGzipData(head))
        return false;
    return head[0] == kContainerVersion;
}

BackupFileRef locateBackup(const QString& chosenPath)
{
    const QString trimmed = chosenPath.trimmed();
    if (trimmed.isEmpty() || !isSafeBackupPath(trimmed))
        throw BackupOpenError(QStringLiteral("That location cannot be used for a restore."), false);
    const QString path = lexicalCanonicalPath(trimmed);
    const QFileInfo info(path);
    if (info.isFile())
        return BackupFileRef{path, isEncryptedBackupFile(path), std::nullopt};
    if (!info.isDir())
        throw BackupOpenError(QStringLiteral("That file or folder no longer exists."), false);
    if (auto own = findExportInFolder(path))
        return *own;
    const QDir dir(path);
    if (!dir.isReadable())
        throw BackupOpenError(QStringLiteral("That folder could not be read: the folder's entries could not be "
                                             "listed."),
                              false);
    QStringList names = dir.entryList({kBackupFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    names.erase(
        std::remove_if(names.begin(), names.end(), [](const QString& n) { return !n.startsWith(kBackupFolderPrefix); }),
        names.end());
    std::sort(names.begin(), names.end(), std::greater<>());
    for (const QString& name : names) {
        // A backup killed before its manifest was written is not offered.
        if (!isFinishedBackup(dir.filePath(name)))
            continue;
        if (auto ref = findExportInFolder(dir.filePath(name))) {
            ref->chosenFolder = path;
            return *ref;
        }
    }
    throw BackupOpenError(QStringLiteral("No backup was found in that folder. Choose the folder your backups are "
                                         "saved to, one of the pel_backup_… folders inside it, or a backup file."),
                          false);
}

BackupFileBytes readBackupFileBytesNow(const QString& path)
{
    BackupFileBytes out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.failure = QStringLiteral("the file could not be opened");
        return out;
    }
    out.length = file.size();
    if (out.length > kMaxBackupFileBytes) {
        out.tooLarge = true;
        return out;
    }
    out.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || out.bytes.size() != out.length)
        out.failure = QStringLiteral("the file could not be read to its end");
    return out;
}

QCoro::Task<BackupFileBytes> readBackupFileBytes(QString path)
{
    std::function<BackupFileBytes()> reading = [path] { return readBackupFileBytesNow(path); };
    return runInPool(std::move(reading));
}

QCoro::Task<LibraryExportDocument> openBackupFile(BackupFileRef ref, std::optional<QString> keyText,
                                                  ErrorJournal* journal)
{
    if (ref.encrypted && (!keyText || keyText->trimmed().isEmpty()))
        throw BackupOpenError(QStringLiteral("This backup is encrypted. Enter your backup recovery key to open it."),
                              true);
    const BackupFileBytes read = co_await readBackupFileBytes(ref.path);
    if (read.tooLarge)
        throw BackupOpenError(QStringLiteral("That file is too large to be a Pelorin backup."), false);
    if (read.failure)
        throw BackupOpenError(QStringLiteral("The backup file could not be read: ") + *read.failure + QLatin1Char('.'),
                              false);
    const std::optional<QString> key = ref.encrypted ? std::optional<QString>(keyText->trimmed()) : std::nullopt;
    BackupDecodeResult decoded = co_await decodeBackupBytes(read.bytes, key);
    if (decoded.data)
        co_return validateLibraryExport(std::move(*decoded.data));
    const QString code = decoded.wrongKey                           ? QStringLiteral("backup_wrong_key")
                         : *decoded.error == damagedBackupMessage() ? QStringLiteral("backup_damaged")
                                                                    : QStringLiteral("backup_unreadable");
    if (journal)
        journal->append(QStringLiteral("backup open refused (%1, %2 bytes)")
                            .arg(ref.encrypted ? QStringLiteral("encrypted") : QStringLiteral("plain"))
                            .arg(read.length),
                        QStringLiteral("action"), code);
    throw BackupOpenError(*decoded.error, decoded.wrongKey);
}

}  // namespace pel::backup

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// From what the user picked for a restore (the backup folder, one backup in
// it, or a file) to the one export file to open, and opening it.

#include "jobs/backup/LibraryExport.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

namespace pel {
class ErrorJournal;
}

namespace pel::backup {

inline const QString kPlainExportName = QStringLiteral("library_export.json");
inline const QString kEncryptedExportName = QStringLiteral("library_export.pel.enc");
inline const QString kBackupFolderPrefix = QStringLiteral("pel_backup_");
// Larger files are refused before they are read.
inline constexpr qint64 kMaxBackupFileBytes = 1073741824LL;

struct BackupFileRef {
    QString path;  // normal form
    bool encrypted = false;
    // The folder the user chose when the newest backup inside it was taken.
    std::optional<QString> chosenFolder;
};

bool isSafeBackupPath(const QString& path);
// The plain export wins when a folder holds both.
std::optional<BackupFileRef> findExportInFolder(const QString& folder);
// By name (".enc") or by the first byte; never fails.
bool isEncryptedBackupFile(const QString& path);
// Throws BackupOpenError (keyProblem false).
BackupFileRef locateBackup(const QString& chosenPath);

// A backup file's bytes, or why they were not read.
struct BackupFileBytes {
    QByteArray bytes;
    qint64 length = 0;
    std::optional<QString> failure;  // the operation that failed
    bool tooLarge = false;           // over kMaxBackupFileBytes; not read
};
QCoro::Task<BackupFileBytes> readBackupFileBytes(QString path);

// The validated export, or BackupOpenError. Decode failures are noted in the
// journal when one is given.
QCoro::Task<LibraryExportDocument> openBackupFile(BackupFileRef ref, std::optional<QString> keyText,
                                                  ErrorJournal* journal = nullptr);

}  // namespace pel::backup

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Backups of the library database into time-named folders inside the backup
// folder: the packed export, then a manifest of what it holds and how it
// differs from the previous backup there. A backup is complete or absent.

#include "core/settings/PreferenceKey.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/backup/LibraryEnvelope.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace pel {
class PreferencesAccess;
}

namespace pel::backup {

inline const QString kManifestName = QStringLiteral("backup_manifest.json");
inline constexpr BoolPreference kAutoEncryptSetting{"backup_auto_encrypt"};
inline constexpr BoolPreference kBackupBeforeLockDone{"backup_before_lock_done"};

// "75.0%" for 250 of 1000 bytes; "0%" when nothing was compressed.
QString compressionRatioText(qint64 originalBytes, qint64 compressedBytes);
// pel_backup_<local time, colons as hyphens, no fraction>, then _2, _3 ...
QString createBackupFolder(const QString& folder, const QDateTime& at);
// The newest pel_backup_ folder in `folder` that holds an export; never fails.
std::optional<QString> findPreviousBackup(const QString& folder);
// The key sets of a previous backup, or none when it cannot be read with
// `keyText` (a plain one is read without a key); never fails.
QCoro::Task<std::optional<BackupKeySets>> readPreviousBackupKeys(QString backupFolder, std::optional<QString> keyText);

class LibraryBackupWriter final : public db::LibraryBackupService {
public:
    struct Dependencies {
        db::AppDatabase* database = nullptr;
        PreferencesAccess* preferences = nullptr;
        // The database key as its stored Base64 text; none when unreadable.
        std::function<QCoro::Task<std::optional<QString>>()> databaseKeyText;
        std::function<QDateTime()> clock;  // none: now
        // Called before each step of writing, so tests can stop a backup there.
        std::function<void(const char* step)> beforeStep;
    };
    explicit LibraryBackupWriter(Dependencies deps);

    QCoro::Task<QString> backUp(QString folder, BackupTrigger trigger = BackupTrigger::manual) override;
    QCoro::Task<QString> writeBackup(QString folder, std::optional<QString> keyText, std::optional<QString> previous,
                                     BackupTrigger trigger);

    // The whole library, gzip-compressed and never encrypted, into the file
    // the user chose; a file already there is replaced only once the new one
    // is complete.
    QCoro::Task<> exportLibraryTo(QString path);

private:
    void reach(const char* step) const;
    Dependencies m_deps;
};

}  // namespace pel::backup

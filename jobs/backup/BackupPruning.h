// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps the newest automatic backups of a folder and removes older ones;
// backups made by hand or before a restore are never counted or removed.

#include "core/json/Json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pel::backup {

inline constexpr int kKeptScheduledBackups = 10;
inline constexpr qint64 kMaxManifestBytes = 1048576;

// The manifest as a JSON object; none when missing, too large or not an object.
std::optional<Json> readBackupManifest(const QString& backupFolder);
// False, leaving the folder as it is, when it holds anything a backup does not.
bool removeBackupFolder(const QString& backupFolder);
// The folders removed; `keep` (the backup just made) is never removed.
QStringList pruneScheduledBackups(const QString& folder, const QString& keep);
// Removes what backups killed part way left in `folder`: each backup folder
// without its manifest (never finished, so never offered for a restore),
// with the temporaries of its writes, unless it holds files a backup does
// not make. Only while no backup runs. Returns the folders removed. Blocking.
QStringList removeUnfinishedBackups(const QString& folder);
// True when the backup folder's manifest was written: the backup finished.
bool isFinishedBackup(const QString& backupFolder);

}  // namespace pel::backup

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The backup folder and the files a backup leaves in it.

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace pel {

class PreferencesAccess;

// The backup folder: `vtb_backup_folder`, else "backup" under the support folder.
QString backupFolder(const PreferencesAccess& prefs, const QString& supportFolder);
// The files a backup writes, finished and partial.
const QStringList& backupFolderFileNames();
// Anything in a backup folder that pruning must not delete with it.
bool isForeignBackupEntry(const QFileInfo& entry);
// Newest first; equal times keep their order.
QList<QPair<QDateTime, QString>> newestFirst(QList<QPair<QDateTime, QString>> backups);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/BackupFolders.h"

#include "core/settings/PreferencesAccess.h"
#include "core/settings/VestibraSettings.h"

#include <QDir>

#include <algorithm>

namespace pel {

QString backupFolder(const PreferencesAccess& prefs, const QString& supportFolder)
{
    // A folder typed with blanks around it is used without them; one of
    // blanks only is no folder at all.
    const QString set = VestibraSettings::backupFolder.read(prefs);
    if (!set.isEmpty())
        return set.trimmed();
    return QDir(supportFolder).filePath(QStringLiteral("backup"));
}

const QStringList& backupFolderFileNames()
{
    static const QStringList names = {
        QStringLiteral("library_export.json"),    QStringLiteral("library_export.json.partial"),
        QStringLiteral("library_export.pel.enc"), QStringLiteral("library_export.pel.enc.partial"),
        QStringLiteral("backup_manifest.json"),   QStringLiteral("backup_manifest.json.partial"),
    };
    return names;
}

bool isForeignBackupEntry(const QFileInfo& entry)
{
    if (!entry.isFile() || entry.isSymLink())
        return true;
    return !backupFolderFileNames().contains(entry.fileName());
}

QList<QPair<QDateTime, QString>> newestFirst(QList<QPair<QDateTime, QString>> backups)
{
    std::stable_sort(backups.begin(), backups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return backups;
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/BackupPruning.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace pel;
using namespace pel::backup;

namespace {

QString addBackup(const test::TempDir& dir, const QString& name, const char* trigger, const QString& createdAt)
{
    const QString manifest =
        QStringLiteral(R"({"createdAt":"%1","backupVersion":2,"trigger":"%2"})").arg(createdAt, QLatin1String(trigger));
    dir.write(QStringLiteral("b/%1/library_export.json").arg(name), "x");
    dir.write(QStringLiteral("b/%1/backup_manifest.json").arg(name), manifest.toUtf8());
    return dir.filePath(QStringLiteral("b/") + name);
}

}  // namespace

TEST(BackupPruning, KeepsTheNewestTenScheduledBackupsAndNothingElseIsTouched)
{
    test::TempDir dir;
    QStringList scheduled;
    for (int day = 1; day <= 13; ++day) {
        const QString stamp = QStringLiteral("2026-03-%1T09:00:00").arg(day, 2, 10, QLatin1Char('0'));
        scheduled << addBackup(
            dir, QStringLiteral("pel_backup_") + QString(stamp).replace(QLatin1Char(':'), QLatin1Char('-')),
            "scheduled", stamp);
    }
    const QString manual =
        addBackup(dir, QStringLiteral("pel_backup_2026-01-01T00-00-00"), "manual", "2026-01-01T00:00:00");
    const QString unreadable =
        addBackup(dir, QStringLiteral("pel_backup_2026-01-02T00-00-00"), "scheduled", "not a time");
    // The oldest scheduled one holds a file of the user's: it stays.
    dir.write(QStringLiteral("b/pel_backup_2026-03-01T09-00-00/notes.txt"), "mine");
    // The backup just made is never removed, even when it sorts among the old ones.
    const QString keep = scheduled[1];

    const QStringList removed = pruneScheduledBackups(dir.filePath(QStringLiteral("b")), keep);
    EXPECT_EQ(removed, QStringList{scheduled[2]});
    for (int i = 0; i < scheduled.size(); ++i)
        EXPECT_EQ(QFileInfo::exists(scheduled[i]), i != 2) << i;
    EXPECT_TRUE(QFileInfo::exists(manual));
    EXPECT_TRUE(QFileInfo::exists(unreadable));
    EXPECT_TRUE(pruneScheduledBackups(dir.filePath(QStringLiteral("missing")), {}).isEmpty());
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/FileActivity.h"

#include <algorithm>

namespace pel::dashboard {

namespace {

// Sorts track record entries into moves, renames and the rest, sums the recent ones and builds the
// lines that describe them. The functions keep no state and work only on the entries and the time
// handed to them.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Without a slash the folder is empty. "/tv/a.mkv" gives "/tv", while "/a.mkv" gives an empty
    // string because its slash is at index 0.
    return slash < 0 ? QString() : path.left(slash);
}

}  // namespace

ActivityGroup activityGroup(const QString& changeType)
{
    if (changeType == QLatin1String("move_detected") || changeType == QLatin1String("move"))
        return ActivityGroup::Move;
    if (changeType == QLatin1String("rename") || changeType == QLatin1String("smart_rename") ||
        changeType == QLatin1String("regex_rename"))
        return ActivityGroup::Rename;
    return ActivityGroup::Other;
}

FileActivityCounts fileActivityCounts(const QList<db::TrackRecordEntry>& entries, const QDateTime& now)
{
    const QDateTime from = now.addDays(-30);
    FileActivityCounts c;
    for (const db::TrackRecordEntry& e : entries) {
        // An entry exactly 30 days old is already out.
        if (!(e.changedAt > from))
            continue;
        ++c.total;
        const ActivityGroup g = activityGroup(e.changeType);
        if (g == ActivityGroup::Rename)
            ++c.renames;
        else if (g == ActivityGroup::Move)
            ++c.moves;
        // Counted apart from the group: a reverted rename adds to renames, undone and total.
        if (e.revertedAt)
            ++c.undone;
    }
    return c;
}

QString activityNameLine(const db::TrackRecordEntry& e)
{
    return e.originalFileName == e.newFileName ? e.originalFileName
                                               : e.originalFileName + QStringLiteral(" → ") + e.newFileName;
}

QString activityFolderLine(const db::TrackRecordEntry& e)
{
    if (e.changeType != QLatin1String("move_detected"))
        return QString();
    return folderOf(e.sourcePath) + QStringLiteral(" → ") + folderOf(e.targetPath);
}

QList<db::TrackRecordEntry> newestFirst(QList<db::TrackRecordEntry> entries)
{
    // Stable, so entries with the same time keep their incoming order.
    std::stable_sort(entries.begin(), entries.end(), [](const db::TrackRecordEntry& a, const db::TrackRecordEntry& b) {
        return a.changedAt > b.changedAt;
    });
    return entries;
}

}  // namespace pel::dashboard

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The renames and moves the Track Record holds, summed over the last 30 days
// for the dashboard's file activity section.

#include "database/access/AppDatabase.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace pel::dashboard {

enum class ActivityGroup { Move, Rename, Other };

ActivityGroup activityGroup(const QString& changeType);

struct FileActivityCounts {
    qint64 renames = 0, moves = 0, undone = 0, total = 0;
};

// Over the entries changed after `now` less 30 days.
FileActivityCounts fileActivityCounts(const QList<db::TrackRecordEntry>& entries, const QDateTime& now);
// The old name, else "old → new".
QString activityNameLine(const db::TrackRecordEntry& entry);
// For a detected move: "from folder → to folder"; empty otherwise.
QString activityFolderLine(const db::TrackRecordEntry& entry);
// Newest first.
QList<db::TrackRecordEntry> newestFirst(QList<db::TrackRecordEntry> entries);

}  // namespace pel::dashboard

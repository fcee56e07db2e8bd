// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library list the dashboard exports (every episode and film file, for
// reading elsewhere; not a backup), and what the newest backup's manifest says.

#include "database/access/AppDatabase.h"

#include <QList>
#include <QString>

#include <array>

#include <optional>

namespace pel::dashboard {

// Byte-order mark, header and one CR LF line per entry, episodes first.
QString libraryListCsv(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies);
// One pretty-printed array, two spaces per level.
QString libraryListJson(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies);
// "pel-library-list-<today>.csv" or ".json".
QString libraryListFileName(const QString& todayYmd, bool json);

struct BackupChangeRow {
    qint64 added = 0;
    qint64 removed = 0;
};

struct LastBackupView {
    QString manifestPath;
    QString date;  // as shown
    bool encrypted = false;
    qint64 episodes = 0, movies = 0, series = 0;
    // Episodes, movies, series; none when the manifest has no diff.
    std::optional<std::array<BackupChangeRow, 3>> changes;
};

// The newest "pel_backup_" folder directly in `folder` that holds a readable
// manifest, read. None for a missing folder or no such manifest; a manifest
// that cannot be read is logged and skipped like a missing one. Blocking.
std::optional<LastBackupView> readLastBackup(const QString& folder);
// An ISO date-time as "2026-03-04 05:06": without a zone as written, with one
// in UTC; a text that does not parse stays as it is.
QString backupDateText(const QString& createdAt);

}  // namespace pel::dashboard

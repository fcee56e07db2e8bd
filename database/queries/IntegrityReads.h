// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named reads of the integrity sweep's results: each runs on the database
// worker and throws as `AppDatabase::select` does.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace pel::db {

class AppDatabase;

// A library file the integrity sweep could not read.
struct UnreadableRow {
    qint64 id = 0;
    bool isEpisode = false;
    QString fileName;
    QString filePath;
    QString status;
    std::optional<QString> detail;
};
// Episodes and films whose status is neither OK nor unknown, by file name.
QCoro::Task<QList<UnreadableRow>> unreadableLibraryFiles(AppDatabase& database);
// Present files not checked since they last changed, counted up to `cap`.
QCoro::Task<int> integrityBacklog(AppDatabase& database, int cap);

}  // namespace pel::db

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes a validated library export back into the database: the tables its
// version holds are emptied and refilled in one transaction, so a failure
// (or a crash) at any point leaves the library as it was.

#include "jobs/backup/LibraryExport.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QString>

#include <functional>

namespace pel::db {
class AppDatabase;
}

namespace pel::backup {

// The export's "version" when it is an integer, else 1.
int restoreVersionOf(const nlohmann::ordered_json& envelope);

struct RestoreOptions {
    std::function<QDateTime()> clock;  // none: now
    // Called on the database worker before emptying, before filling and
    // before committing, so tests can stop a restore there.
    std::function<void(const char* step)> beforeStep;
};

// Fails with the first record that cannot be read, having changed nothing.
QCoro::Task<> restoreLibrary(db::AppDatabase& database, LibraryExportDocument document, RestoreOptions options = {});

}  // namespace pel::backup

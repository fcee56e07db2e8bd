// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named reads of what the program keeps on disk beside the library: each runs
// on the database worker and throws as `AppDatabase::select` does.

#include <QCoro/QCoroTask>

namespace pel::db {

class AppDatabase;

struct PreservedTally {
    qint64 count = 0;
    qint64 bytes = 0;
};
// How many originals are preserved and how much they take.
QCoro::Task<PreservedTally> preservedOriginalsTally(AppDatabase& database);

}  // namespace pel::db

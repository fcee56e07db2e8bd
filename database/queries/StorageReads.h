// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named reads of what the program keeps on disk beside the library: each runs
// on the database worker and throws as `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace pel::db {

class AppDatabase;

struct PreservedTally {
    qint64 count = 0;
    qint64 bytes = 0;
};
// How many originals are preserved and how much they take.
QCoro::Task<PreservedTally> preservedOriginalsTally(AppDatabase& database);

// Every preserved original, newest first.
QCoro::Task<QList<PreservedOriginal>> preservedOriginalsNewestFirst(AppDatabase& database);

// Whether any original is kept for this feature.
QCoro::Task<bool> anyPreservedOriginalFrom(AppDatabase& database, QString source);
// One preserved original by id.
QCoro::Task<std::optional<PreservedOriginal>> preservedOriginalById(AppDatabase& database, qint64 id);

// Indexed files whose path lies in [prefix, upperBound): present episodes and
// films and every home media item.
QCoro::Task<qint64> indexedFilesInPathRange(AppDatabase& database, QString prefix, QString upperBound);

}  // namespace pel::db

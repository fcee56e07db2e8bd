// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The repairs and resumptions of the controller's start-up: each acts on what
// an interrupted run or an earlier version left, and finds nothing to do after
// a clean one.

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

namespace pel {
class PreferencesAccess;
}

namespace pel::app {

// Queue items left in "Processing..." go back to "Pending"; their progress
// placeholder names are cleared. Gives the number of rows put back; never fails.
QCoro::Task<int> recoverOrphanedProcessingItems(db::AppDatabase& database);

struct NameRepairOutcome {
    int corrected = 0;
    QStringList examples;  // at most five "old → new"
};

// The numeric show name (one to four digits) that the file name of `filePath`
// gives, or an empty text when it gives another or none.
QString numericShowNameOf(const QString& filePath);

// Episode rows whose file names name a numeric show (a year such as "1923")
// get that name. The rows are parsed on a pool thread; the corrections are
// written in one batch.
QCoro::Task<NameRepairOutcome> runLibraryNameRepair(db::AppDatabase& database);
// The repair once per installation: the flag is stored only after it succeeded.
QCoro::Task<> runLibraryNameRepairOnce(db::AppDatabase& database, PreferencesAccess& preferences);

// Every library root never scanned to the end, one after the other.
using RootScan = std::function<QCoro::Task<int>(db::LibraryRoot)>;
QCoro::Task<> resumeIncompleteIndexing(db::AppDatabase& database, RootScan scan);

}  // namespace pel::app

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Inside the scan: what the controller's tasks share. A task holds the
// context, never the controller, so one that outlives the controller still
// finds everything it uses.

#include "library/scan/LibraryScanController.h"

#include <utility>
#include <vector>

namespace pel {

struct EarlierHomeImport {
    bool started = false;
    OneShot done;
    int imported = 0;
};

struct ScanContext {
    ScanServices services;  // every default filled in
    EarlierHomeImport homeImport;
    int background = 0;  // tasks started and not awaited
    // The runs this controller started; one of them counts while the
    // registry still holds it.
    std::vector<std::pair<qint64, std::weak_ptr<RootScanRun>>> ownRuns;

    db::AppDatabase& database() const { return *services.database; }
    bool busy() const;
};

namespace scan_work {

// Started, not awaited: counted in the context's background work; a failure
// is logged.
void startBackground(std::shared_ptr<ScanContext> context, QCoro::Task<> task);

QCoro::Task<RootScanResult> scanLibraryRoot(std::shared_ptr<ScanContext> context, db::LibraryRoot root,
                                            bool detectMissing, LibraryScanController::ProgressCallback onProgress);
QCoro::Task<std::pair<int, int>> detectMissingAndBack(std::shared_ptr<ScanContext> context, QString rootPath);
QCoro::Task<qint64> takePostScanSnapshot(std::shared_ptr<ScanContext> context);
QCoro::Task<int> consolidateShowNames(std::shared_ptr<ScanContext> context);
QCoro::Task<int> moveRootToHomeMedia(std::shared_ptr<ScanContext> context, QString rootPath);
QCoro::Task<int> importEarlierHomeCopiesOnce(std::shared_ptr<ScanContext> context);

}  // namespace scan_work

}  // namespace pel

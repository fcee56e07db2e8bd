// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The runs of root scans: how one is asked to stop and waited for, and the
// registry of the runs and exclusive root operations under way.

#include "core/types/LibraryEnums.h"
#include "library/scan/ScanEnums.h"
#include "library/scan/ScanWriteBatch.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

class ScanStateStore;

enum class ScanStop { removed, retyped };

struct RootScanResult {
    RootScanStatus status = RootScanStatus::ran;
    int newFiles = 0;
    int nowMissing = 0;
    int back = 0;
    // Files passed over because their names are not valid UTF-8, and their
    // paths as far as they can be shown.
    int skipped = 0;
    QStringList skippedPaths;
    std::optional<QString> title;
    std::optional<QString> message;
};

// A signal that fires once; any number of tasks may wait for it.
class OneShot {
public:
    OneShot();
    void fire();
    bool fired() const { return m_fired; }
    QFuture<void> future() const { return m_future; }

private:
    std::shared_ptr<QPromise<void>> m_promise;
    QFuture<void> m_future;
    bool m_fired = false;
};

// Waits until either future has finished.
QCoro::Task<> waitForEither(QFuture<void> a, QFuture<void> b);

class RootScanRun {
public:
    explicit RootScanRun(QString rootPath);
    QString rootPath;
    ScanWriteBatch writeBatch;
    OneShot stopSignal;
    std::optional<ScanStop> stopReason;
    bool abandoned = false;

    void requestStop(ScanStop reason);
    void letGo();
    bool isDone() const { return m_done; }
    void complete(const RootScanResult& result);
    QFuture<RootScanResult> result() const { return m_resultFuture; }
    // Told when the stop signal fires (the running scan wakes its workers).
    std::function<void()> onStop;

private:
    std::shared_ptr<QPromise<RootScanResult>> m_result;
    QFuture<RootScanResult> m_resultFuture;
    bool m_done = false;
};

RootScanResult scanStopReasonMessage(const RootScanRun& run, int newFiles);

// Which roots are being scanned and which exclusive root operations run.
// Created once by whoever assembles the program and shared by every
// controller and by whoever stops scans.
class ScanRegistry : public QObject {
    Q_OBJECT
public:
    std::shared_ptr<RootScanRun> run(qint64 rootId) const { return m_runs.value(rootId); }
    const QHash<qint64, std::shared_ptr<RootScanRun>>& runs() const { return m_runs; }
    void registerRun(qint64 rootId, std::shared_ptr<RootScanRun> run);
    // Removes the run when it is still the registered one.
    void unregisterRun(qint64 rootId, const std::shared_ptr<RootScanRun>& run);
    bool busy() const { return !m_runs.isEmpty(); }
    void publishBusy() { emit busyChanged(busy()); }
    QHash<qint64, std::shared_ptr<OneShot>> rootOperations;

signals:
    void busyChanged(bool busy);

private:
    QHash<qint64, std::shared_ptr<RootScanRun>> m_runs;
};

QCoro::Task<> runExclusiveRootOperation(std::shared_ptr<ScanRegistry> registry, qint64 rootId,
                                        std::function<QCoro::Task<>()> body);
// Asks the root's scan to stop and waits for it; after `timeout` lets go of
// it and marks the root finished in `state`.
QCoro::Task<> stopRootScan(std::shared_ptr<ScanRegistry> registry, std::shared_ptr<ScanStateStore> state, qint64 rootId,
                           ScanStop reason, std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace pel

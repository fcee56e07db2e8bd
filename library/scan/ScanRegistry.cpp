// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/ScanRegistry.h"

#include "core/log/Log.h"
#include "core/work/PreciseDeadline.h"
#include "library/scan/ScanState.h"

#include <QCoro/QCoroFuture>
#include <QTimer>

namespace pel {

// Gives each root at most one registered scan run and lets others stop it or queue work behind it.
// A run carries a stop signal for the scan and a result future for whoever waits on it.
// stopRootScan asks first, waits for the result or a deadline, and then finishes the run itself if
// the scan has not. Exclusive operations on one root form a chain in which each waits for the
// signal of the one before. Signals and results take effect once, so late or repeated calls are
// harmless.
OneShot::OneShot() : m_promise(std::make_shared<QPromise<void>>())
{
    m_promise->start();
    m_future = m_promise->future();
}

void OneShot::fire()
{
    if (m_fired)
        return;
    // Set before the promise finishes, so whoever is woken by it already sees fired() as true.
    m_fired = true;
    m_promise->finish();
}

QCoro::Task<> waitForEither(QFuture<void> a, QFuture<void> b)
{
    co_await QtFuture::whenAny(a, b);
}

RootScanRun::RootScanRun(QString path)
    : rootPath(std::move(path)), m_result(std::make_shared<QPromise<RootScanResult>>())
{
    m_result->start();
    m_resultFuture = m_result->future();
}

void RootScanRun::requestStop(ScanStop reason)
{
    // The first reason stays: retyped followed by removed still reports retyped.
    if (!stopReason)
        stopReason = reason;
    // Outside the first-reason check, so a removal that follows a retype still closes the batch.
    if (reason == ScanStop::removed)
        writeBatch.closed = true;
    if (!stopSignal.fired()) {
        stopSignal.fire();
        if (onStop)
            onStop();
    }
}

void RootScanRun::letGo()
{
    abandoned = true;
    writeBatch.closed = true;
}

void RootScanRun::complete(const RootScanResult& result)
{
    // After a timeout stopRootScan completes the run itself; a result the scan delivers later is
    // dropped here.
    if (m_done)
        return;
    m_done = true;
    m_result->addResult(result);
    m_result->finish();
}

RootScanResult scanStopReasonMessage(const RootScanRun& run, int newFiles)
{
    RootScanResult r;
    r.status = RootScanStatus::stopped;
    r.newFiles = newFiles;
    // A run without any stop reason falls through to the last branch and reads as an error.
    if (run.stopReason == ScanStop::removed) {
        r.title = QStringLiteral("Removed");
        r.message = QStringLiteral("The library root was removed.");
    } else if (run.stopReason == ScanStop::retyped) {
        r.title = QStringLiteral("Kind changed");
        r.message = QStringLiteral("Its kind changed, so it is being scanned again.");
    } else {
        r.title = QStringLiteral("Stopped on an error");
        r.message = QStringLiteral("It stopped on an error. Try scanning it again.");
    }
    return r;
}

void ScanRegistry::registerRun(qint64 rootId, std::shared_ptr<RootScanRun> run)
{
    m_runs.insert(rootId, std::move(run));
}

void ScanRegistry::unregisterRun(qint64 rootId, const std::shared_ptr<RootScanRun>& run)
{
    // registerRun replaces the entry, so an old run that ends late must not remove its successor.
    if (m_runs.value(rootId) == run)
        m_runs.remove(rootId);
}

QCoro::Task<> runExclusiveRootOperation(std::shared_ptr<ScanRegistry> registryHeld, qint64 rootId,
                                        std::function<QCoro::Task<>()> body)
{
    ScanRegistry& registry = *registryHeld;
    auto mine = std::make_shared<OneShot>();
    // Looked up and replaced with no suspension in between. With A, B and C started in turn, B
    // waits for A and C for B, never two for the same one.
    const std::shared_ptr<OneShot> before = registry.rootOperations.value(rootId);
    registry.rootOperations.insert(rootId, mine);
    if (before)
        co_await before->future();
    // Held back until the signal has fired; otherwise a failing body would leave the next
    // operation waiting forever.
    std::exception_ptr failure;
    try {
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    mine->fire();
    // A later operation may have put its own signal here, and the next caller must still find that
    // one.
    if (registry.rootOperations.value(rootId) == mine)
        registry.rootOperations.remove(rootId);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> stopRootScan(std::shared_ptr<ScanRegistry> registryHeld, std::shared_ptr<ScanStateStore> state,
                           qint64 rootId, ScanStop reason, std::chrono::milliseconds timeout)
{
    ScanRegistry& registry = *registryHeld;
    const std::shared_ptr<RootScanRun> run = registry.run(rootId);
    if (!run)
        co_return;
    run->requestStop(reason);
    auto timer = std::make_shared<OneShot>();
    PreciseDeadline deadline;
    QObject::connect(&deadline, &PreciseDeadline::expired, &deadline, [timer]() { timer->fire(); });
    deadline.start(timeout);
    QFuture<RootScanResult> result = run->result();
    QFuture<void> resultDone = result.then([](const RootScanResult&) {});
    co_await waitForEither(resultDone, timer->future());
    // Asks the run and not which future woke it, so a scan that ends right at the deadline counts
    // as stopped.
    if (run->isDone())
        co_return;
    logLine(QStringLiteral("scanLibraryRoot"), QStringLiteral("the scan of %1 did not stop in %2 s; letting go of it")
                                                   .arg(run->rootPath)
                                                   .arg(timeout.count() / 1000));
    run->letGo();
    registry.unregisterRun(rootId, run);
    registry.publishBusy();
    try {
        // A failure here is only logged, because those waiting for the result still need
        // complete() below.
        state->markRootFinished(rootId);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("scanLibraryRoot"),
                QStringLiteral("could not clear the scan state — ") + QString::fromUtf8(e.what()));
    }
    run->complete(scanStopReasonMessage(*run, 0));
}

}  // namespace pel

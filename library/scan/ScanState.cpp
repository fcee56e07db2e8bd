// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/ScanState.h"

namespace pel {

// Keeps the shared scan state and tells watchers of every change. Each change copies the current
// value, edits the copy and hands it to publish, which swaps it in before emitting changed. A root
// has to be marked as scanning before progress or totals are accepted for it.
// ScanProgressPublisher sits in front and thins out the per-file reports of a scan.
void ScanStateStore::publish(ScanState next)
{
    m_value = std::move(next);
    emit changed();
}

static RootScanProgress freshProgress()
{
    RootScanProgress p;
    p.startedAt = QDateTime::currentDateTimeUtc();
    return p;
}

void ScanStateStore::markRootScanning(qint64 rootId)
{
    ScanState next = m_value;
    // A new scan clears the last outcome, so a root never shows an old ending beside running
    // progress.
    next.lastOutcome.remove(rootId);
    next.scanningRoots.insert(rootId);
    next.progress.insert(rootId, freshProgress());
    publish(std::move(next));
}

void ScanStateStore::reportProgress(qint64 rootId, int newFiles, const QString& currentPath, int processed)
{
    // A report that arrives after the root has finished would otherwise bring its progress entry
    // back.
    if (!m_value.scanningRoots.contains(rootId))
        return;
    ScanState next = m_value;
    RootScanProgress p = next.progress.value(rootId, freshProgress());
    p.newFiles = newFiles;
    p.currentPath = currentPath;
    p.processed = processed;
    next.progress.insert(rootId, p);
    publish(std::move(next));
}

void ScanStateStore::setRootTotal(qint64 rootId, int total, bool final)
{
    // Totals come from the census through a queued call, so one can land after the scan has ended.
    if (!m_value.scanningRoots.contains(rootId))
        return;
    ScanState next = m_value;
    RootScanProgress p = next.progress.value(rootId, freshProgress());
    p.total = total;
    p.totalFinal = final;
    next.progress.insert(rootId, p);
    publish(std::move(next));
}

void ScanStateStore::markRootFinished(qint64 rootId, std::optional<int> newFiles, std::optional<QString> message)
{
    ScanState next = m_value;
    next.scanningRoots.remove(rootId);
    const std::optional<RootScanProgress> dropped =
        next.progress.contains(rootId) ? std::optional(next.progress.take(rootId)) : std::nullopt;
    RootScanOutcome outcome;
    outcome.newFiles = newFiles ? *newFiles : (dropped ? dropped->processed : 0);
    outcome.message = message;
    next.lastOutcome.insert(rootId, outcome);
    publish(std::move(next));
}

ScanProgressPublisher::ScanProgressPublisher(ScanStateStore& store, qint64 rootId, Callback callback,
                                             std::function<void()> refreshStats)
    : m_store(store), m_rootId(rootId), m_callback(std::move(callback)), m_refreshStats(std::move(refreshStats))
{
    // Both clocks start with the scan, so nothing is published in its first 100 ms.
    m_sinceRefresh.start();
    m_sincePublication.start();
}

void ScanProgressPublisher::publish(int newFiles, const QString& path)
{
    publishSeveral(1, newFiles, path);
}

void ScanProgressPublisher::publishSeveral(int files, int newFiles, const QString& path)
{
    // A pull that found nothing unchanged passes 0 and an empty path, which must not replace the
    // current path.
    if (files <= 0)
        return;
    // Counted before the time check, so held-back files show up later: 3 files at 40 ms and 5 at
    // 110 ms publish once, with 8.
    m_processed += files;
    if (m_sincePublication.elapsed() < 100)
        return;
    m_sincePublication.restart();
    if (m_callback)
        m_callback(newFiles, path);
    m_store.reportProgress(m_rootId, newFiles, path, m_processed);
    // Publications are at least 100 ms apart, so 250 of them put about 25 s or more between
    // refreshes.
    if (++m_publications >= 250 && m_sinceRefresh.elapsed() > 5000) {
        m_publications = 0;
        m_sinceRefresh.restart();
        if (m_refreshStats)
            m_refreshStats();
    }
}

}  // namespace pel

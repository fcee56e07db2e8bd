// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which library roots are being scanned, how far each scan has come and how
// the last scan of each root ended. One value shared by the program (its
// assembly creates the store once); every change replaces it whole, so
// watchers never see half a change.

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

struct RootScanProgress {
    int processed = 0;
    QString currentPath;
    int newFiles = 0;
    std::optional<int> total;
    bool totalFinal = false;
    QDateTime startedAt;
};

struct RootScanOutcome {
    int newFiles = 0;
    std::optional<QString> message;
    bool operator==(const RootScanOutcome&) const = default;
};

struct ScanState {
    QSet<qint64> scanningRoots;
    QHash<qint64, RootScanProgress> progress;
    QHash<qint64, RootScanOutcome> lastOutcome;
};

class ScanStateStore : public QObject {
    Q_OBJECT
public:
    const ScanState& value() const { return m_value; }

    void markRootScanning(qint64 rootId);
    void reportProgress(qint64 rootId, int newFiles, const QString& currentPath, int processed);
    void setRootTotal(qint64 rootId, int total, bool final);
    void markRootFinished(qint64 rootId, std::optional<int> newFiles = std::nullopt,
                          std::optional<QString> message = std::nullopt);

signals:
    void changed();

private:
    void publish(ScanState next);
    ScanState m_value;
};

// What a scan does after each finished file: counts it, and at most every
// 100 ms tells the caller and the shared state; now and then asks for a
// statistics refresh.
class ScanProgressPublisher {
public:
    using Callback = std::function<void(int newFiles, const QString& path)>;
    ScanProgressPublisher(ScanStateStore& store, qint64 rootId, Callback callback, std::function<void()> refreshStats);
    void publish(int newFiles, const QString& path);
    // As many finished files at once, `lastPath` the last of them.
    void publishSeveral(int files, int newFiles, const QString& lastPath);
    int processed() const { return m_processed; }

private:
    ScanStateStore& m_store;
    qint64 m_rootId;
    Callback m_callback;
    std::function<void()> m_refreshStats;
    int m_processed = 0;
    int m_publications = 0;
    QElapsedTimer m_sincePublication;
    QElapsedTimer m_sinceRefresh;
};

}  // namespace pel

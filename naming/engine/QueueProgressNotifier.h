// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace pel {

struct QueueItemProgress {
    qint64 itemId = 0;
    QString fileName;
    QString statusText;
    bool operator==(const QueueItemProgress&) const = default;
};

// Coalesces per-item enrichment progress into at most one publication every
// 100 ms, so a burst from many items costs the queue screen ten updates a second.
class QueueProgressNotifier : public QObject {
    Q_OBJECT
public:
    explicit QueueProgressNotifier(QObject* parent = nullptr, int intervalMs = 100);

    void setItemProgress(qint64 itemId, const QString& fileName, const QString& statusText);
    void removeItemProgress(qint64 itemId);
    void clear();
    // A callback for one item that takes only the status text.
    std::function<void(const QString&)> progressCallback(qint64 itemId, const QString& fileName);

    const QList<QueueItemProgress>& published() const { return m_published; }
    // Stops publishing; a timer already started then publishes nothing.
    void dispose() { m_active = false; }
    bool isTimerRunning() const { return m_timerRunning; }

signals:
    void progressPublished(const QList<pel::QueueItemProgress>& entries);

private:
    void publish();

    QList<QueueItemProgress> m_published;
    QList<QueueItemProgress> m_pending;  // one entry per item id, in first-report order
    bool m_timerRunning = false;
    bool m_active = true;
    int m_intervalMs;
};

}  // namespace pel

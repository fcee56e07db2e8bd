// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/QueueProgressNotifier.h"

#include <QPointer>

namespace pel {

QueueProgressNotifier::QueueProgressNotifier(QObject* parent, int intervalMs) : QObject(parent), m_intervalMs(intervalMs)
{
}

void QueueProgressNotifier::setItemProgress(qint64 itemId, const QString& fileName, const QString& statusText)
{
    if (!m_pendingSeeded) {
        m_pending.clear();
        for (const QueueItemProgress& entry : m_published) {
            bool replaced = false;
            for (auto& [id, value] : m_pending)
                if (id == entry.itemId) {
                    value = entry;
                    replaced = true;
                }
            if (!replaced) m_pending.append({entry.itemId, entry});
        }
        m_pendingSeeded = true;
    }
    const QueueItemProgress entry{itemId, fileName, statusText};
    bool found = false;
    for (auto& [id, value] : m_pending)
        if (id == itemId) {
            value = entry;
            found = true;
            break;
        }
    if (!found) m_pending.append({itemId, entry});
    if (!m_timerRunning) {
        m_timerRunning = true;
        QTimer::singleShot(m_intervalMs, this, [this] { publish(); });
    }
}

std::function<void(const QString&)> QueueProgressNotifier::progressCallback(qint64 itemId, const QString& fileName)
{
    QPointer<QueueProgressNotifier> self(this);
    return [self, itemId, fileName](const QString& status) {
        if (self) self->setItemProgress(itemId, fileName, status);
    };
}

void QueueProgressNotifier::publish()
{
    m_timerRunning = false;
    if (!m_active) return;
    m_pendingSeeded = false;
    QList<QueueItemProgress> entries;
    entries.reserve(m_pending.size());
    for (const auto& [id, value] : m_pending) entries.append(value);
    m_published = entries;
    emit progressPublished(m_published);
}

} // namespace pel

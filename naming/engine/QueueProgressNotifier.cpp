// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/QueueProgressNotifier.h"

#include <QPointer>

#include <algorithm>

namespace pel {

// Collects progress changes for several items and sends them out as one list when a single-shot
// timer fires. Reporting, removing and clearing edit the pending list at once, but each starts a
// timer only when none is running, so later edits join the publication already due. Publishing
// copies the pending list to the published one and emits it.
QueueProgressNotifier::QueueProgressNotifier(QObject* parent, int intervalMs)
    : QObject(parent), m_intervalMs(intervalMs)
{}

void QueueProgressNotifier::setItemProgress(qint64 itemId, const QString& fileName, const QString& statusText)
{
    // Entries stay after a publication, so each burst starts from the published
    // list and keeps its order.
    const QueueItemProgress entry{itemId, fileName, statusText};
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [itemId](const QueueItemProgress& e) { return e.itemId == itemId; });
    if (it != m_pending.end())
        *it = entry;
    else
        m_pending.append(entry);
    if (!m_timerRunning) {
        m_timerRunning = true;
        QTimer::singleShot(m_intervalMs, this, [this] { publish(); });
    }
}

void QueueProgressNotifier::removeItemProgress(qint64 itemId)
{
    const auto gone = std::remove_if(m_pending.begin(), m_pending.end(),
                                     [itemId](const QueueItemProgress& e) { return e.itemId == itemId; });
    // An unknown id changes nothing, so no timer starts and listeners are not woken.
    if (gone == m_pending.end())
        return;
    m_pending.erase(gone, m_pending.end());
    if (!m_timerRunning) {
        m_timerRunning = true;
        QTimer::singleShot(m_intervalMs, this, [this] { publish(); });
    }
}

void QueueProgressNotifier::clear()
{
    if (m_pending.isEmpty())
        return;
    m_pending.clear();
    if (!m_timerRunning) {
        m_timerRunning = true;
        QTimer::singleShot(m_intervalMs, this, [this] { publish(); });
    }
}

std::function<void(const QString&)> QueueProgressNotifier::progressCallback(qint64 itemId, const QString& fileName)
{
    // The callback can outlive this object. QPointer becomes null when the notifier is destroyed,
    // and a late status is then dropped.
    QPointer<QueueProgressNotifier> self(this);
    return [self, itemId, fileName](const QString& status) {
        if (self)
            self->setItemProgress(itemId, fileName, status);
    };
}

void QueueProgressNotifier::publish()
{
    // Reset before the active check and the emit, so that a slot which reports progress can start
    // the next timer.
    m_timerRunning = false;
    if (!m_active)
        return;
    m_published = m_pending;
    emit progressPublished(m_published);
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/UnreachableFoldersMonitor.h"

#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/types/PelError.h"

#include <QCoro/QCoroFuture>

namespace pel {

UnreachableFoldersMonitor::UnreachableFoldersMonitor(StorageHealth& health, Links links, QObject* parent)
    : QObject(parent), m_health(&health), m_links(std::move(links))
{
    connect(&health, &StorageHealth::changed, this, &UnreachableFoldersMonitor::onStorageHealthChanged);
    onStorageHealthChanged();
}

void UnreachableFoldersMonitor::onStorageHealthChanged()
{
    if (!m_health)
        return;
    m_state = {m_health->isChecking(), m_health->lastCheckedAt(), m_health->entries()};
    emit stateChanged();
    if (m_state.checking || !m_state.lastCheckedAt)
        return;
    // One comparison per finished check: a later change (an accepted empty
    // folder, say) is not a new check.
    if (m_processedCheckAt == m_state.lastCheckedAt)
        return;
    m_processedCheckAt = m_state.lastCheckedAt;
    QList<StorageHealthEntry> unreachable;
    for (const StorageHealthEntry& e : std::as_const(m_state.folders))
        if (e.problem)
            unreachable.append(e);
    reportReachabilityChanges(unreachable);
}

void UnreachableFoldersMonitor::reportReachabilityChanges(const QList<StorageHealthEntry>& unreachable)
{
    QSet<QString> now;
    QStringList newFolders;
    QStringList newReasons;
    for (const StorageHealthEntry& e : unreachable) {
        const QString canonical = canonicalPathOrSelf(e.path);
        now.insert(canonical);
        if (!m_previouslyUnreachable || !m_previouslyUnreachable->contains(canonical)) {
            newFolders << e.path;
            newReasons << e.shortLabel();
        }
    }
    QStringList back;
    if (m_previouslyUnreachable)
        for (const QString& canonical : std::as_const(*m_previouslyUnreachable))
            if (!now.contains(canonical))
                back << m_displayPaths.value(canonical, canonical);
    back.sort();
    m_previouslyUnreachable = now;
    for (const StorageHealthEntry& e : unreachable)
        m_displayPaths.insert(canonicalPathOrSelf(e.path), e.path);

    NotificationSink* sink = m_links.notifications;
    if (!newFolders.isEmpty() && sink) {
        QVariantMap details{{QStringLiteral("state"), QStringLiteral("unreachable")},
                            {QStringLiteral("folders"), newFolders},
                            {QStringLiteral("reasons"), newReasons}};
        QCoro::connect(raiseStorageNotice(*sink, std::move(details)), this, [] {});
    }
    if (!back.isEmpty()) {
        if (m_links.withdrawStickyNotices)
            m_links.withdrawStickyNotices();
        if (sink) {
            QVariantMap details{{QStringLiteral("state"), QStringLiteral("back")}, {QStringLiteral("folders"), back}};
            QCoro::connect(raiseStorageNotice(*sink, std::move(details)), this, [] {});
        }
    }
}

QCoro::Task<> UnreachableFoldersMonitor::recheck()
{
    if (!m_links.recheck)
        co_return;
    const std::function<QCoro::Task<>()> check = m_links.recheck;
    try {
        co_await check();
    } catch (...) {
        logLine(QStringLiteral("StorageHealth"),
                QStringLiteral("check could not start: ") + errorText(std::current_exception()));
    }
}

void UnreachableFoldersMonitor::acceptEmptyFolder(const QString& path)
{
    if (m_previouslyUnreachable)
        m_previouslyUnreachable->remove(canonicalPathOrSelf(path));
    if (m_health)
        m_health->acceptEmpty(path);
}

}  // namespace pel

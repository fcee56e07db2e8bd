// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Compares each finished storage check with the one before and tells the
// user once when folders become unreachable and once when they are back
// (in-app notice, webhooks, mail), withdrawing the sticky "can't reach"
// notices when they come back. One lives as long as the program.

#include "library/storage/StorageHealth.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace pel {

class NotificationSink;

struct FolderReachabilityState {
    bool checking = false;
    std::optional<QDateTime> lastCheckedAt;
    QList<StorageHealthEntry> folders;
};

class UnreachableFoldersMonitor : public QObject {
    Q_OBJECT
public:
    struct Links {
        // Starts a fresh check of every folder.
        std::function<QCoro::Task<>()> recheck;
        // Where the events go; none sends nothing.
        NotificationSink* notifications = nullptr;
        // Removes the sticky in-app notices of the event.
        std::function<void()> withdrawStickyNotices;
    };

    UnreachableFoldersMonitor(StorageHealth& health, Links links, QObject* parent = nullptr);

    const FolderReachabilityState& state() const { return m_state; }

    void onStorageHealthChanged();
    void reportReachabilityChanges(const QList<StorageHealthEntry>& unreachable);
    QCoro::Task<> recheck();
    // The user said the emptied folder is meant to be empty.
    void acceptEmptyFolder(const QString& path);

signals:
    void stateChanged();

private:
    QPointer<StorageHealth> m_health;
    Links m_links;
    FolderReachabilityState m_state;
    std::optional<QDateTime> m_processedCheckAt;
    std::optional<QSet<QString>> m_previouslyUnreachable;
    QHash<QString, QString> m_displayPaths;
};

}  // namespace pel

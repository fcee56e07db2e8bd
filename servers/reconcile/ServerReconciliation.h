// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The comparison of every saved Plex, Jellyfin and Emby server with the
// library: one server (`ServerReconciliation`) and the run over all saved
// connections that the Servers page starts (`reconcileServers`), with what
// the run keeps for the life of the program. Runs on the interface thread;
// the comparison of the lists runs on a pool thread.

#include "servers/reconcile/ReconciliationRules.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

namespace pel::db {
class AppDatabase;
}

namespace pel::servers {

class MediaServerConnection;
class ServerConnectionService;

class ServerReconciliation {
public:
    explicit ServerReconciliation(db::AppDatabase& database) : m_database(database) {}

    // Callbacks are called on the calling thread. A failing call of the
    // client fails the whole comparison.
    QCoro::Task<ServerReconciliationResult> reconcile(MediaServerConnection& client,
                                                      std::optional<QString> mediaPathPrefix,
                                                      std::function<void(int done, int total)> progress,
                                                      std::function<void(QString status)> status, QString serverName);

private:
    db::AppDatabase& m_database;
};

// What the run tells its page. Every callback is optional; `shown` answers
// whether the page is still there (results and notices only go to a shown page).
struct ReconcileRunHooks {
    std::function<bool()> shown;
    std::function<void(QString status)> status;
    std::function<void(int done, int total)> progress;
    std::function<void(const ServerReconciliationResult& result)> result;
    // The warning of a run that compared nothing (10 s).
    std::function<void(QString title, QString text)> nothingCompared;
    // The error of a failed run.
    std::function<void(QString error)> failed;
};

struct ReconcileRunOutcome {
    QList<ServerReconciliationResult> results;
    int seen = 0;  // connections tried (every kind but Tautulli)
    QStringList unreachable;
    std::optional<QString> failure;
};

// One run over the saved connections in stored order.
QCoro::Task<ReconcileRunOutcome> reconcileServers(ServerConnectionService& servers, ReconcileRunHooks hooks);

// The title and text of the warning of a run that compared nothing.
std::pair<QString, QString> nothingComparedNotice(const QStringList& unreachable);

// What the Servers page keeps for the life of the program: when the last
// run started and ended, its results and the filter at that moment.
struct ReconcileMemory {
    std::optional<QDateTime> lastRunStarted;
    std::optional<QDateTime> lastRunEnded;
    QList<ServerReconciliationResult> results;
    QString filter = QStringLiteral("all");
};
ReconcileMemory& reconcileMemory();

// Whether a page opened `now` starts a run by itself (none started in the last 15 minutes).
bool reconcileRunIsDue(const std::optional<QDateTime>& lastRunStarted, const QDateTime& now);
// "Last scan: just now", "… 5m ago", "… 3h ago", "… 2d ago".
QString lastScanText(const QDateTime& ended, const QDateTime& now);

}  // namespace pel::servers

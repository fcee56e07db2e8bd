// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The saved media servers as the dashboard shows them: each connection with
// what was watched on it lately, and whether it answered its last check.

#include "database/access/AppDatabase.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>

#include <optional>

namespace pel::dashboard {

struct ServerWatchFigures {
    qint64 plays = 0;
    std::optional<QDateTime> lastPlay;
    bool operator==(const ServerWatchFigures&) const = default;
};

struct ServerWatchEntry {
    db::ServerConnectionRow connection;
    ServerWatchFigures watch;
};

// What the servers panel reads of the health check, keyed by server name.
struct ServerHealthView {
    QMap<QString, bool> reachable;
    QMap<QString, QString> errors;
    bool checking = false;
    std::optional<QDateTime> lastChecked;
};

// Plays per watch source since now minus `days`, with the newest play; rows
// without a source are left out.
QCoro::Task<QMap<QString, ServerWatchFigures>> serverWatchStats(db::AppDatabase& database, int days, QDateTime now);

// One entry per connection, in their order, paired with its figures by name.
QList<ServerWatchEntry> serverWatchOverview(const QList<db::ServerConnectionRow>& connections,
                                            const QMap<QString, ServerWatchFigures>& figures);

}  // namespace pel::dashboard

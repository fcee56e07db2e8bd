// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Putting a media server's earlier match back on an item, as recorded by the
// Match Checker in a "server_match" entry.

#include "naming/track_record/TrackRecordEntry.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

struct ServerMatchIds {
    QString title;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
};

// The details of a "server_match" entry.
struct ServerMatchDetails {
    QString serverType;
    QString serverName;
    QString itemId;
    QString mediaType;  // "TV" for a series, else a film
    ServerMatchIds prior;
    ServerMatchIds applied;
    static std::optional<ServerMatchDetails> parse(const std::optional<QString>& details);
};

// The reach into the saved media-server connections (built after this
// folder): a fix of one item's match on the last saved server of a type.
class ServerMatchClients {
public:
    virtual ~ServerMatchClients() = default;
    // Nothing when no saved connection of that type has its token; else
    // whether the server took the change. Transport errors are raised.
    virtual QCoro::Task<std::optional<bool>> fixMatch(QString serverType, QString itemId, QString mediaType,
                                                      QString title, std::optional<qint64> tmdbId,
                                                      std::optional<qint64> tvdbId) = 0;
};

struct ServerMatchRevertResult {
    bool ok = false;
    std::optional<QString> message;
};

class ServerMatchRevertService {
public:
    // `clients` none: every server counts as no longer connected.
    ServerMatchRevertService(db::AppDatabase& database, std::shared_ptr<ServerMatchClients> clients);
    QCoro::Task<ServerMatchRevertResult> revert(TrackRecordEntry entry);

private:
    db::AppDatabase& m_database;
    std::shared_ptr<ServerMatchClients> m_clients;
};

}  // namespace pel

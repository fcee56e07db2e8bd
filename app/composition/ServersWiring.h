// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/sortbay/run/RenameRunParts.h"
#include "servers/health/MediaServerHealth.h"
#include "servers/health/ServerConnectionService.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/MatchChecker.h"
#include "servers/matchcheck/MovieTmdbIdCache.h"
#include "servers/matchcheck/PlexOrderCheck.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace pel::db {
class AppDatabase;
}

namespace pel {
class SecureStore;
}

namespace pel::app {

// The PIN or password check of protected actions; the prompts live with the
// screens, which install it once they exist.
using PinCheck = std::function<QCoro::Task<bool>(QWidget*, QString action, QString failureTitle)>;

// Saved media-server connections (clients, tests, add, edit, rescan), their
// reachability and the rename run's rescan through them.
class ServersWiring {
public:
    // `pinCheck` is read when an edit asks, so prompts installed later count.
    ServersWiring(std::shared_ptr<db::AppDatabase> database, SecureStore& secure, const PinCheck& pinCheck);
    ~ServersWiring();

    servers::ServerConnectionService& connections() { return m_connections; }
    servers::MediaServerHealth& health() { return m_health; }
    MediaServerRescan& rescan() { return *m_rescan; }
    // Lives for the program run, so audits go on when the screen closes.
    matchcheck::MatchChecker& matchChecker() { return *m_matchChecker; }
    matchcheck::ServerMatchChecker& issueStore() { return m_issueStore; }
    // The stores in the application data folder; made once it is known.
    void startMatchCheckerStores(const QString& appDataFolder);
    matchcheck::MovieTmdbIdCache* filmIds() { return m_filmIds.get(); }
    matchcheck::PlexOrderCheck* orderCheck() { return m_orderCheck.get(); }

private:
    servers::ServerConnectionService m_connections;
    servers::MediaServerHealth m_health{m_connections};
    std::unique_ptr<MediaServerRescan> m_rescan;
    std::unique_ptr<matchcheck::MatchChecker> m_matchChecker;
    matchcheck::ServerMatchChecker m_issueStore;
    std::unique_ptr<matchcheck::MovieTmdbIdCache> m_filmIds;
    std::unique_ptr<matchcheck::PlexOrderCheck> m_orderCheck;
};

}  // namespace pel::app

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ServersWiring.h"

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "security/audit/AuditLog.h"

#include <QDir>

namespace pel::app {

namespace {

// The rename run's rescan asks the saved server through its own client.
class SavedServerRescan final : public MediaServerRescan {
public:
    explicit SavedServerRescan(servers::ServerConnectionService& servers) : m_servers(servers) {}
    QCoro::Task<std::optional<bool>> refreshLibrary(db::ServerConnectionRow row) override
    {
        std::unique_ptr<servers::MediaServerConnection> connection = co_await m_servers.createServerConnection(row);
        if (!connection)
            co_return std::nullopt;
        const bool accepted = co_await connection->refreshLibrary();
        co_return accepted;
    }

private:
    servers::ServerConnectionService& m_servers;
};

// The audit entries of server edits go through the guarded writer; the PIN
// check of an edit is the settings screen's (through its hooks).
servers::ServerSideServices serverHooks(std::shared_ptr<db::AppDatabase> database, const PinCheck& pinCheck)
{
    servers::ServerSideServices hooks;
    hooks.auditRecord = [database](QString action, Json details) {
        security::recordAuditGuarded(database, std::move(action), std::nullopt, std::move(details));
    };
    const PinCheck* check = &pinCheck;
    hooks.requirePinFor = [check](QWidget* context, QString action, QString title) -> QCoro::Task<bool> {
        if (!*check) {
            logLine(QStringLiteral("ServerSettings"), QStringLiteral("app lock prompts not installed; refused"));
            co_return false;
        }
        const PinCheck installed = *check;
        const bool allowed = co_await installed(context, action, title);
        co_return allowed;
    };
    return hooks;
}

}  // namespace

ServersWiring::ServersWiring(std::shared_ptr<db::AppDatabase> database, SecureStore& secure, const PinCheck& pinCheck)
    : m_connections(*database, secure, serverHooks(database, pinCheck)),
      m_rescan(std::make_unique<SavedServerRescan>(m_connections)),
      m_issueStore(*database)
{
    matchcheck::MatchCheckerLinks links;
    links.database = database.get();
    servers::ServerConnectionService* saved = &m_connections;
    links.savedServers = [saved] { return matchcheck::savedServersOf(*saved); };
    servers::MediaServerHealth* health = &m_health;
    links.recordReachability = [health](QString name, bool reachable) { health->setReachable(name, reachable); };
    m_matchChecker = std::make_unique<matchcheck::MatchChecker>(std::move(links));
}

ServersWiring::~ServersWiring() = default;

void ServersWiring::startMatchCheckerStores(const QString& appDataFolder)
{
    if (m_orderCheck)
        return;
    const QDir folder(appDataFolder);
    m_filmIds = std::make_unique<matchcheck::MovieTmdbIdCache>(folder.filePath(QStringLiteral("movie_tmdb_ids.json")));
    auto store =
        std::make_shared<matchcheck::PlexOrderCheckStore>(folder.filePath(QStringLiteral("plex_order_check.json")));
    servers::ServerConnectionService* saved = &m_connections;
    m_orderCheck = std::make_unique<matchcheck::PlexOrderCheck>(
        m_connections.database(), std::move(store), [saved] { return matchcheck::plexServersForOrderCheck(*saved); });
}

}  // namespace pel::app

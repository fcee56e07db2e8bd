// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The saved media-server connections as the rest of the program uses them:
// a client object for a row, the connection test of the add and edit forms,
// adding and editing with their duplicate rule, and the rescan after renames.
// A refused add or edit leaves the row and the keyring as they were.

#include "database/schema/Records.h"
#include "servers/clients/MediaServerConnection.h"
#include "servers/health/ServerUrl.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace pel {
class SecureStore;
}
namespace pel::db {
class AppDatabase;
}

namespace pel::servers {

// Services this part reaches that later parts of the program own. Each one
// left unset logs that it is not installed and reports no success.
struct ServerSideServices {
    // Whether the user may go on (PIN or password when the lock asks for it).
    std::function<QCoro::Task<bool>(QWidget* context, QString action, QString failureTitle)> requirePinFor;
    std::function<void(QString action, Json details)> auditRecord;
    std::function<void()> refreshStatsCache;
};

// A refused add or edit; `kind` tells how the screen shows it.
class ServerConnectionRefusal : public PelError {
public:
    enum class Kind { duplicate, testFailed, invalidAddress, tokenMissing, notFound, keyring };
    ServerConnectionRefusal(Kind kind, QString message) : PelError(std::move(message)), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct ServerConnectionForm {
    QString serverType;
    QString name;
    QString url;
    QString typedToken;
    bool useServerMetadata = true;
    bool isLocal = false;
    bool allowSelfSignedCert = false;
    std::optional<QString> mediaPathPrefix;
};

class ServerConnectionService {
public:
    ServerConnectionService(db::AppDatabase& database, SecureStore& secureStore, ServerSideServices services = {});
    // The statistics refresh after an add or edit, once the statistics exist.
    void setRefreshStatsCache(std::function<void()> refresh) { m_services.refreshStatsCache = std::move(refresh); }

    db::AppDatabase& database() { return m_database; }
    // The PIN check, audit and statistics hooks, for the screens that edit.
    const ServerSideServices& sideServices() const { return m_services; }
    SecureStore& secureStore() { return m_store; }
    // Timeouts of every client built here (tests shorten them).
    void setTimeouts(ServerTimeouts timeouts) { m_timeouts = timeouts; }
    const ServerTimeouts& timeouts() const { return m_timeouts; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // The token under the key; nothing when none is stored. A keyring that
    // fails or times out throws: it is never taken for "no token".
    QCoro::Task<std::optional<QString>> readToken(QString tokenKey);

    // A new client for a saved row with its certificate settings and handler;
    // none without a token key, a stored token or a known type.
    QCoro::Task<std::unique_ptr<MediaServerConnection>> createServerConnection(db::ServerConnectionRow row);

    // Nothing when the server answered, else why not. Never stores a fingerprint.
    QCoro::Task<std::optional<ServerFailureDiagnosis>> testServerConnection(bool allowSelfSigned,
                                                                            std::optional<QString> pinned,
                                                                            QString serverType, QString token,
                                                                            QString address);
    QCoro::Task<std::optional<ServerFailureDiagnosis>> testConnectionFromForm(bool allowSelfSigned,
                                                                              std::optional<qint64> connectionId,
                                                                              QString typedToken, QString serverType,
                                                                              QString address);
    // Throws ServerConnectionRefusal; returns the saved row.
    QCoro::Task<db::ServerConnectionRow> updateServerConnection(qint64 connectionId, ServerConnectionForm form);
    QCoro::Task<db::ServerConnectionRow> addServerIntegration(ServerConnectionForm form);

    // Asks one saved server to rescan its libraries.
    QCoro::Task<bool> refreshSingleServer(db::ServerConnectionRow row);

private:
    QCoro::Task<> refuseDuplicate(QUrl url, std::optional<qint64> ownId);
    void audit(const QString& action, const db::ServerConnectionRow& row);
    db::AppDatabase& m_database;
    SecureStore& m_store;
    ServerSideServices m_services;
    ServerTimeouts m_timeouts;
    std::function<QDateTime()> m_now;
};

}  // namespace pel::servers

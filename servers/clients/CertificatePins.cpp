// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/clients/CertificatePins.h"

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/queries/ServerQueries.h"

namespace pel::servers {

bool isValidFingerprint(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

namespace {
QCoro::Task<> recordDetached(db::AppDatabase* database, qint64 id, MediaServerCertEvent event, QString fingerprint)
{
    try {
        if (event == MediaServerCertEvent::firstSeen)
            co_await storePinnedCertificate(*database, id, fingerprint);
        else
            co_await storePendingCertificate(*database, id, fingerprint);
    } catch (...) {
        logLine(QStringLiteral("ServerCertificates"),
                QStringLiteral("storing the certificate of connection %1 failed: %2")
                    .arg(id)
                    .arg(errorText(std::current_exception())));
    }
}
}  // namespace

CertificateEventHandler bindCertificateEvents(db::AppDatabase& database, qint64 connectionId)
{
    db::AppDatabase* db = &database;
    return [db, connectionId](MediaServerCertEvent event, const QString& fingerprint) {
        // Not awaited: the handshake's decision never waits for the store.
        recordDetached(db, connectionId, event, fingerprint);
    };
}

QCoro::Task<> storePinnedCertificate(db::AppDatabase& database, qint64 connectionId, QString fingerprint)
{
    co_await db::pinCertificateWhenNone(database, connectionId, fingerprint);
}

QCoro::Task<> storePendingCertificate(db::AppDatabase& database, qint64 connectionId, QString fingerprint)
{
    co_await database.setServerPendingCert(connectionId, fingerprint);
}

QCoro::Task<bool> promotePendingCertificate(db::AppDatabase& database, qint64 connectionId)
{
    const std::optional<db::ServerConnectionRow> row = co_await database.serverConnectionById(connectionId);
    if (!row || !row->pendingCertSha256)
        co_return false;
    const QString pending = *row->pendingCertSha256;
    co_await db::pinPendingCertificate(database, connectionId, pending);
    co_return true;
}

QCoro::Task<> keepBlockingCertificate(db::AppDatabase& database, qint64 connectionId)
{
    co_await database.setServerPendingCert(connectionId, std::nullopt);
}

void restoreConnectionCertificateFields(db::ServerConnectionRow& restored, const Json& exported, int exportVersion,
                                        const std::optional<db::ServerConnectionRow>& existing)
{
    restored.pendingCertSha256 = std::nullopt;
    if (exportVersion <= 3) {
        restored.allowSelfSignedCert = existing ? existing->allowSelfSignedCert : false;
        restored.pinnedCertSha256 = existing ? existing->pinnedCertSha256 : std::nullopt;
        return;
    }
    const bool allow = exported.is_object() && exported.contains("allowSelfSignedCert") &&
                       exported["allowSelfSignedCert"].is_boolean() && exported["allowSelfSignedCert"].get<bool>();
    const bool hasPin =
        exported.is_object() && exported.contains("pinnedCertSha256") && !exported["pinnedCertSha256"].is_null();
    if (!hasPin) {
        restored.allowSelfSignedCert = allow;
        restored.pinnedCertSha256 = std::nullopt;
        return;
    }
    const Json& pin = exported["pinnedCertSha256"];
    const QString text = pin.is_string() ? fromJsonString(pin.get<std::string>()) : QString();
    if (pin.is_string() && isValidFingerprint(text)) {
        restored.allowSelfSignedCert = allow;
        restored.pinnedCertSha256 = text;
    } else {
        // A damaged pin never survives a restore, nor the permission it belonged to.
        restored.allowSelfSignedCert = false;
        restored.pinnedCertSha256 = std::nullopt;
    }
}

}  // namespace pel::servers

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The certificate state of saved connections: first sight pins an untrusted
// certificate, a changed one waits as pending until the user trusts it or
// keeps blocking it, and a restored export brings the pin back only when it
// is sound.

#include "core/json/Json.h"
#include "database/schema/Records.h"
#include "servers/clients/MediaServerConnection.h"

#include <QCoro/QCoroTask>

namespace pel::db {
class AppDatabase;
}

namespace pel::servers {

// 64 characters, digits and a-f only.
bool isValidFingerprint(const QString& text);

// The handler of one saved connection: `firstSeen` stores the pin while none
// is stored, `changed` stores the pending fingerprint. The updates are
// started and not awaited; a failure is only logged.
CertificateEventHandler bindCertificateEvents(db::AppDatabase& database, qint64 connectionId);

QCoro::Task<> storePinnedCertificate(db::AppDatabase& database, qint64 connectionId, QString fingerprint);
QCoro::Task<> storePendingCertificate(db::AppDatabase& database, qint64 connectionId, QString fingerprint);
// Pending becomes the pin; a missing row or no pending value changes nothing.
QCoro::Task<bool> promotePendingCertificate(db::AppDatabase& database, qint64 connectionId);
// "Keep blocking": pending is cleared, the pin stays.
QCoro::Task<> keepBlockingCertificate(db::AppDatabase& database, qint64 connectionId);

// Sets allowSelfSignedCert, pinnedCertSha256 and pendingCertSha256 of a row
// restored from an export entry.
void restoreConnectionCertificateFields(db::ServerConnectionRow& restored, const Json& exported, int exportVersion,
                                        const std::optional<db::ServerConnectionRow>& existing);

}  // namespace pel::servers

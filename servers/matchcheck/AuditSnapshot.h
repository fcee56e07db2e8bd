// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The last audit of all servers, kept in one row of `server_audit_caches`:
// its issues, the per-server links and a fingerprint of every item it saw,
// so the next audit re-checks only what changed and a restart shows the
// findings at once. Encoding and decoding run on a pool thread.

#include "servers/matchcheck/MatchRecords.h"

#include <QCoro/QCoroTask>

namespace pel::db {
class AppDatabase;
}

namespace pel::matchcheck {

inline constexpr char kAuditCacheKey[] = "__audit__";

struct AuditSnapshot {
    QList<ServerMatchIssue> issues;
    QHash<QString, QString> machineIds;
    QHash<QString, QString> serverBaseUrls;
    bool onlineChecksSkipped = false;
    QHash<QString, QString> audited;  // fingerprint by server item id
    int scanned = 0;
    int skipped = 0;
};

QString encodeAuditSnapshotText(const AuditSnapshot& snapshot);
// Fails (throws PelError) when the text is not a JSON object. Elements that
// are not objects are skipped; missing maps are empty.
AuditSnapshot decodeAuditSnapshotText(const QString& text);
// The same reading through the general JSON document: slower, and what
// decodeAuditSnapshotText falls back to for text it does not read itself.
AuditSnapshot decodeAuditSnapshotDocument(const QString& text);
// The server item ids of the snapshot's issues (those without one left out).
QSet<QString> flaggedItemIds(const AuditSnapshot& snapshot);

QCoro::Task<QString> encodeAuditSnapshot(AuditSnapshot snapshot);
QCoro::Task<AuditSnapshot> decodeAuditSnapshot(QString text);

// Replaces the stored row; failures propagate.
QCoro::Task<> storeAuditSnapshot(db::AppDatabase& database, AuditSnapshot snapshot, QDateTime now);
// The stored snapshot with its counts; none when no row is stored. Failures
// propagate.
QCoro::Task<std::optional<AuditSnapshot>> readStoredAuditSnapshot(db::AppDatabase& database);
// The same for an incremental audit: a row that cannot be read is logged and
// counts as none.
QCoro::Task<std::optional<AuditSnapshot>> loadAuditSnapshot(db::AppDatabase& database);

}  // namespace pel::matchcheck

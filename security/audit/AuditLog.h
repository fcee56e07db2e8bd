// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel::db {
class AppDatabase;
}

namespace pel::security {

// The audit entry of one record, for JSON forms shared with backups and diagnostics.
Json auditEntryJson(const db::AuditLogEntry& entry);
std::optional<db::AuditLogEntry> auditEntryFromJsonForm(const Json& j);

// The append-only log of destructive and security-relevant operations, over
// the library database. Holds no state: make one around the database when needed.
class AuditLog {
public:
    using Clock = std::function<QDateTime()>;
    explicit AuditLog(db::AppDatabase& database, Clock now = {});

    // Not guarded: callers log a failure and go on with what they audit.
    QCoro::Task<> record(QString operation, std::optional<QString> targetPath = std::nullopt,
                         std::optional<Json> details = std::nullopt);
    // Newest first, at most `limit`, the filters applied by the database.
    QCoro::Task<QList<db::AuditLogEntry>> query(int limit, std::optional<QString> operation = std::nullopt,
                                                std::optional<QDateTime> from = std::nullopt,
                                                std::optional<QDateTime> until = std::nullopt);
    // One transaction: every entry goes and the "audit_wipe" entry that says so is written.
    QCoro::Task<> wipeAll();
    // Every entry, oldest first, as one compact JSON array.
    QCoro::Task<QString> exportJson();

private:
    db::AppDatabase& m_database;
    Clock m_now;
};

// For writers that must not stop on a failed audit write: records and logs
// "AuditLog: <operation> entry not written: <error>" instead of failing.
QCoro::Task<> recordAuditGuarded(std::shared_ptr<db::AppDatabase> database, QString operation,
                                 std::optional<QString> targetPath, std::optional<Json> details);

// The "factory_reset" entry of a reset, with its audit kind; nothing without a database.
QCoro::Task<> recordFactoryResetAudit(std::shared_ptr<db::AppDatabase> database, QString auditKind);

}  // namespace pel::security

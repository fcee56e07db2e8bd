// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named reads of the audit log and of the diagnostics reports kept for a later
// send. Each runs on the database worker and throws as `AppDatabase::select`
// does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace pel::db {

class AppDatabase;

// At most `limit` audit entries, newest first, of one operation and between
// two stored times (whole seconds, both ends included) where given.
QCoro::Task<QList<AuditLogEntry>> auditLogEntries(AppDatabase& database, qint64 limit, std::optional<QString> operation,
                                                  std::optional<qint64> fromSeconds,
                                                  std::optional<qint64> untilSeconds);
// Every audit entry, oldest first.
QCoro::Task<QList<AuditLogEntry>> auditLogOldestFirst(AppDatabase& database);

// The offline reports not sent yet, oldest first.
QCoro::Task<QList<OfflineReport>> offlineReportsPending(AppDatabase& database);

}  // namespace pel::db

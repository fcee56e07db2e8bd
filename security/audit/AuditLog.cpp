// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/audit/AuditLog.h"

#include "core/log/Log.h"
#include "security/audit/AuditEntryJson.h"
#include "database/access/AppDatabase.h"
#include "database/queries/AuditQueries.h"
#include "database/schema/Value.h"

namespace pel::security {

namespace audit_log {

// Adds, queries, exports and wipes audit entries through the database. Every new entry goes
// through recordEntry: AuditLog::record passes it the clock's time, and a wipe passes it the
// transaction's database so that its marker commits together with the deletion. The two free
// functions at the end build a short-lived AuditLog on the system clock; one turns exceptions into
// a log line, the other lets them reach its caller.
QCoro::Task<> recordEntry(db::AppDatabase& database, QDateTime now, QString operation,
                          std::optional<QString> targetPath, std::optional<Json> details)
{
    db::AuditLogEntry entry;
    entry.id = 0;
    entry.timestamp = now;
    entry.operation = operation;
    entry.targetPath = targetPath;
    if (details)
        entry.details = QString::fromStdString(details->dump());
    co_await database.upsertAuditLogEntry(entry);
    // Reached only when the upsert did not throw, so this line never reports an entry that failed.
    logLine(QStringLiteral("AuditLog"), operation + QLatin1Char(' ') + targetPath.value_or(QString()));
}

QCoro::Task<> wipeInside(db::AppDatabase& tx, QDateTime now)
{
    // The deletion has to come first: a marker written before it would be removed with the rest.
    const qint64 removed = co_await tx.deleteAllAuditLogEntries();
    Json details = Json::object();
    details["entriesRemoved"] = removed;
    co_await recordEntry(tx, now, QStringLiteral("audit_wipe"), std::nullopt, std::move(details));
}

// Stored times are whole seconds: a bound in milliseconds becomes the
// first (or last) second that satisfies it.
qint64 secondsAtOrAfter(const QDateTime& t)
{
    // Integer division truncates toward zero, so each sign needs its own rounding up: 1500 ms
    // gives 2499 / 1000 = 2, and -1500 ms gives -1.
    const qint64 ms = t.toMSecsSinceEpoch();
    return ms >= 0 ? (ms + 999) / 1000 : -((-ms) / 1000);
}

qint64 secondsAtOrBefore(const QDateTime& t)
{
    // The mirror case rounds down: 1500 ms gives 1, and -1500 ms gives -(2499 / 1000) = -2.
    const qint64 ms = t.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

}  // namespace audit_log

using namespace audit_log;

Json auditEntryJson(const db::AuditLogEntry& e)
{
    return auditEntryToJson(AuditEntryJsonFields{e.id, e.timestamp, e.operation, e.targetPath, e.details, e.sessionId});
}

std::optional<db::AuditLogEntry> auditEntryFromJsonForm(const Json& j)
{
    const std::optional<AuditEntryJsonFields> f = auditEntryFromJson(j);
    if (!f)
        return std::nullopt;
    db::AuditLogEntry e;
    e.id = 0;
    e.timestamp = f->timestamp;
    e.operation = f->operation;
    e.targetPath = f->targetPath;
    e.details = f->details;
    e.sessionId = f->sessionId;
    return e;
}

AuditLog::AuditLog(db::AppDatabase& database, Clock now) : m_database(database), m_now(std::move(now))
{
    // Calling an empty std::function throws, so the default is set here and the methods can call
    // m_now unchecked.
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTime(); };
}

QCoro::Task<> AuditLog::record(QString operation, std::optional<QString> targetPath, std::optional<Json> details)
{
    co_await recordEntry(m_database, m_now(), std::move(operation), std::move(targetPath), std::move(details));
}

QCoro::Task<QList<db::AuditLogEntry>> AuditLog::query(int limit, std::optional<QString> operation,
                                                      std::optional<QDateTime> from, std::optional<QDateTime> until)
{
    std::optional<qint64> fromSeconds;
    if (from)
        fromSeconds = secondsAtOrAfter(*from);
    std::optional<qint64> untilSeconds;
    if (until)
        untilSeconds = secondsAtOrBefore(*until);
    const qint64 rowLimit = qint64(std::max(0, limit));
    auto awaitedValue = co_await db::auditLogEntries(m_database, rowLimit, operation, fromSeconds, untilSeconds);
    co_return awaitedValue;
}

QCoro::Task<> AuditLog::wipeAll()
{
    const QDateTime now = m_now();
    // The lambda is no coroutine itself; it copies the time into wipeInside's frame, which
    // therefore does not depend on the lambda staying alive.
    std::function<QCoro::Task<>(db::AppDatabase&)> action = [now](db::AppDatabase& tx) { return wipeInside(tx, now); };
    co_await m_database.transaction<void>(std::move(action));
    logLine(QStringLiteral("AuditLog"), QStringLiteral("all entries wiped"));
}

QCoro::Task<QString> AuditLog::exportJson()
{
    const QList<db::AuditLogEntry> rows = co_await db::auditLogOldestFirst(m_database);
    Json array = Json::array();
    for (const db::AuditLogEntry& e : rows)
        array.push_back(auditEntryJson(e));
    co_return QString::fromStdString(array.dump());
}

QCoro::Task<> recordAuditGuarded(std::shared_ptr<db::AppDatabase> database, QString operation,
                                 std::optional<QString> targetPath, std::optional<Json> details)
{
    try {
        // Thrown so that a missing database is logged by the same handler as a failed write.
        if (!database)
            throw std::runtime_error("no database is open");
        AuditLog log(*database);
        // The operation is copied while the other two are moved, because the handler below still
        // needs its text.
        co_await log.record(operation, std::move(targetPath), std::move(details));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("AuditLog"),
                operation + QStringLiteral(" entry not written: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> recordFactoryResetAudit(std::shared_ptr<db::AppDatabase> database, QString auditKind)
{
    if (!database)
        co_return;
    Json details = Json::object();
    details["kind"] = auditKind.toStdString();
    // The log holds only a reference; the shared pointer in this coroutine's frame keeps the
    // database alive across the await.
    AuditLog log(*database);
    co_await log.record(QStringLiteral("factory_reset"), std::nullopt, details);
}

}  // namespace pel::security

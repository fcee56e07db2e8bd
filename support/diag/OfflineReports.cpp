// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/diag/OfflineReports.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "database/queries/AuditQueries.h"

#include <QFuture>
#include <QHostInfo>
#include <QPromise>
#include <QTimer>

#include <exception>

namespace pel {

namespace {

// Sends stored problem reports to an intake over HTTP once a connection is there, and records the
// outcome of each in the database. A timer or a direct call enters sync(), which checks the
// connection, loads the pending rows and posts them one after another, marking each as synced,
// tried again later or failed. One flag keeps runs from overlapping. A second, shared flag tells a
// suspended run that the service has been destroyed, so it must be checked after an await before
// any member is touched.
const QString kSource = QStringLiteral("OfflineReportService");
// Any name that only resolves with a working connection.
const QString kReachabilityHost = QStringLiteral("pelorin.app");

// An absent text is sent as an explicit null, so the body always has the same members.
Json optionalText(const std::optional<QString>& text)
{
    return text ? Json(toJsonString(*text)) : Json(nullptr);
}

}  // namespace

namespace {

// Settles with the first of the lookup's answer and the time limit; the
// context owns both and must outlive the future.
QFuture<bool> startReachabilityLookup(QObject* context)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // Both callbacks are delivered in the context's thread, so checking and then finishing needs
    // no lock. If the lookup answers after one second, the timer finds the future finished and
    // does nothing.
    auto settle = [promise](bool reachable) {
        if (promise->future().isFinished())
            return;
        promise->addResult(reachable);
        promise->finish();
    };
    QTimer::singleShot(std::chrono::seconds(3), context, [settle] { settle(false); });
    QHostInfo::lookupHost(kReachabilityHost, context, [settle](const QHostInfo& info) {
        bool any = false;
        // A lookup without error still needs at least one usable address to count as reachable.
        if (info.error() == QHostInfo::NoError)
            for (const QHostAddress& a : info.addresses())
                any = any || !a.isNull();
        settle(any);
    });
    return promise->future();
}

}  // namespace

QCoro::Task<bool> isInternetReachable()
{
    // Lives in the coroutine frame until the answer is in; its destruction then cancels delivery
    // of whichever callback is still outstanding.
    auto context = std::make_unique<QObject>();
    QFuture<bool> future = startReachabilityLookup(context.get());
    co_await future;
    // A future that ended without a result counts as not reachable; the count is checked first
    // because result() needs one to exist.
    co_return future.resultCount() > 0 && future.result();
}

Json offlineReportBody(const db::OfflineReport& report)
{
    Json body = Json::object();
    body["type"] = toJsonString(report.reportType);
    body["title"] = toJsonString(report.title);
    body["body"] = toJsonString(report.body);
    body["appVersion"] = toJsonString(report.appVersion);
    body["osInfo"] = toJsonString(report.osInfo);
    body["errorType"] = optionalText(report.errorType);
    body["stackSnippet"] = optionalText(report.stackSnippet);
    body["createdAt"] = toJsonString(report.createdAt.toString(Qt::ISODateWithMs));
    return body;
}

QCoro::Task<QList<db::OfflineReport>> pendingOfflineReports(db::AppDatabase& database)
{
    auto rows = co_await db::offlineReportsPending(database);
    co_return rows;
}

QCoro::Task<> markOfflineReportSynced(db::AppDatabase& database, qint64 id, QDateTime at)
{
    db::OfflineReportsCompanion change;
    change.status = QStringLiteral("synced");
    change.syncedAt = at;
    co_await database.updateCompanionById(change, id);
}

// Sets the count and the error but not the status, which is what sets this apart from
// markOfflineReportFailed().
QCoro::Task<> recordOfflineReportAttempt(db::AppDatabase& database, qint64 id, int attempts, QString error)
{
    db::OfflineReportsCompanion change;
    change.syncAttempts = qint64(attempts);
    change.lastSyncError = error;
    co_await database.updateCompanionById(change, id);
}

QCoro::Task<> markOfflineReportFailed(db::AppDatabase& database, qint64 id, int attempts, QString error)
{
    db::OfflineReportsCompanion change;
    change.status = QStringLiteral("failed");
    change.syncAttempts = qint64(attempts);
    change.lastSyncError = error;
    co_await database.updateCompanionById(change, id);
}

OfflineReportService::OfflineReportService(std::function<std::shared_ptr<db::AppDatabase>()> database, Options options,
                                           QObject* parent)
    : QObject(parent), m_database(std::move(database)), m_options(std::move(options))
{}

// A run suspended in sync() holds its own pointer to this flag and reads it on resuming, when the
// service's members are gone.
OfflineReportService::~OfflineReportService()
{
    *m_alive = false;
}

void OfflineReportService::scheduleSync()
{
    // Drops an earlier timer, so repeated calls change the schedule instead of adding a second
    // one.
    stop();
    m_timer = new QTimer(this);
    m_timer->setInterval(m_options.interval);
    connect(m_timer, &QTimer::timeout, this, [this] { syncQuietly(); });
    m_timer->start();
    // The timer first fires after a full interval, so the first run is started by hand.
    syncQuietly();
}

void OfflineReportService::stop()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // Deletion waits for the event loop, because stop() may be called while the timer's own signal
    // is being handled.
    m_timer->deleteLater();
    m_timer = nullptr;
}

QCoro::Task<> OfflineReportService::syncQuietly()
{
    // Nobody asked for this run: its failures are only logged.
    try {
        co_await sync();
    } catch (...) {
        logLine(kSource, QStringLiteral("sync failed: ") + errorText(std::current_exception()));
    }
}

// Returns how many reports were sent. A call during another run returns 0 at once and emits
// nothing.
QCoro::Task<int> OfflineReportService::sync()
{
    if (m_running)
        co_return 0;
    m_running = true;
    const std::shared_ptr<bool> alive = m_alive;
    int sent = 0;
    try {
        bool online = false;
        if (m_options.online) {
            // A local copy keeps the callable alive while it is awaited, even if the service and
            // its options go away.
            const std::function<QCoro::Task<bool>()> check = m_options.online;
            online = co_await check();
        } else {
            online = co_await isInternetReachable();
        }
        if (!*alive)
            co_return 0;
        // The database is asked for only when online. Offline or without a database the run still
        // ends normally, with syncFinished(0).
        const std::shared_ptr<db::AppDatabase> database = online && m_database ? m_database() : nullptr;
        if (database) {
            const QList<db::OfflineReport> pending = co_await pendingOfflineReports(*database);
            for (const db::OfflineReport& report : pending) {
                if (!*alive)
                    co_return sent;
                // Carries the error out of the handler, since C++ does not allow co_await inside a
                // catch block. One failed post does not stop the remaining reports.
                std::optional<QString> failure;
                try {
                    co_await postReport(report);
                } catch (...) {
                    failure = errorText(std::current_exception());
                }
                if (!*alive)
                    co_return sent;
                if (!failure) {
                    const QDateTime at = m_options.now ? m_options.now() : QDateTime::currentDateTime();
                    co_await markOfflineReportSynced(*database, report.id, at);
                    ++sent;
                    continue;
                }
                // Counts the post that has just failed. With a limit of N, a report with N - 2
                // earlier attempts is only recorded, and one with N - 1 is marked as failed.
                const int attempts = int(report.syncAttempts) + 1;
                if (attempts < kOfflineReportMaxAttempts)
                    co_await recordOfflineReportAttempt(*database, report.id, attempts, *failure);
                else
                    co_await markOfflineReportFailed(*database, report.id, attempts, *failure);
            }
        }
    } catch (...) {
        if (*alive)
            m_running = false;
        throw;
    }
    if (!*alive)
        co_return sent;
    // Cleared before the signal, so a slot may start another run directly.
    m_running = false;
    if (sent > 0)
        logLine(kSource, QStringLiteral("synced %1 reports").arg(sent));
    emit syncFinished(sent);
    co_return sent;
}

// Reads the options only before the await, so the service may be destroyed while the request is
// under way. Any exception from here counts as one attempt in sync().
QCoro::Task<> OfflineReportService::postReport(db::OfflineReport report)
{
    net::HttpClientOptions options;
    options.timeouts.connect = m_options.responseTimeout;
    options.timeouts.receive = m_options.responseTimeout;
    options.extraCaCertificates = m_options.extraCaCertificates;
    // An answer below 400, a redirect included, is the intake's own yes.
    options.maxRedirects = 0;
    auto client = std::make_unique<net::HttpClient>(options);
    QUrl url = m_options.intake;
    QString base = url.path();
    // Strips every trailing slash, so an intake path of "/api/" or "/api//" gives the same address
    // as "/api".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + kBugReportPath);
    net::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = dumpJson(offlineReportBody(report), -1);
    request.maxBodyBytes = 64 * 1024;
    const net::HttpResponse response = co_await client->send(request);
    // Throwing is the only sign of refusal: 399 passes as sent, 400 is a failure.
    if (response.status >= 400)
        throw PelError(QStringLiteral("Sync failed: HTTP %1").arg(response.status));
}

}  // namespace pel

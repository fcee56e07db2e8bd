// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/reconcile/ServerReconciliation.h"

#include "core/log/Log.h"
#include "core/net/HttpTransportError.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "servers/clients/MediaServerConnection.h"
#include "servers/health/ServerConnectionService.h"

#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

namespace pel::servers {

namespace {
const QString kReconcileLog = QStringLiteral("ServerReconciliation");
// Progress from the comparison reaches the page at most this often (in items).
constexpr int kReconcileProgressEvery = 256;

QString reconcileErrorText(const std::exception_ptr& error)
{
    return net::redactUrlsInText(errorText(error));
}
}  // namespace

QCoro::Task<ServerReconciliationResult> ServerReconciliation::reconcile(MediaServerConnection& client,
                                                                        std::optional<QString> mediaPathPrefix,
                                                                        std::function<void(int, int)> progress,
                                                                        std::function<void(QString)> status,
                                                                        QString serverName)
{
    const std::function<void(const QString&)> tell = [&status](const QString& text) {
        if (status)
            status(text);
    };
    db::AppDatabase& database = m_database;
    tell(QStringLiteral("Connecting to ") + serverName + QStringLiteral("..."));
    ServerReconciliationResult result;
    result.serverName = serverName;
    result.serverType = client.serverType();
    {
        // The three questions go out together; each is awaited to its end
        // before a failure of any of them is passed on.
        QCoro::Task<std::optional<MediaServerInfo>> info = client.getServerInfo();
        QCoro::Task<QList<MediaServerActivity>> activities = client.getActivities();
        QCoro::Task<QList<MediaServerLibrary>> libraries = client.getLibraries();
        std::exception_ptr failure;
        QList<MediaServerLibrary> libs;
        try {
            result.info = co_await info;
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            result.activities = co_await activities;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        try {
            libs = co_await libraries;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(failure);

        tell(QStringLiteral("Fetching server library contents..."));
        // Each library's items in server order; joined on the pool thread
        // that compares them (tens of thousands of items move there).
        QList<QList<MediaServerItem>> parts;
        for (const MediaServerLibrary& library : libs) {
            QList<MediaServerItem> listed = co_await client.getLibraryItems(library.id);
            if (library.type != QLatin1String("show")) {
                parts.append(std::move(listed));
                continue;
            }
            std::function<ShowLibraryListing()> split = [listed = std::move(listed)]() mutable {
                return splitShowLibrary(std::move(listed));
            };
            ShowLibraryListing shown = co_await runInPool(std::move(split));
            parts.append(std::move(shown.files));
            for (const QString& showId : shown.shows) {
                const std::optional<int> everySeason;
                QList<MediaServerItem> episodes = co_await client.getShowEpisodes(showId, everySeason);
                parts.append(std::move(episodes));
            }
        }
        qsizetype itemCount = 0;
        for (const QList<MediaServerItem>& part : parts)
            itemCount += part.size();

        tell(QStringLiteral("Loading local library..."));
        QList<db::LibraryEpisode> episodes = co_await database.allLibraryEpisodes();
        QList<db::LibraryMovie> movies = co_await database.allLibraryMovies();

        tell(QStringLiteral("Comparing %1 server items (disk-first)...").arg(itemCount));
        // Progress posted from the pool reaches this thread before the
        // comparison's end does (one queue, in order), while `relay` lives.
        auto relay = std::make_unique<QObject>();
        QObject* target = relay.get();
        std::function<void(int, int)> report = [target, progress](int done, int total) {
            if (!progress || (done % kReconcileProgressEvery != 0 && done != total))
                return;
            QMetaObject::invokeMethod(
                target, [progress, done, total] { progress(done, total); }, Qt::QueuedConnection);
        };
        std::function<std::pair<ReconciliationCounts, QStringList>()> job = [parts = std::move(parts), itemCount,
                                                                             episodes = std::move(episodes),
                                                                             movies = std::move(movies),
                                                                             mediaPathPrefix, report]() mutable {
            QList<MediaServerItem> items;
            items.reserve(itemCount);
            for (QList<MediaServerItem>& part : parts)
                for (MediaServerItem& item : part)
                    items.append(std::move(item));
            parts.clear();
            ReconciliationCounts counts = compareServerWithLibrary(items, episodes, movies, mediaPathPrefix, report);
            QStringList keys = reconciliationDismissalKeys(counts.rows);
            return std::pair<ReconciliationCounts, QStringList>(std::move(counts), std::move(keys));
        };
        std::pair<ReconciliationCounts, QStringList> compared = co_await runInPool(std::move(job));
        relay.reset();
        tell(QStringLiteral("Identifying local-only items..."));
        ReconciliationCounts& counts = compared.first;
        result.matched = counts.matched;
        result.matchedByName = counts.matchedByName;
        result.mismatches = counts.mismatches;
        result.localOnly = counts.localOnly;
        result.serverOnly = counts.serverOnly;
        result.rows = std::move(counts.rows);
        result.rowKeys = std::move(compared.second);
    }
    tell(QStringLiteral("Reconciliation complete."));
    co_return result;
}

std::pair<QString, QString> nothingComparedNotice(const QStringList& unreachable)
{
    if (unreachable.isEmpty())
        return {
            QStringLiteral("Your servers have no saved sign-in"),
            QStringLiteral("Open Settings → Server Integrations and sign in to each server again, then scan here.")};
    return {QStringLiteral("Could not reach ") +
                (unreachable.size() == 1 ? unreachable.first() : QStringLiteral("your servers")),
            QStringLiteral("Check that the server is running and reachable from this computer. A VPN or other "
                           "network tunnel can get in the way of a server on your home network.")};
}

QCoro::Task<ReconcileRunOutcome> reconcileServers(ServerConnectionService& servers, ReconcileRunHooks hooks)
{
    const std::function<bool()> shown = [&hooks] { return !hooks.shown || hooks.shown(); };
    // Kept at once, so a page opened while this run goes on does not start another.
    reconcileMemory().lastRunStarted = QDateTime::currentDateTimeUtc();
    ReconcileRunOutcome out;
    db::AppDatabase& database = servers.database();
    try {
        const QList<db::ServerConnectionRow> rows = co_await database.allServerConnections();
        for (const db::ServerConnectionRow& row : rows) {
            if (row.serverType == QLatin1String("tautulli"))
                continue;
            ++out.seen;
            if (!row.tokenKey)
                continue;
            // The saved certificate settings and pin apply, as for every
            // client of a saved connection.
            const std::unique_ptr<MediaServerConnection> client = co_await servers.createServerConnection(row);
            if (!client || client->serverType() == QLatin1String("tautulli"))
                continue;
            const bool reached = co_await client->testConnection();
            if (!reached) {
                logLine(kReconcileLog, QStringLiteral("cannot reach ") + row.name);
                out.unreachable << row.name;
                continue;
            }
            ServerReconciliation reconciliation(database);
            std::function<void(int, int)> progress = [&hooks, shown](int done, int total) {
                if (hooks.progress && shown())
                    hooks.progress(done, total);
            };
            std::function<void(QString)> status = [&hooks, shown](QString text) {
                if (hooks.status && shown())
                    hooks.status(std::move(text));
            };
            const std::optional<QString> prefix = row.mediaPathPrefix;
            ServerReconciliationResult result =
                co_await reconciliation.reconcile(*client, prefix, progress, status, row.name);
            if (shown()) {
                out.results.append(result);
                if (hooks.result)
                    hooks.result(result);
            }
        }
        if (shown() && out.results.isEmpty() && out.seen > 0 && hooks.nothingCompared) {
            const auto [title, text] = nothingComparedNotice(out.unreachable);
            hooks.nothingCompared(title, text);
        }
    } catch (...) {
        const QString error = reconcileErrorText(std::current_exception());
        logLine(QStringLiteral("ServerReconciliation error"), error);
        out.failure = error;
        if (shown() && hooks.failed)
            hooks.failed(error);
    }
    ReconcileMemory& memory = reconcileMemory();
    memory.lastRunEnded = QDateTime::currentDateTimeUtc();
    // The last run's rows are let go on a pool thread: freeing tens of
    // thousands of rows here would hold the interface thread.
    QList<ServerReconciliationResult> earlier = std::exchange(memory.results, out.results);
    (void)QtConcurrent::run(workPool(), [earlier = std::move(earlier)]() mutable { earlier.clear(); });
    co_return out;
}

ReconcileMemory& reconcileMemory()
{
    static ReconcileMemory memory;
    return memory;
}

bool reconcileRunIsDue(const std::optional<QDateTime>& lastRunStarted, const QDateTime& now)
{
    return !lastRunStarted || lastRunStarted->msecsTo(now) >= 15LL * 60 * 1000;
}

QString lastScanText(const QDateTime& ended, const QDateTime& now)
{
    const qint64 seconds = std::max<qint64>(0, ended.secsTo(now));
    if (seconds < 60)
        return QStringLiteral("Last scan: just now");
    if (seconds < 3600)
        return QStringLiteral("Last scan: %1m ago").arg(seconds / 60);
    if (seconds >= 24 * 3600)
        return QStringLiteral("Last scan: %1d ago").arg(seconds / (24 * 3600));
    return QStringLiteral("Last scan: %1h ago").arg(seconds / 3600);
}

}  // namespace pel::servers

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Telling a media server to re-match an item to what the library knows: the
// one request, its Track Record entry (so the change can be put back), the
// timing of a batch and the batch runs over the audit's and the comparison's
// issues. Only the servers' metadata changes; no file is touched.

#include "servers/clients/MediaServerConnection.h"
#include "servers/matchcheck/MatchRecords.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <chrono>
#include <functional>
#include <memory>

namespace pel {
class ProcessingCenter;
}
namespace pel::db {
class AppDatabase;
}

namespace pel::matchcheck {

class ServerMatchChecker;

inline constexpr std::chrono::seconds kFixWait{120};
inline constexpr std::chrono::seconds kRefreshWait{30};

struct ServerFixResult {
    QString filePath;
    bool ok = false;
    std::optional<QString> message;
};

using Micros = std::chrono::microseconds;

struct FixTiming {
    Micros serverTotal{0};
    Micros recordTotal{0};
    Micros slowest{0};
    int count = 0;

    Micros average() const;
    Micros averageServerWait() const;
    void addServerWait(Micros wait);
    std::optional<QString> summary() const;
    QString eachSuffix() const;
    QString perChangeSuffix() const;
    QString logFields() const;
};

// "999 ms", "1.2 s", "2 min 5 s".
QString formatFixDuration(Micros duration);
// The three most frequent reasons of the failed results, "2 × <reason>" when
// met more than once, joined by " · "; empty when all went through.
QString describeFixFailures(const QList<ServerFixResult>& results);

struct ServerMatchValues {
    std::optional<QString> title;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
};

// The details text of a "server_match" entry.
QString serverMatchDetailsJson(const QString& serverType, const QString& serverName, const QString& itemId,
                               const QString& mediaType, const ServerMatchValues& prior,
                               const ServerMatchValues& applied);
// Never fails: a failed save is logged and the caller goes on.
QCoro::Task<> recordServerMatchRollback(db::AppDatabase& database, QString filePath, QString itemId, QString serverType,
                                        QString serverName, QString mediaType, ServerMatchValues prior,
                                        ServerMatchValues applied, std::optional<QString> batchId = std::nullopt);
QCoro::Task<> recordIssueRollback(db::AppDatabase& database, ServerMatchIssue issue, QString appliedTitle,
                                  QString mediaType, std::optional<QString> batchId = std::nullopt);

// The file name of the path without its extension (the title sent when the
// issue has none).
QString titleFromFileName(const QString& path);

enum class FixAnswer { accepted, refused, timedOut };
// One fixMatch bounded by `limit`: after it the answer is ignored (the
// request is not cancelled). Other failures propagate.
QCoro::Task<FixAnswer> fixMatchWithin(std::shared_ptr<servers::MediaServerConnection> connection, QString itemId,
                                      QString kind, QString title, std::optional<qint64> tmdbId,
                                      std::optional<qint64> tvdbId, std::chrono::milliseconds limit);
// refreshLibrary bounded by `limit`; false when it failed or passed the limit.
QCoro::Task<bool> refreshWithin(std::shared_ptr<servers::MediaServerConnection> connection,
                                std::chrono::milliseconds limit, QString logLead);

using ConnectionsByType = QHash<QString, std::shared_ptr<servers::MediaServerConnection>>;

struct FixLimits {
    std::chrono::milliseconds fix = kFixWait;
    std::chrono::milliseconds refresh = kRefreshWait;
};

struct ServerFixBatchResult {
    int attempted = 0;
    int fixed = 0;
    QList<ServerFixResult> results;
};

// Sends the issues that are safe to push, one at a time; each accepted one is
// marked "fixed_on_server" and gets its Track Record entry.
QCoro::Task<ServerFixBatchResult> fixIssuesOnServers(ServerMatchChecker& store, ConnectionsByType connections,
                                                     QList<ServerMatchIssue> issues,
                                                     std::function<void(int done, int total)> onProgress,
                                                     FixTiming* timing = nullptr, FixLimits limits = {});

struct AuditFixGroup {
    ServerMatchIssue representative;
    QList<ServerMatchIssue> issues;
};
// Episodes of one Plex show that get the same match share one call.
QCoro::Task<QList<AuditFixGroup>> groupAuditFixes(QList<ServerMatchIssue> issues, ConnectionsByType connections,
                                                  FixLimits limits = {});

struct ServerFixOutcome {
    int fixed = 0;
    QList<ServerFixResult> results;
    int serversNotRefreshed = 0;
    FixTiming timing;
    QList<ServerMatchIssue> fixedIssues;
};

// The audit's batch: grouped calls, every connected server asked to rescan
// after at least one change. `processing` none: no list entry.
QCoro::Task<ServerFixOutcome> runAuditFixes(ProcessingCenter* processing, ConnectionsByType connections,
                                            db::AppDatabase& database, QList<ServerMatchIssue> issues,
                                            FixLimits limits = {});

// The notice of an automatic run.
struct FixRunNotice {
    QString title;
    QString text;
    bool warning = false;
    std::chrono::seconds shownFor{5};
};
FixRunNotice auditFixNotice(const ServerFixOutcome& outcome, int count);
FixRunNotice comparisonFixNotice(const ServerFixBatchResult& batch, const FixTiming& timing, int count);

}  // namespace pel::matchcheck

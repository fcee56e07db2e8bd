// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/AuditSnapshot.h"

#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"

namespace pel::matchcheck {

namespace {

Json textMap(const QHash<QString, QString>& map)
{
    // Sorted, so the same state writes the same text.
    QStringList keys = map.keys();
    keys.sort();
    Json out = Json::object();
    for (const QString& key : keys)
        out[toJsonString(key)] = toJsonString(map.value(key));
    return out;
}

QString scalarText(const Json& value)
{
    if (value.is_string())
        return fromJsonString(value.get<std::string>());
    return fromJsonString(value.dump());
}

QHash<QString, QString> readTextMap(const Json& root, const char* key)
{
    QHash<QString, QString> out;
    if (!root.contains(key) || !root[key].is_object())
        return out;
    for (auto it = root[key].begin(); it != root[key].end(); ++it)
        out.insert(fromJsonString(it.key()), scalarText(it.value()));
    return out;
}

}  // namespace

QString encodeAuditSnapshotText(const AuditSnapshot& s)
{
    Json root = Json::object();
    Json issues = Json::array();
    for (const ServerMatchIssue& issue : s.issues)
        issues.push_back(issueToJson(issue));
    root["issues"] = std::move(issues);
    root["machineIds"] = textMap(s.machineIds);
    root["serverBaseUrls"] = textMap(s.serverBaseUrls);
    root["onlineChecksSkipped"] = s.onlineChecksSkipped;
    root["audited"] = textMap(s.audited);
    return QString::fromUtf8(dumpJson(root, -1));
}

AuditSnapshot decodeAuditSnapshotText(const QString& text)
{
    QString error;
    const std::optional<Json> parsed = parseJson(text, &error);
    if (!parsed)
        throw PelError(QStringLiteral("the audit snapshot is not JSON: ") + error);
    if (!parsed->is_object())
        throw PelError(QStringLiteral("the audit snapshot is not a JSON object"));
    const Json& root = *parsed;
    AuditSnapshot s;
    if (root.contains("issues") && root["issues"].is_array())
        for (const Json& element : root["issues"])
            if (element.is_object())
                s.issues.append(issueFromJson(element));
    s.machineIds = readTextMap(root, "machineIds");
    s.serverBaseUrls = readTextMap(root, "serverBaseUrls");
    s.onlineChecksSkipped = root.contains("onlineChecksSkipped") && root["onlineChecksSkipped"].is_boolean() &&
                            root["onlineChecksSkipped"].get<bool>();
    s.audited = readTextMap(root, "audited");
    return s;
}

QSet<QString> flaggedItemIds(const AuditSnapshot& snapshot)
{
    QSet<QString> out;
    for (const ServerMatchIssue& issue : snapshot.issues)
        if (issue.serverGuid)
            out.insert(*issue.serverGuid);
    return out;
}

QCoro::Task<QString> encodeAuditSnapshot(AuditSnapshot snapshot)
{
    std::function<QString()> encoding = [snapshot = std::move(snapshot)] { return encodeAuditSnapshotText(snapshot); };
    QString text = co_await runInPool(std::move(encoding));
    co_return text;
}

QCoro::Task<AuditSnapshot> decodeAuditSnapshot(QString text)
{
    std::function<AuditSnapshot()> decoding = [text = std::move(text)] { return decodeAuditSnapshotText(text); };
    AuditSnapshot snapshot = co_await runInPool(std::move(decoding));
    co_return snapshot;
}

QCoro::Task<> storeAuditSnapshot(db::AppDatabase& database, AuditSnapshot snapshot, QDateTime now)
{
    const int scanned = snapshot.scanned;
    const int skipped = snapshot.skipped;
    const QString text = co_await encodeAuditSnapshot(std::move(snapshot));
    db::ServerAuditCachesCompanion row;
    row.serverKey = QString::fromLatin1(kAuditCacheKey);
    row.serverName = QStringLiteral("all");
    row.serverType = QStringLiteral("audit");
    row.resultsJson = text;
    row.scanned = qint64(scanned);
    row.skipped = qint64(skipped);
    row.scannedAt = now;
    // One transaction, so a failed insert leaves the previous snapshot.
    const std::function<QCoro::Task<>(db::AppDatabase&)> replace = [row](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await tx.deleteAllRows(QStringLiteral("server_audit_caches"));
        co_await tx.insertCompanion(row, db::InsertMode::Plain);
    };
    co_await database.transaction<void>(replace);
}

QCoro::Task<std::optional<AuditSnapshot>> loadAuditSnapshot(db::AppDatabase& database)
{
    const QList<db::ServerAuditCache> rows =
        co_await database.selectRecords<db::ServerAuditCache>(QStringLiteral("ORDER BY id LIMIT 1"));
    if (rows.isEmpty())
        co_return std::nullopt;
    AuditSnapshot snapshot = co_await decodeAuditSnapshot(rows.front().resultsJson);
    snapshot.scanned = int(rows.front().scanned);
    snapshot.skipped = int(rows.front().skipped);
    co_return snapshot;
}

}  // namespace pel::matchcheck

// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/TitleOverrideUndo.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryEditQueries.h"
#include "database/queries/TrackRecordQueries.h"
#include "naming/engine/DatabaseChosenNames.h"
#include "naming/engine/NameSanitizer.h"
#include "naming/track_record/FileMoves.h"

namespace pel {

namespace title_undo {

std::optional<qint64> positiveId(const Json& d, const char* key)
{
    if (!d.contains(key) || !d[key].is_number_integer())
        return std::nullopt;
    const qint64 v = d[key].get<qint64>();
    return v >= 1 ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<TitleOverrideName> nameOf(const Json& d, const char* key)
{
    if (!d.contains(key) || !d[key].is_object())
        return std::nullopt;
    const Json& o = d[key];
    if (!o.contains("name") || !o["name"].is_string() || !o.contains("origin") || !o["origin"].is_string())
        return std::nullopt;
    const QString name = jsonText(o, "name");
    if (name.isEmpty())
        return std::nullopt;
    return TitleOverrideName{name, jsonText(o, "origin")};
}

db::Value idValue(std::optional<qint64> id)
{
    return id ? db::Value(*id) : db::Value(nullptr);
}

}  // namespace title_undo

std::optional<TitleOverrideChange> TitleOverrideChange::parse(const std::optional<QString>& details)
{
    using namespace title_undo;
    if (!details || details->isEmpty())
        return std::nullopt;
    const std::optional<Json> json = parseJson(*details);
    if (!json || !json->is_object())
        return std::nullopt;
    const Json& d = *json;
    if (!d.contains("schemaVersion") || !d["schemaVersion"].is_number_integer() || d["schemaVersion"].get<qint64>() > 1)
        return std::nullopt;
    TitleOverrideChange change;
    change.kind = jsonText(d, "kind");
    if (change.kind != QStringLiteral("show") && change.kind != QStringLiteral("movie"))
        return std::nullopt;
    change.tvdbId = positiveId(d, "tvdbId");
    change.tmdbId = positiveId(d, "tmdbId");
    if (!change.tvdbId && !change.tmdbId)
        return std::nullopt;
    change.serviceName =
        d.contains("serviceName") && d["serviceName"].is_string() ? jsonText(d, "serviceName") : QString();
    change.before = nameOf(d, "before");
    change.after = nameOf(d, "after");
    change.reason =
        jsonText(d, "reason") == QStringLiteral("rematch") ? QStringLiteral("rematch") : QStringLiteral("user");
    return change;
}

QCoro::Task<std::optional<QString>> findNameCollision(db::AppDatabase& database, QString kind,
                                                      std::optional<qint64> tmdbId, std::optional<qint64> tvdbId,
                                                      QString name)
{
    const LibraryNameIndex index = co_await readLibraryNameIndex(database);
    const QList<ChosenNameRow> rows = co_await readChosenNameRows(database);
    co_return findNameClash(index, kind, normalizeTitleKey(name), rows, tmdbId, tvdbId);
}

QString titleCollisionMessage(const QString& kind, const QString& name, const QString& colliding)
{
    const QString suffix = colliding == name ? QString() : QStringLiteral(" (\"") + colliding + QStringLiteral("\")");
    if (kind == QStringLiteral("movie"))
        return QStringLiteral("Another film from the same year already goes by \"") + name + u'"' + suffix +
               QStringLiteral(
                   ". Two films with one name and year would share a folder when files are organised or "
                   "renamed. Choose a different name.");
    return QStringLiteral("Another show in your library already goes by \"") + name + u'"' + suffix +
           QStringLiteral(
               ". Two shows with one name would share a folder when files are organised or renamed. "
               "Choose a different name.");
}

QCoro::Task<std::optional<QString>> undoTitleOverride(db::AppDatabase& database, TrackRecordEntry entry,
                                                      UndoAudit audit)
{
    using namespace title_undo;
    if (entry.revertedAt)
        co_return QStringLiteral("This change was already undone.");
    const std::optional<TitleOverrideChange> parsed = TitleOverrideChange::parse(entry.details);
    if (!parsed)
        co_return QStringLiteral("PEL cannot read what this name change was, so it cannot put it back.");
    const TitleOverrideChange change = *parsed;
    if (change.reason == QStringLiteral("rematch"))
        co_return QStringLiteral(
            "Fix match removed this name because the show or film was matched to something else. Choose a name "
            "again with Name… if you want one.");
    std::function<QCoro::Task<std::optional<QString>>(db::AppDatabase&)> body =
        [change, entry](db::AppDatabase& tx) -> QCoro::Task<std::optional<QString>> {
        if (change.before) {
            const std::optional<QString> colliding =
                co_await findNameCollision(tx, change.kind, change.tmdbId, change.tvdbId, change.before->name);
            if (colliding)
                co_return titleCollisionMessage(change.kind, change.before->name, *colliding);
        }
        const QList<ChosenNameRow> rows = co_await readChosenNameRows(tx);
        const ChosenNames names(rows, {});
        const std::optional<ChosenNameRow> row = names.lookup(change.kind, change.tmdbId, change.tvdbId);
        const std::optional<QString> current = row ? std::optional<QString>(row->name) : std::nullopt;
        const std::optional<QString> expected =
            change.after ? std::optional<QString>(change.after->name) : std::nullopt;
        if (current != expected)
            co_return QStringLiteral("The name was changed again after this. Undo the later change first.");
        if (change.before) {
            const db::Value now(db::dateTimeToStoredSeconds(QDateTime::currentDateTime()));
            const db::Value service = change.serviceName.isEmpty() ? db::Value(nullptr) : db::Value(change.serviceName);
            const db::Values values =
                sqlArgs(db::Value(change.kind), idValue(change.tvdbId), idValue(change.tmdbId),
                        db::Value(change.before->name), db::Value(change.before->origin), service, now);
            if (row)
                co_await db::rewriteChosenName(tx, row->id, values);
            else
                co_await db::insertChosenName(tx, values);
        } else if (row) {
            co_await db::deleteTitleOverride(tx, row->id);
        }
        TrackRecordEntry undone = entry;
        undone.revertedAt = QDateTime::currentDateTime();
        co_await tx.upsertTrackRecordEntry(undone);
        co_return std::nullopt;
    };
    const std::optional<QString> refusal = co_await database.transaction(std::move(body));
    if (refusal)
        co_return refusal;
    Json details = Json::object();
    details["kind"] = toJsonString(change.kind);
    details["tvdbId"] = change.tvdbId ? Json(*change.tvdbId) : Json(nullptr);
    details["tmdbId"] = change.tmdbId ? Json(*change.tmdbId) : Json(nullptr);
    details["restored"] = toJsonString(change.before ? change.before->name : change.serviceName);
    details["replaced"] = toJsonString(change.after ? change.after->name : change.serviceName);
    if (audit) {
        try {
            co_await audit(QStringLiteral("title_override_undo"), entry.sourcePath, details);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("AuditLog"),
                    QStringLiteral("title_override_undo entry not written: ") + errorText(error));
        }
    } else {
        logLine(QStringLiteral("TrackRecord"), QStringLiteral("audit log is not installed; title_override_undo of ") +
                                                   entry.sourcePath + QStringLiteral(" not written"));
    }
    co_return std::nullopt;
}

}  // namespace pel

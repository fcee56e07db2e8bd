// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/PipelineTriggerStore.h"

#include "database/access/AppDatabase.h"

#include <QDir>

namespace pel {

namespace {

constexpr int kKeySlice = 200;

db::Value storedTime(const std::optional<QDateTime>& t)
{
    if (!t || !t->isValid())
        return db::Value(nullptr);
    return db::Value(db::dateTimeToStoredSeconds(*t));
}

db::Value storedOptionalText(const std::optional<QString>& t)
{
    return t ? db::Value(*t) : db::Value(nullptr);
}

QList<PipelineTrigger> readable(const QList<db::PipelineTriggerRow>& rows)
{
    QList<PipelineTrigger> out;
    for (const db::PipelineTriggerRow& r : rows)
        if (std::optional<PipelineTrigger> t = PipelineTrigger::fromRow(r))
            out << std::move(*t);
    return out;
}

}  // namespace

QString pathKey(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(path).toLower();
}

QCoro::Task<qint64> PipelineTriggerStore::save(PipelineTrigger trigger)
{
    const QString config = QString::fromUtf8(dumpJson(trigger.toConfigJson(), -1));
    if (trigger.id != 0) {
        db::Values args;
        args.push_back(db::Value(qint64(trigger.enabled ? 1 : 0)));
        args.push_back(db::Value(config));
        args.push_back(db::Value(trigger.id));
        const std::optional<db::TableUpdate> update =
            db::TableUpdate{QStringLiteral("pipeline_triggers"), db::UpdateKind::Update};
        co_await m_database->execute(
            QStringLiteral("UPDATE pipeline_triggers SET enabled = ?, config_json = ? WHERE id = ?"), std::move(args),
            update);
        co_return trigger.id;
    }
    db::Values countArgs;
    countArgs.push_back(db::Value(trigger.templateId));
    const db::QueryResult counted = co_await m_database->select(
        QStringLiteral("SELECT count(*) FROM pipeline_triggers WHERE template_id = ?"), std::move(countArgs));
    const qint64 count = counted.rows.empty() ? 0 : counted.rows.front().front().integer();
    if (count > 7)
        throw TriggerLimitError();
    const QDateTime created = trigger.createdAt.isValid() ? trigger.createdAt : QDateTime::currentDateTime();
    db::Values args;
    args.push_back(db::Value(trigger.templateId));
    args.push_back(db::Value(enumKey(trigger.kind)));
    args.push_back(db::Value(qint64(trigger.enabled ? 1 : 0)));
    args.push_back(db::Value(config));
    args.push_back(storedTime(created));
    args.push_back(storedTime(trigger.lastFiredAt));
    args.push_back(storedOptionalText(trigger.lastResult));
    const std::optional<db::TableUpdate> update =
        db::TableUpdate{QStringLiteral("pipeline_triggers"), db::UpdateKind::Insert};
    const db::ExecResult r = co_await m_database->execute(
        QStringLiteral("INSERT INTO pipeline_triggers (template_id, kind, enabled, config_json, created_at, "
                       "last_fired_at, last_result) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        std::move(args), update);
    co_return r.lastInsertRowId;
}

QCoro::Task<QList<PipelineTrigger>> PipelineTriggerStore::allTriggers()
{
    const QList<db::PipelineTriggerRow> rows =
        co_await m_database->selectRecords<db::PipelineTriggerRow>(QStringLiteral("ORDER BY id ASC"));
    co_return readable(rows);
}

QCoro::Task<QList<PipelineTrigger>> PipelineTriggerStore::triggersOf(qint64 templateId)
{
    db::Values args;
    args.push_back(db::Value(templateId));
    const QList<db::PipelineTriggerRow> rows = co_await m_database->selectRecords<db::PipelineTriggerRow>(
        QStringLiteral("WHERE template_id = ? ORDER BY id ASC"), std::move(args));
    co_return readable(rows);
}

QCoro::Task<> PipelineTriggerStore::recordRun(qint64 triggerId, QDateTime at, QString result)
{
    const std::optional<db::TableUpdate> update =
        db::TableUpdate{QStringLiteral("pipeline_triggers"), db::UpdateKind::Update};
    db::Values args;
    args.push_back(storedTime(at));
    args.push_back(db::Value(result));
    args.push_back(db::Value(triggerId));
    co_await m_database->execute(
        QStringLiteral("UPDATE pipeline_triggers SET last_fired_at = ?, last_result = ? WHERE id = ?"), std::move(args),
        update);
}

QCoro::Task<> PipelineTriggerStore::setEnabled(qint64 triggerId, bool on, QDateTime now)
{
    const std::optional<db::TableUpdate> update =
        db::TableUpdate{QStringLiteral("pipeline_triggers"), db::UpdateKind::Update};
    db::Values args;
    args.push_back(db::Value(qint64(on ? 1 : 0)));
    QString sql = QStringLiteral("UPDATE pipeline_triggers SET enabled = ?");
    if (on) {
        sql += QStringLiteral(", last_fired_at = ?");
        args.push_back(storedTime(now));
    }
    args.push_back(db::Value(triggerId));
    co_await m_database->execute(sql + QStringLiteral(" WHERE id = ?"), std::move(args), update);
}

QCoro::Task<bool> PipelineTriggerStore::remove(qint64 triggerId)
{
    const std::optional<db::TableUpdate> update =
        db::TableUpdate{QStringLiteral("pipeline_triggers"), db::UpdateKind::Delete};
    db::Values args;
    args.push_back(db::Value(triggerId));
    const db::ExecResult r = co_await m_database->execute(QStringLiteral("DELETE FROM pipeline_triggers WHERE id = ?"),
                                                          std::move(args), update);
    co_return r.changes > 0;
}

QCoro::Task<int> PipelineTriggerStore::deleteForTemplate(qint64 templateId)
{
    const std::optional<db::TableUpdate> update =
        db::TableUpdate{QStringLiteral("pipeline_triggers"), db::UpdateKind::Delete};
    db::Values args;
    args.push_back(db::Value(templateId));
    const db::ExecResult r = co_await m_database->execute(
        QStringLiteral("DELETE FROM pipeline_triggers WHERE template_id = ?"), std::move(args), update);
    co_return int(r.changes);
}

QCoro::Task<QSet<QString>> PipelineTriggerStore::alreadyRunKeys(PipelineTemplate pipeline, QStringList paths)
{
    m_slices = 0;
    QSet<QString> wanted;
    for (const QString& p : paths)
        wanted.insert(pathKey(p));
    const QStringList keys(wanted.begin(), wanted.end());
    QSet<QString> found;
    for (qsizetype from = 0; from < keys.size(); from += kKeySlice) {
        const QStringList slice = keys.mid(from, kKeySlice);
        QString marks;
        for (qsizetype i = 0; i < slice.size(); ++i)
            marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        db::Values args;
        QString owner;
        if (pipeline.id >= 1) {
            owner = QStringLiteral("template_id = ?");
            args.push_back(db::Value(pipeline.id));
        } else {
            owner = QStringLiteral("template_id IS NULL AND template_name_snapshot = ?");
            args.push_back(db::Value(pipeline.name));
        }
        for (int round = 0; round < 2; ++round)
            for (const QString& k : slice)
                args.push_back(db::Value(k));
        const QString sql = QStringLiteral("SELECT source_path, current_path FROM pipeline_runs WHERE ") + owner +
                            QStringLiteral(" AND (lower(source_path) IN (") + marks +
                            QStringLiteral(") OR lower(current_path) IN (") + marks + QStringLiteral("))");
        ++m_slices;
        const db::QueryResult rows = co_await m_database->select(sql, std::move(args));
        for (const db::Values& row : rows.rows)
            for (const db::Value& v : row)
                if (v.isText() && !v.text().isEmpty() && wanted.contains(pathKey(v.text())))
                    found.insert(pathKey(v.text()));
    }
    co_return found;
}

QCoro::Task<QStringList> PipelineTriggerStore::unseenPaths(PipelineTemplate pipeline, QStringList paths)
{
    if (paths.isEmpty())
        co_return QStringList();
    const QSet<QString> seen = co_await alreadyRunKeys(pipeline, paths);
    QStringList out;
    for (const QString& p : paths)
        if (!seen.contains(pathKey(p)))
            out << p;
    co_return out;
}

}  // namespace pel

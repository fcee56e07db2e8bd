// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/PipelineTriggerStore.h"

#include "database/access/AppDatabase.h"
#include "database/queries/PipelineQueries.h"

#include <QDir>

namespace pel {

namespace {

// Reads and writes pipeline triggers through the database queries and tells which paths a pipeline
// has already run on. Rows become triggers through one filter that drops those that cannot be
// read. The already-ran test compares paths by pathKey on both sides: unseenPaths has
// alreadyRunKeys collect the known keys slice by slice, then filters the caller's list against
// them.
constexpr int kKeySlice = 200;

QList<PipelineTrigger> readable(const QList<db::PipelineTriggerRow>& rows)
{
    QList<PipelineTrigger> out;
    for (const db::PipelineTriggerRow& r : rows)
        if (std::optional<PipelineTrigger> t = PipelineTrigger::fromRow(r))
            out << std::move(*t);
    return out;
}

}  // namespace

// For example "/Media/TV/../Films//A.mkv" gives "/media/films/a.mkv". Paths that differ just in
// letter case share a key, so the result must not be used to open a file.
QString pathKey(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(path).toLower();
}

QCoro::Task<qint64> PipelineTriggerStore::save(PipelineTrigger trigger)
{
    const QString config = QString::fromUtf8(dumpJson(trigger.toConfigJson(), -1));
    // An update skips the limit check, as it adds no row; changes to the trigger's kind, template
    // or times are not passed on.
    if (trigger.id != 0) {
        co_await db::updatePipelineTrigger(*m_database, trigger.id, trigger.enabled, config);
        co_return trigger.id;
    }
    const qint64 count = co_await db::pipelineTriggerCountOf(*m_database, trigger.templateId);
    // With 7 triggers stored the eighth is still inserted; with 8 the save is refused.
    if (count > 7)
        throw TriggerLimitError();
    // A trigger that has never fired counts from its creation time, so a valid one must be stored.
    const QDateTime created = trigger.createdAt.isValid() ? trigger.createdAt : QDateTime::currentDateTime();
    const qint64 id =
        co_await db::insertPipelineTrigger(*m_database, trigger.templateId, enumKey(trigger.kind), trigger.enabled,
                                           config, created, trigger.lastFiredAt, trigger.lastResult);
    co_return id;
}

QCoro::Task<QList<PipelineTrigger>> PipelineTriggerStore::allTriggers()
{
    const QList<db::PipelineTriggerRow> rows = co_await db::allPipelineTriggers(*m_database);
    co_return readable(rows);
}

QCoro::Task<QList<PipelineTrigger>> PipelineTriggerStore::triggersOf(qint64 templateId)
{
    const QList<db::PipelineTriggerRow> rows = co_await db::pipelineTriggersOf(*m_database, templateId);
    co_return readable(rows);
}

// The time given here becomes the trigger's last firing, from which later checks for new files and
// drives count.
QCoro::Task<> PipelineTriggerStore::recordRun(qint64 triggerId, QDateTime at, QString result)
{
    co_await db::recordPipelineTriggerRun(*m_database, triggerId, at, result);
}

QCoro::Task<> PipelineTriggerStore::setEnabled(qint64 triggerId, bool on, QDateTime now)
{
    co_await db::setPipelineTriggerEnabled(*m_database, triggerId, on, now);
}

// False when no row had that id.
QCoro::Task<bool> PipelineTriggerStore::remove(qint64 triggerId)
{
    const qint64 changes = co_await db::deletePipelineTrigger(*m_database, triggerId);
    co_return changes > 0;
}

QCoro::Task<int> PipelineTriggerStore::deleteForTemplate(qint64 templateId)
{
    const qint64 changes = co_await db::deletePipelineTriggersOf(*m_database, templateId);
    co_return int(changes);
}

QCoro::Task<QSet<QString>> PipelineTriggerStore::alreadyRunKeys(PipelineTemplate pipeline, QStringList paths)
{
    m_slices = 0;
    // A set, so paths that share a key are asked for once.
    QSet<QString> wanted;
    for (const QString& p : paths)
        wanted.insert(pathKey(p));
    const QStringList keys(wanted.begin(), wanted.end());
    QSet<QString> found;
    // 450 keys go out as slices of 200, 200 and 50.
    for (qsizetype from = 0; from < keys.size(); from += kKeySlice) {
        const QStringList slice = keys.mid(from, kKeySlice);
        // A template with an id below 1 is looked up without an id, leaving the name to identify
        // it.
        const std::optional<qint64> templateId = pipeline.id >= 1 ? std::optional<qint64>(pipeline.id) : std::nullopt;
        ++m_slices;
        const db::QueryResult rows = co_await db::pipelineRunPathsAmong(*m_database, templateId, pipeline.name, slice);
        // Every text cell of a row is tested, and one that matches no requested key is ignored.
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
    // Works on the original list, so spelling, order and repeated paths are kept.
    for (const QString& p : paths)
        if (!seen.contains(pathKey(p)))
            out << p;
    co_return out;
}

}  // namespace pel

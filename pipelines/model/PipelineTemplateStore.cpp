// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/PipelineTemplateStore.h"

#include "pipelines/model/BuiltInPipelines.h"

#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/queries/PipelineQueries.h"

#include <QPointer>

namespace pel {

namespace {

using ProfileRow = std::pair<qint64, std::pair<QString, QString>>;

QCoro::Task<QList<ProfileRow>> readProfiles(db::AppDatabase& database)
{
    const db::QueryResult rows = co_await db::renameProfileRows(database);
    QList<ProfileRow> out;
    for (const db::Values& r : rows.rows)
        out.append({r[0].integer(), {r[1].text(), r[2].isText() ? r[2].text() : QString()}});
    co_return out;
}

QCoro::Task<QList<PipelineTemplate>> readSaved(db::AppDatabase& database)
{
    const QList<db::PipelineTemplateRow> rows = co_await db::savedPipelineTemplates(database);
    QList<PipelineTemplate> out;
    out.reserve(rows.size());
    for (const db::PipelineTemplateRow& r : rows)
        out << PipelineTemplate::fromRow(r);
    co_return out;
}

}  // namespace

QList<PipelineTemplate> composePipelineList(const QList<PipelineTemplate>& saved, const QList<ProfileRow>& profiles,
                                            const PreferencesAccess& preferences)
{
    QList<PipelineTemplate> out;
    out.reserve(7 + saved.size() + profiles.size());
    for (const PipelineTemplate& t : builtInPipelines())
        out << applyBuiltInOverride(t, preferences);
    out << saved;
    for (const ProfileRow& p : profiles)
        out << applyBuiltInOverride(regexProfileAction(p.first, p.second.first, p.second.second), preferences);
    return out;
}

QCoro::Task<std::optional<PipelineTemplate>> PipelineTemplateStore::byId(qint64 id)
{
    if (id >= 0) {
        const std::optional<db::PipelineTemplateRow> row = co_await db::pipelineTemplateById(*m_database, id);
        if (!row)
            co_return std::nullopt;
        co_return PipelineTemplate::fromRow(*row);
    }
    if (id == -3 || id == -4) {
        const qint64 baseId = id == -3 ? -1 : -101;
        std::optional<PipelineTemplate> target = co_await byId(baseId);
        if (target && id == -3) {
            QList<PipelineStep> steps = target->steps();
            for (PipelineStep& s : steps)
                if (s.kind == QLatin1String("transcode"))
                    s.enabled = true;
            target->setSteps(steps);
        }
        co_return target;
    }
    if (id < -999) {
        const qint64 profileId = -1000 - id;
        const db::QueryResult rows = co_await db::renameProfileRow(*m_database, profileId);
        if (rows.rows.empty())
            co_return std::nullopt;
        const db::Values& r = rows.rows.front();
        co_return applyBuiltInOverride(
            regexProfileAction(profileId, r[1].text(), r[2].isText() ? r[2].text() : QString()), m_preferences);
    }
    const QList<PipelineTemplate> shipped = builtInPipelines();
    std::optional<PipelineTemplate> found;
    for (const PipelineTemplate& t : shipped)
        if (t.id == id)
            found = applyBuiltInOverride(t, m_preferences);
    co_return found;
}

QCoro::Task<PipelineTemplate> PipelineTemplateStore::save(PipelineTemplate t)
{
    if (t.id < 0)
        throw PelError(QStringLiteral("Cannot persist a built-in pipeline template (id < 0)"));
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime created = t.createdAt.value_or(now);
    qint64 id = t.id;
    if (id != 0)
        co_await db::updatePipelineTemplate(*m_database, id, t.name, t.description, t.stepsJson, created, now);
    else
        id = co_await db::insertPipelineTemplate(*m_database, t.name, t.description, t.stepsJson, created, now);
    const std::optional<PipelineTemplate> back = co_await byId(id);
    if (!back)
        throw PelError(QStringLiteral("The pipeline could not be read back after saving."));
    co_return *back;
}

QCoro::Task<bool> PipelineTemplateStore::remove(qint64 id)
{
    if (id < 0)
        co_return false;
    const qint64 changes = co_await db::deletePipelineTemplate(*m_database, id);
    co_return changes > 0;
}

QCoro::Task<> PipelineTemplateStore::saveBuiltInOverrides(PipelineTemplate t, QList<PipelineStep> steps)
{
    if (!t.isBuiltIn)
        co_return;
    co_await builtInOverrideKey(t.id).store(m_preferences, builtInOverrideText(steps));
}

PipelineList::PipelineList(std::shared_ptr<db::AppDatabase> database, PreferencesAccess& preferences, QObject* parent)
    : QObject(parent), m_database(std::move(database)), m_preferences(preferences)
{}

PipelineList::~PipelineList()
{
    *m_alive = false;
    for (const auto& c : m_connections)
        QObject::disconnect(c);
}

void PipelineList::addListener()
{
    if (m_listeners++ > 0)
        return;
    m_connections << m_database->onTableChanges(this, db::tables::pipelineTemplates, std::nullopt,
                                                [this] { start(true); });
    m_connections << m_database->onTableChanges(this, db::tables::renameProfiles, std::nullopt, [this] {
        if (m_saved)
            start(false);
    });
    start(true);
}

void PipelineList::removeListener()
{
    if (m_listeners == 0 || --m_listeners > 0)
        return;
    for (const auto& c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
}

void PipelineList::refresh()
{
    if (m_listeners > 0)
        start(false);
}

void PipelineList::start(bool templatesChanged)
{
    // A templates read still in flight is dropped when a newer build starts,
    // so every build reads the templates again until one that did publishes.
    if (templatesChanged)
        m_templatesStale = true;
    build(m_templatesStale || !m_saved);
}

QCoro::Task<> PipelineList::build(bool readTemplates)
{
    const int generation = ++m_generation;
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<db::AppDatabase> database = m_database;
    QList<PipelineTemplate> saved;
    QList<ProfileRow> profiles;
    try {
        if (readTemplates)
            saved = co_await readSaved(*database);
        else
            saved = *m_saved;
        profiles = co_await readProfiles(*database);
    } catch (const std::exception& e) {
        if (!*alive || generation != m_generation)
            co_return;
        logLine(QStringLiteral("PipelineList"), errorText(e));
        emit failed(errorText(e));
        co_return;
    }
    // A build that finishes after a newer one started is dropped, so the list
    // never goes back to older rows.
    if (!*alive || generation != m_generation || m_listeners == 0)
        co_return;
    m_saved = saved;
    if (readTemplates)
        m_templatesStale = false;
    m_value = composePipelineList(saved, profiles, m_preferences);
    emit changed();
}

}  // namespace pel

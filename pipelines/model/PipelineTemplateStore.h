// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where pipeline templates are found by id, saved and deleted, and the live
// list of every pipeline the screens show.

#include "pipelines/model/PipelineTemplate.h"

#include "core/types/PelError.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}
class PreferencesAccess;

class PipelineTemplateStore {
public:
    PipelineTemplateStore(std::shared_ptr<db::AppDatabase> database, PreferencesAccess& preferences)
        : m_database(std::move(database)), m_preferences(preferences)
    {}

    // A positive id reads pipeline_templates; -3 is "Default Movie" with its
    // transcode step on, -4 "Apply regex profile"; below -999 the action of
    // rename profile -(id + 1000); another negative id a built-in. Shipped
    // templates come with their override applied.
    QCoro::Task<std::optional<PipelineTemplate>> byId(qint64 id);
    // Refuses a negative id; returns the row as read back.
    QCoro::Task<PipelineTemplate> save(PipelineTemplate t);
    QCoro::Task<bool> remove(qint64 id);
    // Stores the built-in's step settings and switches as its override.
    QCoro::Task<> saveBuiltInOverrides(PipelineTemplate t, QList<PipelineStep> steps);

private:
    std::shared_ptr<db::AppDatabase> m_database;
    PreferencesAccess& m_preferences;
};

// Built-ins with overrides, then the saved templates (last changed first),
// then one action per rename profile; rebuilt whenever the saved templates
// change, and when the rename profiles change once the templates are known.
class PipelineList : public QObject {
    Q_OBJECT
public:
    PipelineList(std::shared_ptr<db::AppDatabase> database, PreferencesAccess& preferences, QObject* parent = nullptr);
    ~PipelineList() override;

    // Listening starts with the first listener and stops with the last.
    void addListener();
    void removeListener();
    bool isListening() const { return m_listeners > 0; }
    // Builds the list again, for changes the tables do not announce (built-in overrides).
    void refresh();

    // Nothing until the first build finished.
    const std::optional<QList<PipelineTemplate>>& value() const { return m_value; }
    int buildsStarted() const { return m_generation; }

signals:
    void changed();
    void failed(const QString& error);

private:
    QCoro::Task<> build(bool readTemplates);
    void start(bool templatesChanged);

    std::shared_ptr<db::AppDatabase> m_database;
    PreferencesAccess& m_preferences;
    int m_listeners = 0;
    int m_generation = 0;
    bool m_templatesStale = true;
    std::optional<QList<PipelineTemplate>> m_saved;
    std::optional<QList<PipelineTemplate>> m_value;
    QList<QMetaObject::Connection> m_connections;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Every pipeline as the list shows it, from rows already read.
QList<PipelineTemplate> composePipelineList(const QList<PipelineTemplate>& saved,
                                            const QList<std::pair<qint64, std::pair<QString, QString>>>& profiles,
                                            const PreferencesAccess& preferences);

}  // namespace pel

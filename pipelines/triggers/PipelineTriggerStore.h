// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one store of the pipeline_triggers table, and the already-ran test the
// trigger runner uses.

#include "pipelines/model/PipelineTemplate.h"
#include "pipelines/model/PipelineTrigger.h"

#include "core/types/PelError.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace pel {

namespace db {
class AppDatabase;
}

// The ninth trigger of a pipeline.
class TriggerLimitError : public PelError {
public:
    TriggerLimitError() : PelError(QStringLiteral("A pipeline can have at most 8 triggers.")) {}
};

// The path normalised ("." and ".." resolved, repeated separators collapsed)
// and in lower case; for comparing only.
QString pathKey(const QString& path);

class PipelineTriggerStore {
public:
    explicit PipelineTriggerStore(std::shared_ptr<db::AppDatabase> database) : m_database(std::move(database)) {}

    // Id 0 inserts (refused with TriggerLimitError when the template already
    // has 8); any other id updates `enabled` and `config_json` only.
    QCoro::Task<qint64> save(PipelineTrigger trigger);
    // Every readable row, by id ascending.
    QCoro::Task<QList<PipelineTrigger>> allTriggers();
    QCoro::Task<QList<PipelineTrigger>> triggersOf(qint64 templateId);
    // Writes last_fired_at and last_result of that trigger; nothing else.
    QCoro::Task<> recordRun(qint64 triggerId, QDateTime at, QString result);
    QCoro::Task<bool> remove(qint64 triggerId);
    // Every trigger of that template; the number of rows removed.
    QCoro::Task<int> deleteForTemplate(qint64 templateId);
    // Switches the trigger; switching it on also stamps last_fired_at = now,
    // so it counts from that moment.
    QCoro::Task<> setEnabled(qint64 triggerId, bool on, QDateTime now);

    // Keys of those paths that already have a run of this template, asked in
    // slices of 200 keys.
    QCoro::Task<QSet<QString>> alreadyRunKeys(PipelineTemplate pipeline, QStringList paths);
    // The paths, in order, whose key is not among alreadyRunKeys.
    QCoro::Task<QStringList> unseenPaths(PipelineTemplate pipeline, QStringList paths);

    // How many statements the last alreadyRunKeys sent (for tests).
    int lastSliceCount() const { return m_slices; }

private:
    std::shared_ptr<db::AppDatabase> m_database;
    int m_slices = 0;
};

}  // namespace pel

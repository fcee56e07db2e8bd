// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files a pipeline derived from a video (subtitles, transcodes, pictures, an
// .nfo) follow the video's new name after a manual pipeline run, keeping
// their tags, once the user confirms which ones.

#include "core/fs/PathLocks.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

struct RelatedFileRename {
    QString currentPath;
    QString newFileName;
    QString relationKind;
    std::optional<QString> keptTag;
    bool operator==(const RelatedFileRename&) const = default;
};

struct CascadeRenamePlanItem {
    qint64 relationId = 0;
    qint64 childItemId = 0;
    RelatedFileRename rename;
};

struct CascadeRenameResult {
    QString path;
    bool renamed = false;
    std::optional<QString> reason;
};

// The child's planned name after the parent's new stem, or nothing.
std::optional<RelatedFileRename> plannedRelatedName(const QString& childPath, const QString& parentNewStem,
                                                    const db::MediaRelation& relation);

class MediaRelationsService {
public:
    explicit MediaRelationsService(db::AppDatabase& database) : m_database(database) {}
    // Relations that still follow the parent, by kind then id.
    QCoro::Task<QList<db::MediaRelation>> followingRelationsOf(qint64 parentItemId);
    QCoro::Task<> markDivergent(qint64 relationId);

private:
    db::AppDatabase& m_database;
};

class CascadeRenamePlanner {
public:
    CascadeRenamePlanner(db::AppDatabase& database, MediaRelationsService& relations)
        : m_database(database), m_relations(relations)
    {}
    QCoro::Task<QList<CascadeRenamePlanItem>> plan(qint64 parentItemId, QString parentNewStem);

private:
    db::AppDatabase& m_database;
    MediaRelationsService& m_relations;
};

class WorkflowTrackRecorder {
public:
    explicit WorkflowTrackRecorder(db::AppDatabase& database) : m_database(database) {}
    QCoro::Task<> recordCascadeRename(qint64 parentItemId, CascadeRenamePlanItem item, QString oldPath,
                                      QString newPath);

private:
    db::AppDatabase& m_database;
};

// The user's choice: the relation ids to rename, or nothing when cancelled.
using CascadeConfirmation = std::function<QCoro::Task<std::optional<QSet<qint64>>>(
    QList<CascadeRenamePlanItem> plan, QString parentNewStem, bool moreThanTwenty)>;

class CascadeRenameService {
public:
    CascadeRenameService(db::AppDatabase& database, MediaRelationsService& relations, WorkflowTrackRecorder& recorder,
                         CascadeRenamePlanner& planner, PathLockRegistry& locks)
        : m_database(database), m_relations(relations), m_recorder(recorder), m_planner(planner), m_locks(locks)
    {}

    QCoro::Task<QList<CascadeRenameResult>> cascadeAfterRename(CascadeConfirmation confirm, qint64 parentItemId,
                                                               QString parentNewStem);
    // Renames the chosen children (never over an existing file); the others
    // are marked as keeping their own name.
    QCoro::Task<QList<CascadeRenameResult>> applyCascade(QSet<qint64> chosen, qint64 parentItemId,
                                                         QList<CascadeRenamePlanItem> plan);

private:
    db::AppDatabase& m_database;
    MediaRelationsService& m_relations;
    WorkflowTrackRecorder& m_recorder;
    CascadeRenamePlanner& m_planner;
    PathLockRegistry& m_locks;
};

// What the run-queue screen lends the success hook.
struct CascadeScreen {
    CascadeConfirmation confirm;
    std::function<bool()> shown;
    // Error notice: title, details, next step.
    std::function<void(const QString&, const QString&, const QString&)> showNotice;
};

// The success hook of a manual pipeline batch: the produced file's children follow it.
QCoro::Task<> renameRelatedFilesAfterRun(db::AppDatabase& database, MediaRelationsService& relations,
                                         CascadeRenameService& cascade, CascadeScreen screen, QString producedPath);

}  // namespace pel

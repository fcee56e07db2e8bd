// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/JobsWiring.h"
#include "app/composition/LibraryWiring.h"
#include "app/composition/MediaWiring.h"
#include "app/composition/NamingWiring.h"
#include "app/composition/PipelinesWiring.h"
#include "app/composition/ServersWiring.h"
#include "app/composition/SubtitlesWiring.h"
#include "media/transcode/TranscodeQueueRuntime.h"
#include "core/fs/MoveJournal.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace pel {
class ProcessingTasks;
}
namespace pel::db {
class AppDatabase;
}

namespace pel::app {

class CompositionRoot;

// Everything that exists only with the database: made when the root creates
// the database, stopped before it closes (`stop`) and gone with the root.
// Each domain's services are wired in their own unit, in the order they use
// each other; a unit goes before those it uses.
class OpenDatabase {
public:
    OpenDatabase(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database);
    ~OpenDatabase();
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;

    db::AppDatabase& database() { return *m_database; }
    const std::shared_ptr<db::AppDatabase>& sharedDatabase() const { return m_database; }
    // The one journal of file moves every feature that moves files shares.
    MoveJournal& moveJournal() { return m_journal; }

    ServersWiring& servers() { return m_servers; }
    NamingWiring& naming() { return m_naming; }
    PipelinesWiring& pipelines() { return m_pipelines; }
    MediaWiring& media() { return m_media; }
    LibraryWiring& library() { return m_library; }
    JobsWiring& jobs() { return m_jobs; }
    SubtitlesWiring& subtitles() { return m_subtitles; }
    SortbayWiring& sortbay() { return m_sortbay; }
    TranscodeQueueService& transcodeQueue() { return m_transcodes->service(); }

    // No job, rescan or reload may start on a database about to close.
    void stop();

private:
    // What an undo that moved library rows along brings up to date.
    QCoro::Task<> afterUndoMovedRows();
    // The steps of the constructor, in this order: what the processing panel
    // lists, the conversion queue, then the recovery of the last exit's moves.
    void listProcessingSources(CompositionRoot& root, const std::shared_ptr<db::AppDatabase>& database);
    void startTranscodeQueue(CompositionRoot& root, const std::shared_ptr<db::AppDatabase>& database);
    void recoverLastExit(CompositionRoot& root, db::AppDatabase& database);
    std::shared_ptr<db::AppDatabase> m_database;
    // What units made before the jobs reach through the jobs: null until
    // they exist and again once they go.
    SortbayQueue* m_queue = nullptr;
    MaintenanceServices* m_maintenance = nullptr;
    ProcessingTasks* m_tasks = nullptr;
    MoveJournal m_journal;
    ServersWiring m_servers;
    NamingWiring m_naming;
    PipelinesWiring m_pipelines;
    MediaWiring m_media;
    LibraryWiring m_library;
    SubtitlesWiring m_subtitles;
    JobsWiring m_jobs;
    SortbayWiring m_sortbay;
    std::unique_ptr<TranscodeQueueRuntime> m_transcodes;
};

}  // namespace pel::app

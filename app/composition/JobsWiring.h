// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/control/AppController.h"
#include "app/composition/ProgramStartupServices.h"
#include "app/shell/ControllerStartupParts.h"
#include "jobs/duplicates/DuplicatesController.h"
#include "jobs/backup/LibraryBackupWriter.h"
#include "jobs/cleanup/SmartPurge.h"
#include "jobs/upkeep/MaintenanceServices.h"
#include "media/transcode/PreservedOriginals.h"

#include <memory>

namespace pel {
class SubtitleSyncBatches;
}

namespace pel::db {
class AppDatabase;
}

namespace pel::app {

class CompositionRoot;
class LibraryWiring;
class MediaWiring;
class NamingWiring;
class PipelinesWiring;

// The application controller and its start-up work (the Sortbay queue, the
// enrichment, the transcode queue, the seeds), then the housekeeping: the
// scheduler, the pass after every scan and the trigger runner.
class JobsWiring {
public:
    JobsWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database, NamingWiring& naming,
               LibraryWiring& library, PipelinesWiring& pipelines, MediaWiring& media,
               SubtitleSyncBatches& subtitleSync);
    ~JobsWiring();

    AppController& appController() { return m_controller; }
    ControllerStartupParts& startupParts() { return *m_startupParts; }
    MaintenanceServices& maintenance() { return *m_maintenance; }
    dup::DuplicatesController& duplicates() { return *m_duplicates; }

    // The adapters the start-up reaches over this wiring's services.
    struct StandIns {
        PreservedOriginalsScanner originals;
    };
    backup::LibraryBackupWriter& libraryBackups() { return *m_backups; }
    PreservedOriginals& preservedOriginals() { return *m_preservedOriginals; }
    SmartPurgeService& smartPurge() { return *m_smartPurge; }

private:
    std::unique_ptr<PreservedOriginals> m_preservedOriginals;  // outlives all that reach it
    StandIns m_standIns;                                       // outlives the start-up parts that hold it
    std::unique_ptr<backup::LibraryBackupWriter> m_backups;    // outlives the jobs and screens that use it
    MetadataQueueLookups m_queueLookups;                       // outlives the Sortbay queue
    AppController m_controller;
    std::unique_ptr<ControllerStartupParts> m_startupParts;  // goes before the controller
    std::unique_ptr<dup::DuplicateScanService> m_duplicateScans;
    std::unique_ptr<dup::DuplicatesController> m_duplicates;  // goes before its scan service
    std::unique_ptr<SmartPurgeService> m_smartPurge;          // outlives the jobs that run it
    // Uses nearly everything; goes first.
    std::unique_ptr<MaintenanceServices> m_maintenance;
};

}  // namespace pel::app

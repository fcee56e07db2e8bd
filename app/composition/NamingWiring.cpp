// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/NamingWiring.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/ServersWiring.h"
#include "app/settings/PreferencesStore.h"
#include "app/startup/ErrorReports.h"
#include "core/fs/MoveJournal.h"
#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/state/DatabaseProviders.h"
#include "naming/engine/ComplianceReport.h"
#include "naming/organise/OrganiseRun.h"
#include "naming/sortbay/SortbayFailures.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/track_record/LibraryUndo.h"
#include "jobs/cleanup/TrashService.h"
#include "naming/track_record/TrashCalls.h"
#include "security/audit/AuditLog.h"
#include "servers/health/SavedServerMatches.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QFile>

namespace pel::app {

// Named rather than anonymous: a coroutine frame holds its types.
namespace naming_wiring_detail {

// The rename run's audit entries go to the audit log.
class AuditLogRenames final : public RenameAudit {
public:
    explicit AuditLogRenames(std::shared_ptr<db::AppDatabase> database) : m_database(std::move(database)) {}
    QCoro::Task<> record(QString operation, QString targetPath, Json details) override
    {
        // Made inside the coroutine, so it lives until the awaited write ends. The database it
        // works on is held by this object, which therefore has to outlive the call.
        security::AuditLog log(*m_database);
        co_await log.record(operation, targetPath, details);
    }

private:
    std::shared_ptr<db::AppDatabase> m_database;
};

// The Sortbay's deletions go through the program's trash, with the Track
// Record entry that puts them back; with the trash off the file is deleted for good.
class RootsQueueFileTrash final : public QueueFileTrash {
public:
    RootsQueueFileTrash(const PreferencesAccess& preferences, db::AppDatabase& database)
        : m_preferences(preferences), m_database(database)
    {}

    // Tries the move once and answers with the path the trash reports. A trash failure reaches the
    // caller as a TrashMoveException carrying the original path and the reason; other exceptions
    // pass through unchanged.
    QCoro::Task<QString> trashFile(QString path, QString source, qint64 itemId) override
    {
        TrashMoveOptions options;
        options.itemId = itemId;
        options.source = source;
        // Carries the reason out of the handler, so that the new exception is thrown after the
        // caught one has been released.
        std::optional<QString> failure;
        std::optional<QString> moved;
        try {
            moved = co_await TrashService::trashFile(m_database, m_preferences, path, options);
        } catch (const TrashMoveFailure& e) {
            failure = e.reason();
        }
        if (failure)
            throw TrashMoveException(path, *failure);
        // No path from the trash is not an error: the caller then gets back the path it passed in.
        co_return moved.value_or(path);
    }

private:
    const PreferencesAccess& m_preferences;
    db::AppDatabase& m_database;
};

// Collects what NamingServices needs from the root. The theme, secure store and processing links
// are bare pointers into the root, which has to outlive the services built from them.
NamingServices::Links namingLinks(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database)
{
    NamingServices::Links naming;
    naming.database = std::move(database);
    naming.theme = &root.theme();
    naming.secure = &root.secureStore();
    naming.appDataFolder = root.appDataFolder();
    naming.processing = &root.processing();
    const QString appData = root.appDataFolder();
    // The folder is captured by value, because the callback runs long after this function's locals
    // are gone.
    naming.writeComplianceCache = [appData](ComplianceReport report) {
        return ComplianceCacheService::write(appData, std::move(report));
    };
    // Points at the root's own report state, so a report stored through this callback is the one
    // the rename run and the file-name actions are also given.
    ComplianceReportState* held = &root.complianceReport();
    naming.holdComplianceReport = [held](ComplianceReport report) { held->set(std::move(report)); };
    return naming;
}

// Makes the handler for a failed profile seeding. An error that arrives while the program is
// closing is logged, and one at any other time is reported as uncaught.
TrackedWork::Failure seedFailure(TrackedWork& work)
{
    // The check is called when an error arrives, not when the handler is made, so a close that
    // began in between is noticed.
    std::function<bool()> closing = work.stopCheck();
    return [closing](const QString& error) {
        if (closing())
            logLine(QStringLiteral("RenameProfiles"), QStringLiteral("seeding ended by the close — ") + error);
        else
            reportUncaughtError(error);
    };
}

// Assembles the track record and its undo services. Most links are bare pointers to objects owned
// by the root or the caller, and those must outlive the result; the queue is reached through a
// function instead.
std::unique_ptr<TrackRecord> makeTrackRecord(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database,
                                             MoveJournal& journal, FolderRenameService& folderRenames,
                                             ServersWiring& servers, std::function<SortbayQueue*()> queue,
                                             std::function<QCoro::Task<>()> refreshStats)
{
    TrackRecordServices services;
    services.database = database.get();
    services.preferences = &root.settings();
    services.guard = &root.pathGuard();
    services.locks = &root.pathLocks();
    services.journal = &journal;
    services.appDataFolder = root.appDataFolder();
    auto undo = std::make_shared<DatabaseUndoServices>(*database, root.settings(), root.pathLocks(), folderRenames);
    UndoReach reach;
    reach.guard = &root.pathGuard();
    reach.journal = &journal;
    reach.servers = std::make_shared<servers::SavedServerMatchClients>(servers.connections());
    // This lambda is a coroutine whose captures live in the stored function, not in the
    // coroutine's frame, so that function must stay alive until the task ends.
    reach.audit = [database](QString operation, QString target, Json details) -> QCoro::Task<> {
        // An empty target is recorded as having no path: "" becomes nullopt, while "a/b.mkv" stays
        // as it is.
        const std::optional<QString> path = target.isEmpty() ? std::nullopt : std::optional<QString>(target);
        const std::optional<Json> written(std::move(details));
        co_await security::recordAuditGuarded(database, operation, path, written);
    };
    undo->setReach(std::move(reach));
    services.undoServices = undo;
    services.refreshLibrary = std::move(refreshStats);
    // Undoing a title override lays the chosen names over the queue again.
    services.relabelQueue = [queue]() -> QCoro::Task<> {
        // The queue is asked for at the time of the undo and may be null; the relabelling is then
        // skipped and the undo is not failed for it.
        if (SortbayQueue* q = queue())
            co_await q->applyChosenNamesToQueue();
    };
    TrackedWork* work = &root.trackedWork();
    services.runTracked = [work](std::function<QCoro::Task<>()> undo) { return work->run(std::move(undo)); };
    return std::make_unique<TrackRecord>(std::move(services));
}

}  // namespace naming_wiring_detail

using namespace naming_wiring_detail;

// Members are built in the order the class declares them, not the order written here. The track
// record receives m_folderRenames and the rename extras receive m_metadataWriter, so those two
// belong ahead of their users. The shared database pointer is copied rather than moved, since the
// body still needs it.
NamingWiring::NamingWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database, MoveJournal& journal,
                           ServersWiring& servers, std::function<SortbayQueue*()> queue,
                           std::function<QCoro::Task<>()> refreshStats)
    : m_profiles(database, root.trackedWork(), seedFailure(root.trackedWork())),
      m_naming(namingLinks(root, database), root.settings()),
      m_folderRenames(*database, root.pathGuard(), &journal),
      m_trackRecord(makeTrackRecord(root, database, journal, m_folderRenames, servers, std::move(queue),
                                    std::move(refreshStats))),
      m_reviewDismissals([appData = root.appDataFolder()] { return appData; }),
      m_renameAudit(std::make_unique<AuditLogRenames>(database)),
      m_metadataWriter(MetadataWriterService::Setup{resolveBundledFfmpegPath, appFfprobePath, &root.childProcesses(),
                                                    &root.pathGuard()}),
      m_renameExtras(m_metadataWriter, &root.pathGuard()),
      m_organiseChoices(root.appDataFolder())
{
    // A recovery pass started before this constructor ends would lack the steps registered further
    // down, which have to wait until the rename run exists.
    m_trackRecord->registerRecovery(journal);
    FolderRenameService::registerRecovery(journal, *database);

    RenameRunServices s;
    s.database = database.get();
    s.preferences = &root.settings();
    s.trackRecord = m_trackRecord.get();
    s.locks = &root.pathLocks();
    s.journal = &journal;
    s.reviewDismissals = &m_reviewDismissals;
    s.complianceState = &root.complianceReport();
    s.appDataFolder = root.appDataFolder();
    s.notifications = &root.notifications();
    s.audit = m_renameAudit.get();
    s.extras = &m_renameExtras;
    s.telemetry = &root.renameTelemetry();
    s.planner = &m_naming.planner();
    // Points into this object, as do the planner, dismissals and extras links, so the wiring must
    // stay at one address for as long as the rename run is in use.
    NamingServices* naming = &m_naming;
    s.readChosenNames = [naming](QString label) { return naming->chosenNames().readOrNull(std::move(label)); };
    TrackedWork* tracked = &root.trackedWork();
    s.runTracked = [tracked](std::function<QCoro::Task<>()> run) { return tracked->run(std::move(run)); };
    // The setup is moved away here, so later code must not read s.
    m_renameRun = std::make_unique<RenameRunService>(std::move(s), servers.rescan());
    // Renames cut short by the last exit are finished by the journal's recovery.
    m_renameRun->registerRecovery(journal);
    // So are organise moves: their library rows and Track Record entries.
    registerOrganiseRecovery(journal, database.get(), m_renameAudit.get());
}

NamingWiring::~NamingWiring() = default;

SortbayWiring::SortbayWiring(CompositionRoot& root, db::AppDatabase& database, NamingWiring& naming,
                             SortbayQueue& queue, std::function<QCoro::Task<QStringList>()> /*libraryRoots*/)
    : m_trash(std::make_unique<RootsQueueFileTrash>(root.settings(), database))
{
    // Watch-folder arrivals that settled as ready rename themselves at the end of the pass.
    RenameRunService* renameRun = &naming.renameRun();
    SortbayQueue* q = &queue;
    // The flush gets the address of the queue's own list of pending arrivals, not a copy, so it
    // works on the live list. The queue stores this callback, so the rename run must still exist
    // whenever a pass ends.
    queue.setArrivalsFlush([q, renameRun] { return renameRun->flushPendingArrivals(&q->pendingArrivalIds()); });

    FileNamesServices names;
    names.database = &database;
    names.renameRun = renameRun;
    names.ignored = &naming.services().ignoredFileNames();
    names.report = &root.complianceReport();
    names.appDataFolder = root.appDataFolder();
    // A copy of the steps, whose snapshot callback still points into the naming services; those
    // have to outlive the file-name actions.
    names.check = naming.services().complianceCheckSteps();
    // Paths chosen in the file-name actions go back into the same queue that the hub below shows.
    m_fileNames = std::make_unique<FileNamesActions>(
        std::move(names), [q](QStringList paths) { return q->processPaths(std::move(paths)); });

    sortbay::SortbayHubServices h;
    h.database = &database;
    h.queue = &queue;
    h.run = renameRun;
    h.preferences = &root.settings();
    h.guard = &root.pathGuard();
    h.audit = &naming.renameAudit();
    const PreferencesAccess* settings = &root.settings();
    // The reader is made anew on each call, so the hub gets the folder layouts as set at that
    // moment, not those from start-up.
    h.folderLayouts = [settings] { return NamingSettingsReader(*settings).folderLayouts(); };
    db::DatabaseProviders* providers = &root.providers();
    // Asked live as well, since background activity changes while the hub is open.
    h.isBusy = [providers] { return providers->backgroundActivity().isBusy(); };
    TvdbLookupCache* lookups = &root.lookupCache();
    h.clearLookupCache = [lookups] { lookups->clear(); };
    // The hub works over m_trash, which the initialiser list has already made.
    m_hub = std::make_unique<sortbay::SortbayHub>(std::move(h), *m_trash);
    // Started last, once its links and the queue's arrivals callback are in place.
    m_hub->start();
}

SortbayWiring::~SortbayWiring() = default;

}  // namespace pel::app

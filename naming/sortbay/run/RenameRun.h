// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rename run: approved ("Ready") queue items are renamed or moved on
// disk with their subtitles and sidecars, never over an existing file; each
// change becomes a Track Record and audit entry, library rows and review
// decisions follow, and the item leaves the queue. Every item's rename is
// noted in the move journal first, so a crash part-way is finished at the
// next start. The run is one coroutine on the interface thread; its disk
// work runs on pool threads.

#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "naming/engine/ChosenNames.h"
#include "naming/engine/ComplianceCache.h"
#include "naming/engine/RegenerateNames.h"
#include "naming/sortbay/run/RenameRunParts.h"
#include "naming/sortbay/run/ReviewDismissalStore.h"
#include "naming/track_record/TrackRecordEntry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}
class NotificationSink;
class PreferencesAccess;
class TrackRecord;

// Everything the run works with, handed over by the composition root.
struct RenameRunServices {
    db::AppDatabase* database = nullptr;
    PreferencesAccess* preferences = nullptr;
    TrackRecord* trackRecord = nullptr;  // none: entries are saved straight to the table
    PathLockRegistry* locks = nullptr;
    MoveJournal* journal = nullptr;  // none: renames are not journalled
    ReviewDismissalStore* reviewDismissals = nullptr;
    ComplianceReportState* complianceState = nullptr;
    QString appDataFolder;  // holds the compliance cache
    NotificationSink* notifications = nullptr;
    RenameAudit* audit = nullptr;
    RenameFileExtras* extras = nullptr;
    RenameTelemetry* telemetry = nullptr;
    const OrganiseNamingPlanner* planner = nullptr;
    // The user's chosen names; nothing when they could not be read (logged).
    std::function<QCoro::Task<std::optional<ChosenNames>>(QString label)> readChosenNames;
    // Tests only: called at each step of an item with the path concerned, on
    // whichever thread runs the step.
    std::function<void(const QString& step, const QString& path)> stepHook;
    // Runs a rename as the program's counted work, so that shutdown waits for
    // it whoever started it (a screen included); none: it runs uncounted.
    std::function<QCoro::Task<>(std::function<QCoro::Task<>()>)> runTracked;
};

class RenameRunService : public QObject {
    Q_OBJECT
public:
    RenameRunService(RenameRunServices services, MediaServerRescan& servers, QObject* parent = nullptr);
    ~RenameRunService() override;

    RenameRunState& state() { return m_state; }

    // Renames the "Ready" items among `ids`, in that order; the number of
    // files renamed. A second call waits for the first to end.
    QCoro::Task<int> renameReady(QList<qint64> ids);
    // Watch-folder arrivals that became "Ready" with a name.
    QCoro::Task<int> autoRenameArrivals(QSet<qint64> ids);
    // Empties the set of arrivals at once and renames those that are ready.
    QCoro::Task<> flushPendingArrivals(QSet<qint64>* pending);

    QCoro::Task<> refreshMediaServerLibraries();
    QCoro::Task<bool> refreshSingleServer(db::ServerConnectionRow row);
    // The cached compliance report without the renamed files; the report now
    // in effect (written back only when something was dropped).
    QCoro::Task<std::optional<ComplianceReport>> updateComplianceCacheAfterRename(QStringList oldPaths);

    // Journal kinds of the run's moves: the video, and a subtitle or sidecar
    // that went with it. Recovery writes what the crash left unwritten.
    static const QString kRenameKind;
    static const QString kSidecarKind;
    void registerRecovery(MoveJournal& journal);

signals:
    void runFinished();

private:
    struct Run;
    struct ItemWork;
    QCoro::Task<int> renameReadyNow(QList<qint64> ids);
    QCoro::Task<int> runNow(QList<qint64> ids);
    QCoro::Task<> renameItem(std::shared_ptr<Run> run, db::MediaItem item, int position);
    // The item's new name and folder from its current facts, when they give one.
    void nameItem(const Run& run, db::MediaItem& item) const;
    enum class MainRename { renamed, exists, busy };
    // Renames the video under a lease on the target, noted in the journal first.
    QCoro::Task<MainRename> moveMainFile(std::shared_ptr<Run> run, db::MediaItem item, QString original, QString target,
                                         std::shared_ptr<ItemWork> work);
    // Writes the records of a renamed item; its journal notes are dropped
    // only once all are written.
    QCoro::Task<> afterRename(std::shared_ptr<Run> run, db::MediaItem item, QString oldPath, QString newPath,
                              std::shared_ptr<ItemWork> work);
    // The steps of afterRename. Each answers false (or nothing) when the run
    // stops there: the service went away, or the item was marked failed.
    struct CompanionMoves {
        QList<TrackRecordEntry> entries;
        QList<SidecarRenameOutcome> subtitlesRenamed;
    };
    // Moves the subtitles and other sidecars; a failure is logged and the
    // video's rename stands.
    QCoro::Task<std::optional<CompanionMoves>> moveCompanions(std::shared_ptr<Run> run, QString fileName,
                                                              QString oldPath, QString newPath,
                                                              std::shared_ptr<ItemWork> work);
    // A renamed item that could not be finished: saved as an error with
    // `errorLog`, taken off the renamed count and told with the failures.
    QCoro::Task<> reportUnfinished(std::shared_ptr<Run> run, db::MediaItem item, QString errorLog, QString kind);
    QCoro::Task<bool> recordEntries(std::shared_ptr<Run> run, db::MediaItem item, QString newPath,
                                    QList<TrackRecordEntry> entries);
    // An episode's library row at its new path takes the title the item was matched with.
    QCoro::Task<> storeEpisodeTitle(db::MediaItem item, QString newPath);
    // Moves the library rows after the files, then audits the subtitles that moved.
    QCoro::Task<bool> followRecordedPaths(std::shared_ptr<Run> run, db::MediaItem item, QString newPath,
                                          QList<TrackRecordEntry> entries, QList<SidecarRenameOutcome> subtitlesRenamed,
                                          std::shared_ptr<ItemWork> work);
    // Carries the review decision, takes the item off the queue, audits and counts it.
    QCoro::Task<bool> closeQueueItem(std::shared_ptr<Run> run, db::MediaItem item, QString oldPath, QString newPath,
                                     std::shared_ptr<ItemWork> work);
    QCoro::Task<> embedTagsAfterRename(db::MediaItem item, QString newPath);
    QCoro::Task<> writeNfoAfterRename(db::MediaItem item, QString newPath);
    QCoro::Task<> saveItem(db::MediaItem item);
    QCoro::Task<> finalStep(std::shared_ptr<Run> run);
    void sendNotifications(const std::shared_ptr<Run>& run, int failed, const QString& firstError);
    using StepHook = std::function<void(const QString&, const QString&)>;
    static StepHook stepHookOf(const RenameRunServices& services);

    RenameRunServices m_services;
    MediaServerRescan& m_servers;
    RenameRunState m_state;
    bool m_active = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The files that may belong to a video: its folder's files (the video too)
// and those of its subtitle folders and their language folders. Links are
// neither followed nor listed. Blocking.
QStringList listSidecarCandidates(const QString& videoPath);

}  // namespace pel

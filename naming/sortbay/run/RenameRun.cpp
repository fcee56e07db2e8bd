// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/run/RenameRun.h"

#include "naming/sortbay/run/RenameSidecars.h"

#include "core/fs/FileOperations.h"
#include "core/fs/OperationId.h"
#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/settings/RenameFollowUps.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/sqlite/DbErrors.h"
#include "database/queries/ServerQueries.h"
#include "database/queries/SortbayQueries.h"
#include "naming/engine/DatabaseRegenerateNames.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/engine/MediaFileName.h"
#include "naming/engine/NamingSettings.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/TrackRecord.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cerrno>

namespace pel {

// Renames the queue items marked ready, one run at a time, and finishes renames that a stop cut
// short. renameReadyNow makes runs wait for each other; runNow loads the rows, finds clashing
// targets and passes each item to renameItem. There the video moves first, then its subtitles and
// sidecars; after that come the Track Record entries, the library rows, the removal from the queue
// and, last, the dropping of the journal notes. The notes have to outlive the records, because
// recoverRenameGroup rebuilds unfinished work from them. Run and ItemWork carry the state the
// steps share.
const QString RenameRunService::kRenameKind = QStringLiteral("sortbay-rename");
// Recovery tells a video's note from those of its companions by these two kinds, so notes must be
// written and read under the same ones.
const QString RenameRunService::kSidecarKind = QStringLiteral("sortbay-sidecar");

namespace rename_run {

const QString kLog = QStringLiteral("renameReady");
const QString kSource = QStringLiteral("Sortbay");

const QString kNamesUnreadable = QStringLiteral(
    "PEL could not read the names you chose for shows and films, so nothing was renamed: it would have used the "
    "service's names instead. Try again; if it keeps happening, restart PEL.");
const QString kClash = kRenameBatchClash;
const QString kEscapes = QStringLiteral("Target path escapes source directory — possible path traversal");
const QString kTargetExists = QStringLiteral(
    "A file with this name is already in the folder, so this one was not renamed. Nothing was overwritten.");
const QString kNotRecorded = QStringLiteral(
    "The file was renamed, but its Track Record entry could not be saved, so it cannot be undone yet. PEL saves it "
    "when it next starts. New name: ");
// Only the reason goes through arg; the new path is appended afterwards, so a percent sign in it
// is not read as a place marker.
const QString kNotFinished = QStringLiteral(
    "The file was renamed, but PEL could not finish updating its records (%1), so the library may still show the "
    "old name. PEL finishes them when it next starts. New name: ");
const QString kRenamedNotAudited = QStringLiteral("The file was renamed to %1, but %2 could not be written.");
// Serves twice: as the message of a stopped run and as the failure text handed to noteError.
const QString kDiskFull = QStringLiteral(
    "The disk is full, so PEL stopped renaming. Files not yet renamed are still in the list: free some space and "
    "rename again.");
const QString kNoName = QStringLiteral(
    "This item has no proposed name, so it was not renamed. Match it again or type a name, then rename again.");

QString missingFileText(const QString& path)
{
    // The first line has to make sense alone, since noteError keeps nothing else of it for the
    // notification.
    return QStringLiteral(
               "File not found on disk — it may have been moved, renamed, or deleted outside PEL.\n"
               "Last known location: ") +
           path + QStringLiteral("\nRemove the item from the list, or re-import it from its new location.");
}

// A change of folder makes it a move even if the file name stays: "/a/x.mkv" to "/a/y.mkv" is a
// rename, to "/a/S1/x.mkv" a move.
QString changeTypeFor(const QString& from, const QString& to)
{
    return samePath(folderOf(from), folderOf(to)) ? QStringLiteral("rename") : QStringLiteral("move");
}

QString compact(const Json& json)
{
    return QString::fromUtf8(dumpJson(json, -1));
}

// An empty text reads as the default too.
QString textSetting(const PreferencesAccess& p, const TextPreference& key)
{
    const std::optional<QString> v = key.stored(p);
    return v && !v->isEmpty() ? *v : key.fallback();
}

// Sends a notification without holding up the run; a failure is only logged.
QCoro::Task<> notifyGuarded(NotificationSink* sink, QString event, QVariantMap details)
{
    if (!sink)
        co_return;
    try {
        co_await sink->notify(event, details);
    } catch (const std::exception& error) {
        logLine(kLog, event + QStringLiteral(" notification not sent: ") + errorText(error));
    }
}

// The batch id ties the entries of one run together, and writeEntryOnce later uses it to find out
// whether an entry was already saved.
TrackRecordEntry entryFor(const QString& from, const QString& to, const QString& batchId,
                          std::optional<QString> details)
{
    TrackRecordEntry e = makeTrackRecordEntry(from, to, changeTypeFor(from, to), kSource, std::move(details), batchId);
    e.sourceDirectory = folderOf(from);
    return e;
}

// A subtitle names its video under "subtitleOf", any other role under "sidecarOf". Recovery calls
// this with the role from the note and so gets the same details as the run.
QString roleDetails(const QString& role, const QString& video)
{
    Json d = Json::object();
    d[role == QLatin1String("subtitle") ? "subtitleOf" : "sidecarOf"] = toJsonString(video);
    return compact(d);
}

Json auditDetails(const QString& from, const QString& changeType)
{
    Json d = Json::object();
    d["from"] = toJsonString(from);
    d["changeType"] = toJsonString(changeType);
    return d;
}

// What the pool thread reports of an item's disk steps.
void noteError(int& failed, QString& firstError, const QString& text)
{
    failed += 1;
    // Only the first failure's text is kept, cut to its first line, with "unknown" for a blank
    // one. After three failures the count is 3 and the text is still that of the first.
    if (failed == 1) {
        firstError = text.trimmed().section(u'\n', 0, 0);
        if (firstError.isEmpty())
            firstError = QStringLiteral("unknown");
    }
}

// Pointers copied out of the service, so that finishing old renames does not go through it. The
// database must be set; the other two may be null and their steps are then skipped.
struct RecoveryLinks {
    db::AppDatabase* database = nullptr;
    ReviewDismissalStore* reviewDismissals = nullptr;
    RenameAudit* audit = nullptr;
};

// Writes the entry unless the run wrote it before it stopped; true when written.
QCoro::Task<bool> writeEntryOnce(db::AppDatabase& database, TrackRecordEntry entry)
{
    const QString batch = entry.batchId.value_or(QString());
    // Old path, new path and batch id are looked up together, so the same rename made in another
    // run does not pass for this one.
    const qint64 found = co_await db::trackRecordMoveCount(database, entry.sourcePath, entry.targetPath, batch);
    if (found > 0)
        co_return false;
    co_await database.upsertTrackRecordEntry(entry);
    co_return true;
}

// Repeats the run's bookkeeping for a video found at its new path, in the run's order: entry,
// library rows, review decisions, queue row, audit. The other outcomes change nothing.
QCoro::Task<> recoverRename(RecoveryLinks links, MoveIntent intent, MoveOutcome outcome)
{
    if (outcome == MoveOutcome::unclear)
        logLine(kLog, QStringLiteral("interrupted rename left neither or both of ") + intent.from +
                          QStringLiteral(" and ") + intent.to + QStringLiteral("; left as found"));
    if (outcome != MoveOutcome::moved)
        co_return;
    const QString batch = jsonText(intent.payload, "batchId");
    TrackRecordEntry entry = entryFor(intent.from, intent.to, batch, std::nullopt);
    entry.originalFileName = jsonText(intent.payload, "fileName", nameOf(intent.from));
    co_await writeEntryOnce(*links.database, entry);
    co_await followPathsAfterMove(*links.database, intent.from, intent.to);
    // The old path as written and its normalised form are both carried to the normalised new path,
    // as in closeQueueItem.
    if (links.reviewDismissals) {
        co_await links.reviewDismissals->carry(intent.from, lexicalCanonicalPath(intent.to));
        co_await links.reviewDismissals->carry(lexicalCanonicalPath(intent.from), lexicalCanonicalPath(intent.to));
    }
    const qint64 itemId = intent.payload.value("itemId", qint64(0));
    const qint64 removed = co_await db::deleteQueueItemAt(*links.database, itemId, intent.from);
    // The run audits right after removing the row: a row still there means the
    // audit entry was not written either.
    if (removed > 0 && links.audit)
        co_await links.audit->record(QStringLiteral("rename"), intent.to,
                                     auditDetails(intent.from, changeTypeFor(intent.from, intent.to)));
    logLine(kLog, QStringLiteral("finished an interrupted rename of ") + intent.from);
}

// Settles one moved subtitle or sidecar: its entry and its library rows, plus the audit entry of a
// subtitle.
QCoro::Task<> recoverSidecar(RecoveryLinks links, MoveIntent intent, MoveOutcome outcome)
{
    if (outcome != MoveOutcome::moved)
        co_return;
    const QString role = jsonText(intent.payload, "role");
    const QString video = jsonText(intent.payload, "video");
    TrackRecordEntry entry =
        entryFor(intent.from, intent.to, jsonText(intent.payload, "batchId"), roleDetails(role, video));
    const bool written = co_await writeEntryOnce(*links.database, entry);
    co_await followPathsAfterMove(*links.database, intent.from, intent.to);
    // A companion has no queue row to show how far the run came, so the newly written entry
    // decides: if it was there already, no second audit entry is made.
    if (written && role == QLatin1String("subtitle") && links.audit)
        co_await links.audit->record(QStringLiteral("rename"), intent.to,
                                     auditDetails(intent.from, QStringLiteral("subtitle-sidecar")));
}

// One item's notes after a crash, all settled: the video's rename is finished
// with the subtitles and sidecars the run had not reached, and everything
// the journal says moved is recorded; a video still at its old path takes
// its sidecars back.
QCoro::Task<> recoverRenameGroup(RecoveryLinks links, MoveJournal* journal, QList<MoveJournal::Settled> settled)
{
    // Copied out, not pointed into: the list is shared with the journal's
    // own, and an iterator kept across a detach no longer meets its end.
    std::optional<MoveJournal::Settled> lead;
    QList<MoveIntent> sidecars;
    for (const MoveJournal::Settled& s : std::as_const(settled)) {
        // The first video note leads the group. Sidecars that did not move are left out, as there
        // is nothing to record or take back for them.
        if (s.intent.kind == RenameRunService::kRenameKind && !lead)
            lead = s;
        else if (s.intent.kind == RenameRunService::kSidecarKind && s.outcome == MoveOutcome::moved)
            sidecars.append(s.intent);
    }
    if (!lead || lead->outcome == MoveOutcome::unclear) {
        // Without the video's note the run had written the item's records
        // and was dropping its notes: each moved sidecar is settled against
        // its own entry, none is moved back.
        if (lead)
            co_await recoverRename(links, lead->intent, lead->outcome);
        for (const MoveIntent& sidecar : sidecars)
            co_await recoverSidecar(links, sidecar, MoveOutcome::moved);
        co_return;
    }
    const MoveIntent video = lead->intent;
    // The video kept its old name, so the library rows and the queue item still name the right
    // path and nothing is recorded.
    if (lead->outcome == MoveOutcome::notMoved) {
        QList<QPair<QString, QString>> moved;
        for (const MoveIntent& sidecar : sidecars)
            moved.append({sidecar.from, sidecar.to});
        if (!moved.isEmpty()) {
            // The pairs are copied into the job, which moves files and therefore runs on the pool.
            std::function<void()> back = [moved] { rollBackSidecars(moved); };
            co_await runInPool(std::move(back));
        }
        co_return;
    }
    // moveMainFile sets this in the video's note. A note without it gets no further disk work;
    // only the moves already made are recorded.
    if (video.payload.value("finishSidecars", false)) {
        // Uses the run's batch, video path and group, so files moved now count as part of the same
        // rename. A note without a group falls back on its own id.
        const CompanionNotes notes{journal, jsonText(video.payload, "batchId"), video.to,
                                   video.group.isEmpty() ? video.id : video.group};
        const bool subtitles = video.payload.value("renameSubtitles", false);
        const QString oldPath = video.from;
        std::function<QList<MoveIntent>()> rest = [notes, subtitles, oldPath] {
            RunFolderListings listings;
            PathLockRegistry locks;
            QList<MoveIntent> out;
            // Builds in memory what a sidecar's note would say, with the payload keys
            // recoverSidecar reads. Files moved just now then take the same way as those the
            // journal settled.
            const auto add = [&](const QString& from, const QString& to, const char* role) {
                MoveIntent done;
                done.kind = RenameRunService::kSidecarKind;
                done.from = from;
                done.to = to;
                done.payload["batchId"] = toJsonString(notes.batch);
                done.payload["video"] = toJsonString(notes.video);
                done.payload["role"] = role;
                out.append(done);
            };
            // Subtitles go before the other sidecars, as in the run, and only if the run had been
            // set to rename them. One without a target did not move and is not recorded.
            if (subtitles)
                for (const SidecarRenameOutcome& o : moveSubtitles(listings, locks, notes, oldPath, {}).outcomes)
                    if (o.target)
                        add(o.source, *o.target, "subtitle");
            const SidecarStep step = moveOtherSidecars(listings, locks, notes, oldPath, {});
            for (const auto& [from, to] : step.moved)
                add(from, to, "sidecar");
            for (const auto& [stayed, why] : step.leftBehind)
                logLine(kLog,
                        QStringLiteral("interrupted rename: ") + stayed + QStringLiteral(" stayed behind: ") + why);
            return out;
        };
        auto more = co_await runInPool(std::move(rest));
        sidecars += std::move(more);
    }
    // The video is recorded before its companions, matching the order of the entries in
    // afterRename.
    co_await recoverRename(links, video, MoveOutcome::moved);
    for (const MoveIntent& sidecar : sidecars)
        co_await recoverSidecar(links, sidecar, MoveOutcome::moved);
}

}  // namespace rename_run

// The state of one run, held by shared pointer so that it lasts through waits even if the service
// goes. Layouts, format and platform are read once and hold for all its items; the counts and
// failure lists are what the run reports at its end.
struct RenameRunService::Run {
    QList<db::MediaItem> items;
    ChosenNames chosen;
    FolderLayouts layouts;
    QString layoutsKey;
    QString format;
    QString platform;
    bool renameSubtitles = true;
    QString operationId;
    // Holds positions in items, not item ids; renameItem is given its index to look itself up.
    QSet<int> clashing;
    // Raised as soon as a video has its new name, and lowered again when its records could not be
    // finished.
    int renamed = 0;
    // Paths the compliance cache has to forget. An item stays in here even if its records failed,
    // since the file did leave the old path.
    QStringList oldPaths;
    QList<SidecarRenameOutcome> subtitleFailures;
    QStringList trackRecordFailures;
    int failed = 0;
    bool diskFull = false;  // no further item starts
    QString firstError;
    // Pool jobs copy this pointer, so the listings last until the last job is done with them.
    std::shared_ptr<rename_run::RunFolderListings> listings = std::make_shared<rename_run::RunFolderListings>();
};

// The journal notes of one item, finished once its records are written.
struct RenameRunService::ItemWork {
    QString group = newOperationId();  // the journal group of its moves
    // Ids of the notes for the video and its companions; afterRename finishes them as its last
    // step.
    QStringList intents;
    // Writes after the item's rename that failed without holding it back
    // (its audit entries), each with why: the run tells them as failures.
    QStringList unwritten;
};

RenameRunService::RenameRunService(RenameRunServices services, MediaServerRescan& servers, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_servers(servers)
{}

// Coroutines hold a copy of this token. One that resumes after this point sees false and returns
// without touching members.
RenameRunService::~RenameRunService()
{
    *m_alive = false;
}

// The test hook as a value: pool work and waits that may outlive the
// service call this, never the service.
RenameRunService::StepHook RenameRunService::stepHookOf(const RenameRunServices& services)
{
    // The hook is copied into the returned function; with none set, a call does nothing.
    return [hook = services.stepHook](const QString& step, const QString& path) {
        if (hook)
            hook(step, path);
    };
}

QCoro::Task<int> RenameRunService::renameReady(QList<qint64> ids)
{
    // Without a tracker the run is awaited directly and its count is returned as it is.
    if (!m_services.runTracked) {
        const int renamed = co_await renameReadyNow(std::move(ids));
        co_return renamed;
    }
    // The tracked function returns no value, so the count comes back through this shared number.
    // It stays 0 if the work does not reach its end.
    auto renamed = std::make_shared<int>(0);
    std::function<QCoro::Task<>()> work = [this, renamed, ids]() -> QCoro::Task<> {
        *renamed = co_await renameReadyNow(ids);
    };
    co_await m_services.runTracked(std::move(work));
    const int out = *renamed;
    co_return out;
}

QCoro::Task<int> RenameRunService::renameReadyNow(QList<qint64> ids)
{
    // One run at a time: its holders and failure lists belong to it.
    const std::shared_ptr<bool> alive = m_alive;
    // A loop and not a single test: one signal can wake several waiting runs, the first to resume
    // sets m_active again, and the others have to wait once more.
    while (m_active) {
        co_await qCoro(this, &RenameRunService::runFinished);
        if (!*alive)
            co_return 0;
    }
    m_active = true;
    // The error is held back so that the flag is cleared and the next run woken even after a
    // failure; it is thrown again after that.
    std::exception_ptr failure;
    int renamed = 0;
    try {
        renamed = co_await runNow(std::move(ids));
    } catch (...) {
        failure = std::current_exception();
    }
    // With the service gone there is no flag to clear and no signal to send, and a caught error is
    // dropped.
    if (!*alive)
        co_return renamed;
    m_active = false;
    emit runFinished();
    if (failure)
        std::rethrow_exception(failure);
    co_return renamed;
}

QCoro::Task<int> RenameRunService::runNow(QList<qint64> ids)
{
    using namespace rename_run;
    // The service may go while the run waits: after each wait, nothing of it
    // is touched once the token says so.
    const std::shared_ptr<bool> alive = m_alive;
    m_state.setRenameRunMessage(std::nullopt);
    m_state.setRenameStoppedMessage(std::nullopt);
    // Read before the state is set to running, so giving up here needs no clean-up. Going on
    // without these names could give files names the user did not choose.
    std::optional<ChosenNames> chosen = co_await m_services.readChosenNames(QStringLiteral("Rename"));
    if (!*alive)
        co_return 0;
    if (!chosen) {
        m_state.setRenameRunMessage(kNamesUnreadable);
        co_return 0;
    }
    auto run = std::make_shared<Run>();
    run->chosen = *chosen;
    m_state.setRenameRunning(true);
    m_state.setSubtitleRenameFailures({});
    m_state.setTrackRecordWriteFailures({});
    PreferencesAccess& prefs = *m_services.preferences;
    run->renameSubtitles = RenameFollowUps::renameSubtitles.read(prefs);

    std::exception_ptr failure;
    try {
        // Only rows that are ready now are taken. An id whose row has left the queue or changed
        // its status since the caller picked it drops out here.
        const QList<db::MediaItem> ready =
            co_await db::queueItemsWithStatusById(*m_services.database, QString(queue_status::ready));
        if (!*alive)
            co_return 0;
        // The first place of an id counts, so the ids 7, 3, 7 give the order 7, 3.
        QHash<qint64, int> position;
        for (int i = 0; i < ids.size(); ++i)
            if (!position.contains(ids[i]))
                position.insert(ids[i], i);
        for (const db::MediaItem& row : ready)
            if (position.contains(row.id))
                run->items.append(row);
        // The rows arrive in the order of the query; sorting by position restores the order the
        // caller asked for.
        std::stable_sort(run->items.begin(), run->items.end(), [&position](const auto& a, const auto& b) {
            return position.value(a.id) < position.value(b.id);
        });

        const NamingSettingsReader reader(prefs);
        run->layouts = reader.folderLayouts();
        run->layoutsKey = reader.folderLayoutsKey();
        run->format = reader.namingFormat();
        run->platform = reader.platform();

        const int total = int(run->items.size());
        m_state.setRenameProgress(RenameProgress{0, total, std::nullopt, QStringLiteral("Starting...")});

        // Groups the items by normalised target, using the names already proposed. Items without a
        // name are not compared here; nameItem may still build one for them.
        QHash<QString, QList<int>> byTarget;
        for (int i = 0; i < total; ++i) {
            const db::MediaItem& item = run->items[i];
            if (item.newName && !item.newName->isEmpty())
                byTarget[lexicalCanonicalPath(queueTargetPath(item.originalPath, *item.newName, item.type,
                                                              item.destinationPath, run->layouts))]
                    .append(i);
        }
        // All items of a shared target are marked, so none wins by coming first. With the targets
        // A, B, A the positions 0 and 2 are marked and 1 goes ahead.
        for (const QList<int>& group : std::as_const(byTarget))
            if (group.size() > 1)
                for (int i : group)
                    run->clashing.insert(i);

        // One id for the whole run. It becomes the batch id of the entries and notes and so joins
        // the files renamed together.
        run->operationId = newOperationId();
        // A full disk stops the loop after the current item, so later rows are not touched and
        // stay ready.
        for (int i = 0; i < total && !run->diskFull; ++i) {
            co_await renameItem(run, run->items[i], i);
            // Returning here also skips finalStep, which uses members of the service.
            if (!*alive)
                co_return run->renamed;
        }
        // Said once for the run; the items it did not start stay as they were.
        std::optional<QString> stopped;
        if (run->diskFull)
            stopped = kDiskFull;
        m_state.setRenameStoppedMessage(stopped);

        m_state.setSubtitleRenameFailures(run->subtitleFailures);
        m_state.setTrackRecordWriteFailures(run->trackRecordFailures);
        sendNotifications(run, run->failed, run->firstError);
    } catch (...) {
        // Kept for later, because finalStep must also run after a failure to clear the running
        // state, and a co_await is not allowed inside a handler.
        failure = std::current_exception();
    }
    co_await finalStep(run);
    if (failure)
        std::rethrow_exception(failure);
    const int renamed = run->renamed;
    co_return renamed;
}

// One run can send both notifications: 3 renamed and 2 failed out of 5 send renameBatchComplete
// and renameError. With nothing renamed and nothing failed, neither is sent.
void RenameRunService::sendNotifications(const std::shared_ptr<Run>& run, int failed, const QString& firstError)
{
    const int total = int(run->items.size());
    if (run->renamed > 0) {
        QVariantMap details{{QStringLiteral("renamed"), run->renamed},
                            {QStringLiteral("failed"), failed},
                            {QStringLiteral("total"), total}};
        // Started but not awaited. With the service as context, the empty callback is dropped if
        // the service goes first.
        QCoro::connect(rename_run::notifyGuarded(m_services.notifications, QStringLiteral("renameBatchComplete"),
                                                 std::move(details)),
                       this, [] {});
    }
    if (failed > 0) {
        QVariantMap details{{QStringLiteral("failed"), failed},
                            {QStringLiteral("total"), total},
                            {QStringLiteral("firstError"), firstError}};
        QCoro::connect(
            rename_run::notifyGuarded(m_services.notifications, QStringLiteral("renameError"), std::move(details)),
            this, [] {});
    }
}

// Takes the item by value, so the coroutine owns its data while the database works.
QCoro::Task<> RenameRunService::saveItem(db::MediaItem item)
{
    co_await m_services.database->putMediaItem(item);
}

// Builds the name and destination again from the run's settings and chosen names just before the
// move. Where no new name can be built, for example when the file name yields no season and
// episode, the item keeps the one it came with.
void RenameRunService::nameItem(const Run& run, db::MediaItem& item) const
{
    using namespace rename_run;
    PreferencesAccess& prefs = *m_services.preferences;
    const QString capitalization = textSetting(prefs, NamingKeys::wordCapitalization);
    // An episode with customNameApplied set skips all of this and keeps its stored name and
    // destination.
    if (item.type == QLatin1String("TV") && !item.customNameApplied) {
        const ParsedEpisodeName parsed = parseEpisodeNameForNaming(item.fileName, item.originalPath);
        if (parsed.season && parsed.episode) {
            // A season and episode the item already holds (pinned by the
            // user, found by content analysis) stay; the name fills gaps.
            if (!(item.season && item.episode)) {
                // Season and episode are replaced as a pair: if the item holds only one of them,
                // both are taken from the file name, and numbers from two sources are not mixed.
                item.season = *parsed.season;
                item.episode = *parsed.episode;
                item.episodeEnd = parsed.episodeEnd ? std::optional<qint64>(*parsed.episodeEnd) : std::nullopt;
            }
            // The first source with a name wins: the chosen name, then the first stored candidate,
            // then the show name parsed from the file.
            QString show = run.chosen.showName(item.tvdbId, item.tmdbId).value_or(QString());
            if (show.isEmpty())
                show = firstJsonListEntry(item.candidatesJson.value_or(QString()));
            if (show.isEmpty())
                show = parsed.showName;
            // A title in which the planner finds an episode marker is removed from the item
            // itself, so the steps after the rename do not store or embed it either.
            if (m_services.planner->hasEpisodeMarker(item.episodeTitle.value_or(QString()), show))
                item.episodeTitle = std::nullopt;
            // Worked on as a copy: the title can be left out of the file name while the item keeps
            // it for the library row.
            std::optional<QString> title = item.episodeTitle;
            // Episodes 1 to 2 in the mode "none" get no title in the name. An end equal to the
            // start is one episode and keeps its title.
            if (item.episodeEnd && *item.episode < *item.episodeEnd &&
                textSetting(prefs, NamingKeys::multiEpisodeTitleMode) == QLatin1String("none"))
                title = std::nullopt;
            MediaNameRequest request;
            request.title = show;
            request.season = int(*item.season);
            request.episode = int(*item.episode);
            if (item.episodeEnd)
                request.episodeEnd = int(*item.episodeEnd);
            request.episodeTitle = title;
            request.extension = item.extension;
            if (item.part)
                request.part = int(*item.part);
            request.format = run.format;
            request.platform = run.platform;
            request.kind = QStringLiteral("TV");
            request.capitalization = capitalization;
            item.newName = buildMediaFileName(request);
            // Uses the same show and season as the name above, so the folder and the file name
            // agree.
            item.destinationPath =
                m_services.planner->tvDestinationFolder(show, run.format, run.layoutsKey, int(*item.season));
        }
    } else if (item.type == QLatin1String("Movie")) {
        QueueNamingItem naming = DatabaseRegenerateNamesServices::fromRecord(item);
        const NameFormatOptions options{run.format, run.platform, run.layoutsKey, capitalization,
                                        QStringLiteral("first")};
        // The planner works on a separate naming item whose results are copied only when it
        // returns true; a film it cannot name keeps what it had.
        if (m_services.planner->regenerateName(naming, run.chosen, options, false)) {
            item.newName = naming.newName;
            item.destinationPath = naming.destinationPath;
            // Empty name parts do not replace stored ones, which writeNfoAfterRename needs for the
            // film's title and year.
            if (!naming.namePartsJson.isEmpty())
                item.namePartsJson = naming.namePartsJson;
        }
    }
}

// Moves the video on a pool thread while holding a lease on the target. The result is renamed,
// exists for a taken target, or busy when the lease is not to be had; other disk errors are
// thrown. The lease belongs to the coroutine and so covers the whole wait for the job.
QCoro::Task<RenameRunService::MainRename> RenameRunService::moveMainFile(std::shared_ptr<Run> run, db::MediaItem item,
                                                                         QString original, QString target,
                                                                         std::shared_ptr<ItemWork> work)
{
    using namespace rename_run;
    using Outcome = MainRename;
    const StepHook note = stepHookOf(m_services);
    std::optional<PathLease> lease = m_services.locks->tryAcquire(target);
    if (lease) {
        // The note carries what recovery needs to finish this item without the run: the item id,
        // the batch, the old file name and whether subtitles follow.
        MoveIntent intent;
        intent.kind = kRenameKind;
        intent.from = original;
        intent.to = target;
        intent.payload["itemId"] = item.id;
        intent.payload["batchId"] = toJsonString(run->operationId);
        intent.payload["fileName"] = toJsonString(item.fileName);
        intent.payload["type"] = toJsonString(item.type);
        intent.payload["renameSubtitles"] = run->renameSubtitles;
        intent.payload["finishSidecars"] = true;
        intent.group = work->group;
        // The job gets the journal pointer and the shared listings instead of the service, because
        // it may outlive the service.
        MoveJournal* journal = m_services.journal;
        std::shared_ptr<RunFolderListings> listings = run->listings;
        std::function<Outcome()> job3 = [note, journal, listings, intent, work]() mutable {
            // Checked before the note is begun, so a taken target leaves no note behind.
            if (pathExists(intent.to))
                return Outcome::exists;
            note(QStringLiteral("checked"), intent.to);
            // The note has to come before the rename. A stop between the two is then found as a
            // file that did not move; the other way round, a renamed file could be left with
            // nothing to tell of it.
            const QString id = journal ? journal->begin(intent) : QString();
            note(QStringLiteral("noted"), intent.to);
            const FsResult renamed = renameNoReplace(intent.from, intent.to);
            if (!renamed.ok()) {
                // Nothing moved, so the note has no further use and is dropped before the error is
                // passed on.
                if (journal)
                    journal->finish(id);
                // Something took the name after the check above; the caller treats this like a
                // target that was there from the start.
                if (renamed.error == EEXIST)
                    return Outcome::exists;
                throw PelError(QStringLiteral("The file could not be renamed: ") + renamed.message());
            }
            // Without a journal the id is empty and there is no note to finish later.
            if (!id.isEmpty())
                work->intents.append(id);
            // Keeps the run's listings in step with the disk, since the companion steps and later
            // items use the same ones.
            listings->noteMove(intent.from, intent.to);
            note(QStringLiteral("renamed"), intent.to);
            return Outcome::renamed;
        };
        const Outcome done = co_await runInPool(std::move(job3));
        co_return done;
    }
    co_return Outcome::busy;
}

// Takes one item through the checks, the naming, the move and the records. A clash, a missing file
// or a refused target is saved on its row and ends the item at once. Other failures are thrown as
// exceptions and handled in one place at the end.
QCoro::Task<> RenameRunService::renameItem(std::shared_ptr<Run> run, db::MediaItem item, int index)
{
    using namespace rename_run;
    // The service may go while the item waits: after each wait, nothing of it
    // is touched once the token says so. What a rename left unrecorded, the
    // journal's notes give to the next start.
    const std::shared_ptr<bool> alive = m_alive;
    const int total = int(run->items.size());
    m_state.setRenameProgress(RenameProgress{index + 1, total, item.fileName, QStringLiteral("Renaming...")});
    // A wait of zero returns to the event loop, which gives the progress set above a chance to be
    // shown before the work starts.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!*alive)
        co_return;

    std::optional<QString> failure;
    std::optional<QString> renamedTo;  // once the file has its new name
    try {
        // Conflicts, here and at a taken target below, are saved on the row but not counted as
        // failures of the run.
        if (run->clashing.contains(index)) {
            item.status = queue_status::conflict;
            item.errorLog = kClash;
            co_await saveItem(item);
            co_return;
        }
        const QString original = item.originalPath;
        // isFile is false for a folder, so a folder at this path counts as a missing file.
        std::function<bool()> job = [original] { return QFileInfo(original).isFile(); };
        const bool present = co_await runInPool(std::move(job));
        if (!*alive)
            co_return;
        if (!present) {
            item.status = queue_status::error;
            item.errorLog = missingFileText(original);
            // Without a name the row is left out by autoRenameArrivals and by the clash check of a
            // later run.
            item.newName = std::nullopt;
            noteError(run->failed, run->firstError, *item.errorLog);
            co_await saveItem(item);
            co_return;
        }

        nameItem(*run, item);
        // Tested only after nameItem, which may just have built a missing name. The exception
        // leads to the common failure handling below.
        if (!item.newName || item.newName->isEmpty())
            throw PelError(kNoName);
        const QString folder = folderOf(original);
        const bool moves = movesToDestination(item.type, item.destinationPath, run->layouts);
        const QString target =
            queueTargetPath(item.originalPath, *item.newName, item.type, item.destinationPath, run->layouts);
        const QString canonicalFolder = lexicalCanonicalPath(folder);
        const QString canonicalTarget = lexicalCanonicalPath(target);
        // The target has to stay within the file's own folder. The added slash matters: for the
        // folder "/tv/Show", the target "/tv/Show2/a.mkv" shares the beginning but is refused. The
        // root needs its own case, because "/" plus a slash would match no normal path.
        if (!(canonicalTarget == canonicalFolder || canonicalTarget.startsWith(canonicalFolder + u'/') ||
              canonicalFolder == QLatin1String("/"))) {
            item.status = queue_status::error;
            item.errorLog = kEscapes;
            noteError(run->failed, run->firstError, kEscapes);
            co_await saveItem(item);
            co_return;
        }
        if (moves) {
            // Folders are created only after the check above, so a refused target leaves none
            // behind.
            const QString targetFolder = folderOf(target);
            std::function<void()> job2 = [targetFolder] {
                const FsResult made = makeFolders(targetFolder);
                if (!made.ok())
                    throw PelError(QStringLiteral("Could not create the folder: ") + made.message());
            };
            co_await runInPool(std::move(job2));
            if (!*alive)
                co_return;
        }
        // Compared in normalised form. Without this test a file already in place would meet itself
        // as an existing target and be marked a conflict.
        if (lexicalCanonicalPath(original) == canonicalTarget) {
            item.status = queue_status::noAction;
            co_await saveItem(item);
            co_return;
        }

        using Outcome = MainRename;
        // Each item gets a work record with its own journal group, which lets recovery settle the
        // video and its companions together.
        auto work = std::make_shared<ItemWork>();
        const Outcome outcome = co_await moveMainFile(run, item, original, target, work);
        // The video is still at its old path here. Both exists and busy become a conflict, and
        // they differ only in the text.
        if (outcome != Outcome::renamed) {
            if (!*alive)
                co_return;
            item.status = queue_status::conflict;
            item.errorLog = outcome == Outcome::exists ? kTargetExists : busyTargetMessage(target);
            co_await saveItem(item);
            co_return;
        }
        // Counted before the token is tested: the run outlives the service, and the file has its
        // new name either way.
        run->renamed += 1;
        run->oldPaths.append(original);
        // From here on a failure means renamed but not finished; the handling below tells the two
        // cases apart by this value.
        renamedTo = target;
        if (!*alive)
            co_return;
        co_await afterRename(run, item, original, target, work);
    } catch (const std::exception& error) {
        failure = errorText(error);
        // Once set it stays set, and runNow reads it before it starts another item.
        run->diskFull = run->diskFull || db::isDiskFull(error);
    }
    if (!*alive)
        co_return;
    // Handled after the try block because saving the row needs a co_await, which a handler cannot
    // contain.
    if (failure) {
        logLine(kLog, item.fileName + QStringLiteral(": ") + *failure);
        item.status = queue_status::error;
        item.errorLog = *failure;
        if (renamedTo) {
            // Renamed but not finished: its notes stay for the next start.
            run->renamed -= 1;
            item.errorLog = kNotFinished.arg(*failure) + *renamedTo;
        }
        // On a full disk the run's notification names that cause instead of the item's own
        // message.
        if (run->diskFull)
            noteError(run->failed, run->firstError, kDiskFull);
        else
            noteError(run->failed, run->firstError, *item.errorLog);
        try {
            co_await saveItem(item);
        } catch (const std::exception& error) {
            // The row keeps what it said; the run goes on with the others.
            logLine(kLog, QStringLiteral("could not save the failure of ") + item.fileName + QStringLiteral(": ") +
                              errorText(error));
            run->diskFull = run->diskFull || db::isDiskFull(error);
        }
    }
}

// Moves the subtitles, if that is switched on, and then the other sidecars to the video's new
// name, and collects an entry for each file that moved. Ordinary errors are logged or listed, as
// the video itself is already renamed. An empty result means only that the service has gone.
QCoro::Task<std::optional<RenameRunService::CompanionMoves>> RenameRunService::moveCompanions(
    std::shared_ptr<Run> run, QString fileName, QString oldPath, QString newPath, std::shared_ptr<ItemWork> work)
{
    using namespace rename_run;
    const std::shared_ptr<bool> alive = m_alive;
    const StepHook note = stepHookOf(m_services);
    CompanionMoves moves;
    PathLockRegistry* locks = m_services.locks;
    std::shared_ptr<RunFolderListings> listings = run->listings;
    const QString batch = run->operationId;

    // The shared group joins the companions' notes to the video's, and newPath tells recovery
    // which video they belong to.
    const CompanionNotes notes{m_services.journal, batch, newPath, work->group};
    std::function<void(const QString&)> afterEach;
    if (m_services.stepHook)
        afterEach = [note](const QString& to) { note(QStringLiteral("sidecar"), to); };
    if (run->renameSubtitles) {
        try {
            // Use no member of the service in here: the job can outlast it, and the [=] capture
            // would let the this pointer in.
            std::function<SubtitleStep()> job4 = [=]() {
                SubtitleStep out = moveSubtitles(*listings, *locks, notes, oldPath, afterEach);
                note(QStringLiteral("subtitles"), newPath);
                return out;
            };
            SubtitleStep step = co_await runInPool(std::move(job4));
            if (!*alive)
                co_return std::nullopt;
            // The note ids are added to the item's own, so they are dropped only after the entries
            // made from this step are saved.
            work->intents += step.intents;
            for (const SidecarRenameOutcome& o : step.outcomes) {
                // A subtitle without a target stayed where it was. It is reported at the end of
                // the run and does not stop the item.
                if (!o.target) {
                    run->subtitleFailures.append(o);
                    continue;
                }
                moves.entries.append(
                    entryFor(o.source, *o.target, batch, roleDetails(QStringLiteral("subtitle"), newPath)));
                // Kept for followRecordedPaths, which writes the audit entries of these subtitles.
                moves.subtitlesRenamed.append(o);
            }
        } catch (const std::exception& error) {
            logLine(kLog,
                    QStringLiteral("subtitle sidecars for ") + fileName + QStringLiteral(": ") + errorText(error));
        }
    }

    // A try block of its own, so trouble with the subtitles does not keep the other sidecars from
    // moving.
    try {
        std::function<SidecarStep()> job5 = [=]() {
            SidecarStep out = moveOtherSidecars(*listings, *locks, notes, oldPath, afterEach);
            note(QStringLiteral("sidecars"), newPath);
            return out;
        };
        SidecarStep step = co_await runInPool(std::move(job5));
        if (!*alive)
            co_return std::nullopt;
        work->intents += step.intents;
        for (const auto& [from, to] : step.moved)
            moves.entries.append(entryFor(from, to, batch, roleDetails(QStringLiteral("sidecar"), newPath)));
        // A sidecar that stayed is named with the subtitles that did.
        for (const auto& [stayed, why] : step.leftBehind)
            run->subtitleFailures.append({stayed, std::nullopt, why});
    } catch (const std::exception& error) {
        logLine(kLog, QStringLiteral("sidecars for ") + fileName + QStringLiteral(": ") + errorText(error));
    }
    co_return moves;
}

// Marks an item whose file is renamed but whose records are not complete, and shifts it from the
// renamed to the failed count: 5 and 0 become 4 and 1. Call it at most once for an item, and only
// after its rename was counted. The counts change even if the row cannot be saved.
QCoro::Task<> RenameRunService::reportUnfinished(std::shared_ptr<Run> run, db::MediaItem item, QString errorLog,
                                                 QString kind)
{
    using namespace rename_run;
    item.status = queue_status::error;
    item.errorLog = errorLog;
    try {
        co_await saveItem(item);
    } catch (const std::exception& error) {
        logLine(kLog, QStringLiteral("could not mark an ") + kind + QStringLiteral(" rename: ") + errorText(error));
    }
    run->renamed -= 1;
    if (run->diskFull)
        noteError(run->failed, run->firstError, kDiskFull);
    else
        noteError(run->failed, run->firstError, errorLog);
}

// Saves the entries of the video and its companions, through trackRecord if there is one, else
// directly in the database. False tells afterRename to stop: either the service has gone or the
// failure is already reported.
QCoro::Task<bool> RenameRunService::recordEntries(std::shared_ptr<Run> run, db::MediaItem item, QString newPath,
                                                  QList<TrackRecordEntry> entries)
{
    using namespace rename_run;
    const std::shared_ptr<bool> alive = m_alive;
    bool recorded = true;
    QString notRecordedWhy;
    try {
        if (m_services.trackRecord) {
            co_await m_services.trackRecord->addAll(entries);
        } else {
            // All entries go into one transaction, so a failure at the second does not leave the
            // first recorded alone.
            std::function<QCoro::Task<bool>(db::AppDatabase&)> save =
                [entries](db::AppDatabase& tx) mutable -> QCoro::Task<bool> {
                for (TrackRecordEntry& e : entries)
                    co_await tx.upsertTrackRecordEntry(e);
                co_return true;
            };
            co_await m_services.database->transaction(std::move(save));
        }
    } catch (const std::exception& error) {
        logLine(kLog, QStringLiteral("Track Record write failed for ") + item.fileName + QStringLiteral(": ") +
                          errorText(error));
        run->trackRecordFailures.append(nameOf(newPath));
        // Noted so that runNow starts no further item, and before reportUnfinished, which picks
        // its failure text by it.
        run->diskFull = run->diskFull || db::isDiskFull(error);
        notRecordedWhy = errorText(error);
        recorded = false;
    }
    if (!*alive)
        co_return false;
    const StepHook note = stepHookOf(m_services);
    if (!recorded) {
        // The journal notes stay: the next start writes the entries, moves
        // the library rows and takes the item off the queue. Until then
        // the item says what happened, if that can still be saved.
        // Reported as failed to record, not as renamed.
        const QString why = kNotRecorded + newPath + QStringLiteral(" (") + notRecordedWhy + u')';
        co_await reportUnfinished(run, item, why, QStringLiteral("unrecorded"));
        note(QStringLiteral("not-recorded"), newPath);
        co_return false;
    }
    note(QStringLiteral("track-record"), newPath);
    co_return true;
}

// Lets the library rows follow each recorded move, then stores the episode title and audits the
// subtitles. It has to come after recordEntries: if the program stops in between, recovery finds
// the entries already written and goes on to move the rows.
QCoro::Task<bool> RenameRunService::followRecordedPaths(std::shared_ptr<Run> run, db::MediaItem item, QString newPath,
                                                        QList<TrackRecordEntry> entries,
                                                        QList<SidecarRenameOutcome> subtitlesRenamed,
                                                        std::shared_ptr<ItemWork> work)
{
    using namespace rename_run;
    const std::shared_ptr<bool> alive = m_alive;
    const StepHook note = stepHookOf(m_services);
    QString notFollowed;
    for (const TrackRecordEntry& e : entries) {
        try {
            co_await followPathsAfterMove(*m_services.database, e.sourcePath, e.targetPath);
        } catch (const std::exception& error) {
            notFollowed = errorText(error);
            run->diskFull = run->diskFull || db::isDiskFull(error);
        }
        if (!*alive)
            co_return false;
        // The first failure ends the loop. The remaining moves are not lost, as recovery goes
        // through the noted moves again.
        if (!notFollowed.isEmpty())
            break;
    }
    if (!notFollowed.isEmpty()) {
        // The library rows still name the old path: the journal notes
        // stay for the next start, and the item is reported as not
        // finished, not as renamed.
        logLine(kLog,
                QStringLiteral("library rows of ") + item.fileName + QStringLiteral(" did not follow: ") + notFollowed);
        run->trackRecordFailures.append(nameOf(newPath));
        const QString why = kNotFinished.arg(notFollowed) + newPath;
        co_await reportUnfinished(run, item, why, QStringLiteral("unfinished"));
        co_return false;
    }
    note(QStringLiteral("rows"), newPath);
    // Comes after the rows have followed, because it looks the episode up by its new path.
    co_await storeEpisodeTitle(item, newPath);
    if (!*alive)
        co_return false;
    // The subtitles' audit entries come after the rows: a failed one leaves
    // the rows following the files and is told with the item.
    for (const SidecarRenameOutcome& o : subtitlesRenamed) {
        if (!m_services.audit)
            break;
        try {
            co_await m_services.audit->record(QStringLiteral("rename"), *o.target,
                                              auditDetails(o.source, QStringLiteral("subtitle-sidecar")));
        } catch (const std::exception& error) {
            logLine(kLog, QStringLiteral("audit entry of ") + *o.target + QStringLiteral(" not written: ") +
                              errorText(error));
            // Collected instead of thrown, so the item can still leave the queue; closeQueueItem
            // reports the list afterwards.
            work->unwritten.append(QStringLiteral("the audit entry of ") + nameOf(*o.target) + QStringLiteral(" (") +
                                   errorText(error) + u')');
        }
        if (!*alive)
            co_return false;
    }
    note(QStringLiteral("subtitles-audited"), newPath);
    co_return true;
}

QCoro::Task<> RenameRunService::storeEpisodeTitle(db::MediaItem item, QString newPath)
{
    using namespace rename_run;
    const QString title = item.episodeTitle.value_or(QString()).trimmed();
    // A blank title is not stored, so it cannot wipe the one the library row holds.
    if (item.type != QLatin1String("TV") || title.isEmpty())
        co_return;
    // The library row of the episode shows the title the match gave the item; the file's new name may not hold it.
    try {
        std::optional<db::LibraryEpisode> row = co_await m_services.database->episodeByPath(newPath);
        // The row is written only if its title differs from the item's.
        if (row && row->episodeTitle != title) {
            row->episodeTitle = title;
            co_await m_services.database->upsertLibraryEpisode(*row);
        }
    } catch (...) {
        // No exception leaves this method: a title that could not be stored does not turn a
        // recorded rename into a failed one.
        logLine(kLog, QStringLiteral("episode title of ") + nameOf(newPath) + QStringLiteral(" not stored: ") +
                          errorText(std::current_exception()));
    }
}

// Takes the renamed item off the queue, with the review decisions carried before that and the
// audit entry and the count made after it. On false, because the service has gone or the row
// stayed, afterRename stops and the journal notes remain.
QCoro::Task<bool> RenameRunService::closeQueueItem(std::shared_ptr<Run> run, db::MediaItem item, QString oldPath,
                                                   QString newPath, std::shared_ptr<ItemWork> work)
{
    using namespace rename_run;
    const std::shared_ptr<bool> alive = m_alive;
    const StepHook note = stepHookOf(m_services);
    PreferencesAccess& prefs = *m_services.preferences;
    try {
        if (m_services.reviewDismissals) {
            const QString canonicalNew = lexicalCanonicalPath(newPath);
            ReviewDismissalStore* reviews = m_services.reviewDismissals;
            // Both spellings of the old path are carried to one normalised new path. A failure
            // here is logged and does not keep the item in the queue.
            co_await reviews->carry(oldPath, canonicalNew);
            co_await reviews->carry(lexicalCanonicalPath(oldPath), canonicalNew);
        }
    } catch (const std::exception& error) {
        logLine(kLog, QStringLiteral("could not carry review decision: ") + errorText(error));
    }
    if (!*alive)
        co_return false;
    note(QStringLiteral("review"), newPath);

    std::optional<QString> notRemoved;
    try {
        // Keep this before the audit entry. Recovery writes an audit entry only when it removes
        // the row itself, so with the order reversed a stop in between would have one rename
        // audited twice.
        co_await db::deleteQueueItem(*m_services.database, item.id);
    } catch (const std::exception& error) {
        notRemoved = errorText(error);
        run->diskFull = run->diskFull || db::isDiskFull(error);
    }
    if (!*alive)
        co_return false;
    if (notRemoved) {
        // The item is still in the queue: it is reported as not finished, not
        // as renamed, and its journal notes stay for the next start, which
        // takes it off the queue and writes its audit entry.
        logLine(kLog, QStringLiteral("queue row of ") + item.fileName +
                          QStringLiteral(" not removed after its rename: ") + *notRemoved);
        const QString why = kNotFinished.arg(*notRemoved) + newPath;
        co_await reportUnfinished(run, item, why, QStringLiteral("unfinished"));
        note(QStringLiteral("not-finished"), newPath);
        co_return false;
    }
    note(QStringLiteral("row-deleted"), newPath);
    // The item has left the queue renamed: what fails from here on is told
    // with it, and it stays counted.
    if (m_services.audit) {
        try {
            co_await m_services.audit->record(QStringLiteral("rename"), newPath,
                                              auditDetails(oldPath, changeTypeFor(oldPath, newPath)));
        } catch (const std::exception& error) {
            logLine(kLog,
                    QStringLiteral("audit entry of ") + newPath + QStringLiteral(" not written: ") + errorText(error));
            work->unwritten.append(QStringLiteral("its audit entry (") + errorText(error) + u')');
        }
    }
    if (!*alive)
        co_return false;
    note(QStringLiteral("audited"), newPath);
    QString kind = item.type.toLower();
    // Any other type, an empty one included, is counted as "unknown", so the counter gets one of
    // three fixed words.
    if (kind != QLatin1String("tv") && kind != QLatin1String("movie"))
        kind = QStringLiteral("unknown");
    if (m_services.telemetry) {
        try {
            co_await m_services.telemetry->countRename(prefs, kind);
        } catch (const std::exception& error) {
            logLine(kLog,
                    QStringLiteral("rename of ") + item.fileName + QStringLiteral(" not counted: ") + errorText(error));
        }
    }
    if (!*alive)
        co_return false;
    // Such an item counts as renamed and also as a failure. Both texts go into one arg call, so a
    // "%2" within the path is not taken for a place marker.
    if (!work->unwritten.isEmpty())
        noteError(run->failed, run->firstError,
                  kRenamedNotAudited.arg(newPath, work->unwritten.join(QStringLiteral(", "))));
    co_return true;
}

// Embeds tags in the renamed video if the setting is on and the file is an mkv, mp4 or m4v. The
// item has left the queue by now, so an error is only logged and changes no counts.
QCoro::Task<> RenameRunService::embedTagsAfterRename(db::MediaItem item, QString newPath)
{
    // suffix() gives the part after the last dot, so "Film.2020.MKV" is treated as "mkv".
    const QString extension = QFileInfo(newPath).suffix().toLower();
    if (!RenameFollowUps::embedTags.read(*m_services.preferences) ||
        (extension != QLatin1String("mkv") && extension != QLatin1String("mp4") && extension != QLatin1String("m4v")))
        co_return;
    try {
        TagEmbedRequest request;
        request.videoPath = newPath;
        request.description = item.overview;
        request.title = item.episodeTitle;
        request.tmdbId = item.tmdbId;
        request.tvdbId = item.tvdbId;
        // Show, season and episode are set for TV items only, and the show stays unset when no
        // candidate is stored.
        if (item.type == QLatin1String("TV")) {
            const QString show = firstJsonListEntry(item.candidatesJson.value_or(QString()));
            if (!show.isEmpty())
                request.show = show;
            request.season = item.season;
            request.episode = item.episode;
        }
        co_await m_services.extras->embedTags(request);
    } catch (const std::exception& error) {
        logTagged(QStringLiteral("AppController"),
                  QStringLiteral("auto-embed after rename failed: ") + errorText(error));
    }
}

// Writes an .nfo for the new path if the setting is on. An episode needs a season, an episode and
// a show name, a film needs a title and at least one of the two ids; otherwise nothing is written.
QCoro::Task<> RenameRunService::writeNfoAfterRename(db::MediaItem item, QString newPath)
{
    if (!RenameFollowUps::writeNfo.read(*m_services.preferences))
        co_return;
    try {
        const QString show = firstJsonListEntry(item.candidatesJson.value_or(QString()));
        if (item.type == QLatin1String("TV") && item.season && item.episode && !show.isEmpty()) {
            // The values are given by position, so their order has to match the fields of the
            // request.
            EpisodeNfoRequest request{newPath, *item.episode,   item.episodeTitle, *item.season,
                                      show,    item.episodeEnd, item.overview};
            co_await m_services.extras->writeEpisodeNfo(request);
        } else if (item.type == QLatin1String("Movie")) {
            const std::optional<MovieNameFacts> facts =
                MovieNameFacts::fromJson(item.namePartsJson.value_or(QString()));
            // A chosen title goes before the plain one. Without facts there is no title, and the
            // test below then also keeps facts from being read while it is empty.
            const std::optional<QString> title =
                facts ? (facts->chosen ? facts->chosen : facts->title) : std::optional<QString>();
            if (title && (item.tvdbId || item.tmdbId)) {
                MovieNfoRequest request{newPath,
                                        *title,
                                        item.tmdbId,
                                        item.tvdbId,
                                        facts->releaseYear ? facts->releaseYear : facts->year,
                                        item.overview};
                co_await m_services.extras->writeMovieNfo(request);
            }
        }
    } catch (const std::exception& error) {
        logTagged(QStringLiteral("AppController"),
                  QStringLiteral("auto-write NFO after rename failed: ") + errorText(error));
    }
}

// Runs the steps that follow the move in the order recovery relies on: companions, entries,
// library rows, queue row, extras and, last, the notes. An early return at any step keeps the
// notes for the next start.
QCoro::Task<> RenameRunService::afterRename(std::shared_ptr<Run> run, db::MediaItem item, QString oldPath,
                                            QString newPath, std::shared_ptr<ItemWork> work)
{
    using namespace rename_run;
    const std::shared_ptr<bool> alive = m_alive;
    const StepHook note = stepHookOf(m_services);
    MoveJournal* journal = m_services.journal;
    QList<TrackRecordEntry> entries;
    TrackRecordEntry main = entryFor(oldPath, newPath, run->operationId, std::nullopt);
    // Recovery sets the same field from the video's note, so both ways give the entry the item's
    // file name.
    main.originalFileName = item.fileName;
    entries.append(main);

    std::optional<CompanionMoves> moves = co_await moveCompanions(run, item.fileName, oldPath, newPath, work);
    if (!moves)
        co_return;
    entries += moves->entries;

    // A step that throws leaves the journal notes in place: what was not
    // written is written by the next start.
    if (!co_await recordEntries(run, item, newPath, entries))
        co_return;
    if (!co_await followRecordedPaths(run, item, newPath, entries, moves->subtitlesRenamed, work))
        co_return;
    if (!co_await closeQueueItem(run, item, oldPath, newPath, work))
        co_return;
    co_await embedTagsAfterRename(item, newPath);
    if (!*alive)
        co_return;
    co_await writeNfoAfterRename(item, newPath);
    if (!*alive)
        co_return;
    if (journal && !work->intents.isEmpty()) {
        // The video's id was added first, so its note is dropped first. A stop part way then
        // leaves only companion notes, which recoverRenameGroup settles without moving any file
        // back.
        const QStringList intents = work->intents;
        std::function<void()> job6 = [journal, intents, note, newPath] {
            for (const QString& id : intents) {
                journal->finish(id);
                note(QStringLiteral("note-dropped"), newPath);
            }
        };
        co_await runInPool(std::move(job6));
    }
}

// Clears the running state, then updates the compliance cache and starts the server rescan if
// something was renamed. runNow calls it after a failed run too.
QCoro::Task<> RenameRunService::finalStep(std::shared_ptr<Run> run)
{
    m_state.setRenameRunning(false);
    m_state.setRenameProgress(RenameProgress{});
    if (run->renamed == 0)
        co_return;
    // The files are renamed by now, so a cache that cannot be updated is logged and does not fail
    // the run.
    try {
        std::optional<ComplianceReport> report = co_await updateComplianceCacheAfterRename(run->oldPaths);
        if (m_services.complianceState)
            m_services.complianceState->set(std::move(report));
    } catch (const std::exception& error) {
        logLine(QStringLiteral("Compliance cache invalidate failed"), errorText(error));
    }
    // Started without waiting, so slow servers do not hold up the end of the run.
    if (RenameFollowUps::rescanServers.read(*m_services.preferences))
        QCoro::connect(refreshMediaServerLibraries(), this, [] {});
}

// Takes the old paths of renamed files out of the cached compliance report and returns what is
// left, or nothing when no report is cached.
QCoro::Task<std::optional<ComplianceReport>> RenameRunService::updateComplianceCacheAfterRename(QStringList oldPaths)
{
    QSet<QString> canonical;
    for (const QString& p : oldPaths)
        canonical.insert(lexicalCanonicalPath(p));
    std::optional<ComplianceReport> report = co_await ComplianceCacheService::read(m_services.appDataFolder);
    if (!report || canonical.isEmpty())
        co_return report;
    int removed = 0;
    ComplianceReport trimmed = report->withoutPaths(canonical, &removed);
    // Written back only if a path was taken out; with removed at 0 the cached report is already
    // right.
    if (removed > 0)
        co_await ComplianceCacheService::write(m_services.appDataFolder, trimmed);
    co_return std::optional<ComplianceReport>(trimmed);
}

// Asks the servers one after another. refreshSingleServer handles its own errors, so one that
// fails does not cost the next its turn; the handler here mainly covers reading the rows.
QCoro::Task<> RenameRunService::refreshMediaServerLibraries()
{
    try {
        const QList<db::ServerConnectionRow> rows = co_await db::serverConnectionsById(*m_services.database);
        for (const db::ServerConnectionRow& row : rows)
            co_await refreshSingleServer(row);
    } catch (const std::exception& error) {
        logTagged(QStringLiteral("AppController"),
                  QStringLiteral("_refreshMediaServerLibraries error: ") + errorText(error));
    }
}

// True only when the server accepted the rescan. Skipped, refused and failed requests all give
// false and differ in the log line.
QCoro::Task<bool> RenameRunService::refreshSingleServer(db::ServerConnectionRow row)
{
    const QString tag = QStringLiteral("AppController");
    if (row.serverType == QLatin1String("tautulli")) {
        logTagged(tag, QStringLiteral("refreshSingleServer skipped ") + row.name +
                           QStringLiteral(": tautulli has no library-rescan API"));
        co_return false;
    }
    try {
        std::optional<bool> accepted;
        accepted = co_await m_servers.refreshLibrary(row);
        // No value means the server was not asked at all; a false value means it was asked and did
        // not accept.
        if (!accepted) {
            logTagged(tag, QStringLiteral("refreshSingleServer skipped ") + row.name +
                               QStringLiteral(": no connection (missing token or unsupported type)"));
            co_return false;
        }
        logTagged(tag, QStringLiteral("refreshSingleServer ") + row.name + QStringLiteral(" (") + row.serverType +
                           QStringLiteral("): ") + (*accepted ? QStringLiteral("success") : QStringLiteral("failed")));
        co_return *accepted;
    } catch (const std::exception& error) {
        logTagged(tag,
                  QStringLiteral("refreshSingleServer ") + row.name + QStringLiteral(" error: ") + errorText(error));
    }
    co_return false;
}

// Renames the arrivals that are ready and already have a proposed name. The others stay in the
// queue as they are.
QCoro::Task<int> RenameRunService::autoRenameArrivals(QSet<qint64> ids)
{
    if (ids.isEmpty())
        co_return 0;
    const QList<db::MediaItem> ready =
        co_await db::queueItemsWithStatusById(*m_services.database, QString(queue_status::ready));
    QList<qint64> keep;
    // Stricter than renameReady, which would also take a ready row without a name and try to build
    // one.
    for (const db::MediaItem& row : ready)
        if (ids.contains(row.id) && row.newName && !row.newName->isEmpty())
            keep.append(row.id);
    if (keep.isEmpty()) {
        logTagged(QStringLiteral("Watchfolder"), QStringLiteral("No arrival resolved to a confirmed match"));
        co_return 0;
    }
    logTagged(QStringLiteral("Watchfolder"),
              QStringLiteral("Auto-renaming ") + QString::number(keep.size()) + QStringLiteral(" item(s)"));
    const int renamed = co_await renameReady(std::move(keep));
    co_return renamed;
}

QCoro::Task<> RenameRunService::flushPendingArrivals(QSet<qint64>* pending)
{
    if (!pending || pending->isEmpty())
        co_return;
    // Copied and cleared before the wait. Ids added while the rename runs are kept for the next
    // flush, and a second flush in the meantime does not take these again.
    QSet<qint64> ids = *pending;
    pending->clear();
    co_await autoRenameArrivals(std::move(ids));
}

// Gives the journal the function that finishes groups left from an earlier start. It holds copies
// of the pointers and not the service, so what they point to, the journal included, must still
// exist when it is called.
void RenameRunService::registerRecovery(MoveJournal& journal)
{
    const rename_run::RecoveryLinks links{m_services.database, m_services.reviewDismissals, m_services.audit};
    MoveJournal* notes = &journal;
    const MoveJournal::GroupFinisher finish = [links, notes](QList<MoveJournal::Settled> settled) {
        return rename_run::recoverRenameGroup(links, notes, std::move(settled));
    };
    // Both kinds get the same finisher, since a group can be left with companion notes alone.
    journal.setGroupFinisher(kRenameKind, finish);
    journal.setGroupFinisher(kSidecarKind, finish);
}

}  // namespace pel

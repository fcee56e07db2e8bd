// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/OrganiseRun.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/fs/OperationId.h"
#include "core/log/Log.h"
#include "core/settings/RenameFollowUps.h"
#include "core/settings/PreferencesAccess.h"
#include "core/types/LibraryEnums.h"
#include "core/types/ProcessingSteps.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "naming/sortbay/run/RenameRunParts.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/TrackRecordEntry.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace pel {

// What the pool thread did for one move (named, as it lives in a coroutine frame).
struct OrganiseDiskMove {
    FileMoveResult result;
    QString intentId;
    QStringList sidecarIntents;
    QList<QPair<QString, QString>> leftBehind;
};

namespace {

QString orgRunFolderOf(const QString& path)
{
    const qsizetype at = path.lastIndexOf(u'/');
    return at < 0 ? QString() : at == 0 ? QStringLiteral("/") : path.left(at);
}

QString orgRunNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString orgRunJoined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

LibraryRemovalTable orgRowKindOf(OrganiseKind kind)
{
    return kind == OrganiseKind::episode ? LibraryRemovalTable::episode
           : kind == OrganiseKind::movie ? LibraryRemovalTable::movie
                                         : LibraryRemovalTable::home;
}

bool orgFilmLosesFolder(const OrganiseMove& entry, OrganiseLayout layout)
{
    return entry.item.kind == OrganiseKind::movie &&
           (layout == OrganiseLayout::noFolders || layout == OrganiseLayout::genreFiles ||
            layout == OrganiseLayout::yearFiles);
}

// The Track Record entries of one move: the main file first, then each
// sidecar with the main file's new path in its details.
QList<TrackRecordEntry> orgMoveEntries(const QString& shownSource, const FileMoveResult& moved, const QString& layout,
                                       const QString& batchId, const QDateTime& changedAt)
{
    QList<QPair<QString, QString>> pairs{{shownSource, moved.to}};
    pairs += moved.sidecars;
    QList<TrackRecordEntry> out;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        Json details = Json::object();
        details["schemaVersion"] = 1;
        details["layout"] = layout;
        if (i > 0)
            details["sidecarOf"] = moved.to;
        TrackRecordEntry e =
            makeTrackRecordEntry(pairs[i].first, pairs[i].second, change_type::move, QStringLiteral("Organise"),
                                 QString::fromUtf8(dumpJson(details, -1)), batchId);
        e.changedAt = changedAt;
        out.append(e);
    }
    return out;
}

// Writes the row and the entries of one move together, or neither.
QCoro::Task<> orgWriteMoveRecords(db::AppDatabase& database, qint64 itemId, LibraryRemovalTable kind,
                                  FileMoveResult moved, QList<TrackRecordEntry> entries)
{
    std::function<QCoro::Task<bool>(db::AppDatabase&)> body = [itemId, kind, moved,
                                                               entries](db::AppDatabase& tx) -> QCoro::Task<bool> {
        co_await applyLibraryRowAfterMove(tx, itemId, kind, moved);
        for (TrackRecordEntry e : entries)
            co_await tx.upsertTrackRecordEntry(e);
        co_return true;
    };
    co_await database.transaction(std::move(body));
}

QCoro::Task<> orgAuditMove(RenameAudit* audit, FileMoveResult moved, QString from, QString layout)
{
    Json details = Json::object();
    details["from"] = from;
    details["source"] = "organise";
    details["layout"] = layout;
    details["sidecars"] = moved.sidecars.size();
    details["crossVolume"] = moved.copied;
    try {
        if (audit)
            co_await audit->record(QStringLiteral("move"), moved.to, details);
        else
            logLine(QStringLiteral("Organise"),
                    QStringLiteral("move ") + moved.to + u' ' + QString::fromUtf8(dumpJson(details, -1)));
    } catch (const std::exception& error) {
        logLine(QStringLiteral("Organise"),
                QStringLiteral("audit entry not written: ") + QString::fromUtf8(error.what()));
    }
}

// Puts a move whose records could not be written back; true when the main
// file is at its old path again.
bool orgPutBack(PathLockRegistry& locks, const FileMoveResult& moved)
{
    for (auto it = moved.sidecars.crbegin(); it != moved.sidecars.crend(); ++it) {
        try {
            moveFileUnderLease(locks, it->second, it->first);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("Organise"),
                    QStringLiteral("sidecar not put back: ") + QString::fromUtf8(error.what()));
        }
    }
    try {
        moveFileUnderLease(locks, moved.to, moved.from);
        return true;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("Organise"), QStringLiteral("file not put back: ") + QString::fromUtf8(error.what()));
        return false;
    }
}

// The sidecars (and, for a film that loses its folder, the folder's
// companions) after their moved video, each noted in the video's group and
// left open, and those that stayed named in `leftBehind`. Blocking.
QList<QPair<QString, QString>> orgMoveSidecars(const MoveLayer& layer, const QString& from, const QString& to,
                                               bool companions, const QString& group, QStringList* openIntents,
                                               QList<QPair<QString, QString>>* leftBehind,
                                               const std::function<void(const QString&)>& afterEach)
{
    SidecarMoveOptions options;
    options.noteGroup = group;
    options.openIntents = layer.journal ? openIntents : nullptr;
    options.leftBehind = leftBehind;
    options.afterEach = afterEach;
    QList<QPair<QString, QString>> moved = moveSidecarFiles(layer, from, to, options);
    if (companions)
        moved += moveFolderCompanions(layer, from, to, options);
    return moved;
}

void orgFinishNotes(MoveJournal* journal, const QString& mainIntent, const QStringList& sidecarIntents)
{
    if (!journal)
        return;
    for (const QString& id : sidecarIntents)
        journal->finish(id);
    journal->finish(mainIntent);
}

}  // namespace

QCoro::Task<OrganiseRunResult> executeOrganiseMoves(OrganiseRunServices services, OrganisePlan plan,
                                                    OrganiseProgress progress)
{
    QList<OrganiseMove> moving;
    for (const auto& e : plan.entries)
        if (e.reason == OrganiseReason::ok)
            moving.append(e);
    const int total = int(moving.size());
    const QString batchId = newOperationId();
    const QString layout = enumName(plan.layout);
    QSet<QString> touched;
    OrganiseRunResult result;
    PathLockRegistry* locks = services.locks;
    MoveJournal* journal = services.journal;
    const auto hook = services.stepHook;

    for (int j = 0; j < total; ++j) {
        const OrganiseMove entry = moving[j];
        const QString shown = displayFileName(entry.item);
        if (progress)
            progress(j, total, shown);
        const QString from = entry.item.path;
        const QString to = entry.destination;
        const QString shownSource = orgRunJoined(orgRunFolderOf(from), shown);
        const bool companions = orgFilmLosesFolder(entry, plan.layout);
        const QDateTime changedAt = QDateTime::currentDateTime();
        Json payload = Json::object();
        payload["itemId"] = entry.item.id;
        payload["kind"] = enumName(entry.item.kind);
        payload["batchId"] = batchId;
        payload["layout"] = layout;
        payload["source"] = shownSource;
        payload["changedAt"] = trackRecordTimeText(changedAt);

        payload["companions"] = companions;
        // The file and its sidecars are one group in the journal: recovery
        // settles them together and records exactly what they say moved.
        const QString group = newOperationId();

        std::function<OrganiseDiskMove()> job = [locks, journal, from, to, companions, payload, group, hook] {
            OrganiseDiskMove out;
            out.result = moveFileUnderLease(*locks, from, to, MoveNote{journal, kOrganiseMoveKind, payload, group},
                                            &out.intentId);
            if (hook)
                hook(QStringLiteral("moved"), to);
            std::function<void(const QString&)> afterEach;
            if (hook)
                afterEach = [hook](const QString& sidecar) { hook(QStringLiteral("sidecar"), sidecar); };
            out.result.sidecars = orgMoveSidecars(MoveLayer{*locks, journal}, from, to, companions, group,
                                                  &out.sidecarIntents, &out.leftBehind, afterEach);
            if (hook)
                hook(QStringLiteral("sidecars"), to);
            return out;
        };
        OrganiseDiskMove disk;
        try {
            disk = co_await runInPool(std::move(job));
        } catch (const MoveBackError& refused) {
            result.failures << shown + QStringLiteral(": ") + refused.message();
            continue;
        }

        const QList<TrackRecordEntry> entries = orgMoveEntries(shownSource, disk.result, layout, batchId, changedAt);
        bool recorded = true;
        QString recordError;
        try {
            co_await orgWriteMoveRecords(*services.database, entry.item.id, orgRowKindOf(entry.item.kind), disk.result,
                                         entries);
        } catch (const std::exception& error) {
            recorded = false;
            recordError = QString::fromUtf8(error.what());
        }
        if (!recorded) {
            // Without its records the library would point at the old path
            // and Undo would not know the move: the move is taken back.
            const FileMoveResult moved = disk.result;
            std::function<bool()> back = [locks, moved] { return orgPutBack(*locks, moved); };
            const bool isBack = co_await runInPool(std::move(back));
            if (hook)
                hook(QStringLiteral("put-back"), to);
            if (isBack) {
                orgFinishNotes(journal, disk.intentId, disk.sidecarIntents);
                result.failures << shown + QStringLiteral(": its move could not be recorded, so it was put back (") +
                                       recordError + u')';
            } else {
                // The journal note stays: the next start writes the records.
                result.failures << shown + QStringLiteral(": moved, but its move could not be recorded (") +
                                       recordError + QStringLiteral("); it is recorded at the next start");
            }
            continue;
        }
        if (hook)
            hook(QStringLiteral("recorded"), to);
        co_await orgAuditMove(services.audit, disk.result, from, layout);
        if (hook)
            hook(QStringLiteral("audited"), to);
        orgFinishNotes(journal, disk.intentId, disk.sidecarIntents);
        for (const auto& [stayed, why] : disk.leftBehind)
            result.failures << shown + QStringLiteral(": moved, but ") + orgRunNameOf(stayed) +
                                   QStringLiteral(" stayed behind: ") + why;
        touched.insert(orgRunFolderOf(lexicalCanonicalPath(from)));
        ++result.moved;
    }
    if (progress)
        progress(total, total, QString());
    const QStringList candidates = collectFoldersToTidy(touched, plan);
    if (!candidates.isEmpty()) {
        std::function<int()> tidy = [candidates] { return deleteEmptyFolders(candidates); };
        result.removedFolders = co_await runInPool(std::move(tidy));
    }
    co_return result;
}

QStringList collectFoldersToTidy(const QSet<QString>& touched, const OrganisePlan& plan)
{
    if (touched.isEmpty())
        return {};
    QSet<QString> protectedFolders;
    auto protect = [&protectedFolders](const QString& folder) {
        if (!folder.isEmpty())
            protectedFolders.insert(lexicalCanonicalPath(folder));
    };
    protect(plan.destination);
    protect(plan.root);
    for (const auto& e : plan.entries) {
        protect(orgRunFolderOf(lexicalCanonicalPath(e.item.path)));
        protect(e.baseFolder);
    }
    QSet<QString> seen;
    QStringList out;
    auto take = [&](const QString& folder) {
        if (!seen.contains(folder)) {
            seen.insert(folder);
            out.append(folder);
        }
    };
    for (const QString& t : touched) {
        const QString folder = lexicalCanonicalPath(t);
        if (folder.isEmpty() || folder == QStringLiteral("/"))
            continue;
        take(folder);
        QString parent = orgRunFolderOf(folder);
        for (int climbed = 0; climbed < 3; ++climbed) {
            if (parent.isEmpty() || parent == QStringLiteral("/") || protectedFolders.contains(parent))
                break;
            take(parent);
            parent = orgRunFolderOf(parent);
        }
    }
    return out;
}

int deleteEmptyFolders(QStringList candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    int removed = 0;
    for (const QString& folder : candidates) {
        const QFileInfo info(folder);
        if (!info.isDir())
            continue;
        const QDir dir(folder);
        if (!dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
            continue;
        if (::rmdir(QFile::encodeName(folder).constData()) == 0) {
            ++removed;
        } else {
            logLine(QStringLiteral("LibraryCleanupService"), QStringLiteral("failed to delete folder ") + folder +
                                                                 QStringLiteral(": ") +
                                                                 QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    return removed;
}

QCoro::Task<OrganiseRunOutcome> runOrganisePlan(OrganiseRunServices services, OrganisePlan plan)
{
    OrganiseRunOutcome outcome;
    if (services.renameState && services.renameState->renameRunning()) {
        outcome.refused = true;
        co_return outcome;
    }
    ProcessingCenter* processing = services.processing;
    const QString taskId = QStringLiteral("organize-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (processing)
        startProcessing(*processing, taskId, QStringLiteral("Organize ") + formatFileCount(plan.movedCount()),
                        QStringLiteral("Starting"));
    const OrganiseProgress progress = [processing, taskId](int position, int total, const QString& name) {
        if (processing)
            updateProcessing(*processing, taskId,
                             name.isEmpty() ? QStringLiteral("Tidying folders") : QStringLiteral("Moving ") + name,
                             position, total);
    };
    try {
        outcome.result = co_await executeOrganiseMoves(services, plan, progress);
    } catch (const std::exception& error) {
        outcome.stopped = QString::fromUtf8(error.what());
        if (processing)
            finishProcessing(*processing, taskId, QString(), outcome.stopped);
        co_return outcome;
    }
    const int failed = int(outcome.result.failures.size());
    if (processing)
        finishProcessing(*processing, taskId, QStringLiteral("Moved ") + formatFileCount(outcome.result.moved),
                         failed > 0
                             ? std::optional<QString>(QString::number(failed) + QStringLiteral(" could not be moved"))
                             : std::nullopt);
    const bool rescan = services.preferences && RenameFollowUps::rescanServers.read(*services.preferences);
    if (rescan && services.refreshMediaServers) {
        try {
            co_await services.refreshMediaServers();
        } catch (const std::exception& error) {
            logLine(QStringLiteral("Organise"),
                    QStringLiteral("media servers not asked to rescan: ") + QString::fromUtf8(error.what()));
        }
    }
    co_return outcome;
}

namespace {

// Moves the sidecars of an interrupted item back after its video, which is
// at its old path: the item is then as before the run. Blocking.
void orgRollBackSidecars(const QList<QPair<QString, QString>>& moved)
{
    PathLockRegistry locks;
    for (const auto& [from, to] : moved) {
        try {
            moveFileUnderLease(locks, to, from);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("Organise"), QStringLiteral("sidecar of an interrupted move not put back: ") + to +
                                                    QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
    }
}

QCoro::Task<> orgRecoverGroup(MoveJournal* journal, db::AppDatabase* database, RenameAudit* audit,
                              QList<MoveJournal::Settled> settled)
{
    const auto lead = std::find_if(settled.cbegin(), settled.cend(),
                                   [](const MoveJournal::Settled& s) { return s.intent.kind == kOrganiseMoveKind; });
    if (lead == settled.cend())
        co_return;
    const MoveIntent intent = lead->intent;
    // Only the journal says what this run moved: a file that was already in
    // the destination is never taken for one of its sidecars.
    QList<QPair<QString, QString>> sidecars;
    for (const MoveJournal::Settled& s : settled)
        if (s.intent.id != intent.id && s.outcome == MoveOutcome::moved)
            sidecars.append({s.intent.from, s.intent.to});
    if (lead->outcome == MoveOutcome::unclear) {
        logLine(QStringLiteral("Organise"), QStringLiteral("interrupted move left unclear: ") + intent.from);
        co_return;
    }
    if (lead->outcome == MoveOutcome::notMoved) {
        if (!sidecars.isEmpty()) {
            std::function<void()> back = [sidecars] { orgRollBackSidecars(sidecars); };
            co_await runInPool(std::move(back));
        }
        co_return;
    }
    if (!database)
        co_return;
    const QString batchId = jsonText(intent.payload, "batchId");
    const db::QueryResult found = co_await db::trackRecordEntryFor(*database, batchId, intent.to);
    if (!found.rows.empty())
        co_return;  // written before the crash, after every sidecar had moved
    // The sidecars the run had not reached go now, noted in the group so that
    // a second crash finds them too.
    const QString from = intent.from;
    const QString to = intent.to;
    const bool companions = intent.payload.value("companions", false);
    const QString group = intent.group.isEmpty() ? intent.id : intent.group;
    std::function<QList<QPair<QString, QString>>()> rest = [journal, from, to, companions, group] {
        PathLockRegistry locks;
        QStringList open;
        QList<QPair<QString, QString>> leftBehind;
        const QList<QPair<QString, QString>> moved =
            orgMoveSidecars(MoveLayer{locks, journal}, from, to, companions, group, &open, &leftBehind, {});
        for (const auto& [stayed, why] : leftBehind)
            logLine(QStringLiteral("Organise"), QStringLiteral("interrupted move of ") + to + QStringLiteral(": ") +
                                                    stayed + QStringLiteral(" stayed behind: ") + why);
        return moved;
    };
    auto more = co_await runInPool(std::move(rest));
    sidecars += std::move(more);

    FileMoveResult moved;
    moved.from = intent.from;
    moved.to = intent.to;
    moved.sidecars = sidecars;
    const QString layout = jsonText(intent.payload, "layout");
    QDateTime changedAt = parseTrackRecordTime(jsonText(intent.payload, "changedAt"));
    if (!changedAt.isValid())
        changedAt = QDateTime::currentDateTime();
    const QString source = jsonText(intent.payload, "source", intent.from);
    const qint64 itemId = intent.payload.contains("itemId") ? jsonInteger(intent.payload["itemId"]).value_or(0) : 0;
    const OrganiseKind kind =
        enumFromName<OrganiseKind>(jsonText(intent.payload, "kind")).value_or(OrganiseKind::media);
    const QList<TrackRecordEntry> entries = orgMoveEntries(source, moved, layout, batchId, changedAt);
    co_await orgWriteMoveRecords(*database, itemId, orgRowKindOf(kind), moved, entries);
    co_await orgAuditMove(audit, moved, intent.from, layout);
}

}  // namespace

void registerOrganiseRecovery(MoveJournal& journal, db::AppDatabase* database, RenameAudit* audit)
{
    MoveJournal* notes = &journal;
    journal.setGroupFinisher(kOrganiseMoveKind,
                             [notes, database, audit](QList<MoveJournal::Settled> settled) -> QCoro::Task<> {
                                 return orgRecoverGroup(notes, database, audit, std::move(settled));
                             });
}

}  // namespace pel

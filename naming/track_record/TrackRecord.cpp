// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/TrackRecord.h"

#include "core/fs/FileOperations.h"
#include "core/fs/OperationId.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/queries/SubtitleQueries.h"
#include "database/queries/TrackRecordQueries.h"
#include "library/scan/ScanSupport.h"
#include "naming/track_record/ConversionUndoNote.h"
#include "naming/track_record/SubtitleUndo.h"
#include "naming/track_record/TrackRecordSettings.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace pel {

namespace track_record {

const QString kLog = QStringLiteral("TrackRecord");

QString errorText(const std::exception& error)
{
    if (const auto* move = dynamic_cast<const MoveBackError*>(&error))
        return move->message();
    return pel::errorText(error);
}

// Entries after which the file is not somewhere else: library and name
// changes, changes in place, and new files made beside one that stays.
bool movesNoFile(const TrackRecordEntry& e)
{
    return e.changeType == change_type::libraryRemove || e.changeType == change_type::titleOverride ||
           e.changeType == change_type::showMerge || e.sourcePath == e.targetPath ||
           e.changeType == change_type::transcodeCreate || e.changeType == change_type::transcodeExtractSubtitle;
}

// Entries whose undo only moves their file back (or renames a folder): what
// it needs besides them is the entries along their files' later paths.
bool movesItsFileOnly(const TrackRecordEntry& e)
{
    static const QSet<QString> types{change_type::rename,
                                     change_type::move,
                                     change_type::watchfolderMove,
                                     change_type::pipelineMove,
                                     change_type::pipelineRename,
                                     change_type::moveDetected,
                                     change_type::workflowCascadeRename,
                                     change_type::folderRename};
    return types.contains(e.changeType);
}

constexpr qsizetype kIdsPerStatement = 500;
constexpr qsizetype kPathsPerStatement = 400;

QCoro::Task<QList<TrackRecordEntry>> entriesWithIds(db::AppDatabase& database, QList<qint64> ids)
{
    QList<TrackRecordEntry> out;
    for (qsizetype at = 0; at < ids.size(); at += kIdsPerStatement) {
        // Awaited into a named value, not inside `out += …`: GCC 12's
        // optimised coroutine frames crashed on the compound form here.
        QList<TrackRecordEntry> part = co_await db::trackRecordEntriesWithIds(database, ids.mid(at, kIdsPerStatement));
        out += part;
    }
    co_return out;
}

// The active entries that start or end where the files of `selected` went,
// and so on along each later path (as far as the path walk goes): all that
// the walk of those files can meet, without reading the whole table.
QCoro::Task<QList<TrackRecordEntry>> entriesAlongPaths(db::AppDatabase& database, QList<TrackRecordEntry> selected)
{
    QHash<qint64, TrackRecordEntry> found;
    QSet<QString> reached;
    QStringList frontier;
    for (const TrackRecordEntry& e : std::as_const(selected))
        if (!reached.contains(e.targetPath)) {
            reached.insert(e.targetPath);
            frontier.push_back(e.targetPath);
        }
    for (int step = 0; step <= 20 && !frontier.isEmpty(); ++step) {
        const QSet<QString> current(frontier.begin(), frontier.end());
        QStringList next;
        for (qsizetype at = 0; at < frontier.size(); at += kPathsPerStatement) {
            const QStringList chunk = frontier.mid(at, kPathsPerStatement);
            const QList<TrackRecordEntry> rows = co_await db::activeTrackRecordEntriesAt(database, chunk);
            for (const TrackRecordEntry& row : rows) {
                if (found.contains(row.id))
                    continue;
                found.insert(row.id, row);
                if (current.contains(row.sourcePath) && !reached.contains(row.targetPath)) {
                    reached.insert(row.targetPath);
                    next.push_back(row.targetPath);
                }
            }
        }
        frontier = std::move(next);
    }
    QList<TrackRecordEntry> out = std::move(selected);
    QSet<qint64> have;
    for (const TrackRecordEntry& e : std::as_const(out))
        have.insert(e.id);
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (!have.contains(it.key()))
            out.push_back(it.value());
    co_return out;
}

bool newerFirst(const TrackRecordEntry* a, const TrackRecordEntry* b)
{
    if (a->changedAt != b->changedAt)
        return a->changedAt > b->changedAt;
    return a->id > b->id;
}

// The disk part of moving a file back, on a pool thread.
struct MoveBackOnDisk {
    std::optional<QString> failure;
    QString intentId;
    bool copied = false;
};

MoveBackOnDisk moveBackOnDisk(PathLockRegistry* locks, MoveJournal* journal, const TrackRecordEntry& entry,
                              const QString& now, const QString& back)
{
    MoveBackOnDisk out;
    const QString orig = entry.originalFileName;
    if (!pathExists(now)) {
        out.failure = now != entry.targetPath
                          ? QStringLiteral(
                                "File was moved after this operation and is no longer found. Last known "
                                "path: ") +
                                now
                          : QStringLiteral("Not found: ") + entry.targetPath;
        return out;
    }
    // Checked and renamed under the lease, never replacing: a file that
    // appears at BACK meanwhile makes the rename fail instead.
    std::optional<PathLease> lease = locks->tryAcquire(back);
    if (!lease) {
        out.failure = orig + QStringLiteral(": ") + busyTargetMessage(back, QStringLiteral("moved"));
        return out;
    }
    if (pathExists(back)) {
        out.failure = QStringLiteral("Destination already exists: ") + back;
        return out;
    }
    rememberRestoredPath(back);
    Json payload = Json::object();
    payload["entryId"] = entry.id;
    try {
        out.copied =
            moveNotedHoldingLease(now, back, MoveNote{journal, TrackRecord::kUndoMoveKind, payload}, &out.intentId);
    } catch (const MoveBackError& error) {
        if (error.message().contains(QStringLiteral("File exists")) || pathExists(back))
            out.failure = QStringLiteral("Destination already exists: ") + back;
        else
            out.failure = orig + QStringLiteral(": ") + error.message();
    }
    return out;
}

// After a pipeline's move is undone, the folders the move made for the file go again while nothing else is in
// them. A folder counts as made by the move when it came into being no earlier than a minute before the change;
// where the file system keeps no birth time, folders stay.
void removeFoldersMadeForMove(const TrackRecordEntry& entry, const QString& movedFrom, const QString& back)
{
    const QString keep = QFileInfo(back).absolutePath();
    QString folder = QFileInfo(movedFrom).absolutePath();
    const QDateTime earliest = entry.changedAt.addSecs(-60);
    while (!folder.isEmpty() && folder != keep && !keep.startsWith(folder + u'/') && folder != QStringLiteral("/")) {
        const QFileInfo info(folder);
        const QDateTime born = info.birthTime();
        if (!info.isDir() || !born.isValid() || born < earliest)
            return;
        const QDir dir(folder);
        if (!dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
            return;
        if (!QDir().rmdir(folder))
            return;
        folder = QFileInfo(folder).absolutePath();
    }
}

}  // namespace track_record

const QString TrackRecord::kUndoMoveKind = QStringLiteral("track-record-undo");

struct TrackRecord::UndoCall {
    QList<TrackRecordEntry> all;
    std::optional<TrackRecordPathIndex> index;
    QSet<qint64> covered;
    QSet<qint64> undoneNow;
    std::shared_ptr<TrackRecordUndoServices> services;
    bool libraryRowsChanged = false;   // a file that went back took its library rows along
    QStringList pipelineFilesPutBack;  // where files of a pipeline's rename or move went back to
};

TrackRecordPathIndex TrackRecordPathIndex::build(const QList<TrackRecordEntry>& all)
{
    TrackRecordPathIndex index;
    for (const TrackRecordEntry& e : all) {
        if (e.revertedAt || track_record::movesNoFile(e))
            continue;
        index.bySource[e.sourcePath].push_back(&e);
        index.byTarget[e.targetPath].push_back(&e);
    }
    for (auto* map : {&index.bySource, &index.byTarget})
        for (auto& list : *map)
            std::sort(list.begin(), list.end(), track_record::newerFirst);
    return index;
}

TrackRecord::TrackRecord(TrackRecordServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{}

TrackRecord::~TrackRecord()
{
    *m_alive = false;
}

TrackRecordUndoServices& TrackRecord::undoServices()
{
    return *m_services.undoServices;
}

void TrackRecord::start()
{
    if (m_disposed || m_watch)
        return;
    importFromFile();
    // The table watch serves the spacing: a change during a load gives one
    // more load after it, and loads start `reloadSpacing` apart at least.
    m_watch = std::make_unique<db::TableWatch>(
        *m_services.database, db::tables::trackRecordEntries, [this]() { return replaceWithAll(); },
        std::function<bool()>(), db::TableWatchWaits(m_services.reloadSpacing, m_services.reloadSpacing));
    connect(m_watch.get(), &db::TableWatch::loadStarted, this, [this] {
        m_loading = true;
        m_lastReloadStarted = QDateTime::currentDateTime();
        ++m_reloadCount;
    });
    connect(m_watch.get(), &db::TableWatch::loaded, this, [this] { m_loading = false; });
    connect(m_watch.get(), &db::TableWatch::loadFailed, this, [this](const QString& error) {
        m_loading = false;
        logLine(track_record::kLog, QStringLiteral("reload failed: ") + error);
    });
    m_watch->start();
}

void TrackRecord::dispose()
{
    m_disposed = true;
    m_watch.reset();
}

void TrackRecord::scheduleReload()
{
    if (m_disposed || !m_watch)
        return;
    m_watch->requestLoad();
}

QCoro::Task<> TrackRecord::replaceWithAll()
{
    std::shared_ptr<bool> alive = m_alive;
    db::AppDatabase* database = m_services.database;
    QList<TrackRecordEntry> all = co_await database->selectRecords<TrackRecordEntry>();
    if (!*alive || m_disposed)
        co_return;
    db::releaseOffInterfaceThread(std::exchange(m_entries, std::move(all)));
    emit entriesChanged();
}

void TrackRecord::patchEntries(const QList<TrackRecordEntry>& fresh)
{
    QHash<qint64, const TrackRecordEntry*> byId;
    for (const TrackRecordEntry& e : fresh)
        byId.insert(e.id, &e);
    bool changed = false;
    for (TrackRecordEntry& e : m_entries) {
        if (const TrackRecordEntry* now = byId.value(e.id)) {
            e = *now;
            changed = true;
        }
    }
    if (changed)
        emit entriesChanged();
}

QCoro::Task<> TrackRecord::reload()
{
    if (m_disposed)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    m_lastReloadStarted = QDateTime::currentDateTime();
    ++m_reloadCount;
    try {
        co_await replaceWithAll();
    } catch (const std::exception& error) {
        if (*alive)
            logLine(track_record::kLog, QStringLiteral("reload failed: ") + track_record::errorText(error));
    }
    if (*alive)
        m_loading = false;
}

QCoro::Task<> TrackRecord::importFromFile()
{
    std::shared_ptr<bool> alive = m_alive;
    const QString path = m_services.appDataFolder + QStringLiteral("/track_record.json");
    // Without an older file the start still loads the list and clears old entries.
    const bool hasFile = !m_services.appDataFolder.isEmpty() && QFile::exists(path);
    if (hasFile) {
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw PelError(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
            QString parseError;
            const std::optional<Json> json = parseJson(file.readAll(), &parseError);
            if (!json || !json->is_array())
                throw PelError(QStringLiteral("the history file is not a JSON list") +
                               (parseError.isEmpty() ? QString() : QStringLiteral(": ") + parseError));
            QList<TrackRecordEntry> imported;
            for (const Json& element : *json) {
                QString error;
                std::optional<TrackRecordEntry> entry = trackRecordEntryFromJson(element, &error);
                if (!entry)
                    throw PelError(error);
                imported.push_back(std::move(*entry));
            }
            // All or nothing, so that a failed import can simply run again.
            std::function<QCoro::Task<bool>(db::AppDatabase&)> save =
                [imported](db::AppDatabase& tx) mutable -> QCoro::Task<bool> {
                for (TrackRecordEntry& e : imported)
                    co_await tx.upsertTrackRecordEntry(e);
                co_return true;
            };
            co_await m_services.database->transaction(std::move(save));
            if (const FsResult removed = removeFile(path); !removed.ok()) {
                logLine(track_record::kLog, QStringLiteral("failed to delete import file: ") + removed.message());
                // Set aside so that the next start does not import it again.
                const FsResult aside = renameNoReplace(path, path + QStringLiteral(".imported-") + newOperationId());
                if (!aside.ok())
                    logLine(track_record::kLog,
                            QStringLiteral("could not set the imported file aside: ") + aside.message());
            }
        } catch (const std::exception& error) {
            logLine(track_record::kLog, QStringLiteral("importFromFile failed: ") + track_record::errorText(error));
            co_return;
        }
    }
    if (!*alive)
        co_return;
    try {
        co_await replaceWithAll();
        if (!*alive)
            co_return;
        co_await autoClearOld();
    } catch (const std::exception& error) {
        logLine(track_record::kLog, QStringLiteral("reload failed: ") + track_record::errorText(error));
    }
}

QCoro::Task<> TrackRecord::autoClearOld()
{
    std::shared_ptr<bool> alive = m_alive;
    if (!m_services.preferences)
        co_return;
    const std::optional<bool> enabled = TrackRecordSettings::autoClearEnabled.stored(*m_services.preferences);
    if (!enabled || !*enabled)
        co_return;
    const std::optional<qint64> days = TrackRecordSettings::autoClearDays.stored(*m_services.preferences);
    if (!days || *days <= 0)
        co_return;
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-*days * 24 * 3600);
    co_await db::deleteTrackRecordEntriesBefore(*m_services.database, db::dateTimeToStoredSeconds(cutoff));
    if (!*alive)
        co_return;
    co_await replaceWithAll();
}

QCoro::Task<> TrackRecord::addAll(QList<TrackRecordEntry> entries)
{
    if (entries.isEmpty())
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    auto saved = std::make_shared<QList<TrackRecordEntry>>(std::move(entries));
    std::function<QCoro::Task<bool>(db::AppDatabase&)> save = [saved](db::AppDatabase& tx) -> QCoro::Task<bool> {
        for (TrackRecordEntry& e : *saved)
            co_await tx.upsertTrackRecordEntry(e);
        co_return true;
    };
    co_await m_services.database->transaction(std::move(save));
    if (!*alive || m_disposed)
        co_return;
    QSet<qint64> fresh;
    for (const TrackRecordEntry& e : *saved)
        fresh.insert(e.id);
    QList<TrackRecordEntry> list;
    list.reserve(m_entries.size() + saved->size());
    for (const TrackRecordEntry& e : std::as_const(m_entries))
        if (!fresh.contains(e.id))
            list.push_back(e);
    list += *saved;
    m_entries = std::move(list);
    emit entriesChanged();
}

QCoro::Task<> TrackRecord::deleteEntries(QSet<qint64> ids)
{
    if (ids.isEmpty())
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    const QList<qint64> listed(ids.begin(), ids.end());
    co_await db::deleteTrackRecordEntries(*m_services.database, listed);
    if (!*alive)
        co_return;
    co_await replaceWithAll();
}

QCoro::Task<FileMoveResult> TrackRecord::moveBack(QString from, QString to, bool moveSidecars, bool moveCompanions)
{
    PathLockRegistry* locks = m_services.locks;
    MoveJournal* journal = m_services.journal;
    std::function<FileMoveResult()> job = [locks, journal, from, to, moveSidecars, moveCompanions] {
        return moveMediaFile(MoveLayer{*locks, journal}, from, to, moveSidecars, moveCompanions, kSidecarMoveKind);
    };
    FileMoveResult result = co_await runInPool(std::move(job));
    co_return result;
}

QCoro::Task<FileMoveResult> TrackRecord::moveNoted(QString from, QString to, QString noteKind, Json notePayload)
{
    PathLockRegistry* locks = m_services.locks;
    MoveJournal* journal = m_services.journal;
    std::function<FileMoveResult()> job = [locks, journal, from, to, noteKind, notePayload] {
        const MoveLayer layer{*locks, journal};
        QString intent;
        FileMoveResult result = moveFileUnderLease(layer.locks, from, to, MoveNote{journal, noteKind, notePayload},
                                                   journal ? &intent : nullptr);
        if (!intent.isEmpty())
            result.openIntents.append(intent);
        SidecarMoveOptions options;
        options.noteKind = noteKind;
        options.notePayload = notePayload;
        options.notePayload["sidecarOf"] = toJsonString(to);
        options.openIntents = journal ? &result.openIntents : nullptr;
        result.sidecars = moveSidecarFiles(layer, from, to, options);
        return result;
    };
    auto awaitedValue = co_await runInPool(std::move(job));
    co_return awaitedValue;
}

QString TrackRecord::resolveCurrentPath(const TrackRecordEntry& entry, const TrackRecordPathIndex& index,
                                        const QSet<qint64>& undoneNow)
{
    QString path = entry.targetPath;
    QDateTime mark = entry.changedAt;
    for (int step = 0; step < 20; ++step) {
        const TrackRecordEntry* next = nullptr;
        for (const TrackRecordEntry* e : index.bySource.value(path)) {
            if (e->id == entry.id || undoneNow.contains(e->id) || e->changedAt < mark)
                continue;
            next = e;  // newest first
            break;
        }
        if (!next)
            break;
        // Another file that arrived at PATH after our file left it: the
        // later change from PATH moved that one.
        bool replaced = false;
        for (const TrackRecordEntry* arrival : index.byTarget.value(path)) {
            if (arrival->id == entry.id || undoneNow.contains(arrival->id))
                continue;
            if (arrival->changedAt > mark && arrival->changedAt <= next->changedAt && arrival->id != next->id) {
                replaced = true;
                break;
            }
        }
        if (replaced)
            break;
        path = next->targetPath;
        mark = next->changedAt;
    }
    return path;
}

QCoro::Task<TrackRecordUndoResult> TrackRecord::undo(QSet<qint64> ids, bool renamesOnly)
{
    if (!m_services.runTracked) {
        auto awaitedValue = co_await undoNow(std::move(ids), renamesOnly);
        co_return awaitedValue;
    }
    auto result = std::make_shared<TrackRecordUndoResult>();
    std::function<QCoro::Task<>()> work = [this, result, ids, renamesOnly]() -> QCoro::Task<> {
        *result = co_await undoNow(ids, renamesOnly);
    };
    co_await m_services.runTracked(std::move(work));
    TrackRecordUndoResult out = *result;
    co_return out;
}

QCoro::Task<TrackRecordUndoResult> TrackRecord::undoNow(QSet<qint64> ids, bool renamesOnly)
{
    std::shared_ptr<bool> alive = m_alive;
    while (m_undoRunning) {
        co_await qCoro(this, &TrackRecord::undoFinished);
        if (!*alive)
            co_return TrackRecordUndoResult{};
    }
    TrackRecordUndoResult result;
    if (ids.isEmpty())
        co_return result;
    m_undoRunning = true;
    auto call = std::make_shared<UndoCall>();
    call->services = m_services.undoServices;
    // Reading the whole table twice costs more than the undo of a thousand
    // renames: when every chosen entry only moves its file back, the call
    // reads those entries and the ones along their files' paths, and patches
    // the store's list instead of reading it again.
    bool filesOnly = true;
    try {
        // Until its first load the guard refuses every path, so an undo soon after the start
        // would fail for no reason; it waits for the roots instead.
        if (PathAccessGuard* guard = m_services.guard; guard && !guard->isLoaded()) {
            try {
                co_await guard->loadAllowedRoots();
            } catch (const std::exception& e) {
                logLine(QStringLiteral("TrackRecord"),
                        QStringLiteral("allowed folders could not be loaded — ") + QString::fromUtf8(e.what()));
            }
            if (!*alive)
                co_return result;
        }
        db::AppDatabase& database = *m_services.database;
        QList<TrackRecordEntry> chosen =
            co_await track_record::entriesWithIds(database, QList<qint64>(ids.begin(), ids.end()));
        for (const TrackRecordEntry& e : std::as_const(chosen))
            if (!e.revertedAt &&
                (!renamesOnly || e.changeType == change_type::rename || e.changeType == change_type::pipelineRename))
                filesOnly = filesOnly && track_record::movesItsFileOnly(e);
        if (filesOnly && *alive)
            call->all = co_await track_record::entriesAlongPaths(database, std::move(chosen));
        else if (*alive)
            call->all = co_await database.selectRecords<TrackRecordEntry>();
    } catch (...) {
        if (*alive) {
            m_undoRunning = false;
            emit undoFinished();
        }
        throw;
    }
    if (!*alive)
        co_return result;
    QList<TrackRecordEntry> kept;
    for (const TrackRecordEntry& e : std::as_const(call->all)) {
        if (!ids.contains(e.id) || e.revertedAt)
            continue;
        if (renamesOnly && e.changeType != change_type::rename && e.changeType != change_type::pipelineRename)
            continue;
        kept.push_back(e);
    }
    std::sort(kept.begin(), kept.end(),
              [](const TrackRecordEntry& a, const TrackRecordEntry& b) { return track_record::newerFirst(&a, &b); });

    QList<TrackRecordEntry> removals;
    for (const TrackRecordEntry& e : std::as_const(kept))
        if (e.changeType == change_type::libraryRemove)
            removals.push_back(e);
    if (!removals.isEmpty()) {
        try {
            const LibraryRemovalUndoOutcome outcome = co_await call->services->undoLibraryRemovals(removals);
            result.failures += outcome.failures;
            result.undone += outcome.restored;
            if (outcome.restored > 0 && m_services.refreshLibrary) {
                try {
                    co_await m_services.refreshLibrary();
                } catch (const std::exception& error) {
                    logLine(track_record::kLog,
                            QStringLiteral("library refresh after undo failed: ") + track_record::errorText(error));
                }
            }
        } catch (const std::exception& error) {
            for (const TrackRecordEntry& e : std::as_const(removals))
                result.failures.push_back(e.originalFileName + QStringLiteral(": ") + track_record::errorText(error));
        }
        if (!*alive)
            co_return result;
    }

    for (const TrackRecordEntry& e : std::as_const(kept)) {
        if (e.changeType == change_type::libraryRemove || call->covered.contains(e.id))
            continue;
        const std::optional<QString> failure = co_await undoOne(e, call);
        if (!*alive)
            co_return result;
        if (failure)
            result.failures.push_back(*failure);
        else {
            ++result.undone;
            call->undoneNow.insert(e.id);
        }
    }
    // The library's figures (the Dashboard's counts and sizes) are kept apart from its rows: a film whose file
    // went back out of the library must stop being counted.
    if (call->libraryRowsChanged && m_services.refreshLibrary) {
        try {
            co_await m_services.refreshLibrary();
        } catch (const std::exception& error) {
            logLine(track_record::kLog,
                    QStringLiteral("library refresh after undo failed: ") + track_record::errorText(error));
        }
        if (!*alive)
            co_return result;
    }
    // What a pipeline's run reported for those files no longer holds.
    if (!call->pipelineFilesPutBack.isEmpty() && m_pipelineFilesPutBack)
        m_pipelineFilesPutBack(call->pipelineFilesPutBack);
    try {
        // A list that was never loaded is read whole; a loaded one only
        // takes the entries this call changed (its table watch brings the
        // rest, spaced as always).
        if (filesOnly && m_reloadCount > 0) {
            QList<qint64> touched;
            for (const TrackRecordEntry& e : std::as_const(kept))
                touched.push_back(e.id);
            const QList<TrackRecordEntry> fresh =
                co_await track_record::entriesWithIds(*m_services.database, std::move(touched));
            if (*alive && !m_disposed)
                patchEntries(fresh);
        } else {
            co_await replaceWithAll();
        }
    } catch (const std::exception& error) {
        logLine(track_record::kLog, QStringLiteral("reload failed: ") + track_record::errorText(error));
    }
    if (*alive) {
        m_undoRunning = false;
        emit undoFinished();
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> TrackRecord::undoOne(TrackRecordEntry e, std::shared_ptr<UndoCall> call)
{
    using track_record::errorText;
    TrackRecordUndoServices& services = *call->services;
    const QString& type = e.changeType;
    const QString orig = e.originalFileName;
    const QString fresh = e.newFileName;
    const QString colon = QStringLiteral(": ");
    if (type == change_type::deleted)
        co_return orig + QStringLiteral(": the file was deleted for good, so it cannot be put back");
    if (type == change_type::workflowHoldSwept)
        co_return orig + QStringLiteral(": a swept hold cannot be undone");
    if (type == change_type::transcodeExtractSubtitle)
        co_return orig + QStringLiteral(": the video is still there; delete the subtitle file if you do not want it");
    try {
        if (type == change_type::serverMatch) {
            const std::optional<QString> message = co_await services.revertServerMatch(e);
            co_return message ? std::optional<QString>(fresh + colon + *message) : std::nullopt;
        }
        if (type == change_type::showMerge) {
            std::optional<QString> message;
            try {
                message = co_await services.undoShowMerge(e);
            } catch (const std::exception& error) {
                logLine(track_record::kLog, QStringLiteral("merge undo failed: ") + errorText(error));
                co_return QStringLiteral("Could not separate \"") + fresh +
                    QStringLiteral("\" again. Nothing was changed; try again.");
            }
            if (message)
                co_return fresh + colon + *message;
            if (m_services.refreshLibrary) {
                try {
                    co_await m_services.refreshLibrary();
                } catch (const std::exception& error) {
                    logLine(track_record::kLog,
                            QStringLiteral("library refresh after undo failed: ") + errorText(error));
                }
            }
            co_return std::nullopt;
        }
        if (type == change_type::titleOverride) {
            std::optional<QString> message;
            try {
                message = co_await services.undoTitleOverride(e);
            } catch (const std::exception& error) {
                logLine(track_record::kLog, QStringLiteral("name change undo failed: ") + errorText(error));
                co_return QStringLiteral("Could not put the name \"") + orig +
                    QStringLiteral("\" back. Nothing was changed; try again.");
            }
            if (message)
                co_return fresh + colon + *message;
            if (m_services.relabelQueue) {
                try {
                    co_await m_services.relabelQueue();
                } catch (const std::exception& error) {
                    logLine(track_record::kLog, QStringLiteral("re-labelling after undo failed: ") + errorText(error));
                }
            }
            co_return std::nullopt;
        }
        if (type == change_type::subtitleRescue) {
            try {
                if (co_await services.undoSubtitleRescue(e.id))
                    co_return std::nullopt;
            } catch (const std::exception& error) {
                if (const auto* refusal = dynamic_cast<const UndoRefusal*>(&error))
                    co_return refusal->toString();
                co_return fresh + colon + errorText(error);
            }
            co_return fresh + QStringLiteral(": the saved subtitle is already gone or this row was undone before");
        }
        if (type == change_type::photoShrink || type == change_type::photoConvert) {
            const std::optional<QString> message = co_await services.undoPhotoConvert(e);
            co_return message ? std::optional<QString>(orig + colon + *message) : std::nullopt;
        }
        if (services.transcodeHandles(e, call->all)) {
            const TranscodeUndoOutcome outcome = co_await services.undoTranscode(e, call->all);
            call->covered.unite(outcome.covered);
            co_return outcome.message ? std::optional<QString>(orig + colon + *outcome.message) : std::nullopt;
        }
        if (type == change_type::subtitleOffset || type == change_type::subtitleReplace) {
            if (co_await services.undoSubtitleChange(e.id))
                co_return std::nullopt;
            co_return orig + QStringLiteral(": subtitle undo failed (backup missing or already reverted)");
        }
        if (type == change_type::folderRename) {
            const std::optional<QString> message = co_await services.renameFolderBack(e.targetPath, orig);
            if (message)
                co_return orig + colon +
                    (message->isEmpty() ? QStringLiteral("the folder could not be renamed back") : *message);
            co_await markUndone(e);
            co_return std::nullopt;
        }
    } catch (const std::exception& error) {
        if (const auto* refusal = dynamic_cast<const UndoRefusal*>(&error))
            co_return refusal->toString();
        co_return (type == change_type::serverMatch ? fresh : orig) + colon + errorText(error);
    }
    auto awaitedValue = co_await moveFileBack(e, call);
    co_return awaitedValue;
}

QCoro::Task<> TrackRecord::markUndone(TrackRecordEntry entry)
{
    entry.revertedAt = QDateTime::currentDateTime();
    co_await m_services.database->upsertTrackRecordEntry(entry);
}

QCoro::Task<std::optional<QString>> TrackRecord::moveFileBack(TrackRecordEntry e, std::shared_ptr<UndoCall> call)
{
    std::shared_ptr<bool> alive = m_alive;
    if (!call->index)
        call->index = TrackRecordPathIndex::build(call->all);
    const QString now = resolveCurrentPath(e, *call->index, call->undoneNow);
    const QString back = e.sourcePath;
    const QString orig = e.originalFileName;
    if (m_services.guard) {
        if (m_services.guard->denialReason(now) || m_services.guard->denialReason(back))
            co_return QStringLiteral("Path outside sandbox: ") + orig;
    }
    PathLockRegistry* locks = m_services.locks;
    MoveJournal* journal = m_services.journal;
    std::function<track_record::MoveBackOnDisk()> job = [locks, journal, e, now, back] {
        track_record::MoveBackOnDisk out = track_record::moveBackOnDisk(locks, journal, e, now, back);
        // The trash's note on the file goes with it; left behind, it would outlive the file there.
        if (!out.failure && e.changeType == change_type::trash)
            QFile::remove(now + QStringLiteral(".meta.json"));
        if (!out.failure && e.changeType == change_type::pipelineMove)
            track_record::removeFoldersMadeForMove(e, now, back);
        return out;
    };
    const track_record::MoveBackOnDisk disk = co_await runInPool(std::move(job));
    if (disk.failure)
        co_return disk.failure;
    if (m_services.step)
        m_services.step(QStringLiteral("moved"));
    std::optional<QString> failure;
    try {
        // The rows follow and the entry is marked in one commit.
        if (e.changeType != change_type::trash) {
            const bool followed =
                co_await followPathsAndMarkUndone(*m_services.database, now, back, e.id, QDateTime::currentDateTime());
            call->libraryRowsChanged = call->libraryRowsChanged || followed;
        } else
            co_await followSubtitlePaths(*m_services.database, now, back);
        // A pipeline's queue row followed the file; with the change undone it would offer a name already taken
        // back, so it goes as a Sortbay rename's row does.
        if (e.changeType == change_type::pipelineRename || e.changeType == change_type::pipelineMove) {
            const QString canonical = lexicalCanonicalPath(now);
            co_await db::deleteQueueRowsAtEitherPath(*m_services.database, now, canonical);
            call->pipelineFilesPutBack << back;
        }
        if (e.changeType == change_type::trash) {
            try {
                co_await call->services->restoreTrashedLibraryRow(e.details.value_or(QString()), back);
            } catch (const std::exception& error) {
                // The file is back; the entry must say so whatever the row did.
                failure = orig + QStringLiteral(": ") + track_record::errorText(error);
            }
            co_await markUndone(e);
        }
    } catch (const std::exception& error) {
        // The journal note stays: the next start finishes the records.
        co_return orig + QStringLiteral(": ") + track_record::errorText(error);
    }
    if (m_services.step)
        m_services.step(QStringLiteral("marked"));
    if (journal)
        journal->finish(disk.intentId);
    if (e.changeType == change_type::trash && *alive)
        co_await reopenRejectedReview(e);
    if (failure) {
        call->undoneNow.insert(e.id);
        co_return failure;
    }
    co_return std::nullopt;
}

QCoro::Task<> TrackRecord::reopenRejectedReview(TrackRecordEntry entry)
{
    try {
        const std::optional<Json> details = entryDetails(entry);
        if (!details || !details->contains("reviewItemId") || !(*details)["reviewItemId"].is_number_integer())
            co_return;
        const qint64 id = (*details)["reviewItemId"].get<qint64>();
        std::optional<db::SubtitleReviewItem> row = co_await db::subtitleReviewItemById(*m_services.database, id);
        if (!row || row->status != QStringLiteral("Rejected"))
            co_return;
        row->status = QStringLiteral("Pending");
        row->reviewedAt = std::nullopt;
        co_await saveSubtitleReviewItem(*m_services.database, *row);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("reopenRejectedReview"), track_record::errorText(error));
    }
}

void TrackRecord::registerRecovery(MoveJournal& journal)
{
    registerConversionUndoRecovery(journal, *m_services.database);
    db::AppDatabase* database = m_services.database;
    std::shared_ptr<TrackRecordUndoServices> services = m_services.undoServices;
    journal.setFinisher(kUndoMoveKind, [database, services](MoveIntent intent, MoveOutcome outcome) -> QCoro::Task<> {
        if (outcome != MoveOutcome::moved)
            co_return;
        const qint64 id = intent.payload.value("entryId", qint64(0));
        co_await followSubtitlePaths(*database, intent.from, intent.to);
        std::optional<TrackRecordEntry> entry = co_await db::trackRecordEntryById(*database, id);
        if (!entry || entry->revertedAt)
            co_return;
        if (entry->changeType == change_type::trash) {
            try {
                co_await services->restoreTrashedLibraryRow(entry->details.value_or(QString()), intent.to);
            } catch (const std::exception& error) {
                logLine(track_record::kLog, QStringLiteral("library row of a restored file not put back: ") +
                                                track_record::errorText(error));
            }
        }
        entry->revertedAt = QDateTime::currentDateTime();
        co_await database->upsertTrackRecordEntry(*entry);
    });
}

}  // namespace pel

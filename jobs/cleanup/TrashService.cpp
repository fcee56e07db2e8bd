// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/TrashService.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/fs/MoveJournal.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/settings/TrashSettings.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryEditQueries.h"
#include "database/queries/TrackRecordQueries.h"
#include "library/scan/ScanSupport.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "naming/track_record/TrashCalls.h"

#include <functional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>

namespace pel {

namespace {

// Moves files into a trash folder, lists what lies there, puts files back and deletes them for
// good. A journalled move goes in a fixed order: note in the journal, rename, sidecar beside the
// file, database records, note finished. A run cut short therefore leaves a note from which the
// recovery coroutines write what is missing; a restore is noted in the same way. Moves and
// restores share the journal through one atomic pointer, which registerRecovery sets; while it is
// null they run without notes. The coroutines hand their blocking file work to the pool.
const QString kService = QStringLiteral("TrashService");
const QString kTrashFolder = QStringLiteral(".pel-trash");
const QString kSidecarEnd = QStringLiteral(".meta.json");

// Made canonical so that trashFoldersOf can compare the folders as plain strings.
QString trashFolderOf(const QString& root)
{
    return lexicalCanonicalPath(root + u'/' + kTrashFolder);
}

// Regular files under `folder` (links not followed) that are not sidecars.
int countTrashedFiles(const QString& folder)
{
    // A trashed "Film.mkv" with its "Film.mkv.meta.json" beside it counts as 1. Hidden files count
    // too, hence QDir::Hidden.
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile())
            continue;
        if (!info.fileName().endsWith(kSidecarEnd))
            ++count;
    }
    return count;
}

QList<QString> trashFoldersOf(const QStringList& roots)
{
    QList<QString> out;
    QSet<QString> seen;
    for (const QString& root : roots) {
        const QString folder = trashFolderOf(root);
        // A root given twice yields its folder once; otherwise its files would be counted and
        // listed twice.
        if (seen.contains(folder))
            continue;
        seen.insert(folder);
        // A root without a trash folder yet fails isDir and is passed over. The name check matters
        // because emptyAll and purgeExpired delete recursively below whatever this returns.
        if (QFileInfo(folder).fileName() != kTrashFolder || !QFileInfo(folder).isDir())
            continue;
        out << folder;
    }
    return out;
}

bool removeRecursively(const QString& path)
{
    // A link to a folder goes to QFile::remove, which takes away the link alone;
    // QDir::removeRecursively would delete the contents of the folder it points to.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

}  // namespace

// Named, not anonymous: a coroutine frame holds these.
namespace trash_detail {

// Null means that moves and restores go on without notes. An operation loads the pointer once and
// uses that value to its end, so the journal has to outlive the operations that loaded it.
std::atomic<MoveJournal*> g_journal{nullptr};
std::function<void(const QString&, const QString&)> g_stepHook;

// Reports a point reached in a move, a restore or an emptying: "noted", "moved", "sidecar",
// "recorded" or "removed". It runs on the thread doing the work, often one of the pool, and the
// hook has no lock, so the hook must be set while no trash work is running.
void step(const char* name, const QString& path)
{
    if (g_stepHook)
        g_stepHook(QString::fromLatin1(name), path);
}

// Three cases: target is set when the file is back, failure when a step was refused, and neither
// when the path holds no regular file or lies outside a trash folder. An open note's id comes only
// together with a target, and the caller then has to finish that note.
struct RestoreOutcome {
    std::optional<QString> target;
    QString failure;
    QString noteId;
};

// Noted first when a journal is given; the sidecar stays until the records
// of the restore are written.
RestoreOutcome putBack(MoveJournal* journal, const QString& from, const QString& original, const Json& payload)
{
    RestoreOutcome out;
    if (!QFileInfo(from).isFile() || !isInTrashFolder(from))
        return out;
    // Only a look at which name is free. Another file may take the name before the rename, which
    // is why the rename below must not replace anything.
    const QString target = TrashService::freeRestoreTarget(original);
    rememberRestoredPath(target);
    if (const FsResult made = makeFolders(QFileInfo(target).path()); !made.ok()) {
        out.failure = made.message();
        return out;
    }
    try {
        if (journal)
            out.noteId = journal->begin(MoveIntent({}, TrashService::kTrashRestoreKind, from, target, payload));
    } catch (const MoveBackError& error) {
        out.failure = error.message();
        return out;
    }
    step("noted", from);
    if (const FsResult moved = renameNoReplace(from, target); !moved.ok()) {
        // Nothing moved, so there is nothing to recover and the note is closed at once.
        // std::exchange empties noteId while handing it over, so that the outcome does not carry
        // the id of a finished note.
        if (journal)
            journal->finish(std::exchange(out.noteId, QString()));
        out.failure = moved.message();
        return out;
    }
    step("moved", target);
    // Without a journal no recovery will need the sidecar, so it goes with the move; otherwise
    // restore removes it later.
    if (!journal)
        QFile::remove(from + kSidecarEnd);
    out.target = target;
    return out;
}

// An empty noteId means that no note is open. sidecarWritten stays true on the way without a
// journal, where moveIntoTrashFolder gives no separate answer about the sidecar.
struct TrashMoveOutcome {
    std::optional<QString> target;
    QString noteId;
    bool sidecarWritten = true;
};

// Into the trash under the name the note gives, noted first when a journal
// is given. Nothing when no file is at the path; PelError when it cannot go.
// Blocking.
TrashMoveOutcome moveNoted(MoveJournal* journal, const QString& path, const QStringList& roots,
                           std::optional<qint64> itemId, const std::optional<QString>& originalPath, Json payload)
{
    TrashMoveOutcome out;
    if (!QFileInfo(path).isFile())
        return out;
    if (!journal) {
        out.target = moveIntoTrashFolder(path, roots, itemId, originalPath);
        return out;
    }
    const QString file = lexicalCanonicalPath(path);
    const QString original = originalPath ? lexicalCanonicalPath(*originalPath) : file;
    const QDateTime now = QDateTime::currentDateTime();
    // The same moment goes into the note, the choice of target and the sidecar, so a sidecar
    // written later by recoverTrashMove gives the same deletion time. recoverTrashMove parses
    // exactly this format.
    payload["deletedAt"] = toJsonString(now.toString(Qt::ISODateWithMs));
    // Starting from EEXIST lets the first pass run and lets a taken name lead on to the next
    // attempt. Attempts 0 to 20 give 21 names at most; an error other than EEXIST ends the loop at
    // once. When every name is taken, the EEXIST still held here leads to the throw after the
    // loop.
    FsResult moved{EEXIST};
    QString target;
    for (int attempt = 0; attempt <= 20 && moved.error == EEXIST; ++attempt) {
        target = trashTargetFor(original, roots, now, attempt);
        if (pathExists(target))
            continue;
        if (const FsResult made = makeFolders(QFileInfo(target).path()); !made.ok())
            throw PelError(QStringLiteral("Could not create the trash folder: ") + made.message());
        // Noted anew for each name, because the note holds the target. A refused rename finishes
        // its note before the next name is tried, so at most one note is open. A file that takes
        // the name after the pathExists check makes the rename fail with EEXIST, and the loop goes
        // on.
        out.noteId = journal->begin(MoveIntent({}, TrashService::kTrashMoveKind, file, target, payload));
        step("noted", file);
        moved = renameNoReplace(file, target);
        if (!moved.ok())
            journal->finish(std::exchange(out.noteId, QString()));
    }
    if (!moved.ok())
        throw PelError(QStringLiteral("Could not move the file to the trash: ") + moved.message());
    step("moved", target);
    out.target = target;
    // The file has already moved, so a sidecar that cannot be written is reported in the outcome
    // instead of thrown; moveToTrashRecorded decides what it means.
    out.sidecarWritten = writeTrashSidecar(target, originalPath ? *originalPath : file, itemId, now);
    step("sidecar", target);
    return out;
}

constexpr db::Table kRowTables[] = {db::tables::libraryEpisodes, db::tables::libraryMovies,
                                    db::tables::libraryMediaItems};

// The entry of a trashed file and, when asked, the removal of its library
// row, in one transaction.
QCoro::Task<> writeTrashRecords(db::AppDatabase& database, TrackRecordEntry entry, QString rowTable, qint64 rowId)
{
    // Only the library's own tables reach SQL, whatever a note says.
    std::optional<db::Table> table;
    // An empty or unknown name leaves the table unset: the entry is still written and no row is
    // deleted.
    for (const db::Table known : kRowTables)
        if (rowTable == known)
            table = known;
    // Entry and removal stand or fall together because restoreRowOf rebuilds the row from the
    // details in the entry. A row deleted without its entry could not be put back.
    std::function<QCoro::Task<bool>(db::AppDatabase&)> body =
        [entry, table, rowId](db::AppDatabase& tx) mutable -> QCoro::Task<bool> {
        co_await tx.upsertTrackRecordEntry(entry);
        if (table)
            co_await db::deleteRowById(tx, *table, rowId);
        co_return true;
    };
    co_await database.transaction(std::move(body));
}

// The last step of a recorded move or restore. It must not come before the records stand, since
// the note is what the recovery would write them from. An empty id means that no note was opened.
QCoro::Task<> finishNote(MoveJournal* journal, QString id)
{
    if (!journal || id.isEmpty())
        co_return;
    std::function<void()> finishing = [journal, id] { journal->finish(id); };
    co_await runInPool(std::move(finishing));
}

// Shared by restore and recoverTrashRestore, so a recovered entry has the same details as one
// written straight away. Without an item they hold schemaVersion alone.
QString restoreEntryDetails(std::optional<qint64> itemId)
{
    Json details = Json::object();
    details["schemaVersion"] = 1;
    if (itemId)
        details["itemId"] = *itemId;
    return QString::fromUtf8(dumpJson(details, -1));
}

// The library row saved with the trash entry of `trashPath`, put back at
// `target`; a failure is logged.
QCoro::Task<> restoreRowOf(db::AppDatabase& database, QString trashPath, QString target)
{
    // The file is already back here, so a row that cannot be rebuilt does not fail the restore.
    // Callers carry on and remove the sidecar, and the row is not tried again by them.
    try {
        const std::optional<QString> details = co_await db::latestTrashEntryDetails(database, trashPath);
        if (details)
            co_await restoreTrashedLibraryRow(database, *details, target);
    } catch (const std::exception& error) {
        logLine(kService,
                QStringLiteral("library row not restored for ") + target + QStringLiteral(": ") + errorText(error));
    }
}

// What a stopped move into the trash left unrecorded: its sidecar, its entry
// and the removal of its row. A throw keeps the note.
QCoro::Task<> recoverTrashMove(db::AppDatabase* database, MoveIntent intent, MoveOutcome outcome)
{
    if (outcome != MoveOutcome::moved)
        co_return;  // still in place with its row, or left as found (logged)
    // Refers into intent, which this coroutine holds by value, so it stays good across the awaits
    // below.
    const Json& p = intent.payload;
    // moveToTrashRecorded stores these fields; where one is missing, the path from the note itself
    // or a plain default stands in, so the move can still be recorded.
    const QString recorded = jsonText(p, "recorded", intent.from);
    std::optional<qint64> itemId;
    if (p.contains("itemId") && p["itemId"].is_number_integer())
        itemId = p["itemId"].get<qint64>();
    const QString sidecar = intent.to + kSidecarEnd;
    const QString original = jsonText(p, "sidecarOriginal", intent.from);
    QDateTime deletedAt = QDateTime::fromString(jsonText(p, "deletedAt"), Qt::ISODateWithMs);
    if (!deletedAt.isValid())
        deletedAt = QDateTime::currentDateTime();
    // The stop may have come at any point after the rename, so each step first looks whether it
    // was done. A sidecar already there is kept, with the time it gives.
    std::function<bool()> noting = [sidecar, to = intent.to, original, itemId, deletedAt] {
        return QFileInfo(sidecar).isFile() || writeTrashSidecar(to, original, itemId, deletedAt);
    };
    const bool noted = co_await runInPool(std::move(noting));
    if (!noted)
        throw PelError(QStringLiteral("the trash note of ") + intent.to + QStringLiteral(" could not be written"));
    const bool written = co_await db::trackRecordEntryExists(*database, QStringLiteral("trash"), recorded, intent.to);
    // The entry and the removal of the row were committed in one transaction, so an entry that
    // exists shows that the row was dealt with too.
    if (written)
        co_return;
    std::optional<QString> batch;
    if (p.contains("batchId") && p["batchId"].is_string())
        batch = jsonText(p, "batchId");
    TrackRecordEntry entry = makeTrackRecordEntry(recorded, intent.to, QStringLiteral("trash"),
                                                  jsonText(p, "source", QStringLiteral("Trash")),
                                                  jsonText(p, "details", QStringLiteral("{}")), batch);
    QString rowTable;
    qint64 rowId = 0;
    // Table and id are needed together. If either is missing or of the wrong kind, rowTable stays
    // empty and writeTrashRecords writes the entry alone.
    if (p.contains("rowTable") && p["rowTable"].is_string() && p.contains("rowId") && p["rowId"].is_number_integer()) {
        rowTable = jsonText(p, "rowTable");
        rowId = p["rowId"].get<qint64>();
    }
    co_await writeTrashRecords(*database, entry, rowTable, rowId);
    logLine(kService, QStringLiteral("recorded an interrupted move to the trash: ") + intent.to);
}

// What a stopped restore left: its entry, its library row and the trash's
// note of the file that is back. A throw keeps the note.
QCoro::Task<> recoverTrashRestore(db::AppDatabase* database, MoveIntent intent, MoveOutcome outcome)
{
    if (outcome != MoveOutcome::moved)
        co_return;
    std::optional<qint64> itemId;
    if (intent.payload.contains("itemId") && intent.payload["itemId"].is_number_integer())
        itemId = intent.payload["itemId"].get<qint64>();
    const bool written =
        co_await db::trackRecordEntryExists(*database, QStringLiteral("trash_restore"), intent.from, intent.to);
    // Unlike in recoverTrashMove, an entry that exists does not end the work: the row and the
    // sidecar come after the entry and outside any shared transaction, so both steps are run in
    // either case.
    if (!written) {
        TrackRecordEntry record = makeTrackRecordEntry(intent.from, intent.to, QStringLiteral("trash_restore"),
                                                       QStringLiteral("Trash"), restoreEntryDetails(itemId));
        co_await database->upsertTrackRecordEntry(record);
    }
    // The lookup goes by the path the file had in the trash, because the trash entry was recorded
    // under it.
    co_await restoreRowOf(*database, intent.from, intent.to);
    std::function<void()> unnote = [sidecar = intent.from + kSidecarEnd] { QFile::remove(sidecar); };
    co_await runInPool(std::move(unnote));
    logLine(kService, QStringLiteral("recorded an interrupted restore from the trash: ") + intent.to);
}

}  // namespace trash_detail

// Both throws of this type happen only while a journal is in use and its note is left open; the
// promise to save the record at the next start rests on that. The path is the file's former place
// for a move and its new place for a restore.
TrashRecordFailure::TrashRecordFailure(QString path, QString reason, bool restoring)
    : std::runtime_error((restoring ? QStringLiteral("it is back, but PEL could not save the record of putting it "
                                                     "back (%1). PEL saves it when it next starts.")
                                    : QStringLiteral("it was moved to the trash, but PEL could not save its record "
                                                     "(%1), so it cannot be restored from Track Record yet. PEL "
                                                     "saves it when it next starts."))
                             .arg(reason)
                             .toStdString()),
      m_path(std::move(path))
{}

QString TrashRecordFailure::text() const
{
    return QString::fromStdString(what());
}

// The counterpart of TrashRecordFailure: here the file did not move. The base class is initialised
// before the members, so reason is still whole when the message is built and is moved into
// m_reason afterwards.
TrashMoveFailure::TrashMoveFailure(QString path, QString reason)
    : std::runtime_error(QStringLiteral("it could not be moved to the trash, so it was left where it is (%1)")
                             .arg(reason)
                             .toStdString()),
      m_path(std::move(path)),
      m_reason(std::move(reason))
{}

QString TrashMoveFailure::text() const
{
    return QString::fromStdString(what());
}

// Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole path is the name.
QString TrashEntry::name() const
{
    // What QFileInfo's fileName gives for a file's path, without its parsing:
    // the trash page asks for every entry's name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool isInTrashFolder(const QString& path)
{
    const QStringList parts = lexicalCanonicalPath(path).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;
    // The last part is not compared: "/films/.pel-trash/Film.mkv" is in the trash, but
    // "/films/.pel-trash" itself is not. deleteForGood and putBack thus refuse the trash folder as
    // an entry.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (parts[i] == kTrashFolder)
            return true;
    return false;
}

// Units change at powers of 1024: 2000 gives "2 KB", 5000000 gives "4.8 MB" and 3000000000 gives
// "2.79 GB". The unit is chosen before rounding, so 1048575 reads "1024 KB".
QString formatFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
    if (bytes >= 1073741824)
        return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

namespace TrashService {

bool isEnabled(const PreferencesAccess& preferences)
{
    return TrashSettings::enabled.read(preferences);
}

qint64 retentionDays(const PreferencesAccess& preferences)
{
    return TrashSettings::retentionDays.read(preferences);
}

// The finishers are set before the pointer is published, so no move can start a note through it
// whose kind has no finisher yet. Both closures keep a plain pointer to the database, which
// therefore has to outlive the journal's use of them.
void registerRecovery(MoveJournal& journal, db::AppDatabase& database)
{
    db::AppDatabase* db = &database;
    journal.setFinisher(kTrashMoveKind, [db](MoveIntent intent, MoveOutcome outcome) -> QCoro::Task<> {
        co_await trash_detail::recoverTrashMove(db, std::move(intent), outcome);
    });
    journal.setFinisher(kTrashRestoreKind, [db](MoveIntent intent, MoveOutcome outcome) -> QCoro::Task<> {
        co_await trash_detail::recoverTrashRestore(db, std::move(intent), outcome);
    });
    trash_detail::g_journal = &journal;
}

void setStepHookForTests(std::function<void(const QString& step, const QString& path)> hook)
{
    trash_detail::g_stepHook = std::move(hook);
}

// Call it before the journal goes away. The compare-exchange clears the pointer only while it
// still names this journal, so one registered since stays in place. The const_cast serves the
// comparison of addresses; nothing is written through it.
void forgetJournal(const MoveJournal& journal)
{
    MoveJournal* expected = const_cast<MoveJournal*>(&journal);
    trash_detail::g_journal.compare_exchange_strong(expected, nullptr);
}

// Gives the path in the trash, or nullopt when no regular file is at the path. An error from
// moveNoted passes out before any record is written, whereas TrashRecordFailure means that the
// file did move and its note is still open.
QCoro::Task<std::optional<QString>> moveToTrashRecorded(db::AppDatabase& database, QString path,
                                                        TrashMoveOptions options)
{
    const QList<db::LibraryRoot> rows = co_await database.allLibraryRoots();
    QStringList roots;
    for (const db::LibraryRoot& r : rows)
        roots << r.path;
    const std::optional<qint64> itemId = options.itemId;
    const std::optional<QString> original = options.originalPath;
    // The path that the track record and the recovery use as the source: originalPath as the
    // caller gave it, else the canonical form of path.
    QString recorded = lexicalCanonicalPath(path);
    if (original)
        recorded = *original;
    Json details = Json::object();
    details["schemaVersion"] = 1;
    if (itemId)
        details["itemId"] = *itemId;
    // The caller's keys are set last, so one named schemaVersion or itemId replaces the value set
    // above.
    if (options.details.is_object())
        for (auto it = options.details.begin(); it != options.details.end(); ++it)
            details[it.key()] = it.value();
    const QString detailsText = QString::fromUtf8(dumpJson(details, -1));
    // What recovery needs to write the same records.
    Json payload = Json::object();
    payload["recorded"] = toJsonString(recorded);
    if (original)
        payload["sidecarOriginal"] = toJsonString(*original);
    else
        payload["sidecarOriginal"] = toJsonString(lexicalCanonicalPath(path));
    payload["source"] = toJsonString(options.source);
    // Kept as finished text, so that the recovery writes exactly these details instead of building
    // them again.
    payload["details"] = toJsonString(detailsText);
    if (itemId)
        payload["itemId"] = *itemId;
    if (options.batchId)
        payload["batchId"] = toJsonString(*options.batchId);
    if (options.removeRow) {
        payload["rowTable"] = toJsonString(options.removeRow->table.name());
        payload["rowId"] = options.removeRow->id;
    }
    // Loaded once, so the note is begun and finished in the same journal even if the shared
    // pointer changes during the move.
    MoveJournal* journal = trash_detail::g_journal.load();
    std::function<trash_detail::TrashMoveOutcome()> moving = [journal, path, roots, itemId, original, payload] {
        return trash_detail::moveNoted(journal, path, roots, itemId, original, payload);
    };
    const trash_detail::TrashMoveOutcome moved = co_await runInPool(std::move(moving));
    if (!moved.target)
        co_return std::nullopt;
    const QString target = *moved.target;
    // From here on the file lies in the trash, so an error no longer means that it stayed. It is
    // kept as text so that a failed database write and a missing sidecar end the same way below.
    QString failure;
    try {
        TrackRecordEntry entry = makeTrackRecordEntry(recorded, target, QStringLiteral("trash"), options.source,
                                                      detailsText, options.batchId);
        QString rowTable;
        qint64 rowId = 0;
        if (options.removeRow) {
            rowTable = options.removeRow->table.name();
            rowId = options.removeRow->id;
        }
        co_await trash_detail::writeTrashRecords(database, entry, rowTable, rowId);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // The database may be complete at this point, but a missing sidecar still counts as a failure:
    // the note then stays open, and recoverTrashMove writes the sidecar.
    if (failure.isEmpty() && !moved.sidecarWritten)
        failure = QStringLiteral("its note in the trash could not be written");
    if (!failure.isEmpty()) {
        logLine(kService, QStringLiteral("records not written for ") + target + QStringLiteral(": ") + failure);
        // Without a journal nothing would write them later: only logged, as before.
        if (journal)
            throw TrashRecordFailure(path, failure, false);
        co_return moved.target;
    }
    trash_detail::step("recorded", target);
    // Reached only when no record failed; each failure above leaves without finishing the note.
    co_await trash_detail::finishNote(journal, moved.noteId);
    co_return moved.target;
}

// Three results: nullopt when no regular file is there, the path itself after deletion for good,
// and the path in the trash after a move. Of the failures, PelError means that the deletion
// failed, TrashMoveFailure that the file was left in place, and TrashRecordFailure that it moved
// but its records are not written.
QCoro::Task<std::optional<QString>> trashFile(db::AppDatabase& database, const PreferencesAccess& preferences,
                                              QString path, TrashMoveOptions options)
{
    std::function<bool()> looking = [path] { return QFileInfo(path).isFile(); };
    const bool exists = co_await runInPool(std::move(looking));
    if (!exists)
        co_return std::nullopt;
    // With the trash switched off, the options are not used: no sidecar, no track record entry and
    // no removal of the library row happen here.
    if (!isEnabled(preferences)) {
        std::function<FsResult()> removing = [path] { return removeFile(path); };
        const FsResult removed = co_await runInPool(std::move(removing));
        if (!removed.ok()) {
            logLine(kService,
                    QStringLiteral("hard delete failed for ") + path + QStringLiteral(": ") + removed.message());
            throw PelError(removed.message());
        }
        co_return path;
    }
    std::optional<QString> moved;
    QString failure;
    try {
        // TrashRecordFailure is itself a std::runtime_error, so its handler has to come before the
        // general one, which would report a moved file as left in place.
        moved = co_await moveToTrashRecorded(database, path, options);
    } catch (const TrashRecordFailure&) {
        throw;  // it moved: not a failed move
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logLine(kService, QStringLiteral("trash move failed for ") + path + QStringLiteral(": ") + failure);
        throw TrashMoveFailure(path, failure);
    }
    co_return moved;
}

namespace trash_listing {

// The note's facts into the entry; true when it gave the deletion time.
bool takeNote(TrashEntry& entry, const QByteArray& text, const QString& openFailure)
{
    const QString& file = entry.path;
    QString failure = openFailure;
    std::optional<Json> doc;
    // A failure to open the note skips the parsing and is logged in the same way as text that is
    // not JSON.
    if (failure.isEmpty())
        doc = parseJson(text, &failure);
    if (!failure.isEmpty() || !doc) {
        logLine(kService, QStringLiteral("bad sidecar for ") + file + QStringLiteral(": ") +
                              (failure.isEmpty() ? QStringLiteral("not JSON") : failure));
        return false;
    }
    // A note of another schema or a later version is passed over without a log line and nothing is
    // taken from it. Version 1 or lower is read; 2 is not.
    if (!(doc->is_object() && doc->contains("schema") && (*doc)["schema"] == "pel-trash-entry" &&
          doc->contains("version") && (*doc)["version"].is_number_integer() && (*doc)["version"].get<qint64>() <= 1))
        return false;
    const Json& j = *doc;
    // Facts are taken in order; a bad one ends the reading.
    if (j.contains("originalPath") && !j["originalPath"].is_null() && !j["originalPath"].is_string()) {
        logLine(kService, QStringLiteral("bad sidecar for ") + file + QStringLiteral(": originalPath is not a text"));
        return false;
    }
    // Facts taken before a bad one stay in the entry even though the result is false. With an
    // unreadable deletedAt the original path is still known, so the file can be restored, and the
    // caller fills in the time.
    if (j.contains("originalPath") && j["originalPath"].is_string())
        entry.originalPath = jsonText(j, "originalPath");
    const QString when = j.contains("deletedAt") && j["deletedAt"].is_string() ? jsonText(j, "deletedAt") : QString();
    // Tries the form with milliseconds first, then the one without. A deletedAt that is missing or
    // not text became an empty string above, which fails both and ends like an unreadable one.
    QDateTime parsed = QDateTime::fromString(when, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(when, Qt::ISODate);
    if (!parsed.isValid()) {
        logLine(kService, QStringLiteral("bad sidecar for ") + file + QStringLiteral(": deletedAt does not parse"));
        return false;
    }
    entry.deletedAt = parsed;
    // The time is already taken, so an itemId of the wrong kind is logged but does not make the
    // note count as bad.
    if (j.contains("itemId") && j["itemId"].is_number_integer())
        entry.itemId = j["itemId"].get<qint64>();
    else if (j.contains("itemId") && !j["itemId"].is_null())
        logLine(kService, QStringLiteral("bad sidecar for ") + file + QStringLiteral(": itemId is not an integer"));
    return true;
}

// A file found by the walk, with what one lstat gave.
struct Found {
    QString path;
    qint64 size = 0;
    // Both times are milliseconds since the epoch and mean something only once regular is true.
    qint64 modifiedMs = 0;
    qint64 changedMs = 0;  // a move into the trash sets it
    bool noted = false;    // its note is beside it
    bool regular = false;  // the lstat found a regular file
    int folder = -1;       // the walk's open folder it was found in
    // The bytes as the file system gave them, so that statFound can look the file up in its open
    // folder without encoding a decoded path again.
    QByteArray name;
};

// Every regular file (links not followed) under the folder that is not a
// note, from the directory entries' own types; the folders stay open for
// the lstats, and the notes' presence comes from the listing.
void walk(const QByteArray& folder, QList<Found>& out, std::vector<int>& folders)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray noteEnd = kSidecarEnd.toLatin1();
    // Gathered in full before anything is put out, because readdir gives no useful order: a file
    // may come before or after its note, and only the whole listing tells whether the note exists.
    std::vector<std::pair<QByteArray, unsigned char>> names;
    QSet<QByteArray> notes;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = e->d_type;
        // Some file systems leave the type open, and then an lstat decides. Whatever is neither a
        // folder nor a regular file is marked as a link here, which drops it below.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        // Stored under the name of the file it belongs to: "Film.mkv.meta.json" becomes
        // "Film.mkv", which is looked up when noted is set.
        if (type == DT_REG && name.endsWith(noteEnd))
            notes.insert(name.chopped(noteEnd.size()));
        else if (type == DT_REG || type == DT_DIR)
            names.emplace_back(name, type);
    }
    // closedir also closes the stream's own descriptor, so a duplicate is kept for the lstats. The
    // stream is closed before the subfolders are walked, so none stays open during the recursion.
    const int fd = ::dup(::dirfd(dir));
    ::closedir(dir);
    if (fd < 0)
        return;
    folders.push_back(fd);
    // Taken before the recursion below appends more folders; read later, the last index would name
    // a subfolder.
    const int index = int(folders.size()) - 1;
    for (auto& [name, type] : names) {
        if (type == DT_DIR) {
            walk(folder + '/' + name, out, folders);
            continue;
        }
        Found f;
        f.path = QFile::decodeName(folder + '/' + name);
        f.noted = notes.contains(name);
        f.folder = index;
        // Moved last, since the path and the look into notes above still need it.
        f.name = std::move(name);
        out << std::move(f);
    }
}

// The size and times of the found files from `from` to `to`.
void statFound(QList<Found>& found, const std::vector<int>& folders, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        Found& f = found[i];
        struct stat st {};
        // Looked up relative to the open folder, so only one name has to be resolved instead of a
        // whole path. A file that is gone or has become a link keeps regular false, and entriesOf
        // leaves it out.
        if (::fstatat(folders[f.folder], f.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        f.regular = true;
        f.size = qint64(st.st_size);
        // Seconds and nanoseconds are joined into milliseconds: 5 s and 250000000 ns give 5250.
        f.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        f.changedMs = qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000;
    }
}

// Reads a small file whole; the failure's text when it cannot be opened.
QByteArray readSmall(const QString& path, QString* failure)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    QByteArray text;
    char buffer[4096];
    for (;;) {
        // A read may give fewer bytes than asked for, so it repeats until 0 marks the end, and
        // once more when a signal interrupted it. Another read error ends the loop with what has
        // come so far and no failure text; the parsing in takeNote then judges it.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    return text;
}

// Makes the entry from the lstat alone, before a note is opened. With a note the time is
// provisional: the change time, which the move into the trash set, stands in until readNote has
// run. Without a note the modification time is final.
TrashEntry entryOf(const Found& f)
{
    TrashEntry entry;
    entry.path = f.path;
    entry.size = f.size;
    entry.noteUnread = f.noted;
    // In UTC: a local time is worked out per file, which for ten thousand files
    // is a good part of the listing; the page takes the local day itself.
    entry.deletedAt = QDateTime::fromMSecsSinceEpoch(f.noted ? f.changedMs : f.modifiedMs, Qt::UTC);
    return entry;
}

// The note's facts, or the file's own time when it has none that hold.
void readNote(TrashEntry& entry)
{
    // Cleared before the reading, so a bad note is not opened again by a later readNotes.
    entry.noteUnread = false;
    QString failure;
    const QByteArray text = readSmall(entry.path + kSidecarEnd, &failure);
    if (takeNote(entry, text, failure))
        return;
    // With a bad note the entry gets the modification time, like a file that has no note, in place
    // of the provisional change time. A file that has gone since gets the start of the epoch.
    struct stat st {};
    const bool there = ::lstat(QFile::encodeName(entry.path).constData(), &st) == 0;
    entry.deletedAt =
        QDateTime::fromMSecsSinceEpoch(there ? qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000 : 0);
}

void newestFirst(QList<TrashEntry>& entries)
{
    // Pairs of time and index are sorted instead of the entries, so each time is worked out once
    // and each entry is moved once. Times 10, 30 and 20 give the index order 1, 2, 0. The stable
    // sort keeps entries of the same time in their former order.
    QList<std::pair<qint64, qsizetype>> order(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        order[i] = {entries[i].deletedAt.toMSecsSinceEpoch(), i};
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<TrashEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& [when, i] : order)
        sorted << std::move(entries[i]);
    entries = std::move(sorted);
}

void readNotes(QList<TrashEntry>& entries, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (entries[i].noteUnread)
            readNote(entries[i]);
}

// The found files of the roots' trash folders, and those folders kept open.
struct Walked {
    QList<Found> found;
    std::vector<int> folders;
};

// A walk, and its entries when they were made on the same thread.
struct Listing {
    Walked walked;
    // Empty when the list is long enough to split: the lstats are then still to be done and the
    // folders in walked are still open.
    std::optional<QList<TrashEntry>> entries;
};

// The folders in the result are plain open descriptors that do not close themselves, so entriesOf
// has to follow each walk.
Walked walkRoots(const QStringList& rootPaths)
{
    Walked out;
    for (const QString& folder : trashFoldersOf(rootPaths))
        walk(QFile::encodeName(folder), out.found, out.folders);
    return out;
}

// Closes the walk's folders and makes the regular files entries, newest first.
QList<TrashEntry> entriesOf(Walked& walked)
{
    // Must come after statFound, which needs the open folders. A file without its lstat is not
    // marked regular and would be missing from the result.
    for (const int fd : walked.folders)
        ::close(fd);
    walked.folders.clear();
    QList<TrashEntry> out;
    out.reserve(walked.found.size());
    for (const Found& f : std::as_const(walked.found))
        if (f.regular)
            out << entryOf(f);
    newestFirst(out);
    return out;
}

// Runs part(from, to) over [0, count) on the pool, in two halves at once
// when the list is long enough to gain from it and the pool keeps a thread
// free besides: the interface thread's painter hands its fills to the same
// pool and waits for them, so two halves on a pool of two held the page's
// first paint up behind them (the open took twice as long on two cores).
// Awaits both halves before a failure of either passes on, as both work on
// the caller's list.
bool splitsInTwo(qsizetype count)
{
    // 255 files stay in one step; 256 on a pool of three threads are split.
    return count >= 256 && workPool()->maxThreadCount() > 2;
}

QCoro::Task<> inTwoHalves(qsizetype count, std::function<void(qsizetype, qsizetype)> part)
{
    // 257 split files give the ranges 0 to 128 and 128 to 257, which do not overlap. Unsplit, half
    // equals count, so the first part takes everything and no second one is started.
    const qsizetype half = splitsInTwo(count) ? count / 2 : count;
    std::function<void()> first = [part, half] { part(0, half); };
    std::function<void()> second = [part, half, count] { part(half, count); };
    // A QCoro task starts when it is made, so both halves are under way before the first of them
    // is awaited.
    std::vector<QCoro::Task<>> running;
    running.push_back(runInPool(std::move(first)));
    if (half < count)
        running.push_back(runInPool(std::move(second)));
    std::exception_ptr failed;
    for (QCoro::Task<>& task : running) {
        try {
            co_await task;
        } catch (...) {
            if (!failed)
                failed = std::current_exception();
        }
    }
    if (failed)
        std::rethrow_exception(failed);
}

}  // namespace trash_listing

// Reads one entry with its note at once. The time comes from the note when that holds, else from
// the file's modification, else it is the start of the epoch. A note is read even when its file is
// missing, so the original path can still be known.
TrashEntry readEntry(const QString& file)
{
    TrashEntry entry;
    entry.path = file;
    bool timeTaken = false;
    const QString sidecar = entry.sidecarPath();
    if (QFileInfo::exists(sidecar)) {
        QFile f(sidecar);
        QString failure;
        QByteArray text;
        if (!f.open(QIODevice::ReadOnly))
            failure = f.errorString();
        else
            text = f.readAll();
        timeTaken = trash_listing::takeNote(entry, text, failure);
    }
    const QFileInfo info(file);
    if (info.exists()) {
        entry.size = info.size();
        if (!timeTaken)
            entry.deletedAt = info.lastModified();
    } else if (!timeTaken) {
        entry.deletedAt = QDateTime::fromMSecsSinceEpoch(0);
    }
    return entry;
}

// Every file (not a link) under the trash folders of these roots.
static void forEachTrashFile(const QStringList& rootPaths, const std::function<void(const QFileInfo&)>& visit)
{
    // Sidecars are visited too, unlike in the listing, because removeLeftovers looks for them.
    for (const QString& folder : trashFoldersOf(rootPaths)) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (!info.isSymLink())
                visit(info);
        }
    }
}

QList<TrashEntry> listEntriesUnread(const QStringList& rootPaths)
{
    // Blocks the calling thread. The order must be walk, lstats, entries, as each step works on
    // what the one before left in walked.
    trash_listing::Walked walked = trash_listing::walkRoots(rootPaths);
    trash_listing::statFound(walked.found, walked.folders, 0, walked.found.size());
    return trash_listing::entriesOf(walked);
}

void readNotes(QList<TrashEntry>& entries)
{
    trash_listing::readNotes(entries, 0, entries.size());
    // Sorted again because the notes may have replaced the provisional times that the first order
    // rested on.
    trash_listing::newestFirst(entries);
}

QCoro::Task<QList<TrashEntry>> listEntriesUnreadOnPool(QStringList rootPaths, EntriesAlongside alongside)
{
    // Each step is a wait for a pool thread, which on a busy machine is most
    // of a quick listing's time: the whole listing is one step unless the
    // lstats are split over two threads.
    using trash_listing::Listing;
    std::function<Listing()> walking = [rootPaths, alongside] {
        Listing out;
        out.walked = trash_listing::walkRoots(rootPaths);
        const qsizetype count = out.walked.found.size();
        if (trash_listing::splitsInTwo(count))
            return out;
        trash_listing::statFound(out.walked.found, out.walked.folders, 0, count);
        out.entries = trash_listing::entriesOf(out.walked);
        // Runs on the pool thread that made the entries and is done before the awaiting coroutine
        // gets the list.
        if (alongside)
            alongside(*out.entries);
        return out;
    };
    Listing listing = co_await runInPool(std::move(walking));
    if (listing.entries) {
        QList<TrashEntry> whole = std::move(*listing.entries);
        co_return whole;
    }
    // listing lives in this coroutine's frame, and each closure below is awaited before the frame
    // goes, so they may refer to walked instead of copying it.
    trash_listing::Walked& walked = listing.walked;
    // Both halves write to the list: it must not be shared when they start,
    // or each would make its own copy at once (see readNotesOnPool).
    walked.found.detach();
    const std::function<void(qsizetype, qsizetype)> stat = [&walked](qsizetype from, qsizetype to) {
        trash_listing::statFound(walked.found, walked.folders, from, to);
    };
    co_await trash_listing::inTwoHalves(walked.found.size(), stat);
    std::function<QList<TrashEntry>()> finishing = [&walked, alongside] {
        QList<TrashEntry> entries = trash_listing::entriesOf(walked);
        if (alongside)
            alongside(entries);
        return entries;
    };
    const QList<TrashEntry> out = co_await runInPool(std::move(finishing));
    co_return out;
}

QCoro::Task<QList<TrashEntry>> readNotesOnPool(QList<TrashEntry> entries, EntriesAlongside alongside)
{
    // Opening the notes is most of the time; as above, in one step unless
    // they are split over two threads.
    if (!trash_listing::splitsInTwo(entries.size())) {
        // mutable, because the notes are written into the closure's own list. A captured list is
        // not moved out on return by itself, hence the std::move at the end.
        std::function<QList<TrashEntry>()> whole = [entries = std::move(entries), alongside]() mutable {
            trash_listing::readNotes(entries, 0, entries.size());
            trash_listing::newestFirst(entries);
            if (alongside)
                alongside(entries);
            return std::move(entries);
        };
        const QList<TrashEntry> out = co_await runInPool(std::move(whole));
        co_return out;
    }
    // The caller's list is shared with this copy: the first write of each
    // half would detach it on its own thread at once, and the notes one half
    // read were lost in a copy of its own. Detached here, before the halves.
    entries.detach();
    const std::function<void(qsizetype, qsizetype)> read = [&entries](qsizetype from, qsizetype to) {
        trash_listing::readNotes(entries, from, to);
    };
    co_await trash_listing::inTwoHalves(entries.size(), read);
    std::function<void()> ordering = [&entries, alongside] {
        trash_listing::newestFirst(entries);
        if (alongside)
            alongside(entries);
    };
    co_await runInPool(std::move(ordering));
    co_return entries;
}

QList<TrashEntry> listEntries(const QStringList& rootPaths)
{
    QList<TrashEntry> out = listEntriesUnread(rootPaths);
    readNotes(out);
    return out;
}

QString freeRestoreTarget(const QString& originalPath)
{
    // exists() follows links and is false for one whose target is gone, so isSymLink is asked as
    // well; such a link still takes up the name.
    if (!QFileInfo::exists(originalPath) && !QFileInfo(originalPath).isSymLink())
        return originalPath;
    const QFileInfo info(originalPath);
    const QString folder = info.path();
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // "Film.en.srt" is split at its last dot and gives "Film.en (restored).srt", then "Film.en
    // (restored 2).srt" when that is taken. A name whose only dot is the first character, such as
    // ".hidden", has no extension and becomes ".hidden (restored)".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    QString target = folder + u'/' + stem + QStringLiteral(" (restored)") + ext;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder + u'/' + stem + QStringLiteral(" (restored %1)").arg(n) + ext;
    return target;
}

// nullopt covers an entry without an original path, a file that is not in the trash and a move
// that was refused; the file then stays where it was. TrashRecordFailure means that it is back but
// its entry is still to be written.
QCoro::Task<std::optional<QString>> restore(TrashEntry entry, db::AppDatabase* database)
{
    if (!entry.originalPath || entry.originalPath->isEmpty())
        co_return std::nullopt;
    const QString from = entry.path;
    const QString original = *entry.originalPath;
    // Noted only when the records can be written now or by the recovery.
    MoveJournal* journal = database ? trash_detail::g_journal.load() : nullptr;
    Json payload = Json::object();
    if (entry.itemId)
        payload["itemId"] = *entry.itemId;
    std::function<trash_detail::RestoreOutcome()> putting = [journal, from, original, payload] {
        return trash_detail::putBack(journal, from, original, payload);
    };
    const trash_detail::RestoreOutcome outcome = co_await runInPool(std::move(putting));
    if (!outcome.failure.isEmpty()) {
        logLine(kService, QStringLiteral("restore failed for ") + from + QStringLiteral(": ") + outcome.failure);
        co_return std::nullopt;
    }
    if (!outcome.target)
        co_return std::nullopt;
    const QString target = *outcome.target;
    if (database) {
        try {
            TrackRecordEntry record =
                makeTrackRecordEntry(from, target, QStringLiteral("trash_restore"), QStringLiteral("Trash"),
                                     trash_detail::restoreEntryDetails(entry.itemId));
            co_await database->upsertTrackRecordEntry(record);
        } catch (const std::exception& error) {
            // Without a journal the failed entry is only logged and the restore goes on, since no
            // note could bring it up again.
            logLine(kService, QStringLiteral("track record write failed for ") + target + QStringLiteral(": ") +
                                  errorText(error));
            // The note and the trash's sidecar stay: the next start writes
            // the entry, puts the row back and drops them.
            if (journal)
                throw TrashRecordFailure(target, errorText(error), true);
        }
        // Outside the try because it logs its own failures. It runs after the entry is written, in
        // the same order as in recoverTrashRestore.
        co_await trash_detail::restoreRowOf(*database, from, target);
        trash_detail::step("recorded", target);
    }
    if (journal) {
        // The sidecar goes before the note is finished. A stop between the two leaves a note, and
        // recoverTrashRestore can repeat its steps; in the other order a stop would leave a
        // sidecar whose file is gone.
        std::function<void()> unnote = [sidecar = from + kSidecarEnd] { QFile::remove(sidecar); };
        co_await runInPool(std::move(unnote));
        co_await trash_detail::finishNote(journal, outcome.noteId);
    }
    co_return target;
}

// True means that neither the file nor its sidecar is left, also when both were gone before, so a
// repeated call succeeds. A path outside a trash folder is refused, so no library file can be
// deleted through here.
bool deleteForGood(const TrashEntry& entry)
{
    if (!isInTrashFolder(entry.path))
        return false;
    const QFileInfo file(entry.path);
    // isSymLink is asked as well because exists() is false for a link whose target is gone. The
    // file goes before its sidecar: when it cannot be removed, its sidecar stays and it can still
    // be restored.
    if ((file.exists() || file.isSymLink()) && !QFile::remove(entry.path)) {
        logLine(kService, QStringLiteral("delete failed for ") + entry.path + QStringLiteral(": cannot remove"));
        return false;
    }
    if (QFileInfo::exists(entry.sidecarPath()) && !QFile::remove(entry.sidecarPath())) {
        logLine(kService,
                QStringLiteral("delete failed for ") + entry.path + QStringLiteral(": the sidecar cannot be removed"));
        return false;
    }
    return true;
}

int emptyAll(const QStringList& rootPaths)
{
    int total = 0;
    for (const QString& folder : trashFoldersOf(rootPaths)) {
        // Counted before the deletion, as afterwards nothing would be left to count.
        total += countTrashedFiles(folder);
        // Each file before its note: a stop part way leaves files that can
        // still be restored, and notes of gone files that the trash's
        // clean-up removes, never a file without its note.
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            // A link that bears a sidecar's name is not a note and is removed like any other file.
            if (!info.fileName().endsWith(kSidecarEnd) || info.isSymLink())
                files << info.filePath();
        }
        for (const QString& file : std::as_const(files)) {
            if (QFile::remove(file)) {
                trash_detail::step("removed", file);
                QFile::remove(file + kSidecarEnd);
            }
        }
        // Takes what the loop above left: day folders, notes without a file and anything else. The
        // trash folder itself stays.
        const QFileInfoList children =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& child : children)
            if (!removeRecursively(child.filePath()))
                logLine(kService, QStringLiteral("empty failed for ") + folder + QStringLiteral(": cannot remove ") +
                                      child.fileName());
    }
    return total;
}

int removeLeftovers(const QStringList& rootPaths)
{
    // Matches a sidecar's temporary name, such as "Film.mkv.meta.json.tmp-a1b2c3d4": eight digits
    // or small letters at the very end.
    static const QRegularExpression temporary(QStringLiteral("\\.meta\\.json\\.tmp-[0-9a-z]{8}$"));
    int removed = 0;
    forEachTrashFile(rootPaths, [&removed](const QFileInfo& info) {
        const QString name = info.fileName();
        const QString path = info.filePath();
        // Two kinds are stale: temporary sidecars, and sidecars whose file is gone. For
        // "Film.mkv.meta.json" the ending is cut off and "Film.mkv" is looked for; while it
        // exists, the note stays.
        const bool stale = temporary.match(name).hasMatch() ||
                           (name.endsWith(kSidecarEnd) && !QFileInfo::exists(path.chopped(kSidecarEnd.size())));
        if (stale && QFile::remove(path))
            ++removed;
    });
    if (removed > 0)
        logLine(kService, QStringLiteral("removed %1 leftover note(s) from the trash").arg(removed));
    return removed;
}

int purgeExpired(const QStringList& rootPaths, qint64 retentionDays, const QDateTime& now)
{
    static const QRegularExpression dayName(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    // A day counts as 24 hours here, so the cutoff keeps the time of day of now.
    const QDateTime cutoff = now.addSecs(-retentionDays * 24 * 3600);
    int total = 0;
    for (const QString& folder : trashFoldersOf(rootPaths)) {
        QDir dir(folder);
        // Thrown because an unreadable folder would otherwise look like an empty one. Folders
        // earlier in the list have been purged by then.
        if (!dir.isReadable())
            throw PelError(QStringLiteral("cannot list ") + folder);
        const QFileInfoList children = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo& child : children) {
            if (child.isSymLink())
                continue;
            const QRegularExpressionMatch m = dayName.match(child.fileName());
            if (!m.hasMatch())
                continue;
            // The pattern checks only the digits: "2023-02-30" matches but is no day, so that
            // folder is left alone, as are folders with other names.
            const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (!day.isValid())
                continue;
            // A folder goes once the midnight that begins its day is at or before the cutoff. With
            // 30 days and now at noon on the 31st, the cutoff is noon on the 1st: the folder of
            // the 1st goes and that of the 2nd stays.
            if (QDateTime(day, QTime(0, 0), now.timeSpec()) > cutoff)
                continue;
            // Counted first, as the files are gone afterwards, but added to the total only when
            // the whole folder could be removed.
            const int files = countTrashedFiles(child.filePath());
            if (!QDir(child.filePath()).removeRecursively()) {
                logLine(kService,
                        QStringLiteral("purge failed for ") + child.filePath() + QStringLiteral(": cannot remove it"));
                continue;
            }
            total += files;
        }
    }
    return total;
}

}  // namespace TrashService

jobs::JobBody trashCleanupJobBody(std::shared_ptr<db::AppDatabase> database,
                                  std::shared_ptr<PreferencesAccess> preferences, TrashClock now)
{
    // The captures live in this closure and not in the coroutine's frame, so the closure has to
    // stay alive until the task ends. The shared pointers keep the database and the preferences
    // alive with it.
    return [database, preferences, now]() -> QCoro::Task<std::optional<qint64>> {
        // Read on each run, so a changed switch or number of days holds from the next run on.
        // While the trash is off, neither leftovers nor old folders are touched.
        if (!TrashService::isEnabled(*preferences))
            co_return 0;
        const qint64 days = TrashService::retentionDays(*preferences);
        const QList<db::LibraryRoot> rows = co_await database->allLibraryRoots();
        QStringList roots;
        for (const db::LibraryRoot& r : rows)
            roots << r.path;
        const QDateTime at = now ? now() : QDateTime::currentDateTime();
        std::function<int()> purging = [roots, days, at] {
            // The number of leftovers is not part of the job's result, which counts only files
            // from expired day folders.
            TrashService::removeLeftovers(roots);
            return TrashService::purgeExpired(roots, days, at);
        };
        const int purged = co_await runInPool(std::move(purging));
        if (purged > 0)
            logLine(QStringLiteral("Trash cleanup"), QStringLiteral("purged %1 expired file(s)").arg(purged));
        co_return purged;
    };
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/PreservedOriginals.h"

#include "core/fs/FileOperations.h"
#include "core/fs/MoveFileSafely.h"
#include "core/fs/OperationId.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/settings/TrashSettings.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/StorageReads.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "naming/track_record/TranscodeUndo.h"

#include <QDirIterator>
#include <QFileInfo>

namespace pel {

namespace preserved_originals {

// Deletes, restores and expires kept originals, and registers files found on disk. The file step
// comes before the row is deleted, so a failed trash call or move leaves the row in place for
// another try. Files leave through trashOrDelete, while the folder walks and the move back run
// through runInPool. Audit entries come after the change they describe.
const QString kPreservedLog = QString::fromUtf8("PreservedOriginals");
const QString kPreservedSource = QString::fromUtf8("Preserved originals");

QString detailsOf(const Json& json)
{
    return QString::fromUtf8(dumpJson(json, -1));
}

QCoro::Task<std::optional<db::PreservedOriginal>> rowById(db::AppDatabase& database, qint64 id)
{
    const std::optional<db::PreservedOriginal> row = co_await db::preservedOriginalById(database, id);
    co_return row;
}

}  // namespace preserved_originals

using namespace preserved_originals;

bool PreservedOriginals::trashEnabled() const
{
    return !m_preferences || TrashSettings::enabled.read(*m_preferences);
}

// The change being noted has already happened when this is called, so a failed write is logged and
// not passed on. Otherwise a finished restore or delete would look failed to its caller.
QCoro::Task<> PreservedOriginals::audit(QString operation, std::optional<QString> target, QString details)
{
    try {
        db::AuditLogEntry entry;
        entry.operation = operation;
        entry.targetPath = target;
        entry.timestamp = QDateTime::currentDateTime();
        entry.details = details;
        co_await m_database.upsertAuditLogEntry(entry);
    } catch (const std::exception& error) {
        logLine(kPreservedLog, QString::fromUtf8("audit log failed: ") + errorText(error));
    }
}

// Gives the present path as originalPath too, so an undo brings the file back to where it lay when
// it was trashed. deleteWhenOff keeps its default of true.
QCoro::Task<> PreservedOriginals::trashOrDelete(QString path, std::optional<QString> batchId)
{
    OriginalsTrashRequest request;
    request.path = path;
    request.source = kPreservedSource;
    request.originalPath = path;
    request.batchId = batchId;
    co_await m_trash(request);
}

QCoro::Task<bool> PreservedOriginals::remove(qint64 id)
{
    // The id stays in m_busy across the awaits below, so a second call for the same id in the
    // meantime returns false instead of trashing the same path twice.
    if (m_busy.contains(id))
        co_return false;
    m_busy.insert(id);
    // The exception is held until the id has left m_busy. If it escaped directly, a failed delete
    // would block later ones for this id.
    std::exception_ptr failure;
    bool done = false;
    try {
        const std::optional<db::PreservedOriginal> row = co_await rowById(m_database, id);
        if (row) {
            // The file goes before its row: if this throws, the row still exists and the delete
            // can be repeated.
            co_await trashOrDelete(row->preservedPath);
            const QList<qint64> ids{id};
            co_await m_database.deletePreservedOriginals(ids);
            Json details = Json::object();
            details["id"] = id;
            details["source_feature"] = toJsonString(row->sourceFeature);
            details["size_bytes"] = row->sizeBytes;
            co_await audit(QString::fromUtf8("preserved_original_delete"), row->preservedPath, detailsOf(details));
            done = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    m_busy.remove(id);
    if (failure)
        std::rethrow_exception(failure);
    co_return done;
}

// Also answers true when nothing is left to restore: no row, or a row whose kept file is gone.
QCoro::Task<bool> PreservedOriginals::restore(qint64 id)
{
    const std::optional<db::PreservedOriginal> row = co_await rowById(m_database, id);
    if (!row)
        co_return true;
    const QString kept = row->preservedPath;
    const QString original = row->originalPath;
    // With the copy gone, only the stale row is left to clear. This test must come before the
    // trash step below, or the file at the original place would be trashed with nothing to replace
    // it.
    if (!QFileInfo::exists(kept)) {
        const QList<qint64> ids{id};
        co_await m_database.deletePreservedOriginals(ids);
        Json details = Json::object();
        details["id"] = id;
        co_await audit(QString::fromUtf8("preserved_original_restore_orphan_dropped"), kept, detailsOf(details));
        co_return true;
    }
    // A copy registered where it already lies (the folder scan does that)
    // has nowhere to go back to; making room at that place would trash the
    // copy itself.
    if (QFileInfo(kept).absoluteFilePath() == QFileInfo(original).absoluteFilePath())
        throw PelError(QString::fromUtf8("the copy is already at its original place"));
    // One id for both the trashing of the present file and the move back, so the two can be
    // recognised as one operation.
    const QString batch = newOperationId();
    // What lies at the original place now (the converted copy of the same
    // name, say) makes room first; a failure stops before anything moved.
    co_await trashOrDelete(original, batch);
    // Holds copies of both paths, so the work does not depend on the coroutine's locals. The
    // folder is made first because it may have vanished since the original was kept.
    std::function<void()> back = [kept, original] {
        makeFolders(QFileInfo(original).path());
        moveFileSafely(kept, original);
    };
    co_await runInPool(std::move(back));
    // The file is already back in place here, so a failed Track Record write is reported through
    // the return value and not by throwing; the library refresh and the row's removal still run.
    bool recorded = true;
    try {
        Json details = Json::object();
        details["preservedOriginalRestore"] = true;
        TrackRecordEntry entry = makeTrackRecordEntry(kept, original, QString::fromUtf8("move"), kPreservedSource,
                                                      detailsOf(details), batch);
        co_await m_database.upsertTrackRecordEntry(entry);
    } catch (const std::exception& error) {
        logLine(kPreservedLog,
                QString::fromUtf8("Track Record write failed for %1: %2").arg(original, errorText(error)));
        recorded = false;
    }
    try {
        // The same path is passed as both arguments, since the file now lies at its original
        // place. A failure is logged and does not change the result.
        co_await updateTranscodedLibraryRows(m_database, original, original);
    } catch (const std::exception& error) {
        logLine(kPreservedLog,
                QString::fromUtf8("library row not refreshed for %1: %2").arg(original, errorText(error)));
    }
    const QList<qint64> ids{id};
    co_await m_database.deletePreservedOriginals(ids);
    Json details = Json::object();
    details["id"] = id;
    details["source_feature"] = toJsonString(row->sourceFeature);
    details["preserved_path"] = toJsonString(kept);
    co_await audit(QString::fromUtf8("preserved_original_restore"), original, detailsOf(details));
    co_return recorded;
}

QCoro::Task<> PreservedOriginals::markKeep(qint64 id, bool keep)
{
    std::optional<db::PreservedOriginal> row = co_await rowById(m_database, id);
    if (!row)
        co_return;
    row->userMarkedKeep = keep;
    if (keep)
        row->retentionUntil.reset();
    // Writes back the whole row read above, so the other columns keep the values they had at that
    // read.
    co_await m_database.upsertPreservedOriginal(*row);
    Json details = Json::object();
    details["id"] = id;
    details["keep"] = keep;
    co_await audit(QString::fromUtf8("preserved_original_mark_keep"), row->preservedPath, detailsOf(details));
}

QCoro::Task<int> PreservedOriginals::purgeExpired(QDateTime now)
{
    const QList<db::PreservedOriginal> due = co_await m_database.preservedOriginalsDueForPurge(now);
    // Collects only the ids whose file step succeeded. With three due rows of which one fails, two
    // rows are deleted, 2 is returned, and the third stays registered.
    QList<qint64> gone;
    for (const db::PreservedOriginal& row : due) {
        try {
            co_await trashOrDelete(row.preservedPath);
            gone << row.id;
        } catch (const std::exception& error) {
            logLine(kPreservedLog,
                    QString::fromUtf8("could not clean up %1: %2").arg(row.preservedPath, errorText(error)));
        }
    }
    co_await m_database.deletePreservedOriginals(gone);
    if (!gone.isEmpty()) {
        Json details = Json::object();
        details["count"] = gone.size();
        co_await audit(QString::fromUtf8("preserved_original_purge_expired"), std::nullopt, detailsOf(details));
    }
    co_return int(gone.size());
}

QCoro::Task<int> PreservedOriginals::scanOriginalsFolders()
{
    QStringList roots;
    for (const db::LibraryRoot& root : co_await m_database.allLibraryRoots())
        roots << root.path;
    // The database is read before this point and the walk gets its own copy of the paths, so the
    // pool work touches no member.
    std::function<QStringList()> find = [roots] {
        QStringList folders;
        for (const QString& root : roots) {
            // A root that is not there at the moment, such as one on an unplugged drive, is passed
            // over and the others are still searched.
            if (!QFileInfo(root).isDir())
                continue;
            QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
            while (it.hasNext()) {
                const QString dir = it.next();
                // The last path part must match exactly, so "my_originals" is not taken. A match
                // nested inside another match is listed too; registerFoundFiles copes with the
                // repeats.
                if (QFileInfo(dir).fileName() == QLatin1String("_originals"))
                    folders << dir;
            }
        }
        return folders;
    };
    const QStringList folders = co_await runInPool(std::move(find));
    if (folders.isEmpty())
        co_return 0;
    const int found = co_await registerFoundFiles(folders);
    co_return found;
}

QCoro::Task<int> PreservedOriginals::registerFoundFiles(QStringList folders)
{
    // Paths already registered, later joined by those added in this run. That matters when one
    // listed folder lies inside another: a file in _originals/_originals turns up twice but gets
    // one row.
    QSet<QString> known;
    for (const db::PreservedOriginal& row : co_await m_database.selectRecords<db::PreservedOriginal>())
        known.insert(row.preservedPath);
    std::function<QList<QFileInfo>()> list = [folders] {
        QList<QFileInfo> files;
        for (const QString& folder : folders) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
            while (it.hasNext()) {
                it.next();
                // False for a link whose target is missing, so such links are not registered.
                if (it.fileInfo().exists())
                    files << it.fileInfo();
            }
        }
        return files;
    };
    const QList<QFileInfo> files = co_await runInPool(std::move(list));
    int count = 0;
    for (const QFileInfo& file : files) {
        const QString path = file.filePath();
        if (known.contains(path))
            continue;
        // Each file has its own try, so one that cannot be registered is logged, left out of the
        // count, and the next one follows.
        try {
            db::PreservedOriginal row;
            row.sourceFeature = QString::fromUtf8("transcoder");
            // Where the file once lay is not known, so both paths name its present place. restore
            // recognises equal paths and refuses to move such a file.
            row.originalPath = path;
            row.preservedPath = path;
            row.sizeBytes = file.size();
            // The file's last change stands in for the time it was kept, which nothing recorded.
            row.createdAt = file.lastModified();
            row.userMarkedKeep = false;
            row.notes = QString::fromUtf8("unknown source — created before tracking");
            co_await m_database.upsertPreservedOriginal(row);
            known.insert(path);
            ++count;
        } catch (const std::exception& error) {
            logLine(kPreservedLog, QString::fromUtf8("could not register %1: %2").arg(path, errorText(error)));
        }
    }
    if (count > 0) {
        Json details = Json::object();
        details["registered"] = count;
        details["dirs"] = folders.size();
        co_await audit(QString::fromUtf8("preserved_original_retroactive_scan"), std::nullopt, detailsOf(details));
    }
    co_return count;
}

}  // namespace pel

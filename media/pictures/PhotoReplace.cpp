// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pictures/PhotoReplace.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "media/pictures/PhotoConvertService.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/PhotoUndo.h"
#include "naming/track_record/TrackRecordEntry.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSize>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace pel {

namespace {

const QString kReplaceLog = QStringLiteral("PhotoConvertService");

bool replacePresent(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

void replaceRemoveQuietly(const QString& path)
{
    if (replacePresent(path))
        removeFile(path);
}

// The original under a second name in the trash: a hard link where the file
// system allows one, else a copy whose size is checked.
FsResult placeInTrash(const QString& original, const QString& trash)
{
    const QByteArray from = QFile::encodeName(original), to = QFile::encodeName(trash);
    if (::link(from.constData(), to.constData()) == 0)
        return FsResult::success();
    const int linkError = errno;
    if (linkError == EEXIST || linkError == ENOENT)
        return FsResult{linkError};
    const FsResult copied = copyFileDurably(original, trash);
    if (!copied.ok())
        return copied;
    if (QFileInfo(original).size() != QFileInfo(trash).size()) {
        removeFile(trash);
        return FsResult{EIO};
    }
    return FsResult::success();
}

void writeSidecar(const QString& trash, const QString& original, std::optional<qint64> itemId)
{
    Json meta = Json::object();
    meta["schema"] = "pel-trash-entry";
    meta["version"] = 1;
    meta["originalPath"] = toJsonString(lexicalCanonicalPath(original));
    meta["deletedAt"] = toJsonString(QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    if (itemId)
        meta["itemId"] = *itemId;
    const FsResult written = writeFileAtomically(trash + QStringLiteral(".meta.json"), dumpJson(meta, 2));
    if (!written.ok())
        throw PelError(QStringLiteral("sidecar not written: ") + written.message());
}

QString detailsText(const QString& trash, std::optional<qint64> itemId, qint64 originalBytes, qint64 newBytes)
{
    Json details = Json::object();
    details["schemaVersion"] = 1;
    details["trashPath"] = toJsonString(trash);
    if (itemId)
        details["itemId"] = *itemId;
    details["originalBytes"] = originalBytes;
    details["newBytes"] = newBytes;
    return QString::fromUtf8(dumpJson(details, -1));
}

QCoro::Task<bool> recordReplacement(db::AppDatabase& database, QString original, QString newPath, QString trash,
                                    std::optional<qint64> itemId, qint64 originalBytes, qint64 newBytes,
                                    std::optional<QString> batchId)
{
    try {
        TrackRecordEntry entry =
            makeTrackRecordEntry(original, newPath, change_type::photoShrink, QStringLiteral("Shrink & Convert"),
                                 detailsText(trash, itemId, originalBytes, newBytes), batchId);
        co_await database.upsertTrackRecordEntry(entry);
        co_return true;
    } catch (const std::exception& error) {
        logLine(kReplaceLog, QStringLiteral("track record write failed: ") + errorText(error));
        co_return false;
    }
}

QCoro::Task<bool> replacementRecorded(db::AppDatabase& database, QString trash)
{
    const QString mention = QString::fromStdString(Json(toJsonString(trash)).dump());
    const db::QueryResult rows = co_await db::trackRecordEntriesMentioning(database, change_type::photoShrink, mention);
    co_return !rows.rows.empty();
}

}  // namespace

// Named, not anonymous: it lives in a coroutine frame.
namespace photo_replace {

enum class DiskStep { done, gone, trashFailed, renameFailed };

struct PhotoDiskOutcome {
    DiskStep step = DiskStep::done;
    QString trash;
    QString intentId;
};

// What the swap on disk needs, copied into the pool's job.
struct DiskSwap {
    QString original;
    QString tempPath;
    QString newPath;
    QString folder;
    bool sameName = false;
    QStringList roots;
    std::optional<qint64> itemId;
    MoveIntent intent;
    Json payload;
    MoveJournal* journal = nullptr;
    PhotoReplaceStepHook hook;
};

}  // namespace photo_replace

using photo_replace::DiskStep;
using photo_replace::PhotoDiskOutcome;

QString photoTrashPlace(const QString& original, const QStringList& roots)
{
    const QString file = lexicalCanonicalPath(original);
    QString base;
    for (const QString& root : roots) {
        const QString r = lexicalCanonicalPath(root);
        if (!r.isEmpty() && file.startsWith(r + u'/') && r.size() > base.size())
            base = r;
    }
    if (base.isEmpty())
        base = QFileInfo(file).path();
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = base + QStringLiteral("/.pel-trash/") + now.toString(QStringLiteral("yyyy-MM-dd"));
    const QString name = QFileInfo(file).fileName();
    QString target = folder + u'/' + name;
    for (int attempt = 0; replacePresent(target) || replacePresent(target + QStringLiteral(".meta.json")); ++attempt)
        target = folder + u'/' + QString::number(now.toMSecsSinceEpoch() + attempt) + u'_' + name;
    return target;
}

int removeStaleConvertFiles(const QStringList& folders)
{
    int removed = 0;
    for (const QString& folder : folders) {
        const QStringList names =
            QDir(folder).entryList({QStringLiteral(".*.pel-convert")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names)
            if (removeFile(QDir(folder).filePath(name)).ok())
                ++removed;
    }
    return removed;
}

namespace photo_replace {

// Runs on a pool thread: the original noted in the journal, linked into the
// trash with its sidecar, and the converted file renamed into its place; each
// failure undoes what went before it.
PhotoDiskOutcome swapOnDisk(DiskSwap& swap)
{
    const QString& original = swap.original;
    const QString& tempPath = swap.tempPath;
    const QString& newPath = swap.newPath;
    const QString& folder = swap.folder;
    const bool sameName = swap.sameName;
    const std::optional<qint64>& itemId = swap.itemId;
    MoveIntent& intent = swap.intent;
    Json& payload = swap.payload;
    MoveJournal* journal = swap.journal;
    const PhotoReplaceStepHook& hook = swap.hook;
    PhotoDiskOutcome out;
    const auto step = [&hook](const char* name) {
        if (hook)
            hook(QString::fromLatin1(name));
    };
    if (!QFileInfo(original).isFile()) {
        out.step = DiskStep::gone;
        return out;
    }
    out.trash = photoTrashPlace(original, swap.roots);
    payload["trash"] = toJsonString(out.trash);
    intent.payload = payload;
    try {
        if (journal)
            out.intentId = journal->begin(intent);
    } catch (const std::exception& error) {
        logLine(kReplaceLog, original + QStringLiteral(": ") + errorText(error));
        out.step = DiskStep::trashFailed;
        return out;
    }
    step("noted");
    const auto dropIntent = [&] {
        if (journal && !out.intentId.isEmpty())
            journal->finish(out.intentId);
        out.intentId.clear();
    };
    const QString trashFolder = QFileInfo(out.trash).path();
    FsResult placed = makeFolders(trashFolder);
    if (placed.ok())
        placed = placeInTrash(original, out.trash);
    if (!placed.ok()) {
        logLine(kReplaceLog, original + QStringLiteral(": trash place failed: ") + placed.message());
        dropIntent();
        out.step = placed.error == ENOENT ? DiskStep::gone : DiskStep::trashFailed;
        return out;
    }
    try {
        writeSidecar(out.trash, original, itemId);
    } catch (const std::exception& error) {
        logLine(kReplaceLog, original + QStringLiteral(": ") + errorText(error));
        replaceRemoveQuietly(out.trash);
        dropIntent();
        out.step = DiskStep::trashFailed;
        return out;
    }
    syncDirectory(trashFolder);
    step("linked");
    FsResult renamed;
    if (sameName) {
        const QByteArray from = QFile::encodeName(tempPath), to = QFile::encodeName(newPath);
        renamed = ::rename(from.constData(), to.constData()) == 0 ? FsResult::success() : FsResult{errno};
    } else {
        renamed = renameNoReplace(tempPath, newPath);
    }
    if (!renamed.ok()) {
        // The original never left its path: only its trash copy goes.
        logLine(kReplaceLog, original + QStringLiteral(": rename failed: ") + renamed.message());
        replaceRemoveQuietly(out.trash + QStringLiteral(".meta.json"));
        replaceRemoveQuietly(out.trash);
        dropIntent();
        out.step = DiskStep::renameFailed;
        return out;
    }
    syncDirectory(folder);
    step("renamed");
    if (!sameName) {
        removeFile(original);
        syncDirectory(folder);
        step("unlinked");
    }
    return out;
}

}  // namespace photo_replace

using photo_replace::swapOnDisk;

QCoro::Task<PhotoConvertResult> PhotoConvertService::replaceOriginal(PhotoConvertTask task, QString tempPath,
                                                                     QString extension, qint64 newBytes,
                                                                     std::optional<QString> note,
                                                                     std::optional<PixelSize> size)
{
    const QString original = task.path;
    const QString ownExtension = u'.' + QFileInfo(original).suffix();
    PhotoConvertResult result;
    result.originalBytes = task.bytes;
    if (newBytes >= task.bytes) {
        result.newBytes = newBytes;
        result.leftAsIs = true;
        result.note = ownExtension.compare(extension, Qt::CaseInsensitive) == 0
                          ? QStringLiteral("Already as small as it gets.")
                          : QStringLiteral(
                                "The converted file would be bigger than the original, so the original "
                                "was kept. To have both, send the results to a \"Converted\" folder "
                                "instead.");
        co_return result;
    }
    db::AppDatabase* database = task.database;
    QStringList roots;
    std::optional<qint64> itemId;
    if (database) {
        const QList<db::LibraryRoot> rows = co_await database->allLibraryRoots();
        for (const db::LibraryRoot& r : rows)
            roots << r.path;
        const std::optional<db::LibraryMediaItem> row = co_await database->libraryMediaItemByPath(original);
        if (row)
            itemId = row->id;
    }
    const bool sameName = ownExtension == extension;
    const QString folder = QFileInfo(original).path();
    QString newPath = original;
    if (!sameName)
        newPath = co_await freeOutputPath(folder, QFileInfo(original).completeBaseName(), extension);

    MoveIntent intent;
    intent.kind = kPhotoReplaceIntent;
    intent.from = tempPath;
    intent.to = newPath;
    Json payload = Json::object();
    payload["original"] = toJsonString(original);
    payload["temp"] = toJsonString(tempPath);
    payload["newPath"] = toJsonString(newPath);
    if (itemId)
        payload["itemId"] = *itemId;
    payload["originalBytes"] = task.bytes;
    payload["newBytes"] = newBytes;
    if (task.batchId)
        payload["batchId"] = toJsonString(*task.batchId);
    if (size) {
        payload["width"] = size->first;
        payload["height"] = size->second;
    }
    MoveJournal* journal = m_setup.journal;
    const PhotoReplaceStepHook hook = m_setup.replaceStepHook;
    photo_replace::DiskSwap onDisk{original, tempPath, newPath, folder,  sameName, roots,
                                   itemId,   intent,   payload, journal, hook};
    std::function<PhotoDiskOutcome()> disk = [onDisk]() mutable { return swapOnDisk(onDisk); };
    const PhotoDiskOutcome outcome = co_await runInPool(std::move(disk));
    switch (outcome.step) {
        case DiskStep::gone: co_return failedPhotoResult(task, QStringLiteral("The file is no longer there."));
        case DiskStep::trashFailed:
            co_return failedPhotoResult(
                task, QStringLiteral("The original could not be moved to the trash, so nothing was changed."));
        case DiskStep::renameFailed:
            co_return failedPhotoResult(
                task, QStringLiteral("The smaller picture could not be saved, so the original was put back."));
        case DiskStep::done: break;
    }
    result.outputPath = newPath;
    result.newBytes = newBytes;
    result.note = note;
    if (database) {
        const bool recorded = co_await recordReplacement(*database, original, newPath, outcome.trash, itemId,
                                                         task.bytes, newBytes, task.batchId);
        if (!recorded) {
            const QString missing =
                QStringLiteral("Undo is not available for this one; the original is in the PEL trash.");
            result.note = note ? *note + u' ' + missing : missing;
        }
        if (itemId) {
            std::optional<QSize> picture;
            if (size)
                picture = QSize(int(size->first), int(size->second));
            co_await updatePhotoLibraryRow(*database, *itemId, newPath, newBytes, picture);
        }
    }
    if (hook)
        hook(QStringLiteral("recorded"));
    if (journal && !outcome.intentId.isEmpty())
        journal->finish(outcome.intentId);
    co_return result;
}

void installPhotoReplaceRecovery(MoveJournal& journal, db::AppDatabase* database)
{
    journal.setFinisher(kPhotoConvertTempIntent, [](MoveIntent intent, MoveOutcome) -> QCoro::Task<> {
        const QString temp = intent.from;
        if (temp.endsWith(QLatin1String(".pel-convert")) && replacePresent(temp)) {
            removeFile(temp);
            logLine(kReplaceLog, QStringLiteral("removed a conversion's leftover: ") + temp);
        }
        co_return;
    });
    journal.setFinisher(kPhotoReplaceIntent, [database](MoveIntent intent, MoveOutcome) -> QCoro::Task<> {
        const Json& p = intent.payload;
        const QString original = jsonText(p, "original");
        const QString temp = jsonText(p, "temp");
        const QString newPath = jsonText(p, "newPath");
        const QString trash = jsonText(p, "trash");
        const std::optional<qint64> itemId = p.contains("itemId") ? jsonInteger(p["itemId"]) : std::nullopt;
        const qint64 originalBytes = p.contains("originalBytes") ? jsonInteger(p["originalBytes"]).value_or(0) : 0;
        const qint64 newBytes = p.contains("newBytes") ? jsonInteger(p["newBytes"]).value_or(0) : 0;
        std::optional<QString> batchId;
        if (p.contains("batchId") && p["batchId"].is_string())
            batchId = jsonText(p, "batchId");
        if (original.isEmpty() || temp.isEmpty() || newPath.isEmpty())
            co_return;
        const bool sameName = original == newPath;
        // Decided by the disk: while the new file waits under its temporary
        // name, the original never left its path.
        std::function<bool()> settle = [=]() {
            if (replacePresent(temp)) {
                if (replacePresent(original)) {
                    if (!trash.isEmpty()) {
                        replaceRemoveQuietly(trash + QStringLiteral(".meta.json"));
                        replaceRemoveQuietly(trash);
                    }
                } else if (!trash.isEmpty() && replacePresent(trash)) {
                    renameNoReplace(trash, original);
                    replaceRemoveQuietly(trash + QStringLiteral(".meta.json"));
                }
                replaceRemoveQuietly(temp);
                logLine(kReplaceLog, QStringLiteral("interrupted replacement rolled back: ") + original);
                return false;
            }
            if (trash.isEmpty() || !replacePresent(trash) || !replacePresent(newPath)) {
                logLine(kReplaceLog, QStringLiteral("interrupted replacement left as found: ") + original);
                return false;
            }
            if (!sameName && replacePresent(original) && QFileInfo(original).size() == QFileInfo(trash).size())
                removeFile(original);
            logLine(kReplaceLog, QStringLiteral("interrupted replacement completed: ") + original);
            return true;
        };
        const bool completed = co_await runInPool(std::move(settle));
        if (!completed || !database)
            co_return;
        const bool known = co_await replacementRecorded(*database, trash);
        if (!known)
            co_await recordReplacement(*database, original, newPath, trash, itemId, originalBytes, newBytes, batchId);
        if (itemId) {
            std::optional<QSize> picture;
            if (p.contains("width") && p.contains("height"))
                picture = QSize(int(jsonInteger(p["width"]).value_or(0)), int(jsonInteger(p["height"]).value_or(0)));
            co_await updatePhotoLibraryRow(*database, *itemId, newPath, newBytes, picture);
        }
    });
}

}  // namespace pel

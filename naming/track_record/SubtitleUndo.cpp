// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/SubtitleUndo.h"

#include "core/fs/FileOperations.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/access/PoolRun.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/TrackRecordEntry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace pel {

namespace subtitle_undo {

QCoro::Task<std::optional<TrackRecordEntry>> entryById(db::AppDatabase& database, qint64 id)
{
    const std::optional<TrackRecordEntry> entry =
        co_await database.selectSingle<TrackRecordEntry>(QStringLiteral("WHERE id = ?"), sqlArgs(db::Value(id)));
    co_return entry;
}

void refuseOutside(PathAccessGuard* guard, const QStringList& paths, const QString& orig)
{
    for (const QString& path : paths)
        if (!guard || guard->denialReason(path))
            throw UndoRefusal(QStringLiteral("Path outside sandbox: ") + orig);
}

struct Backup {
    bool present = false;
    QByteArray bytes;
};

}  // namespace subtitle_undo

QCoro::Task<bool> undoSubtitleRewrite(db::AppDatabase& database, PathAccessGuard* guard, qint64 entryId)
{
    using namespace subtitle_undo;
    const std::optional<TrackRecordEntry> entry = co_await entryById(database, entryId);
    if (!entry || entry->revertedAt ||
        (entry->changeType != change_type::subtitleOffset && entry->changeType != change_type::subtitleReplace))
        co_return false;
    const std::optional<Json> parsed = parseJson(entry->details.value_or(QStringLiteral("{}")));
    if (!parsed || !parsed->is_object())
        co_return false;
    const Json details = *parsed;
    if (!details.contains("backupPath") || !details["backupPath"].is_string())
        co_return false;
    const QString backupPath = jsonText(details, "backupPath");
    const QString target = entry->targetPath;
    refuseOutside(guard, {backupPath, target}, entry->originalFileName);
    std::function<Backup()> read = [backupPath] {
        Backup out;
        QFile file(backupPath);
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return out;
        out.present = true;
        out.bytes = file.readAll();
        return out;
    };
    const Backup backup = co_await db::runInPool(std::move(read));
    if (!backup.present)
        co_return false;
    const bool sizeDiffers = details.contains("backupSize") && details["backupSize"].is_number_integer() &&
                             details["backupSize"].get<qint64>() != backup.bytes.size();
    const bool digestDiffers =
        details.contains("backupSha256") && details["backupSha256"].is_string() &&
        jsonText(details, "backupSha256") !=
            QString::fromLatin1(QCryptographicHash::hash(backup.bytes, QCryptographicHash::Sha256).toHex());
    if (sizeDiffers || digestDiffers)
        throw SubtitleBackupChangedError(QStringLiteral("its backup, ") + QFileInfo(backupPath).fileName() +
                                         QStringLiteral(", has changed since PEL made it, so it was not restored. "
                                                        "The subtitle is as it is now."));
    const QByteArray bytes = backup.bytes;
    // Whole or not at all: a crash mid-write leaves the subtitle as it was.
    std::function<FsResult()> write = [target, bytes] { return writeFileAtomically(target, bytes); };
    const FsResult written = co_await db::runInPool(std::move(write));
    if (!written.ok()) {
        logLine(QStringLiteral("SubtitleTrackRecordService"), QStringLiteral("undo failed for ") +
                                                                   QString::number(entryId) + QStringLiteral(": ") +
                                                                   written.message());
        co_return false;
    }
    // The restored backup predates the later rewrites of the file as well.
    co_await database.execute(
        QStringLiteral("UPDATE track_record_entries SET reverted_at = ? WHERE reverted_at IS NULL AND "
                       "(id = ? OR (id > ? AND change_type IN ('subtitle_offset', 'subtitle_replace') AND "
                       "target_path = ?))"),
        sqlArgs(db::Value(db::dateTimeToStoredSeconds(QDateTime::currentDateTime())), db::Value(entryId),
                db::Value(entryId), db::Value(target)),
        db::TableUpdate{QStringLiteral("track_record_entries"), db::UpdateKind::Update});
    co_return true;
}

QCoro::Task<bool> undoSubtitleRescue(db::AppDatabase& database, PathAccessGuard* guard, qint64 entryId)
{
    using namespace subtitle_undo;
    std::optional<TrackRecordEntry> entry = co_await entryById(database, entryId);
    if (!entry || entry->revertedAt || entry->changeType != change_type::subtitleRescue)
        co_return false;
    const QString target = entry->targetPath;
    refuseOutside(guard, {target}, entry->newFileName);
    std::function<std::optional<FsResult>()> remove = [target]() -> std::optional<FsResult> {
        if (!QFileInfo(target).isFile())
            return std::nullopt;
        return removeFile(target);
    };
    const std::optional<FsResult> removed = co_await db::runInPool(std::move(remove));
    if (!removed)
        co_return false;
    if (!removed->ok()) {
        logLine(QStringLiteral("SubtitleRescueService"), QStringLiteral("undo failed for ") +
                                                              QString::number(entryId) + QStringLiteral(": ") +
                                                              removed->message());
        co_return false;
    }
    entry->revertedAt = QDateTime::currentDateTime();
    co_await database.upsertTrackRecordEntry(*entry);
    co_return true;
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/SubtitleOffsetWriter.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/queries/SubtitleQueries.h"
#include "subtitles/timing/AudioSync.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace pel {

namespace {

// Applies a measured offset to a subtitle file while keeping a copy of the old content and a
// database record that links the two. The shifted bytes are computed first, then the backup is
// written, then the record, and only then is the subtitle replaced, so a refusal or a failure in
// an earlier step leaves the subtitle as it was. File work is handed to a pool, while the
// coroutines await the database, the audit hook and the preferences. Records written by one run
// are read by later ones to keep their backup names from being reused.
std::atomic<qint64> g_replaceCounter{0};

// The name extends the target's own path, so the temporary file sits in the same directory and a
// rename need not cross file systems. The process id separates running programs, and the counter
// separates calls made within the same millisecond.
QString replaceTempPath(const QString& path)
{
    return path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
           QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + QLatin1Char('-') +
           QString::number(++g_replaceCounter) + QStringLiteral(".tmp");
}

void writeAndSync(QFile& file, const QByteArray& bytes)
{
    // The order matters: flush hands Qt's buffer to the system, and fsync then waits for the
    // system to put it on disk. A short write counts as a failure too.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        throw PelError(file.errorString().isEmpty() ? QString::fromLocal8Bit(std::strerror(errno))
                                                    : file.errorString());
}

// The result of the removal is ignored, so that cleanup inside a catch block does not replace the
// error being rethrown.
void removeQuietly(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

// The backup written under the first free name; throws PelError.
SubtitleBackup writeBackupSync(const QString& subtitlePath, const QSet<QString>& reserved)
{
    QFile source(subtitlePath);
    if (!source.open(QIODevice::ReadOnly))
        throw PelError(source.errorString());
    const QByteArray bytes = source.readAll();
    source.close();
    for (int n = 1; n <= 9999; ++n) {
        const QString candidate = subtitleBackupCandidate(subtitlePath, n);
        // A name claimed by a record is passed over even when no file of that name is on disk, so
        // an older record never ends up pointing at a newer backup.
        if (reserved.contains(candidate))
            continue;
        QFile file(candidate);
        // NewOnly makes the test for a free name and the creation one step, so a file that appears
        // in between is not overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Tells a taken name, which moves on to the next number, from a real error such as an
            // unwritable directory, which throws. The symlink test is needed because exists()
            // follows links and reports false for a dangling one.
            if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
                continue;
            throw PelError(file.errorString());
        }
        try {
            writeAndSync(file, bytes);
        } catch (...) {
            file.close();
            removeQuietly(candidate);
            throw;
        }
        // Setting the time needs an open file, so it comes before close().
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        file.close();
        return SubtitleBackup{candidate, sha256Hex(bytes), bytes.size()};
    }
    throw PelError(QStringLiteral("There are too many backups of ") + subtitlePath + QStringLiteral(" already."));
}

}  // namespace

// Named rather than anonymous: coroutine frames hold it.
namespace offset_writer_detail {

// Either `refusal` is set and `bytes` stays empty, or `refusal` is empty and `bytes` holds the
// whole new file content.
struct ShiftPlan {
    std::optional<SubtitleOffsetOutcome> refusal;
    QByteArray bytes;
};

ShiftPlan planShift(const QString& path, double offset, std::optional<double> from, std::optional<double> until)
{
    ShiftPlan plan;
    // Takes what follows the last dot, lower-cased: "/a/Film.en.SRT" gives "srt".
    const QString format = path.section(QLatin1Char('.'), -1).toLower();
    if (!isShiftableSubtitleExtension(format)) {
        plan.refusal = SubtitleOffsetOutcome::unsupportedFormat;
        return plan;
    }
    const auto [text, encoding] = readSubtitleFile(path);
    // `until` is passed on only together with `from`; without a start the whole file is shifted.
    const SubtitleShift shifted =
        from ? shiftSubtitleText(text, format, offset, from, until) : shiftSubtitleText(text, format, offset);
    if (shifted.second == 0) {
        plan.refusal = SubtitleOffsetOutcome::nothingToShift;
        return plan;
    }
    // Reuses the encoding found while reading, so the shift does not turn the file into another
    // one.
    plan.bytes = encodeSubtitleText(shifted.first, encoding);
    return plan;
}

}  // namespace offset_writer_detail

using offset_writer_detail::planShift;
using offset_writer_detail::ShiftPlan;

// For "a.srt", n = 1 gives "a.srt.bak" and n = 2 gives "a.srt.2.bak". The number is filled in
// before the parts are joined, so a "%1" in the path itself stays untouched.
QString subtitleBackupCandidate(const QString& subtitlePath, int n)
{
    return n <= 1 ? subtitlePath + QStringLiteral(".bak") : subtitlePath + QStringLiteral(".%1.bak").arg(n);
}

void replaceFileAtomicallySync(const QString& path, const QByteArray& bytes)
{
    const QString temp = replaceTempPath(path);
    try {
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw PelError(file.errorString());
        writeAndSync(file, bytes);
        file.close();
    } catch (...) {
        removeQuietly(temp);
        throw;
    }
    // The rename puts the finished file in place in one step. If it fails, the bytes are written
    // into the existing target instead.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        try {
            QFile target(path);
            if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw PelError(target.errorString());
            writeAndSync(target, bytes);
        } catch (...) {
            removeQuietly(temp);
            throw;
        }
    }
    // After a successful rename there is nothing left under this name; after the fallback write
    // this deletes the leftover copy.
    removeQuietly(temp);
}

QCoro::Task<> replaceFileAtomically(QString path, QByteArray bytes)
{
    // The lambda holds its own copies, so the pool thread does not depend on the caller's data.
    const std::function<void()> write = [path, bytes] { replaceFileAtomicallySync(path, bytes); };
    return runInPool(write);
}

QCoro::Task<QSet<QString>> SubtitleTrackRecordService::reservedBackupPaths(QString subtitlePath)
{
    const QList<db::TrackRecordEntry> rows = co_await db::openSubtitleChangesAt(m_db, subtitlePath);
    QSet<QString> reserved;
    for (const db::TrackRecordEntry& row : rows) {
        reserved.insert(row.sourcePath);
        if (!row.details)
            continue;
        // Details that cannot be parsed are skipped; the row's source path has been reserved by
        // then.
        try {
            const Json details = Json::parse(row.details->toStdString());
            if (details.is_object() && details.contains("backupPath") && details["backupPath"].is_string())
                reserved.insert(jsonText(details, "backupPath"));
        } catch (const std::exception&) {
        }
    }
    co_return reserved;
}

QCoro::Task<SubtitleBackup> SubtitleTrackRecordService::makeBackup(QString subtitlePath)
{
    // The names are fetched before entering the pool, so the file job needs no database access.
    const QSet<QString> reserved = co_await reservedBackupPaths(subtitlePath);
    const std::function<SubtitleBackup()> write = [subtitlePath, reserved] {
        return writeBackupSync(subtitlePath, reserved);
    };
    const SubtitleBackup backup = co_await runInPool(write);
    co_return backup;
}

QCoro::Task<qint64> SubtitleTrackRecordService::recordOffsetChange(SubtitleBackup backup,
                                                                   std::optional<QString> batchId, qint64 matchedPairs,
                                                                   double confidence, double offset, QString source,
                                                                   QString subtitlePath, qint64 totalCues)
{
    Json details = Json::object();
    details["offsetSeconds"] = offset;
    details["confidence"] = confidence;
    details["matchedPairs"] = matchedPairs;
    details["totalCues"] = totalCues;
    details["backupPath"] = backup.path.toStdString();
    details["backupSha256"] = backup.sha256.toStdString();
    details["backupSize"] = backup.size;
    details["source"] = source.toStdString();
    details["schemaVersion"] = 1;
    const QFileInfo subtitle(subtitlePath);
    db::TrackRecordEntry entry;
    // The record runs from backup to subtitle: the source is the saved copy and the target is the
    // shifted file. `reservedBackupPaths` relies on this when it reserves each row's source path.
    entry.sourcePath = backup.path;
    entry.targetPath = subtitlePath;
    entry.originalFileName = backup.path.section(QLatin1Char('/'), -1);
    entry.newFileName = subtitle.fileName();
    entry.sourceDirectory = subtitle.path();
    entry.changedAt = QDateTime::currentDateTime();
    entry.source = QStringLiteral("Subtitle Manager");
    entry.changeType = QStringLiteral("subtitle_offset");
    entry.details = QString::fromStdString(details.dump());
    entry.batchId = batchId;
    const qint64 id = co_await m_db.upsertTrackRecordEntry(entry);
    co_return id;
}

QCoro::Task<> forgetSyncResult(PreferencesAccess& preferences, QString subtitlePath, QString videoPath)
{
    co_await audioSyncCacheKey(videoPath, subtitlePath).remove(preferences);
}

QCoro::Task<SubtitleOffsetOutcome> applySubtitleOffset(db::AppDatabase& database, PreferencesAccess* preferences,
                                                       SubtitleAuditHook audit, SubtitleOffsetRequest request)
{
    const AudioSyncResult result = request.result;
    const double offset = result.suggestedOffset;
    // The sign does not matter, and exactly half a second passes: 0.4 and -0.4 stop here, -0.5
    // goes on.
    if (offset == 0 || std::abs(offset) < 0.5)
        co_return SubtitleOffsetOutcome::belowThreshold;
    const QString path = result.subtitlePath;
    const std::optional<double> from = request.from;
    // An end without a start is dropped, so such a request shifts the whole file.
    const std::optional<double> until = request.from ? request.until : std::nullopt;
    const std::function<ShiftPlan()> plan = [path, offset, from, until] {
        return planShift(path, offset, from, until);
    };
    // Planning comes before the backup, so a refused request leaves neither a backup nor a record
    // behind.
    const ShiftPlan shifted = co_await runInPool(plan);
    if (shifted.refusal)
        co_return *shifted.refusal;

    SubtitleTrackRecordService records(database);
    const SubtitleBackup backup = co_await records.makeBackup(path);
    // A ranged shift is recorded as "segment", whereas the audit details below keep the source
    // given in the request.
    const QString recordedSource = from ? QStringLiteral("segment") : request.source;
    try {
        co_await records.recordOffsetChange(backup, request.batchId, result.matchedPairs, result.confidence, offset,
                                            recordedSource, path, result.totalCues);
    } catch (...) {
        // Without a record the backup would be an orphan, so it is deleted; the subtitle has not
        // been touched yet. The removal is a plain call because a catch block cannot contain
        // co_await.
        removeQuietly(backup.path);
        throw;
    }
    co_await replaceFileAtomically(path, shifted.bytes);

    if (audit) {
        Json details = Json::object();
        details["video"] = result.videoPath.toStdString();
        details["offsetSeconds"] = offset;
        details["confidence"] = result.confidence;
        details["matchedPairs"] = result.matchedPairs;
        details["totalCues"] = result.totalCues;
        details["backupPath"] = backup.path.toStdString();
        details["source"] = request.source.toStdString();
        // The subtitle is already replaced at this point, so a failing audit is only logged and
        // the outcome stays `applied`.
        try {
            co_await audit(QStringLiteral("subtitle_offset_applied"), path, details);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[AudioSync]"),
                    QStringLiteral("subtitle_offset_applied audit log write failed: ") + errorText(error));
        }
    }
    // The stored result was measured on the old timing, so it is dropped once the shift is on
    // disk. A null `preferences` skips this step.
    if (preferences) {
        try {
            co_await forgetSyncResult(*preferences, path, result.videoPath);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[AudioSync]"),
                    QStringLiteral("subtitle_offset cache invalidation failed: ") + errorText(error));
        }
    }
    co_return SubtitleOffsetOutcome::applied;
}

}  // namespace pel

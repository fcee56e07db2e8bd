// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/TrashService.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/types/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "library/scan/ScanSupport.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "naming/track_record/TrashCalls.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace pel {

namespace {

const QString kService = QStringLiteral("TrashService");
const QString kTrashFolder = QStringLiteral(".pel-trash");
const QString kSidecarEnd = QStringLiteral(".meta.json");

QString trashFolderOf(const QString& root)
{
    return lexicalCanonicalPath(root + u'/' + kTrashFolder);
}

// Regular files under `folder` (links not followed) that are not sidecars.
int countTrashedFiles(const QString& folder)
{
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
        if (seen.contains(folder))
            continue;
        seen.insert(folder);
        if (QFileInfo(folder).fileName() != kTrashFolder || !QFileInfo(folder).isDir())
            continue;
        out << folder;
    }
    return out;
}

bool removeRecursively(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

}  // namespace

// Named, not anonymous: a coroutine frame holds these.
namespace trash_detail {

struct RestoreOutcome {
    std::optional<QString> target;
    QString failure;
};

RestoreOutcome putBack(const QString& from, const QString& original)
{
    RestoreOutcome out;
    if (!QFileInfo(from).isFile() || !isInTrashFolder(from))
        return out;
    const QString target = TrashService::freeRestoreTarget(original);
    rememberRestoredPath(target);
    if (const FsResult made = makeFolders(QFileInfo(target).path()); !made.ok()) {
        out.failure = made.message();
        return out;
    }
    if (const FsResult moved = renameNoReplace(from, target); !moved.ok()) {
        out.failure = moved.message();
        return out;
    }
    QFile::remove(from + kSidecarEnd);
    out.target = target;
    return out;
}

}  // namespace trash_detail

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

QString TrashEntry::name() const
{
    return QFileInfo(path).fileName();
}

bool isInTrashFolder(const QString& path)
{
    const QStringList parts = lexicalCanonicalPath(path).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (parts[i] == kTrashFolder)
            return true;
    return false;
}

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
    return preferences.getBool(QStringLiteral("trash_enabled")).value_or(true);
}

qint64 retentionDays(const PreferencesAccess& preferences)
{
    return preferences.getInt(QStringLiteral("trash_retention_days")).value_or(30);
}

QCoro::Task<std::optional<QString>> moveToTrashRecorded(db::AppDatabase& database, QString path,
                                                        TrashMoveOptions options)
{
    const QList<db::LibraryRoot> rows = co_await database.allLibraryRoots();
    QStringList roots;
    for (const db::LibraryRoot& r : rows)
        roots << r.path;
    const std::optional<qint64> itemId = options.itemId;
    const std::optional<QString> original = options.originalPath;
    std::function<std::optional<QString>()> moving = [path, roots, itemId, original] {
        return moveIntoTrashFolder(path, roots, itemId, original);
    };
    const std::optional<QString> moved = co_await runInPool(std::move(moving));
    if (!moved)
        co_return std::nullopt;
    const QString recorded = original ? *original : lexicalCanonicalPath(path);
    try {
        Json details = Json::object();
        details["schemaVersion"] = 1;
        if (itemId)
            details["itemId"] = *itemId;
        if (options.details.is_object())
            for (auto it = options.details.begin(); it != options.details.end(); ++it)
                details[it.key()] = it.value();
        TrackRecordEntry entry = makeTrackRecordEntry(recorded, *moved, QStringLiteral("trash"), options.source,
                                                      QString::fromUtf8(dumpJson(details, -1)), options.batchId);
        co_await database.upsertTrackRecordEntry(entry);
    } catch (const std::exception& error) {
        logLine(kService,
                QStringLiteral("track record write failed for ") + *moved + QStringLiteral(": ") + errorText(error));
    }
    co_return moved;
}

QCoro::Task<std::optional<QString>> trashFile(db::AppDatabase& database, const PreferencesAccess& preferences,
                                              QString path, TrashMoveOptions options)
{
    std::function<bool()> looking = [path] { return QFileInfo(path).isFile(); };
    const bool exists = co_await runInPool(std::move(looking));
    if (!exists)
        co_return std::nullopt;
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
        moved = co_await moveToTrashRecorded(database, path, options);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logLine(kService, QStringLiteral("trash move failed for ") + path + QStringLiteral(": ") + failure);
        throw TrashMoveFailure(path, failure);
    }
    co_return moved;
}

TrashEntry readEntry(const QString& file)
{
    TrashEntry entry;
    entry.path = file;
    bool timeTaken = false;
    const QString sidecar = entry.sidecarPath();
    if (QFileInfo::exists(sidecar)) {
        QFile f(sidecar);
        QString failure;
        std::optional<Json> doc;
        if (!f.open(QIODevice::ReadOnly))
            failure = f.errorString();
        else
            doc = parseJson(f.readAll(), &failure);
        if (!failure.isEmpty() || !doc) {
            logLine(kService, QStringLiteral("bad sidecar for ") + file + QStringLiteral(": ") +
                                  (failure.isEmpty() ? QStringLiteral("not JSON") : failure));
        } else if (doc->is_object() && doc->contains("schema") && (*doc)["schema"] == "pel-trash-entry" &&
                   doc->contains("version") && (*doc)["version"].is_number_integer() &&
                   (*doc)["version"].get<qint64>() <= 1) {
            const Json& j = *doc;
            // Facts are taken in order; a bad one ends the reading.
            if (j.contains("originalPath") && !j["originalPath"].is_null() && !j["originalPath"].is_string()) {
                logLine(kService,
                        QStringLiteral("bad sidecar for ") + file + QStringLiteral(": originalPath is not a text"));
            } else {
                if (j.contains("originalPath") && j["originalPath"].is_string())
                    entry.originalPath = jsonText(j, "originalPath");
                const QString when =
                    j.contains("deletedAt") && j["deletedAt"].is_string() ? jsonText(j, "deletedAt") : QString();
                QDateTime parsed = QDateTime::fromString(when, Qt::ISODateWithMs);
                if (!parsed.isValid())
                    parsed = QDateTime::fromString(when, Qt::ISODate);
                if (!parsed.isValid()) {
                    logLine(kService,
                            QStringLiteral("bad sidecar for ") + file + QStringLiteral(": deletedAt does not parse"));
                } else {
                    entry.deletedAt = parsed;
                    timeTaken = true;
                    if (j.contains("itemId") && j["itemId"].is_number_integer())
                        entry.itemId = j["itemId"].get<qint64>();
                    else if (j.contains("itemId") && !j["itemId"].is_null())
                        logLine(kService, QStringLiteral("bad sidecar for ") + file +
                                              QStringLiteral(": itemId is not an integer"));
                }
            }
        }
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

QList<TrashEntry> listEntries(const QStringList& rootPaths)
{
    QList<TrashEntry> out;
    for (const QString& folder : trashFoldersOf(rootPaths)) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isSymLink() || !info.isFile() || info.fileName().endsWith(kSidecarEnd))
                continue;
            out << readEntry(info.filePath());
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TrashEntry& a, const TrashEntry& b) { return a.deletedAt > b.deletedAt; });
    return out;
}

QString freeRestoreTarget(const QString& originalPath)
{
    if (!QFileInfo::exists(originalPath) && !QFileInfo(originalPath).isSymLink())
        return originalPath;
    const QFileInfo info(originalPath);
    const QString folder = info.path();
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    QString target = folder + u'/' + stem + QStringLiteral(" (restored)") + ext;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder + u'/' + stem + QStringLiteral(" (restored %1)").arg(n) + ext;
    return target;
}

QCoro::Task<std::optional<QString>> restore(TrashEntry entry, db::AppDatabase* database)
{
    if (!entry.originalPath || entry.originalPath->isEmpty())
        co_return std::nullopt;
    const QString from = entry.path;
    const QString original = *entry.originalPath;
    std::function<trash_detail::RestoreOutcome()> putting = [from, original] {
        return trash_detail::putBack(from, original);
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
            Json details = Json::object();
            details["schemaVersion"] = 1;
            if (entry.itemId)
                details["itemId"] = *entry.itemId;
            TrackRecordEntry record =
                makeTrackRecordEntry(from, target, QStringLiteral("trash_restore"), QStringLiteral("Trash"),
                                     QString::fromUtf8(dumpJson(details, -1)));
            co_await database->upsertTrackRecordEntry(record);
        } catch (const std::exception& error) {
            logLine(kService, QStringLiteral("track record write failed for ") + target + QStringLiteral(": ") +
                                  errorText(error));
        }
        try {
            const QString sql = QStringLiteral(
                "SELECT details FROM track_record_entries WHERE change_type = 'trash' AND "
                "LOWER(target_path) = LOWER(?) ORDER BY id DESC LIMIT 1");
            const db::Values args{db::Value(from)};
            const db::QueryResult rows = co_await database->select(sql, args);
            if (!rows.rows.empty() && rows.rows.front().front().isText()) {
                const QString details = rows.rows.front().front().text();
                co_await restoreTrashedLibraryRow(*database, details, target);
            }
        } catch (const std::exception& error) {
            logLine(kService,
                    QStringLiteral("library row not restored for ") + target + QStringLiteral(": ") + errorText(error));
        }
    }
    co_return target;
}

bool deleteForGood(const TrashEntry& entry)
{
    if (!isInTrashFolder(entry.path))
        return false;
    const QFileInfo file(entry.path);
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
        total += countTrashedFiles(folder);
        const QFileInfoList children =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& child : children)
            if (!removeRecursively(child.filePath()))
                logLine(kService, QStringLiteral("empty failed for ") + folder + QStringLiteral(": cannot remove ") +
                                      child.fileName());
    }
    return total;
}

int purgeExpired(const QStringList& rootPaths, qint64 retentionDays, const QDateTime& now)
{
    static const QRegularExpression dayName(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QDateTime cutoff = now.addSecs(-retentionDays * 24 * 3600);
    int total = 0;
    for (const QString& folder : trashFoldersOf(rootPaths)) {
        QDir dir(folder);
        if (!dir.isReadable())
            throw PelError(QStringLiteral("cannot list ") + folder);
        const QFileInfoList children = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo& child : children) {
            if (child.isSymLink())
                continue;
            const QRegularExpressionMatch m = dayName.match(child.fileName());
            if (!m.hasMatch())
                continue;
            const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (!day.isValid())
                continue;
            if (QDateTime(day, QTime(0, 0), now.timeSpec()) > cutoff)
                continue;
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
    return [database, preferences, now]() -> QCoro::Task<std::optional<qint64>> {
        if (!TrashService::isEnabled(*preferences))
            co_return 0;
        const qint64 days = TrashService::retentionDays(*preferences);
        const QList<db::LibraryRoot> rows = co_await database->allLibraryRoots();
        QStringList roots;
        for (const db::LibraryRoot& r : rows)
            roots << r.path;
        const QDateTime at = now ? now() : QDateTime::currentDateTime();
        std::function<int()> purging = [roots, days, at] { return TrashService::purgeExpired(roots, days, at); };
        const int purged = co_await runInPool(std::move(purging));
        if (purged > 0)
            logLine(QStringLiteral("Trash cleanup"), QStringLiteral("purged %1 expired file(s)").arg(purged));
        co_return purged;
    };
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's trash: files set aside in a ".pel-trash" folder inside their
// library root, in a folder per day, beside a ".meta.json" sidecar. It keeps
// no state; every call works on the disk, the settings and the database.

#include "core/json/Json.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace pel {

class PreferencesAccess;
namespace db {
class AppDatabase;
}

// A failed move into the trash: the file was left where it is.
class TrashMoveFailure : public std::runtime_error {
public:
    TrashMoveFailure(QString path, QString reason);
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    QString text() const;

private:
    QString m_path;
    QString m_reason;
};

struct TrashMoveOptions {
    Json details = Json::object();   // extra keys of the Track Record details
    std::optional<QString> batchId;  // the Track Record batch
    std::optional<qint64> itemId;    // the library item's id
    QString source = QStringLiteral("Trash");
    std::optional<QString> originalPath;  // the path to record and restore to
};

// One file in a trash folder, as listed.
struct TrashEntry {
    QString path;
    std::optional<QString> originalPath;
    QDateTime deletedAt;
    std::optional<qint64> itemId;
    qint64 size = 0;

    QString name() const;
    QString sidecarPath() const { return path + QStringLiteral(".meta.json"); }
};

using TrashClock = std::function<QDateTime()>;

// True when a folder component (not the last) is exactly ".pel-trash".
bool isInTrashFolder(const QString& path);

namespace TrashService {

bool isEnabled(const PreferencesAccess& preferences);
qint64 retentionDays(const PreferencesAccess& preferences);

// Into the trash with a Track Record entry, or deleted for good when the
// trash is off (then the path itself comes back). None when no file is there.
// Throws TrashMoveFailure when the move fails, the system's failure when a
// deletion for good does.
QCoro::Task<std::optional<QString>> trashFile(db::AppDatabase& database, const PreferencesAccess& preferences,
                                              QString path, TrashMoveOptions options = {});
// Always into the trash, with its Track Record entry; failures pass through.
QCoro::Task<std::optional<QString>> moveToTrashRecorded(db::AppDatabase& database, QString path,
                                                        TrashMoveOptions options);

// The trash folders of the roots, newest deletion first (blocking).
QList<TrashEntry> listEntries(const QStringList& rootPaths);
TrashEntry readEntry(const QString& file);
// Puts the file back (beside a taken name with "(restored)"), its library row
// and a "trash_restore" entry when a database is given. None when not restored.
QCoro::Task<std::optional<QString>> restore(TrashEntry entry, db::AppDatabase* database);
bool deleteForGood(const TrashEntry& entry);
int emptyAll(const QStringList& rootPaths);
// Removes the day folders at or before now minus the retention; counts their
// files. Throws when a trash folder cannot be listed.
int purgeExpired(const QStringList& rootPaths, qint64 retentionDays, const QDateTime& now);

// The name a restore takes when the original path is taken.
QString freeRestoreTarget(const QString& originalPath);

}  // namespace TrashService

// The body of the scheduler's "trash_cleanup" job.
jobs::JobBody trashCleanupJobBody(std::shared_ptr<db::AppDatabase> database,
                                  std::shared_ptr<PreferencesAccess> preferences, TrashClock now = {});

// "1023 B", "1 KB", "1.0 MB", "1.00 GB".
QString formatFileSize(qint64 bytes);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps the library's episode and film rows honest about files that left
// their place, without touching a file: a file found elsewhere (by content
// or by name) is followed, a likely rename waits for the user, anything else
// is flagged missing. Flagged rows whose approved removal time has passed go,
// unless their file is back or their drive is unplugged.

#include "jobs/scheduler/BackgroundJobRegistry.h"
#include "library/storage/StorageHealth.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class LibraryScanController;
class PreferencesAccess;
class StorageHealthSources;
namespace db {
class AppDatabase;
}

enum class SmartPurgeVerdict { moved, renamed, missing };

struct SmartPurgeFinding {
    QString kind;  // "episode" or "movie"
    qint64 id = 0;
    QString oldPath;
    std::optional<QString> newPath;
    QString oldFileName;
    std::optional<QString> newFileName;
    SmartPurgeVerdict verdict = SmartPurgeVerdict::missing;
    bool operator==(const SmartPurgeFinding&) const = default;
};

struct SmartPurgeResult {
    QList<SmartPurgeFinding> repointed;
    QList<SmartPurgeFinding> pendingReconcile;
    QList<SmartPurgeFinding> flaggedMissing;
    SkippedRootsTally skipped;
    qsizetype total() const { return repointed.size() + pendingReconcile.size() + flaggedMissing.size(); }
};

struct LibraryFileIndex {
    QHash<QString, QString> byName;     // lower-case base name -> canonical path
    QHash<qint64, QStringList> bySize;  // wanted size -> canonical paths, in the order found
};

inline constexpr qint64 kRemovalGraceSeconds = 15 * 24 * 3600;

// 0 for equal texts, 1 when either is empty, else the edit distance over the
// longer length.
double fileNameDistance(const QString& a, const QString& b);
// Blocking. Roots that do not exist are skipped; links are never followed.
// `wantedNames` (lower case) limits `byName` to those names; none: every name.
LibraryFileIndex buildLibraryFileIndex(const QStringList& roots, const QSet<qint64>& wantedSizes,
                                       const std::optional<QSet<QString>>& wantedNames = std::nullopt);

// What one missing row's file became. `fingerprints` is the run's cache.
struct MissingRowFacts {
    QString kind;
    qint64 id = 0;
    QString path;
    QString fileName;
    std::optional<qint64> size;
    std::optional<QString> hash;
};
QCoro::Task<SmartPurgeFinding> classifyMissingFile(MissingRowFacts row, const LibraryFileIndex& index,
                                                   std::shared_ptr<QHash<QString, QString>> fingerprints);

struct SmartPurgeLinks {
    std::shared_ptr<db::AppDatabase> database;  // required
    PreferencesAccess* preferences = nullptr;   // required
    LibraryScanController* scans = nullptr;     // none: only the purge's own runs count as busy
    StorageHealth* health = nullptr;            // none: every folder counts as reachable
    StorageHealthSources* sources = nullptr;
    std::function<QCoro::Task<>()> waitWhilePaused;
    std::function<void()> refreshStatsCache;
    std::function<QDateTime()> now;
};

class SmartPurgeService : public QObject {
    Q_OBJECT
public:
    explicit SmartPurgeService(SmartPurgeLinks links, QObject* parent = nullptr);

    // A scan of the controller or a purge of this service runs.
    bool busy() const;
    QCoro::Task<SmartPurgeResult> smartPurge();
    // At most once a day (an hour when urgent); true when it started a run.
    QCoro::Task<bool> maybeAutoSmartPurge(bool urgent = false);
    // The `missing` findings get a removal time 15 days ahead; the rows scheduled.
    QCoro::Task<qint64> scheduleMissingEntryRemoval(QList<SmartPurgeFinding> findings);
    // A possible rename accepted (the row follows the file) or removed (the
    // row goes, unless its drive is unplugged); true when it acted.
    QCoro::Task<bool> reconcilePossibleRename(SmartPurgeFinding finding, bool accept);

signals:
    void busyChanged(bool busy);

private:
    QDateTime now() const;
    QCoro::Task<SmartPurgeResult> run();

    SmartPurgeLinks m_links;
    bool m_running = false;
};

// The scheduler's "move_detection": an automatic run at the normal period.
jobs::JobBody moveDetectionJobBody(SmartPurgeService* service);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small services a root scan leans on: the file identity that ties hard links
// together, the subtitle files beside a video, the put-back registry, the
// existence test of many paths, and the hooks into later subsystems.

#include "core/json/Json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

struct FileIdentity {
    QString identity;  // "<device hex>:<inode hex>"
    qint64 linkCount = 1;
    bool operator==(const FileIdentity&) const = default;
};

// From the file's status; nothing when it cannot be read. Blocking.
std::optional<FileIdentity> fileIdentity(const QString& path);
// The identity of a status already read.
FileIdentity fileIdentityOf(quint64 device, quint64 inode, qint64 linkCount);

struct SubtitleSidecar {
    QString path;
    std::optional<QString> language;
};

namespace SubtitleSidecars {
// Subtitle files beside the video whose stem equals the video's stem or
// starts with it and a dot. `folderNames` gives the names in a folder (a scan
// passes its per-scan cache); empty when the folder does not exist.
QList<SubtitleSidecar> listForVideo(const QString& videoPath,
                                    const std::function<QStringList(const QString& folder)>& folderNames);
QList<SubtitleSidecar> listForVideo(const QString& videoPath);
// The name ends in one of the subtitle extensions a sidecar can have.
bool hasSidecarExtension(const QString& fileName);
}  // namespace SubtitleSidecars

// Names of the regular files and links in a folder (blocking); empty when it
// cannot be listed.
QStringList folderEntryNames(const QString& folder);
// The names among those that a subtitle sidecar can have (blocking), with a
// look at an entry's status only for those.
QStringList sidecarNamesIn(const QString& folder);

// Files the program put back itself (trash restore, undo) in the last 120 s.
void rememberRestoredPath(const QString& path);
void pruneRestoredPaths();
bool isPutBackByProgram(const QString& path);

// Why a folder cannot be reached (the storage-health entry that holds a path).
struct UnreachableRoot {
    QString shortLabel;
    QString description;
};
// Nothing when the path's storage is reachable or unknown.
using ReachabilityCheck = std::function<std::optional<UnreachableRoot>(const QString& path)>;

// The paths that exist, tested on the pool; paths under an unreachable root
// are left out. Throws "Cannot check existence of file" when a test fails.
QCoro::Task<QSet<QString>> existingUnknownPaths(QStringList paths, ReachabilityCheck unreachableRootFor);
// The same test of one path, blocking: whether it exists (a dangling link
// does); throws as above when the test itself fails.
bool pathExistsOnDisk(const QString& path);

// The later subsystems a scan calls into. Each hook is optional; when one is
// not installed the call does nothing and says so in the log.
struct ScanHooks {
    std::function<QCoro::Task<>(int newFiles, QString rootPath)> postIndex;
    // `skipped`: files left out because their names are not valid UTF-8 text.
    std::function<void(QString rootPath, int newFiles, int skipped)> libraryScanComplete;
    std::function<void(QString rootPath, int newFiles)> pipelineAfterScan;
    std::function<void()> refreshStatsCache;
    std::function<void()> dailyStatsSnapshotCheck;
    std::function<std::optional<QDateTime>(QString path)> photoTakenDate;
    std::function<std::optional<QDateTime>(QString path)> videoCaptureDate;
    std::function<void(const QString& action, const QString& target, const Json& details)> audit;
};

}  // namespace pel

#include "core/work/PoolRun.h"

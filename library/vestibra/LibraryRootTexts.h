// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Library roots as the settings page and its notices speak of them: the
// kinds, the overlap rule, the guess of a new folder's kind and the texts of
// scan results, progress and run summaries.

#include "library/scan/ScanRegistry.h"
#include "library/scan/ScanState.h"
#include "core/types/LibraryEnums.h"
#include "library/scan/ScanEnums.h"
#include "library/vestibra/VestibraEnums.h"
#include "core/types/NoticeSeverity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace pel {

struct LibraryRootKind {
    QString code;
    QString label;
    QString description;
};
// "TV", "Movie", "Home", "Media", in the order every list shows them.
const QList<LibraryRootKind>& libraryRootKinds();
QString libraryRootKindLabel(const QString& code);
// Pure: the guess from the folder's and its parent's names ("All" when none fits).
QString guessLibraryRootKind(const QString& folderPath);
// The guess when it is one of the four kinds, else "Media".
QString defaultLibraryRootKind(const QString& folderPath);

QString normalizeRootPath(const QString& path);
// The last segment, a trailing separator ignored.
QString rootBaseName(const QString& path);

struct RootOverlapHit {
    RootOverlap overlap = RootOverlap::same;
    QString existingPath;  // as stored
    bool operator==(const RootOverlapHit&) const = default;
};
std::optional<RootOverlapHit> findRootOverlap(const QString& newPath, const QStringList& existingPaths);
QString rootOverlapMessage(const RootOverlapHit& hit);
// Why a folder cannot be a root at all ("/" and the system's own folders).
inline constexpr auto kSystemFolderRootRefusal =
    "That folder holds the system's own files, so it cannot be a library root. Choose the folder that holds your "
    "media.";

QString scanCountsText(int newFiles, int missing, int back);
QString rootScanResultText(const RootScanResult& result, const QString& rootName);
// Which files a scan passed over because their names are not valid UTF-8, and
// what to do; empty when none was.
QString undecodableNamesText(const QStringList& paths, const QString& then = QStringLiteral("scan again"));
QString undecodableNamesTitle(int count);
NoticeSeverity rootScanResultSeverity(RootScanStatus status);
// The severity of a result: a scan that passed over files warns.
NoticeSeverity rootScanResultSeverity(const RootScanResult& result);

struct ScanRunSummary {
    int scanned = 0;
    int newFiles = 0;
    int missing = 0;
    int back = 0;
    QStringList alreadyRunning;
    QStringList refused;
    QStringList stopped;
    QStringList skippedPaths;
    void record(const QString& rootName, const RootScanResult& result);
    QString title() const;
    std::optional<QString> details() const;
    NoticeSeverity severity() const;
    // How long its notice stays.
    std::chrono::milliseconds shownFor() const;
};

std::optional<std::chrono::milliseconds> remainingScanTime(const RootScanProgress& progress, const QDateTime& now);
QString formatScanDuration(std::chrono::milliseconds d);
QString scanProgressText(const RootScanProgress& progress, const QDateTime& now);
QString formatIsoDate(const QDateTime& time);

// "2 films and 1 episode"; empty when both are 0.
QString describeMovedCounts(int episodes, int films);

}  // namespace pel

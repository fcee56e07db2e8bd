// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include "core/json/Json.h"

#include <functional>
#include <optional>

#include "naming/engine/MediaFileName.h"
#include "naming/engine/NamingSettings.h"

namespace pel {

struct ComplianceDeviation {
    QString filePath;
    QString currentFileName;
    QString expectedFileName;
    bool isCompliant = false;
    QString mediaType;
    qint64 id = 0;

    Json toJson() const;
    static std::optional<ComplianceDeviation> fromJson(const Json& json);
    bool operator==(const ComplianceDeviation&) const = default;
};

struct ComplianceReport {
    int totalFiles = 0;
    int compliantFiles = 0;
    int deviatingFiles = 0;
    QList<ComplianceDeviation> deviations;
    std::optional<QDateTime> checkedAt;

    // "checkedAtMs" is whole milliseconds since the epoch, rounded towards the past, or null.
    Json toJson() const;
    // A missing "deviations" list reads as none; "checkedAtMs" becomes local time.
    static std::optional<ComplianceReport> fromJson(const Json& json);
    bool operator==(const ComplianceReport&) const = default;

    // The report without the deviations whose path, made lexically canonical,
    // is in `canonicalPaths`: each one dropped counts as compliant. When none
    // matched the result equals this report, and `removed` (if given) is 0.
    ComplianceReport withoutPaths(const QSet<QString>& canonicalPaths, int* removed = nullptr) const;
};

// The report in a cache file: nothing for an empty file; throws PelError when
// the text is not a report. Blocking.
std::optional<ComplianceReport> readComplianceReportFile(const QString& path);

// The name a library file should have. Compliance and "Regenerate names" both
// build it from the same facts (range and part included) and the same snapshot,
// so a name the queue proposes is one the compliance scan accepts.
using ExpectedNameBuilder = std::function<QString(const MediaNameFacts&)>;
ExpectedNameBuilder expectedNameBuilder(const NamingSettings& snapshot);

// The scan's computation, which owns its own database connection.
using ComplianceComputation = std::function<ComplianceReport(const ExpectedNameBuilder&)>;

// Runs the computation on a pool thread with the builder bound to the snapshot.
QCoro::Task<ComplianceReport> runComplianceInBackground(ComplianceComputation computation, NamingSettings snapshot);

class ComplianceCacheService {
public:
    static QString cacheFilePath(const QString& appDataDirectory);
    // Deletes the cache file when it exists; a failure is logged and ignored.
    static void invalidate(const QString& appDataDirectory);
    // The cached report, read on a pool thread; nothing when there is no
    // file, it is empty or it cannot be read (logged).
    static QCoro::Task<std::optional<ComplianceReport>> read(QString appDataDirectory);
    // Encodes and writes the report on a pool thread: a temporary file renamed
    // over the cache. The first write of a run sets a file that is not a report
    // aside (".unreadable-<time>") instead of replacing it. Failures are logged.
    static QCoro::Task<> write(QString appDataDirectory, ComplianceReport report);
};

}  // namespace pel

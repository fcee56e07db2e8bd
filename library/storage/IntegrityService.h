// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a file is still the file that was indexed, and whether ffprobe can
// read it, with a plain sentence saying what is wrong.

#include "core/types/LibraryEnums.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace pel {

struct IntegrityCheckResult {
    QString path;
    IntegrityStatus status = IntegrityStatus::unknown;
    std::optional<QString> fingerprint;
    std::optional<QString> detail;
    QDateTime checkedAt;
};

struct ReadabilityVerdict {
    std::optional<QString> detail;
    IntegrityStatus status = IntegrityStatus::ok;  // ok or structuralError
    bool operator==(const ReadabilityVerdict&) const = default;
};

// The judgement of one ffprobe run; also applied by the scan to its own probe.
ReadabilityVerdict judgeReadability(bool failed, std::optional<double> duration, std::optional<qint64> size,
                                    const std::optional<QString>& formatName, bool hasVideo, const QString& path,
                                    const std::optional<QString>& errorText);
std::optional<QString> bareStreamDamage(const std::optional<QString>& formatName, const QString& path);
QString summariseProbeErrors(const std::optional<QString>& text);
QString cleanProbeErrorLine(const QString& line);

class IntegrityService {
public:
    // Each ffprobe run is registered with `children` when one is given.
    explicit IntegrityService(ToolResolver ffprobe = appFfprobePath,
                              std::chrono::milliseconds timeLimit = kToolTimeLimit, ChildProcesses* children = nullptr)
        : m_ffprobe(std::move(ffprobe)), m_timeLimit(timeLimit), m_children(children)
    {}

    // Never throws.
    QCoro::Task<IntegrityCheckResult> hashFile(QString path, std::optional<QString> expectedFingerprint = {}) const;
    QCoro::Task<ReadabilityVerdict> readabilityProbe(QString path) const;

private:
    ToolResolver m_ffprobe;
    std::chrono::milliseconds m_timeLimit;
    ChildProcesses* m_children = nullptr;
};

}  // namespace pel

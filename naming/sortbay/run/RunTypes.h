// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a rename run learns about the subtitle files beside a video and what
// became of each.

#include <QString>

#include <optional>

namespace pel {

struct SubtitleNameFacts {
    QString stem;
    QString extension;
    QString language;
    QString flags;
    std::optional<qint64> copyIndex;
    QString toString() const;
};

struct SidecarRenameOutcome {
    QString source;
    std::optional<QString> target;  // absent when skipped
    std::optional<QString> reason;  // present when skipped

    static SidecarRenameOutcome renamed(QString source, QString target);
    static SidecarRenameOutcome skipped(QString source, QString reason);
    // A planned rename that failed on disk.
    static SidecarRenameOutcome renameFailed(QString source, const QString& error);
    bool isSkip() const { return !target.has_value(); }
    QString toString() const;
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One-line descriptions of triggers and removable drives.

#include "pipelines/model/PipelineTrigger.h"

#include <QString>

#include <optional>

namespace pel {

// One attached removable drive or one of its partitions.
struct RemovableDrive {
    QString serial;
    QString model;
    QString mountPoint;
    std::optional<qint64> sizeBytes;
    int partition = 0;  // 0 for the whole drive
    QString label;
    bool operator==(const RemovableDrive&) const = default;
};

// "Schedule (Daily at 03:00)", "New files in Inbox", "When BACKUP is attached".
QString describeTrigger(const PipelineTrigger& t);
// "Every hour", "Every 6 hours", "Daily at 03:00".
QString describeCadence(const PipelineTrigger& t);
// "Every hour" for 1, else "Every N hours".
QString intervalHoursLabel(int hours);
// "HH:MM".
QString formatMinutesOfDay(int minutes);
// The last folder name of a path; the whole text when it has none.
QString triggerFolderLabel(const QString& path);
QString describeRemovableDrive(const RemovableDrive& drive);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The preview screens' look-up of a file's duration from ffprobe.

#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace pel {

class ChildProcesses;

// ffprobe's "format=duration" text in whole milliseconds; none unless above 0.
std::optional<qint64> durationMsFromProbeText(const QString& text);
// Only the application's own ffprobe, 20 s at most; never throws.
QCoro::Task<std::optional<qint64>> probePreviewDurationMs(QString path, ToolResolver ffprobe = appFfprobePath,
                                                          ChildProcesses* children = nullptr);

}  // namespace pel

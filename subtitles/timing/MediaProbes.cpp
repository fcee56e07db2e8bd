// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/MediaProbes.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"

#include <cmath>
#include <limits>

namespace pel {

// Turns a media file's duration, as printed by ffprobe in seconds, into whole milliseconds:
// "12.3456" becomes 12346. The probe runs the tool as a child process and passes its output to the
// parser; a missing tool, a timeout, a failed exit or unusable text all end as an empty result.
std::optional<qint64> durationMsFromProbeText(const QString& text)
{
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    const double ms = std::round(seconds * 1000);
    // Converting a double beyond the integer's range is undefined, so huge values are turned away
    // before the cast.
    if (ms > double(std::numeric_limits<qint64>::max() / 2))
        return std::nullopt;
    return qint64(ms);
}

QCoro::Task<std::optional<qint64>> probePreviewDurationMs(QString path, ToolResolver ffprobe, ChildProcesses* children)
{
    const std::optional<QString> program = ffprobe ? ffprobe() : std::nullopt;
    if (!program || program->isEmpty())
        co_return std::nullopt;
    try {
        ToolRun run;
        run.executable = *program;
        run.arguments = {QStringLiteral("-v"),
                         QStringLiteral("quiet"),
                         QStringLiteral("-show_entries"),
                         QStringLiteral("format=duration"),
                         QStringLiteral("-of"),
                         QStringLiteral("default=noprint_wrappers=1:nokey=1"),
                         path};
        run.limit = std::chrono::seconds(20);
        run.children = children;
        const ToolRunResult result = co_await runTool(run);
        // Output of a stopped or failed run is not parsed, as it may be incomplete.
        if (result.timedOut || result.exitCode != 0)
            co_return std::nullopt;
        co_return durationMsFromProbeText(QString::fromUtf8(result.output));
    } catch (const std::exception& error) {
        logLine(QStringLiteral("AudioPreviewRenderer.probeDuration"), errorText(error));
    }
    co_return std::nullopt;
}

}  // namespace pel

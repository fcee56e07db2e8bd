// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small services that all background work shares: where the packaged FFmpeg
// tools lie, how many workers a parallel pass uses, running a tool with a time
// limit, and the folder-prefix form of a path.

#include <QByteArray>
#include <QHash>
#include <QCoro/QCoroTask>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

class ChildProcesses;

// The folder that holds the running executable; tests may point it elsewhere
// (an empty text restores the real one).
QString toolsFolder();
void setToolsFolderForTesting(const QString& folder);

// "<tools folder>/ffmpeg/ffprobe" and ".../ffmpeg/ffmpeg" when a file exists
// there; nothing otherwise. There is deliberately no fallback to the search
// path: the program only runs the tools it ships.
std::optional<QString> appFfprobePath();
std::optional<QString> resolveBundledFfmpegPath();

// Resolves the ffprobe to use; services take one so tests can inject theirs.
using ToolResolver = std::function<std::optional<QString>()>;

// Workers for a parallel background pass: PEL_FORCE_CONCURRENCY when it holds
// an integer above 0, else half the logical processors kept within 2..6.
int resolveWorkerConcurrency();
int workerConcurrencyFor(const std::optional<QByteArray>& forced, int logicalProcessors);

// The path normalised, with exactly one trailing "/".
QString withTrailingSeparator(const QString& path);

struct ProcessResult {
    int exitCode = 0;
    QString output;
    QString errorText;  // "timeout" after the time limit passed
    bool timedOut() const { return exitCode == 124 && errorText == QLatin1String("timeout"); }
};

inline constexpr std::chrono::milliseconds kToolTimeLimit{30000};

// One run of a tool, in bytes. The error output is collected and, when
// `onErrorOutput` is given, also handed over chunk by chunk as it arrives;
// `started` sees the process once it runs (a caller's own stop may kill it).
struct ToolRun {
    QString executable;
    QStringList arguments;
    std::chrono::milliseconds limit = kToolTimeLimit;
    ChildProcesses* children = nullptr;
    bool keepStandardOutput = true;  // false: read and thrown away
    bool keepErrorOutput = true;     // false: only handed to `onErrorOutput`
    std::function<void(const QByteArray& chunk)> onErrorOutput;
    std::function<void(QProcess& process)> started;
    // Set on top of the inherited environment.
    QHash<QString, QString> environment;
};

struct ToolRunResult {
    int exitCode = 0;  // -1 when the tool was killed or crashed
    bool timedOut = false;
    QByteArray output;
    QByteArray errorOutput;
};

// Runs a program (no shell) without blocking the caller's event loop, tracked
// with `children` when given. A run that passes the limit (never sooner) is
// killed (SIGKILL). Throws PelError when the program cannot be started.
QCoro::Task<ToolRunResult> runTool(ToolRun run);

// The standard output of a run that ended in time with exit code 0; none for
// any other end, a program that could not start included.
QCoro::Task<std::optional<QByteArray>> successfulToolOutput(ToolRun run);

// The duration in seconds ffprobe reads from the container of `path`: none
// when the run times out or fails, or its answer is not a finite number of
// seconds, 0 or more. Throws PelError when ffprobe cannot be started.
QCoro::Task<std::optional<double>> probeContainerSeconds(QString ffprobe, QString path, std::chrono::milliseconds limit,
                                                         ChildProcesses* children);

// Runs a program (no shell) without blocking the caller's event loop. A run
// that passes the limit (never sooner) is killed and answers 124 / "timeout".
// The run is registered with `children` when one is given, so that it is
// stopped with the program. Throws PelError when the program cannot be started.
QCoro::Task<ProcessResult> runProcessInWorker(QString executable, QStringList arguments,
                                              std::chrono::milliseconds limit = kToolTimeLimit,
                                              ChildProcesses* children = nullptr);

}  // namespace pel

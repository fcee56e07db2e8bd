// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/ToolPaths.h"

#include "core/process/ChildProcesses.h"
#include "core/process/ProcessStart.h"
#include "core/types/PelError.h"
#include "core/work/PreciseDeadline.h"

#include <QCoreApplication>
#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {
// Guards the override below, which setToolsFolderForTesting writes and toolsFolder reads, possibly
// from different threads.
QMutex toolsFolderMutex;
QString toolsFolderOverride;

std::optional<QString> packagedTool(const QString& name)
{
    const QString folder = toolsFolder();
    // Without this check an empty folder would turn the path into "/ffmpeg/" plus the name, looked
    // up from the root of the file system.
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = folder + QStringLiteral("/ffmpeg/") + name;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}
}  // namespace

QString toolsFolder()
{
    {
        // The lock covers only the override; the block ends before the executable's own folder is
        // worked out, which needs no shared state.
        QMutexLocker lock(&toolsFolderMutex);
        if (!toolsFolderOverride.isEmpty())
            return toolsFolderOverride;
    }
    const QString exe = QCoreApplication::applicationFilePath();
    if (exe.isEmpty())
        return {};
    return QFileInfo(exe).absolutePath();
}

void setToolsFolderForTesting(const QString& folder)
{
    QMutexLocker lock(&toolsFolderMutex);
    toolsFolderOverride = folder;
}

std::optional<QString> appFfprobePath()
{
    return packagedTool(QStringLiteral("ffprobe"));
}
std::optional<QString> resolveBundledFfmpegPath()
{
    return packagedTool(QStringLiteral("ffmpeg"));
}

// A forced value is taken as it is, without the 2..6 limits: "12" gives 12. Text that is no
// integer, or an integer below 1, falls through to the processor count.
int workerConcurrencyFor(const std::optional<QByteArray>& forced, int logicalProcessors)
{
    if (forced) {
        bool ok = false;
        const int n = forced->trimmed().toInt(&ok);
        if (ok && n > 0)
            return n;
    }
    // Rounds down before clamping: 3 processors give 1, raised to 2; 8 give 4; 32 give 16, lowered
    // to 6.
    const int half = int(std::floor(logicalProcessors * 0.5));
    return std::clamp(half, 2, 6);
}

int resolveWorkerConcurrency()
{
    std::optional<QByteArray> forced;
    if (qEnvironmentVariableIsSet("PEL_FORCE_CONCURRENCY"))
        forced = qgetenv("PEL_FORCE_CONCURRENCY");
    return workerConcurrencyFor(forced, QThread::idealThreadCount());
}

QString withTrailingSeparator(const QString& path)
{
    // cleanPath drops a trailing "/" except on the root, so "/a//b/" becomes "/a/b" and then
    // "/a/b/", while "/" is not doubled.
    QString clean = QDir::cleanPath(path);
    if (!clean.endsWith(u'/'))
        clean += u'/';
    return clean;
}

static void drainErrorOutput(QProcess& process, QByteArray& collected, const ToolRun& run)
{
    // Reading empties the process's buffer, so a chunk is handled once even though both the signal
    // handler and the end of runTool call this.
    const QByteArray chunk = process.readAllStandardError();
    if (chunk.isEmpty())
        return;
    if (run.keepErrorOutput)
        collected += chunk;
    if (run.onErrorOutput)
        run.onErrorOutput(chunk);
}

QCoro::Task<ToolRunResult> runTool(ToolRun run)
{
    QProcess process;
    process.setProgram(run.executable);
    process.setArguments(run.arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!run.environment.isEmpty()) {
        // setProcessEnvironment replaces the whole environment, so the inherited variables are
        // copied first and the run's own values laid over them.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = run.environment.cbegin(); it != run.environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
    }
    if (!run.keepStandardOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    QByteArray errorOutput;
    // Connected before the start so that early chunks are not missed. Without a callback the error
    // output stays in the process's buffer until the final drain. The captured references point
    // into this coroutine's frame, where the process lives too.
    if (run.onErrorOutput)
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [&process, &errorOutput, &run] { drainErrorOutput(process, errorOutput, run); });
    // Awaited, so that a burst of starts never holds the calling thread; a
    // start that failed is answered at once.
    const std::optional<QString> startFailure =
        co_await startProcess(process, QIODevice::ReadWrite, std::chrono::milliseconds(5000));
    // Thrown before `children` or `started` see the process, so neither is given one that never
    // ran.
    if (startFailure)
        throw PelError(*startFailure);
    if (run.children)
        run.children->track(&process);
    if (run.started)
        run.started(process);

    ToolRunResult result;
    const bool finished = co_await processFinishedWithin(process, run.limit);
    if (!finished) {
        result.timedOut = true;
        process.kill();
        // The output a killed tool leaves behind is taken if it arrives quickly.
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(2000));
    }
    // A timed-out run answers -1 even if the process ends during the short wait after the kill.
    result.exitCode = (finished && process.exitStatus() == QProcess::NormalExit) ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    // Takes whatever error output no signal has delivered yet, or all of it when no callback was
    // given.
    drainErrorOutput(process, errorOutput, run);
    result.errorOutput = errorOutput;
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> successfulToolOutput(ToolRun run)
{
    // A failed start, which runTool reports by throwing, becomes the same empty answer as a
    // timeout or a nonzero exit code.
    try {
        ToolRunResult result = co_await runTool(std::move(run));
        if (result.timedOut || result.exitCode != 0)
            co_return std::nullopt;
        co_return std::move(result.output);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<double>> probeContainerSeconds(QString ffprobe, QString path, std::chrono::milliseconds limit,
                                                         ChildProcesses* children)
{
    ToolRun run;
    run.executable = std::move(ffprobe);
    // With these options ffprobe prints the bare duration and no section name, so the output can
    // be parsed directly as a number.
    run.arguments = {QStringLiteral("-v"),
                     QStringLiteral("error"),
                     QStringLiteral("-show_entries"),
                     QStringLiteral("format=duration"),
                     QStringLiteral("-of"),
                     QStringLiteral("csv=p=0"),
                     std::move(path)};
    run.limit = limit;
    run.children = children;
    const ToolRunResult result = co_await runTool(std::move(run));
    if (result.timedOut || result.exitCode != 0)
        co_return std::nullopt;
    bool ok = false;
    const double seconds = QString::fromUtf8(result.output).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        co_return std::nullopt;
    co_return seconds;
}

QCoro::Task<ProcessResult> runProcessInWorker(QString executable, QStringList arguments,
                                              std::chrono::milliseconds limit, ChildProcesses* children)
{
    ToolRun run;
    run.executable = std::move(executable);
    run.arguments = std::move(arguments);
    run.limit = limit;
    run.children = children;
    const ToolRunResult ran = co_await runTool(std::move(run));
    ProcessResult result;
    // ProcessResult::timedOut() tests the code and the text together, so a tool that itself exits
    // with 124 is not mistaken for a timeout unless its error text is exactly "timeout".
    result.exitCode = ran.timedOut ? 124 : ran.exitCode;
    result.output = QString::fromUtf8(ran.output);
    result.errorText = ran.timedOut ? QStringLiteral("timeout") : QString::fromUtf8(ran.errorOutput);
    co_return result;
}

}  // namespace pel

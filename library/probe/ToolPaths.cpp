// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/ToolPaths.h"

#include "core/process/ChildProcesses.h"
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
QMutex toolsFolderMutex;
QString toolsFolderOverride;

std::optional<QString> packagedTool(const QString& name)
{
    const QString folder = toolsFolder();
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

int workerConcurrencyFor(const std::optional<QByteArray>& forced, int logicalProcessors)
{
    if (forced) {
        bool ok = false;
        const int n = forced->trimmed().toInt(&ok);
        if (ok && n > 0)
            return n;
    }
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
    QString clean = QDir::cleanPath(path);
    if (!clean.endsWith(u'/'))
        clean += u'/';
    return clean;
}

QCoro::Task<ProcessResult> runProcessInWorker(QString executable, QStringList arguments,
                                              std::chrono::milliseconds limit, ChildProcesses* children)
{
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Starting is fork and exec, answered within milliseconds; waiting here
    // (rather than on the started signal) also sees a start that failed.
    process.start();
    if (!process.waitForStarted(5000))
        throw PelError(process.errorString());
    if (children)
        children->track(&process);

    ProcessResult result;
    const bool finished = co_await processFinishedWithin(process, limit);
    bool timedOut = false;
    if (!finished) {
        timedOut = true;
        process.kill();
        // The output a killed tool leaves behind is taken if it arrives quickly.
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(2000));
        result.exitCode = 124;
    } else {
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    result.errorText = timedOut ? QStringLiteral("timeout") : err;
    co_return result;
}

}  // namespace pel

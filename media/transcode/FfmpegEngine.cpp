// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/FfmpegEngine.h"

#include "core/fs/DiskSpace.h"
#include "core/log/Log.h"
#include "core/process/ChildProcesses.h"
#include "core/process/ProcessEnd.h"
#include "core/process/ProcessStart.h"
#include "core/types/PelError.h"
#include "core/work/PreciseDeadline.h"
#include "media/encoding/TranscodeArgs.h"

#include <QCoro/QCoroProcess>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QObject>
#include <QProcess>

#include <chrono>
#include <memory>

namespace pel {

namespace {
const QString kEngineLog = QStringLiteral("FfmpegEngine");
// How long a killed FFmpeg is waited for before it is left to end by itself.
constexpr std::chrono::milliseconds kKillWait{5000};
}  // namespace

FfmpegEngine::FfmpegEngine(ChildProcesses* children, ToolResolver ffmpeg, FreeSpaceFunction freeSpace, Limits limits)
    : m_children(children), m_ffmpeg(std::move(ffmpeg)), m_freeSpace(std::move(freeSpace)), m_limits(limits)
{
    if (!m_freeSpace)
        m_freeSpace = [](QString path, qint64 bytes) { return checkFreeSpace(std::move(path), bytes); };
}

QCoro::Task<int> FfmpegEngine::transcode(TranscodeProfile profile, QString inputPath, QString outputPath,
                                         std::optional<QString> audioPresetKey, CancelSignal cancel,
                                         GpuCapabilities caps, std::optional<TrackInventory> inventory,
                                         ProgressObserver observer, std::optional<QString> hdrFormat)
{
    const std::optional<QString> ffmpeg = m_ffmpeg();
    if (!ffmpeg)
        co_return kFfmpegMissing;
    if (!co_await hasRoomFor(inputPath, outputPath))
        co_return kNoRoom;
    const QStringList args =
        buildTranscodeArgs(profile, inputPath, outputPath, caps, inventory, hdrFormat, audioPresetKey);
    auto awaitedValue = co_await runProcess(*ffmpeg, args, cancel, observer);
    co_return awaitedValue;
}

QCoro::Task<int> FfmpegEngine::run(QStringList arguments, ProgressObserver observer, CancelSignal cancel,
                                   std::optional<QString> sourcePath, std::optional<QString> outputPath)
{
    if (sourcePath && !co_await hasRoomFor(*sourcePath, outputPath.value_or(QString())))
        co_return kNoRoom;
    const std::optional<QString> ffmpeg = m_ffmpeg();
    if (!ffmpeg)
        co_return kFfmpegMissing;
    auto awaitedValue = co_await runProcess(*ffmpeg, arguments, cancel, observer);
    co_return awaitedValue;
}

QCoro::Task<bool> FfmpegEngine::hasRoomFor(QString sourcePath, QString outputPath)
{
    const QFileInfo source(sourcePath);
    const qint64 size = source.exists() ? source.size() : 0;
    if (size <= 0)
        co_return true;
    const FreeSpaceFunction freeSpace = m_freeSpace;  // the engine may go while df runs
    try {
        const FreeSpaceCheck check = co_await freeSpace(outputPath, size);
        if (!check.fits) {
            logLine(kEngineLog, QStringLiteral("refusing to write %1 — the volume cannot hold another %2 bytes")
                                    .arg(outputPath)
                                    .arg(size));
            co_return false;
        }
    } catch (const std::exception&) {
        // The guard never blocks a run because it could not measure.
    }
    co_return true;
}

QCoro::Task<int> FfmpegEngine::runProcess(QString ffmpegPath, QStringList arguments, CancelSignal cancel,
                                          ProgressObserver observer)
{
    // Everything the run needs after its first wait is copied here, so that the
    // run does not depend on the engine staying alive.
    const Limits limits = m_limits;
    ChildProcesses* const children = m_children;

    logLine(kEngineLog, ffmpegPath + u' ' + arguments.join(u' '));
    // Owned through a pointer: a child that outlives its kill is handed over, not waited for.
    auto owned = std::make_unique<QProcess>();
    QProcess& process = *owned;
    process.setProgram(ffmpegPath);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    // Awaited: a failed start is answered at once, a good one never holds the caller.
    const std::optional<QString> startFailure =
        co_await startProcess(process, QIODevice::ReadOnly, std::chrono::milliseconds(5000));
    if (startFailure)
        throw PelError(QStringLiteral("FFmpeg could not be started: ") + *startFailure);
    if (children)
        children->track(&process);

    FfmpegOutputReader reader(observer);
    QObject context;  // ends the connections below with this run
    QObject::connect(&process, &QProcess::readyReadStandardError, &context,
                     [&reader, &process] { reader.feed(process.readAllStandardError()); });
    // A watcher of this run, not a continuation on the caller's future: the
    // signal may complete long after the run ended, when nothing of it is left.
    QFutureWatcher<void> cancelWatch;
    if (cancel) {
        // SIGTERM once; FFmpeg then closes its output and ends by itself.
        QObject::connect(&cancelWatch, &QFutureWatcher<void>::finished, &context, [&process] {
            if (process.state() != QProcess::NotRunning)
                process.terminate();
        });
        cancelWatch.setFuture(*cancel);
    }

    const bool finished = co_await processFinishedWithin(process, limits.run);
    if (!finished) {
        logLine(kEngineLog, QStringLiteral("transcode exceeded 8h — killing"));
        std::unique_ptr<QProcess> ended = co_await killAndReap(std::move(owned), kKillWait);
        if (ended)
            reader.feed(ended->readAllStandardError());
        reader.finish();
        co_return kTimedOut;
    }
    const int result = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -process.exitCode();
    // After the exit the rest of standard error is already in the buffer.
    reader.feed(process.readAllStandardError());
    reader.finish();
    co_return result;
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/CompareProbes.h"

#include "core/types/PelError.h"
#include "library/probe/ToolPaths.h"

namespace pel::player {

namespace {

// Builds ffprobe command lines, runs them through runProcessInWorker() and turns the printed
// key=value lines into maps. The video path asks for the first video stream and the container of
// both files, while the audio path asks for the first audio stream of each and also keeps a note
// per side. mapOf() is the common gate: output is parsed only after exit code 0 within the limit.
// With noprint_wrappers=1 ffprobe leaves out the section header lines, so only key=value lines
// remain.
QStringList streamArgs(const QString& select, const QString& path)
{
    QStringList args;
    args << QStringLiteral("-v") << QStringLiteral("quiet") << QStringLiteral("-show_streams")
         << QStringLiteral("-select_streams") << select << QStringLiteral("-of")
         << QStringLiteral("default=noprint_wrappers=1") << path;
    return args;
}

QStringList formatArgs(const QString& path)
{
    QStringList args;
    args << QStringLiteral("-v") << QStringLiteral("quiet") << QStringLiteral("-show_format") << QStringLiteral("-of")
         << QStringLiteral("default=noprint_wrappers=1") << path;
    return args;
}

KeyValues mapOf(const ProcessResult& r)
{
    return r.exitCode == 0 && !r.timedOut() ? parseProbeKeyValues(r.output) : KeyValues();
}

// Empty after exit code 0, otherwise the first line of the error text: "bad header\nmore" gives
// "bad header".
QString noteOf(const ProcessResult& r)
{
    return r.exitCode == 0 ? QString() : r.errorText.section(u'\n', 0, 0).trimmed();
}

}  // namespace

QString missingFfprobeText()
{
    return QStringLiteral(
        "FFmpeg is not bundled with this build. Add ffprobe to the app's ffmpeg folder or install FFmpeg and add its "
        "bin folder to system PATH.");
}

QCoro::Task<VideoProbes> probeVideoAndContainer(QString ffprobe, QString pathA, QString pathB,
                                                std::chrono::milliseconds limit, ChildProcesses* children)
{
    // All four runs are requested before the first co_await, so no request waits for another run's
    // result.
    auto va = runProcessInWorker(ffprobe, streamArgs(QStringLiteral("v:0"), pathA), limit, children);
    auto vb = runProcessInWorker(ffprobe, streamArgs(QStringLiteral("v:0"), pathB), limit, children);
    auto fa = runProcessInWorker(ffprobe, formatArgs(pathA), limit, children);
    auto fb = runProcessInWorker(ffprobe, formatArgs(pathB), limit, children);
    VideoProbes out;
    out.videoA = mapOf(co_await va);
    out.videoB = mapOf(co_await vb);
    out.containerA = mapOf(co_await fa);
    out.containerB = mapOf(co_await fb);
    co_return out;
}

QCoro::Task<AudioProbes> probeAudio(std::optional<QString> ffprobe, QString pathA, QString pathB,
                                    std::chrono::milliseconds limit, ChildProcesses* children)
{
    AudioProbes out;
    if (!ffprobe) {
        out.error = missingFfprobeText();
        co_return out;
    }
    try {
        const ProcessResult a =
            co_await runProcessInWorker(*ffprobe, streamArgs(QStringLiteral("a:0"), pathA), limit, children);
        const ProcessResult b =
            co_await runProcessInWorker(*ffprobe, streamArgs(QStringLiteral("a:0"), pathB), limit, children);
        // A timeout on either side fails both: a limit of 30000 ms gives "within 30 s", which the
        // handler below turns into details.
        if (a.timedOut() || b.timedOut())
            throw PelError(QStringLiteral("ffprobe did not finish within %1 s").arg(double(limit.count()) / 1000.0));
        out.a = mapOf(a);
        out.b = mapOf(b);
        out.noteA = noteOf(a);
        out.noteB = noteOf(b);
    } catch (const std::exception& e) {
        // Starts again from an empty result, so an error never comes with one side's values.
        out = AudioProbes{};
        out.error = QStringLiteral("Could not read the audio stream details.");
        out.details = errorText(e);
    }
    co_return out;
}

}  // namespace pel::player

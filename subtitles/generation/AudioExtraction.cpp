// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/AudioExtraction.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"

#include <QStringDecoder>

namespace pel {

// Runs ffprobe and FFmpeg as child processes and turns their output into a length, a list of
// silences or samples. Each coroutine resolves its tool, fills a ToolRun with arguments and a time
// limit, awaits it and hands the output to a parser from ChunkPlan. Failures end as 0 or an empty
// list; the probe and the extraction also leave a text in the shared state, while silence
// detection logs what was thrown.
AudioExtraction::AudioExtraction(ChildProcesses* children, ToolResolver ffprobe, ToolResolver ffmpeg,
                                 AudioExtractionLimits limits)
    : m_children(children), m_ffprobe(std::move(ffprobe)), m_ffmpeg(std::move(ffmpeg)), m_limits(limits)
{}

// Gives "silencedetect=n=-35.0dB:d=0.3": sound below -35 dB counts as silence once it has lasted
// 0.3 s.
QString AudioExtraction::silenceFilter()
{
    return QStringLiteral("silencedetect=n=%1dB:d=%2").arg(QString::number(-35.0, 'f', 1), QString::number(0.3));
}

// Times go out in seconds with three decimals, and "-t" takes a length, not an end: a chunk from
// 30000 to 45500 ms gives "-ss 30.000 -t 15.500". The sample format must stay the one
// samplesFromBytes decodes.
QStringList AudioExtraction::sampleArguments(const QString& videoPath, SubChunk chunk)
{
    // "-ss" before "-i" seeks instead of decoding from the start of the file.
    return {QStringLiteral("-ss"),       QString::number(double(chunk.startMs) / 1000, 'f', 3),
            QStringLiteral("-t"),        QString::number(double(chunk.endMs - chunk.startMs) / 1000, 'f', 3),
            QStringLiteral("-i"),        videoPath,
            QStringLiteral("-vn"),       QStringLiteral("-ac"),
            QStringLiteral("1"),         QStringLiteral("-ar"),
            QStringLiteral("16000"),     QStringLiteral("-f"),
            QStringLiteral("f32le"),     QStringLiteral("-acodec"),
            QStringLiteral("pcm_f32le"), QStringLiteral("-")};
}

QCoro::Task<qint64> AudioExtraction::probeAudioDurationMs(QString videoPath)
{
    const std::optional<QString> ffprobe = m_ffprobe ? m_ffprobe() : std::nullopt;
    if (!ffprobe)
        co_return 0;
    // Copied before the await, because this object may be gone when the run ends. Code after the
    // await must use only locals, not members.
    const std::shared_ptr<Shared> shared = m_shared;
    ToolRun run;
    run.executable = *ffprobe;
    run.arguments = {QStringLiteral("-v"),   QStringLiteral("error"),        QStringLiteral("-print_format"),
                     QStringLiteral("json"), QStringLiteral("-show_format"), videoPath};
    run.limit = m_limits.durationProbe;
    run.children = m_children;
    ToolRunResult result;
    try {
        result = co_await runTool(std::move(run));
    } catch (const std::exception& e) {
        shared->lastFfprobeError = errorText(e);
        co_return 0;
    }
    if (result.timedOut) {
        // An empty text, unlike none, still tells the caller that the probe failed.
        shared->lastFfprobeError = QString();
        co_return 0;
    }
    if (result.exitCode != 0) {
        shared->lastFfprobeError = QString::fromUtf8(result.errorOutput).trimmed();
        co_return 0;
    }
    shared->lastFfprobeError.reset();
    co_return parseFfprobeDurationMs(QString::fromUtf8(result.output));
}

QCoro::Task<QList<Silence>> AudioExtraction::detectSilences(QString videoPath, QPointer<CancelSignal> cancel,
                                                            std::optional<std::chrono::milliseconds> timeout)
{
    const std::optional<QString> ffmpeg = m_ffmpeg ? m_ffmpeg() : std::nullopt;
    if (!ffmpeg || (cancel && cancel->isCancelled()))
        co_return QList<Silence>{};
    // Shared by the callbacks and the code after the await, which needs it to tell a cancelled run
    // from one that ended by itself.
    auto stopped = std::make_shared<bool>(false);
    ToolRun run;
    run.executable = *ffmpeg;
    run.arguments = {QStringLiteral("-i"),   videoPath,          QStringLiteral("-vn"),
                     QStringLiteral("-af"),  silenceFilter(),    QStringLiteral("-f"),
                     QStringLiteral("null"), QStringLiteral("-")};
    run.limit = timeout.value_or(m_limits.silenceDetection);
    run.children = m_children;
    // The filter reports on standard error, so that is the output parsed below.
    run.keepStandardOutput = false;
    run.started = [cancel, stopped](QProcess& process) {
        if (!cancel)
            return;
        // The start is awaited: a cancel may have come while it was under way.
        if (cancel->isCancelled()) {
            *stopped = true;
            process.kill();
            return;
        }
        // The process is the context object of the connection, so the connection ends with it and
        // the captured reference is not used after that.
        QObject::connect(cancel.data(), &CancelSignal::cancelled, &process, [stopped, &process] {
            *stopped = true;
            process.kill();
        });
    };
    ToolRunResult result;
    try {
        result = co_await runTool(std::move(run));
    } catch (const std::exception& e) {
        logTagged(QStringLiteral("SubtitleGen"), QStringLiteral("silence detection failed: ") + errorText(e));
        co_return QList<Silence>{};
    }
    // A run that was cut short may have reported only the first silences, so its output is dropped
    // rather than passed on as the full list.
    if (*stopped || result.timedOut)
        co_return QList<Silence>{};
    // One invalid byte discards the list. The decoding takes place in the conversion to QString,
    // so hasError() must be asked after that line.
    QStringDecoder strict(QStringConverter::Utf8);
    const QString text = strict(result.errorOutput);
    if (strict.hasError())
        co_return QList<Silence>{};
    co_return parseSilencedetectOutput(text);
}

namespace audio_extraction {

// FFmpeg ends its diagnostics with the reason it stopped; the lines before it
// are its banner and what it read of the input.
QString ffmpegReason(const QByteArray& errorOutput, int exitCode)
{
    // Walks back from the end past blank lines; the exit code is named only when there is no text
    // at all.
    const QStringList lines = QString::fromUtf8(errorOutput).split(u'\n', Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (const QString line = it->trimmed(); !line.isEmpty())
            return line;
    return QStringLiteral("FFmpeg exited with code %1").arg(exitCode);
}

}  // namespace audio_extraction

QCoro::Task<QList<float>> AudioExtraction::extractAudioSamples(QString videoPath, SubChunk chunk)
{
    const std::shared_ptr<Shared> shared = m_shared;
    const std::optional<QString> ffmpeg = m_ffmpeg ? m_ffmpeg() : std::nullopt;
    if (!ffmpeg) {
        shared->lastExtractionError = QString();
        co_return QList<float>{};
    }
    ToolRun run;
    run.executable = *ffmpeg;
    run.arguments = sampleArguments(videoPath, chunk);
    run.limit = m_limits.sampleExtraction;
    run.children = m_children;
    ToolRunResult result;
    try {
        result = co_await runTool(std::move(run));
    } catch (const std::exception& e) {
        shared->lastExtractionError = errorText(e);
        co_return QList<float>{};
    }
    // Asked before the exit code, so that a run out of time is reported as such and not by the
    // last line FFmpeg happened to print.
    if (result.timedOut) {
        shared->lastExtractionError = QStringLiteral("FFmpeg did not finish reading the audio in time");
        co_return QList<float>{};
    }
    if (result.exitCode != 0) {
        shared->lastExtractionError = audio_extraction::ffmpegReason(result.errorOutput, result.exitCode);
        co_return QList<float>{};
    }
    // Cleared on success, so that the failure of an earlier chunk is not reported for this one.
    shared->lastExtractionError.reset();
    co_return samplesFromBytes(result.output);
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/AudioPreview.h"

#include "core/log/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

namespace pel {

// Renders a short window of a media file with FFmpeg, as a coroutine that can be stopped while it
// waits. A render makes its folder if needed, tries once with the picture copied and, if that
// fails, once more with it re-encoded, then returns the path or throws. This state is held by
// shared pointer, so a suspended render can finish with it after the renderer is gone. Stopping
// and disposing only set flags and end the process; the render reads the flag after each attempt.
// No lock guards these fields, so the calls belong on one thread.
struct AudioPreviewRenderer::State {
    // Handed on to each tool run and never deleted here. It is null by default.
    ChildProcesses* children = nullptr;
    ToolResolver ffmpeg;
    ToolResolver ffprobe;
    // Empty until the first render makes the folder, and empty again after dispose.
    std::optional<QString> folder;
    // Becomes null by itself when the process object is destroyed, so stop never follows a
    // dangling pointer.
    QPointer<QProcess> running;
    bool busy = false;
    // Cleared at the start of each render, unlike disposed, which is final.
    bool stopped = false;
    bool disposed = false;
};

QStringList audioPreviewArguments(bool copyPicture, const QString& filePath, const QString& outputPath, int startSecond,
                                  const std::optional<AudioTuneSettings>& settings)
{
    // The start and the length stand before the input, so FFmpeg seeks first and reads only 30
    // seconds from there. The question marks in the maps make a missing video or audio stream
    // acceptable instead of an error.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),   QStringLiteral("-y"),
                     QStringLiteral("-ss"),          QString::number(startSecond), QStringLiteral("-t"),
                     QStringLiteral("30"),           QStringLiteral("-i"),         filePath,
                     QStringLiteral("-map"),         QStringLiteral("0:v:0?"),     QStringLiteral("-map"),
                     QStringLiteral("0:a:0?"),       QStringLiteral("-sn"),        QStringLiteral("-dn")};
    // The fallback favours speed over quality. A bitrate of 0 together with a CRF selects constant
    // quality, and the scale sets 480 lines with an even width that keeps the shape: 1920x1080
    // becomes 854x480.
    if (copyPicture)
        args << QStringLiteral("-c:v") << QStringLiteral("copy");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("libvpx-vp9") << QStringLiteral("-deadline")
             << QStringLiteral("realtime") << QStringLiteral("-cpu-used") << QStringLiteral("8")
             << QStringLiteral("-b:v") << QStringLiteral("0") << QStringLiteral("-crf") << QStringLiteral("36")
             << QStringLiteral("-vf") << QStringLiteral("scale=-2:480");
    if (settings)
        args << audioTuneFilterArgs(*settings);
    // Tuned and plain previews get the same audio encoding, so the filters are the only difference
    // in how their sound is made.
    args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k")
         << outputPath;
    return args;
}

namespace audio_preview {

// The error text of one attempt; none when it succeeded.
QCoro::Task<std::optional<QString>> runAttempt(std::shared_ptr<AudioPreviewRenderer::State> state, QString program,
                                               QStringList arguments)
{
    // A thrown error is turned into text like a failed exit, so render has one kind of failure to
    // handle and gets to clear its busy flag.
    try {
        ToolRun run;
        run.executable = program;
        run.arguments = std::move(arguments);
        run.children = state->children;
        run.limit = std::chrono::minutes(30);
        run.started = [state](QProcess& process) {
            state->running = &process;
            // The start is awaited: a stop may have come while it was under way.
            if (state->stopped)
                process.terminate();
        };
        const ToolRunResult result = co_await runTool(std::move(run));
        state->running = nullptr;
        // A run that hit the time limit counts as failed even with exit code 0.
        if (result.exitCode == 0 && !result.timedOut)
            co_return std::nullopt;
        // Only the last 12 non-empty lines are kept, since FFmpeg prints its stream details first
        // and the cause of a failure near the end. Of 40 lines, the first 28 are dropped.
        QStringList lines = QString::fromUtf8(result.errorOutput).split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() > 12)
            lines = lines.mid(lines.size() - 12);
        co_return lines.isEmpty() ? QStringLiteral("FFmpeg exited with code %1").arg(result.exitCode)
                                  : lines.join(u'\n');
    } catch (const std::exception& error) {
        state->running = nullptr;
        co_return errorText(error);
    }
}

}  // namespace audio_preview

AudioPreviewRenderer::AudioPreviewRenderer(ChildProcesses* children, ToolResolver ffmpeg, ToolResolver ffprobe)
    : m_state(std::make_shared<State>())
{
    m_state->children = children;
    m_state->ffmpeg = std::move(ffmpeg);
    m_state->ffprobe = std::move(ffprobe);
}

QCoro::Task<std::optional<double>> AudioPreviewRenderer::probeDuration(QString filePath)
{
    // The local copy keeps the state alive across the await, even if the renderer is destroyed
    // meanwhile. Nothing after the await may go through m_state.
    const std::shared_ptr<State> state = m_state;
    const std::optional<QString> ffprobe = state->ffprobe ? state->ffprobe() : std::nullopt;
    if (!ffprobe)
        co_return std::nullopt;
    const std::chrono::milliseconds limit = std::chrono::seconds(20);
    try {
        const std::optional<double> seconds =
            co_await probeContainerSeconds(*ffprobe, filePath, limit, state->children);
        co_return seconds;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("AudioPreviewRenderer"), QStringLiteral("duration probe failed: ") + errorText(error));
        co_return std::nullopt;
    }
}

AudioPreviewRenderer::~AudioPreviewRenderer()
{
    dispose();
}

bool AudioPreviewRenderer::rendering() const
{
    return m_state->busy;
}

std::optional<QString> AudioPreviewRenderer::folder() const
{
    return m_state->folder;
}

void AudioPreviewRenderer::stop()
{
    // The flag must be set as well as the process ended. Without it, the terminated first attempt
    // would look like a picture that cannot be copied, and render would start the second.
    m_state->stopped = true;
    if (m_state->running)
        m_state->running->terminate();
}

void AudioPreviewRenderer::dispose()
{
    m_state->disposed = true;
    stop();
    // Taking the folder out of the state makes a second call harmless, as when the destructor
    // follows an explicit dispose. A failed removal is only logged.
    const std::optional<QString> folder = std::exchange(m_state->folder, std::nullopt);
    if (folder && QFileInfo(*folder).isDir() && !QDir(*folder).removeRecursively())
        logLine(QStringLiteral("AudioPreviewRenderer.dispose"), QStringLiteral("could not remove ") + *folder);
}

// The parameters are taken by value because they must outlive the caller's own across the awaits.
// Being a coroutine, it delivers its exceptions when the task is awaited.
QCoro::Task<AudioPreviewResult> AudioPreviewRenderer::render(QString filePath, int startSecond,
                                                             std::optional<AudioTuneSettings> settings)
{
    const std::shared_ptr<State> state = m_state;
    if (state->disposed)
        throw AudioPreviewCancelled();
    // The state has room for one running process and one stop flag, so a second render at the same
    // time is refused.
    if (state->busy)
        throw AudioPreviewFailure(QStringLiteral("A preview is already rendering. Wait for it, or stop it first."));
    const std::optional<QString> program = state->ffmpeg ? state->ffmpeg() : std::nullopt;
    if (!program)
        throw AudioPreviewFailure(
            QStringLiteral("PEL could not find its copy of FFmpeg, so it cannot render a "
                           "preview. Reinstalling PEL restores it."));
    // The folder is reused by later renders, and made anew if it has vanished from the disk.
    if (!state->folder || !QFileInfo(*state->folder).isDir()) {
        QTemporaryDir made(QDir::tempPath() + QStringLiteral("/pel_audio_tune_XXXXXX"));
        if (!made.isValid())
            throw AudioPreviewFailure(QStringLiteral("FFmpeg could not render that window of this file."),
                                      made.errorString());
        // The local object would otherwise delete the folder at the end of this block. From here
        // on, dispose is what removes it.
        made.setAutoRemove(false);
        state->folder = made.path();
    }
    // The time in the name keeps a new render from overwriting an earlier preview that may still
    // be in use.
    const QString output = QDir(*state->folder)
                               .filePath(QStringLiteral("%1_%2.mkv")
                                             .arg(settings ? QStringLiteral("tuned") : QStringLiteral("plain"))
                                             .arg(QDateTime::currentMSecsSinceEpoch() * 1000));
    state->stopped = false;
    state->busy = true;
    std::optional<QString> error = co_await audio_preview::runAttempt(
        state, *program, audioPreviewArguments(true, filePath, output, startSecond, settings));
    // Must be checked before the error, because a stopped attempt usually reports one too.
    if (state->stopped) {
        state->busy = false;
        throw AudioPreviewCancelled();
    }
    if (error) {
        // Some pictures cannot be copied into the preview's container.
        error = co_await audio_preview::runAttempt(
            state, *program, audioPreviewArguments(false, filePath, output, startSecond, settings));
        if (state->stopped) {
            state->busy = false;
            throw AudioPreviewCancelled();
        }
    }
    state->busy = false;
    // Success also needs the file to exist. After two failed attempts, the detail thrown below is
    // the second one's text, which has replaced the first.
    if (!error && QFileInfo::exists(output))
        co_return AudioPreviewResult{output, startSecond};
    throw AudioPreviewFailure(QStringLiteral("FFmpeg could not render that window of this file."), error);
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Thirty seconds of a file rendered untouched or with the audio tune's
// filters, so the user hears the difference before queueing a fix. One
// renderer per audio tune dialog; its previews live in a temporary folder of
// its own until the dialog goes.

#include "core/types/PelError.h"
#include "library/probe/ToolPaths.h"
#include "media/encoding/AudioTune.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pel {

class ChildProcesses;

QStringList audioPreviewArguments(bool copyPicture, const QString& filePath, const QString& outputPath, int startSecond,
                                  const std::optional<AudioTuneSettings>& settings);

struct AudioPreviewResult {
    QString path;
    int startSecond = 0;
};

class AudioPreviewFailure : public PelError {
public:
    AudioPreviewFailure(const QString& message, std::optional<QString> detail = std::nullopt)
        : PelError(message), m_detail(std::move(detail))
    {}
    const std::optional<QString>& detail() const { return m_detail; }

private:
    std::optional<QString> m_detail;
};

// The render was stopped, or its renderer disposed.
class AudioPreviewCancelled : public PelError {
public:
    AudioPreviewCancelled() : PelError(QStringLiteral("The preview was stopped.")) {}
};

class AudioPreviewRenderer {
public:
    explicit AudioPreviewRenderer(ChildProcesses* children = nullptr, ToolResolver ffmpeg = resolveBundledFfmpegPath,
                                  ToolResolver ffprobe = appFfprobePath);
    ~AudioPreviewRenderer();
    AudioPreviewRenderer(const AudioPreviewRenderer&) = delete;
    AudioPreviewRenderer& operator=(const AudioPreviewRenderer&) = delete;

    // Throws AudioPreviewFailure or AudioPreviewCancelled.
    QCoro::Task<AudioPreviewResult> render(QString filePath, int startSecond,
                                           std::optional<AudioTuneSettings> settings);
    bool rendering() const;
    // The file's length in seconds; none when ffprobe cannot tell within 20 s.
    QCoro::Task<std::optional<double>> probeDuration(QString filePath);
    void stop();
    // Stops and deletes the folder with every preview in it.
    void dispose();
    std::optional<QString> folder() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace pel

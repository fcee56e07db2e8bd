// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Recognising a TV episode from inside the file: the embedded subtitles, the
// text on a few frames (tesseract) and the first two minutes of speech (the
// user's speech command) are each compared with one season's episodes, side
// by side, and their answers merged. Interface thread; the programs run as
// tracked child processes, each killed when its time limit passes. Working
// files live in a private folder per analysis, so runs never share one.

#include "core/settings/PreferenceKey.h"
#include "core/json/Json.h"
#include "core/types/ValueTypes.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

class ChildProcesses;
class PreferencesAccess;

struct ContentAnalysisSettings {
    // The stored keys; each default is the member's below.
    static constexpr BoolPreference subtitleKey{"content_analysis_subtitle", true};
    static constexpr BoolPreference frameKey{"content_analysis_frame", false};
    static constexpr BoolPreference audioKey{"content_analysis_audio", false};
    static constexpr TextPreference tesseractPathKey{"content_analysis_tesseract_path", ""};
    static constexpr TextPreference whisperPathKey{"content_analysis_whisper_path", ""};
    static constexpr TextPreference whisperModelKey{"content_analysis_whisper_model", ""};
    static constexpr BoolPreference autoFallbackKey{"content_analysis_auto_fallback", true};
    // Seconds; under 1 keeps the default.
    static constexpr NumberPreference maxTimeKey{"content_analysis_max_time", 120};

    bool subtitle = true;
    bool frame = false;
    bool audio = false;
    QString tesseractPath{};
    QString whisperPath{};
    QString whisperModel{};
    bool autoFallback = true;
    int maxTimeSeconds = 120;

    static ContentAnalysisSettings load(const PreferencesAccess& preferences);
    bool anySource() const { return subtitle || frame || audio; }
    bool frameUsable() const { return frame && !tesseractPath.trimmed().isEmpty(); }
    bool audioUsable() const { return audio && !whisperPath.trimmed().isEmpty() && !whisperModel.trimmed().isEmpty(); }
};

// The programs the analyzers run and their fixed limits; tests shorten them.
struct ContentAnalyzerTools {
    ChildProcesses* children = nullptr;
    ToolResolver ffmpeg = resolveBundledFfmpegPath;
    ToolResolver ffprobe = appFfprobePath;
    std::chrono::milliseconds frameLimit{15000};
    std::chrono::milliseconds ocrLimit{20000};
    std::chrono::milliseconds audioExtractLimit{30000};
    std::chrono::milliseconds probeLimit{30000};
    QString workingFolderBase;  // empty: the system's temporary folder
};

class SubtitleAnalyzer {
public:
    explicit SubtitleAnalyzer(ContentAnalyzerTools tools) : m_tools(std::move(tools)) {}
    QCoro::Task<ContentAnalysisResult> analyze(QString path, QList<Json> episodes, int season,
                                               std::chrono::milliseconds limit) const;

private:
    ContentAnalyzerTools m_tools;
};

class FrameAnalyzer {
public:
    explicit FrameAnalyzer(ContentAnalyzerTools tools) : m_tools(std::move(tools)) {}
    QCoro::Task<ContentAnalysisResult> analyze(QString path, QList<Json> episodes, int season,
                                               QString tesseractPath) const;

private:
    ContentAnalyzerTools m_tools;
};

class AudioAnalyzer {
public:
    explicit AudioAnalyzer(ContentAnalyzerTools tools) : m_tools(std::move(tools)) {}
    QCoro::Task<ContentAnalysisResult> analyze(QString path, QList<Json> episodes, int season,
                                               std::chrono::milliseconds limit, QString modelPath,
                                               QString commandPath) const;

private:
    ContentAnalyzerTools m_tools;
};

// The seconds at which the frame analyzer looks, for a duration in whole
// seconds when known.
QList<int> frameTimes(std::optional<int> durationSeconds);

ContentAnalysisResult combineContentResults(const QList<ContentAnalysisResult>& results, int season);

class ContentAnalysisService {
public:
    using Progress = std::function<void(const QString&)>;

    explicit ContentAnalysisService(ContentAnalyzerTools tools = {});

    // Nothing when there are no episodes or no analyzer could start. A
    // failure inside an analyzer reaches the caller once all have ended.
    QCoro::Task<std::optional<ContentAnalysisResult>> analyze(QString path, ContentAnalysisSettings settings,
                                                              QList<Json> episodes, Progress progress, int season);

private:
    SubtitleAnalyzer m_subtitle;
    FrameAnalyzer m_frame;
    AudioAnalyzer m_audio;
};

}  // namespace pel

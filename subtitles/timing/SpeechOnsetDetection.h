// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Speech onsets of a video, found with FFmpeg over its first audio track: an
// energy pass over the speech band, and when that finds too few, FFmpeg's
// silence detector at a strict and then a permissive setting. The onsets are
// kept in a small JSON file beside the video while the video is unchanged.

#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

class ChildProcesses;
class PathAccessGuard;

// Onsets in seconds and the analysis log lines the detection wrote.
struct OnsetDetection {
    QList<double> onsets;
    QStringList log;
};

using OnsetProgress = std::function<void(double fraction)>;

inline constexpr int kEnoughEnergyOnsets = 20;
inline constexpr std::chrono::milliseconds kOnsetPassLimit{180000};

class SpeechOnsetDetector {
public:
    explicit SpeechOnsetDetector(ChildProcesses* children, ToolResolver ffprobe = appFfprobePath);

    // The energy pass, then the silence passes while too few onsets are found.
    QCoro::Task<OnsetDetection> findSpeechOnsets(QString videoPath, QString ffmpegPath,
                                                 std::chrono::milliseconds timeLimit, OnsetProgress progress = {});
    // The same without progress, with the onset picking off this thread; the
    // log comes back as one text.
    QCoro::Task<std::pair<QList<double>, QString>> detectSpeechOnsets(QString videoPath, QString ffmpegPath,
                                                                      std::chrono::milliseconds timeout);

    QCoro::Task<OnsetDetection> energyVadPass(QString ffmpegPath, OnsetProgress progress,
                                              std::chrono::milliseconds timeLimit, QString videoPath);
    QCoro::Task<OnsetDetection> silenceDetectPass(QString ffmpegPath, OnsetProgress progress, QString passName,
                                                  std::chrono::milliseconds timeLimit, QString videoPath,
                                                  double minSilenceSeconds, double thresholdDb);

    // Seconds, or none (20 s at most).
    QCoro::Task<std::optional<double>> probeDuration(QString videoPath);

    static QStringList energyArguments(const QString& videoPath);
    static QStringList silenceArguments(const QString& videoPath, double minSilenceSeconds, double thresholdDb);

private:
    // The passes touch nothing of the detector once they run, so a detection
    // may outlive it.
    static QCoro::Task<OnsetDetection> runEnergyPass(ChildProcesses* children, QString ffmpegPath,
                                                     OnsetProgress progress, std::chrono::milliseconds timeLimit,
                                                     QString videoPath);
    static QCoro::Task<OnsetDetection> runSilencePass(ChildProcesses* children, QString ffmpegPath,
                                                      OnsetProgress progress, QString passName,
                                                      std::chrono::milliseconds timeLimit, QString videoPath,
                                                      double minSilenceSeconds, double thresholdDb);
    static QCoro::Task<OnsetDetection> runDetection(ChildProcesses* children, QString videoPath, QString ffmpegPath,
                                                    std::chrono::milliseconds timeLimit, OnsetProgress progress);

    ChildProcesses* m_children;
    ToolResolver m_ffprobe;
};

// The onset sidecar: "<video>.pel-speech.json". Blocking file work: call it
// off the interface thread. Failures go to `log` and give nothing.
class SubtitleSpeechCache {
public:
    explicit SubtitleSpeechCache(PathAccessGuard* guard) : m_guard(guard) {}

    static QString sidecarPath(const QString& videoPath);
    // Written only where the guard allows, through a temporary file.
    bool save(const QString& videoPath, const QList<double>& onsets, QStringList* log = nullptr) const;
    std::optional<QList<double>> load(const QString& videoPath, QStringList* log = nullptr) const;

private:
    PathAccessGuard* m_guard;
};

}  // namespace pel

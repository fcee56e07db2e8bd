// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the sound of a video is balanced between dialogue and everything else:
// one FFmpeg run over a 180 s window gives the loudness (EBU R128), its range,
// the peak and the mean volumes of the mix and of the speech band; the range
// and how far the speech sits below the mix give a severity. One report per
// file is kept in `audio_balance_reports`.

#include "core/json/Json.h"
#include "core/types/SubtitleEnums.h"
#include "subtitles/balance/AudioBalanceEnums.h"
#include "database/access/AppDatabase.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

class ChildProcesses;

struct AudioBalanceThresholds {
    double severeRange = 22;
    double severeGap = 12;
    double strongRange = 18;
    double strongGap = 7;
    double mildRange = 12;
    double mildGap = 4;
    static AudioBalanceThresholds forSensitivity(AudioBalanceSensitivity sensitivity);
    // `speechMinusOverall`: the speech band's mean volume less the mix's.
    AudioBalanceSeverity grade(double loudnessRange, double speechMinusOverall) const;
};

struct AudioBalanceMeasurement {
    double integratedLufs = 0;
    double loudnessRange = 0;
    double truePeakDb = 0;
    double overallVolumeDb = 0;
    double speechBandVolumeDb = 0;
    AudioBalanceSeverity severity = AudioBalanceSeverity::none;
    QDateTime measuredAt;
    std::optional<qint64> sourceSize;
    std::optional<qint64> sourceMtimeMs;
    std::optional<qint64> sampleOffsetSeconds;
    std::optional<qint64> sampleSeconds;

    double dialogueGap() const
    {
        return speechBandVolumeDb < overallVolumeDb ? overallVolumeDb - speechBandVolumeDb : 0;
    }
    Json toJson() const;
    QString toJsonText() const;
    static std::optional<AudioBalanceMeasurement> fromJson(const Json& object);
};

std::optional<AudioBalanceMeasurement> readAudioBalanceReport(const QString& text);
QString classifyAnalyzerError(const QString& errorText);

// The 15 arguments of one window's run.
QStringList audioBalanceArguments(const QString& path, int offsetSeconds);
// FFmpeg's summaries of one window; none unless every figure is there and the
// window is not silent (integrated loudness above -70 LUFS).
std::optional<AudioBalanceMeasurement> parseAudioBalanceOutput(const QString& errorOutput,
                                                               const AudioBalanceThresholds& thresholds);

class AudioBalanceMeter {
public:
    explicit AudioBalanceMeter(ChildProcesses* children, ToolResolver ffmpeg = resolveBundledFfmpegPath)
        : m_children(children), m_ffmpeg(std::move(ffmpeg))
    {}
    // The window at 120 s, else the one at 0 s; none when neither measures.
    QCoro::Task<std::optional<AudioBalanceMeasurement>> measureFile(QString path, AudioBalanceThresholds thresholds);

private:
    QCoro::Task<std::optional<AudioBalanceMeasurement>> measureWindow(QString ffmpeg, QString path, int offset,
                                                                      AudioBalanceThresholds thresholds);
    ChildProcesses* m_children;
    ToolResolver m_ffmpeg;
};

class AudioBalanceReportRows {
public:
    explicit AudioBalanceReportRows(db::AppDatabase& database) : m_db(database) {}
    QCoro::Task<std::optional<db::AudioBalanceReport>> findByPath(QString path);
    QCoro::Task<QHash<QString, db::AudioBalanceReport>> reportsByPath(QStringList paths);
    // Keeps the row's id, item and ignored flag.
    QCoro::Task<> upsert(QString path, AudioBalanceMeasurement measurement);

private:
    db::AppDatabase& m_db;
};

}  // namespace pel

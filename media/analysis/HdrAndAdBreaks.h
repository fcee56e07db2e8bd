// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a video's HDR means for playback, a short standard-range rendition
// of it to judge before converting, and the ad breaks of a recording: the
// stretches where the picture goes black and the sound silent together.

#include "core/types/MediaEnums.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}
class QualityAnalysisService;

// --- HDR --------------------------------------------------------------------

struct HdrDeviceRow {
    QString device;
    bool plays = false;
    QString note;
    friend bool operator==(const HdrDeviceRow&, const HdrDeviceRow&) = default;
};

struct HdrAnalysis {
    QString filePath;
    QString formatName = QStringLiteral("none");
    std::optional<int> dolbyVisionProfile;
    bool hasHdr10Fallback = false;
    std::optional<QString> colorPrimaries;
    std::optional<QString> colorTransfer;
    std::optional<int> maxCll;
    std::optional<int> maxFall;
    QList<HdrDeviceRow> compatibility;
    QString explanation;
};

QString hdrFormatExplanation(HdrFormat format, std::optional<int> dolbyVisionProfile,
                             std::optional<qint64> bitrateKbps);
QList<HdrDeviceRow> hdrCompatibilityRows(HdrFormat format, std::optional<int> dolbyVisionProfile);
QString colorTagLabel(const QString& tag);

// Start second of a preview window of `length` seconds in the file's middle.
int sdrPreviewStart(int length, double durationSeconds);
int sdrPreviewLength(double durationSeconds);
QStringList sdrPreviewArguments(const QString& formatName, const QString& filePath, const QString& outputPath,
                                int length, int start);
QString sdrPreviewFailureText(std::optional<int> exitCode, const QStringList& errorLines);
// Seconds of one FFmpeg progress line (out_time_us or out_time_ms, both in
// microseconds); none for any other line.
std::optional<double> parseProgressSeconds(const QString& line);

struct SdrPreviewFile {
    QString path;
    int startSecond = 0;
    int lengthSeconds = 0;
};
struct SdrPreviewResult {
    std::optional<SdrPreviewFile> preview;
    QString message;
    std::optional<QString> detail;
};

class HdrSimulationService {
public:
    HdrSimulationService(const QualityAnalysisService& quality, ToolResolver ffprobe = appFfprobePath,
                         ToolResolver ffmpeg = resolveBundledFfmpegPath)
        : m_quality(quality), m_ffprobe(std::move(ffprobe)), m_ffmpeg(std::move(ffmpeg))
    {}

    // Never fails: what could not be read stays unknown.
    QCoro::Task<HdrAnalysis> analyze(QString filePath) const;
    // Never fails: a problem comes back as a message.
    QCoro::Task<SdrPreviewResult> generateToneMapPreview(
        QString filePath, std::function<void(double done, int total)> progress = {}) const;
    // One still of the preview's middle as a PNG beside it; none when it cannot be taken.
    QCoro::Task<std::optional<QString>> previewFrame(SdrPreviewFile preview) const;
    static void removePreviewFolder(const QString& folder);

private:
    const QualityAnalysisService& m_quality;
    ToolResolver m_ffprobe;
    ToolResolver m_ffmpeg;
};

// --- ad breaks --------------------------------------------------------------

struct DetectedInterval {
    qint64 startMs = 0;
    qint64 endMs = 0;
    friend bool operator==(const DetectedInterval&, const DetectedInterval&) = default;
};

struct AdBreakCandidate {
    qint64 startMs = 0;
    qint64 endMs = 0;
    double confidence = 0.82;
    QStringList signalNames = {QStringLiteral("black_frames"), QStringLiteral("silence")};
    friend bool operator==(const AdBreakCandidate&, const AdBreakCandidate&) = default;
};

std::optional<double> numberAfterKey(const QString& line, qsizetype position);
QList<DetectedInterval> parseDetectorIntervals(const QString& endKey, const QString& startKey,
                                               const QString& errorOutput);
QList<AdBreakCandidate> combineAdBreakSignals(const QList<DetectedInterval>& black,
                                              const QList<DetectedInterval>& silence);

class AdBreakScanner {
public:
    explicit AdBreakScanner(db::AppDatabase& database, ToolResolver ffmpeg = resolveBundledFfmpegPath)
        : m_database(database), m_ffmpeg(std::move(ffmpeg))
    {}
    QCoro::Task<QList<DetectedInterval>> blackIntervals(QString filePath) const;
    QCoro::Task<QList<DetectedInterval>> silenceIntervals(QString filePath) const;
    QCoro::Task<QList<AdBreakCandidate>> detect(QString filePath) const;
    // The file's earlier segments are replaced only when breaks were found.
    QCoro::Task<int> scanAndStore(QString filePath) const;

private:
    QCoro::Task<QString> detectorOutput(QStringList arguments) const;

    db::AppDatabase& m_database;
    ToolResolver m_ffmpeg;
};

// One scan of a file with the program's own FFmpeg: the number of ad breaks
// stored (the scanner lives as long as the scan).
QCoro::Task<int> detectAndStoreAdBreaks(db::AppDatabase* database, QString filePath,
                                        ToolResolver ffmpeg = resolveBundledFfmpegPath);

}  // namespace pel

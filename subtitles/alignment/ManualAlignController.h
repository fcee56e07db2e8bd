// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The state behind lining a subtitle up by hand: the trial offset, the cues
// as the file holds them, the speech heard in the video, the recogniser's
// segments with their confidence filter, and the offsets written while the
// alignment is open. It writes nothing itself: the opener's apply does.

#include "core/types/SubtitleEnums.h"
#include "subtitles/alignment/AlignmentEnums.h"
#include "core/types/ValueTypes.h"
#include "subtitles/engine/TranscriptSegments.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

inline constexpr double kPerceptibleOffsetSeconds = 0.5;

using ManualAlignApply = std::function<QCoro::Task<SubtitleManualAlignApplyOutcome>(double offsetSeconds)>;

// Where the speech onsets of a video come from. The cache calls block (run
// off the interface thread); the detection is awaited.
struct SpeechOnsetSources {
    std::function<std::optional<QList<double>>(const QString& videoPath)> loadCached;
    std::function<void(const QString& videoPath, const QList<double>& onsets)> saveCached;
    std::function<QCoro::Task<QList<double>>(QString videoPath, QString ffmpegPath)> detect;
};

class SubtitleManualAlignController : public QObject {
    Q_OBJECT
public:
    SubtitleManualAlignController(ManualAlignApply applyOffset, std::optional<QList<TranscriptSegment>> segments,
                                  QString subtitlePath, QString videoPath, double initialOffset,
                                  SpeechOnsetSources onsets = {}, QObject* parent = nullptr);
    ~SubtitleManualAlignController() override;

    const QString& subtitlePath() const { return m_subtitlePath; }
    const QString& videoPath() const { return m_videoPath; }
    double offsetSeconds() const { return m_offset; }
    double confidenceThreshold() const { return m_threshold; }
    bool lowConfidenceOnly() const { return m_lowOnly; }
    const QList<TranscriptSegment>& segments() const { return m_segments; }
    const QList<double>& speechOnsets() const { return m_onsets; }
    const QList<SubtitleCue>& cues() const { return m_cues; }
    const QList<double>& cueStarts() const { return m_cueStarts; }
    bool speechComputing() const { return m_computing; }
    QList<double> appliedOffsets() const { return m_applied; }
    bool hasApplied() const { return !m_applied.isEmpty(); }
    const std::optional<QString>& lastError() const { return m_lastError; }
    bool disposed() const { return m_disposed; }

    void setOffset(double seconds);
    void setConfidenceThreshold(double value);
    void toggleLowConfidenceOnly();

    bool canApply() const;
    bool hasConfidence() const;
    std::optional<double> averageConfidence() const;
    QList<TranscriptSegment> visibleSegments() const;
    // The cue shown at a player position: the position in the file's own time.
    std::optional<SubtitleCue> cueAt(double positionSeconds) const;

    QCoro::Task<> loadTimeline(std::optional<QString> ffmpegPath);
    QCoro::Task<SubtitleManualAlignApplyOutcome> apply();
    QCoro::Task<> reloadCues();
    void dispose();

signals:
    void changed();

private:
    void notify();
    void takeCues(QList<SubtitleCue> cues);

    ManualAlignApply m_applyOffset;
    QList<TranscriptSegment> m_segments;
    QString m_subtitlePath;
    QString m_videoPath;
    SpeechOnsetSources m_sources;
    double m_offset;
    double m_threshold = 0.6;
    bool m_lowOnly = false;
    QList<double> m_onsets;
    QList<SubtitleCue> m_cues;
    QList<double> m_cueStarts;
    bool m_computing = false;
    QList<double> m_applied;
    std::optional<QString> m_lastError;
    bool m_disposed = false;
    // Work under way outlives the controller; it checks this before it touches it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The cues of a subtitle file as the alignment reads them (blocking; throws
// when the file cannot be read): the format is the lower-cased part after the
// name's last dot, and formats other than srt, ass and ssa give none.
QList<SubtitleCue> readAlignmentCues(const QString& subtitlePath);

// "m:ss.cc"; not-a-number, infinities and negative values give "0:00.00".
QString formatCueClock(double seconds);
// "+0.00 s", "-1.25 s": signed, two decimals.
QString formatSignedOffset(double seconds);
// A nudge by step: kept within ±30 s, on the 0.05 s grid.
double nudgedOffset(double offset, double step);
// The slider's value on the 0.05 s grid.
double snappedOffset(double value);

// Where the cue seek buttons go from a position; none: stay. Cue starts are
// moved by the offset and those before 0 are dropped; a start within 0.05 s
// of the position is passed over.
std::optional<qint64> nextCueSeekMs(const QList<double>& cueStarts, double offset, double positionSeconds);
std::optional<qint64> previousCueSeekMs(const QList<double>& cueStarts, double offset, double positionSeconds);
// ±5 s, kept between 0 and the duration (unknown while 0).
qint64 skipSeekMs(double positionSeconds, double durationSeconds, double step);

// Grid spacing of the time labels, in seconds.
double timelineGridStep(double duration);
// "m:ss", or "Ns" under a minute.
QString timelineGridLabel(double seconds);
// "Suggested offset: +1.25 s · 87% confident · 42 of 57 pairs".
QString alignmentSummaryLine(const AudioSyncResult& result);
// round(value * 100) and "%"; an em dash for none.
QString percentText(std::optional<double> value);

}  // namespace pel

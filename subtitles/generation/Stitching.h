// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// From super-chunks of audio to one ordered list of segments in file time:
// each sub-chunk transcribed (lost audio becomes a marker cue), segments moved
// into file time and cut to their sub-chunk, and the super-chunks stitched
// with what an overlap heard twice dropped.

#include "core/types/PelError.h"
#include "subtitles/generation/ChunkPlan.h"
#include "subtitles/generation/TranscriptRecords.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

namespace pel {

// The speech engine as the pipeline sees it: samples (mono, 16 kHz) in,
// segments in the samples' time out. Throws on failure.
class SpeechTranscriber {
public:
    virtual ~SpeechTranscriber() = default;
    virtual QCoro::Task<QList<TranscriptSegment>> transcribe(QList<float> samples, TranscriptionParams params) = 0;
};

// A job stopped by the user; told apart from every other failure.
class GenerationCancelled : public Cancelled {
public:
    GenerationCancelled() : Cancelled(QStringLiteral("Subtitle generation was cancelled.")) {}
};

struct SuperChunkResult {
    SuperChunk superChunk;
    QList<TranscriptSegment> segments;  // file time
};

inline const QString kUnintelligibleMarker = QStringLiteral("[unintelligible]");

// Where sub-chunk audio comes from (`AudioExtraction::extractAudioSamples`
// in the program); empty samples count as lost audio.
using SampleSource = std::function<QCoro::Task<QList<float>>(QString videoPath, SubChunk chunk)>;
// Whether the user has cancelled the job, asked before every sub-chunk.
using CancelledJobTest = std::function<bool(qint64 jobId)>;

// Throws GenerationCancelled, and SpeechModelUnreadable for a model that cannot
// be loaded or run; no other failure of a sub-chunk leaves it.
QCoro::Task<SuperChunkResult> transcribeSuperChunk(SampleSource samples, SpeechTranscriber& transcriber,
                                                   CancelledJobTest isCancelled, QString videoPath, qint64 jobId,
                                                   SubtitleGenJobSettings settings, SuperChunk chunk);
// One retry; a second failure is passed on. A model that cannot be read is
// not tried again.
QCoro::Task<QList<TranscriptSegment>> transcribeWithRetry(SpeechTranscriber& transcriber, QList<float> samples,
                                                          TranscriptionParams params);

// One outcome per sub-chunk; none stands for lost audio. Throws
// std::invalid_argument when the counts differ.
SuperChunkResult stitchSuperChunk(const QList<std::optional<QList<TranscriptSegment>>>& outcomes,
                                  const SuperChunk& chunk);
TranscriptSegment offsetSegment(const TranscriptSegment& segment, qint64 offsetMs);
TranscriptSegment markerSegment(qint64 startMs, qint64 endMs);
// One result per planned super-chunk; a missing one becomes a marker over its span.
QList<SuperChunkResult> resultsInPlanOrder(const ChunkPlan& plan, const QList<SuperChunkResult>& results);
// Throws std::invalid_argument when the indices do not increase.
QList<TranscriptSegment> stitchFile(const QList<SuperChunkResult>& results);
bool isNearDuplicate(const QList<TranscriptSegment>& collected, const TranscriptSegment& segment);
bool similarSubtitleText(const QString& a, const QString& b);
QList<TranscriptSegment> trimOverlaps(QList<TranscriptSegment> segments);
// Cues cut to the audio's end; those that start at or after it dropped.
QList<TranscriptSegment> keepWithinAudio(const QList<TranscriptSegment>& segments, qint64 durationMs);
std::optional<double> meanSegmentConfidence(const QList<TranscriptSegment>& segments);

}  // namespace pel

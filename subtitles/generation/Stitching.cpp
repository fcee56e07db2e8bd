// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/Stitching.h"

#include "subtitles/engine/SpeechEngine.h"

#include <QHash>

#include <algorithm>

namespace pel {

// Transcribes audio piece by piece and joins the pieces into one list of cues in file time.
// transcribeSuperChunk runs each sub-chunk through transcribeWithRetry and hands the outcomes to
// stitchSuperChunk, which shifts and cuts the cues. resultsInPlanOrder then puts the super-chunks
// in the order stitchFile insists on, and stitchFile drops repeats from the overlaps and trims
// cues that run into each other. Lost audio is carried along as a marker cue, so a failed stretch
// stays visible in the result.
QCoro::Task<QList<TranscriptSegment>> transcribeWithRetry(SpeechTranscriber& transcriber, QList<float> samples,
                                                          TranscriptionParams params)
{
    bool failed = false;
    try {
        // Passes copies, because the second attempt needs the same samples and parameters; only
        // that last call may move them.
        QList<TranscriptSegment> first = co_await transcriber.transcribe(samples, params);
        co_return first;
    } catch (const SpeechModelUnreadable&) {
        throw;  // the same file fails the same way again
    } catch (const std::exception&) {
        // C++ does not allow co_await inside a catch handler, so the failure is only noted here
        // and the retry runs after it.
        failed = true;
    }
    Q_ASSERT(failed);
    QList<TranscriptSegment> second = co_await transcriber.transcribe(std::move(samples), std::move(params));
    co_return second;
}

QCoro::Task<SuperChunkResult> transcribeSuperChunk(SampleSource samples, SpeechTranscriber& transcriber,
                                                   CancelledJobTest isCancelled, QString videoPath, qint64 jobId,
                                                   SubtitleGenJobSettings settings, SuperChunk chunk)
{
    QList<std::optional<QList<TranscriptSegment>>> outcomes;
    outcomes.reserve(chunk.subChunks.size());
    for (const SubChunk& sub : chunk.subChunks) {
        // Asked outside the try, so the handlers below cannot turn a cancellation into lost audio.
        // An empty isCancelled means the job cannot be cancelled here.
        if (isCancelled && isCancelled(jobId))
            throw GenerationCancelled();
        // No value means lost audio and later becomes a marker. An empty list is different: the
        // engine ran and found nothing, so no cue is made.
        std::optional<QList<TranscriptSegment>> outcome;
        try {
            const QList<float> audio = co_await samples(videoPath, sub);
            if (!audio.isEmpty())
                outcome = co_await transcribeWithRetry(transcriber, audio, settings.transcribe);
        } catch (const SpeechModelUnreadable&) {
            throw;  // a broken model is no stretch of unclear speech
        } catch (const std::exception&) {
            outcome.reset();
        }
        // Exactly one outcome is added per sub-chunk, failed or not, because stitchSuperChunk
        // pairs the two lists by index.
        outcomes.append(outcome);
    }
    co_return stitchSuperChunk(outcomes, chunk);
}

TranscriptSegment markerSegment(qint64 startMs, qint64 endMs)
{
    return TranscriptSegment{startMs, endMs, kUnintelligibleMarker, 0.0, {}};
}

// Word times move with the cue; shifting only the cue would leave its words in sub-chunk time.
TranscriptSegment offsetSegment(const TranscriptSegment& segment, qint64 offsetMs)
{
    TranscriptSegment moved = segment;
    moved.startMs += offsetMs;
    moved.endMs += offsetMs;
    for (TranscriptWord& w : moved.words) {
        w.startMs += offsetMs;
        w.endMs += offsetMs;
    }
    return moved;
}

SuperChunkResult stitchSuperChunk(const QList<std::optional<QList<TranscriptSegment>>>& outcomes,
                                  const SuperChunk& chunk)
{
    if (outcomes.size() != chunk.subChunks.size())
        throw std::invalid_argument(QStringLiteral("stitchSuperChunk: perSubChunkSegments length %1 != subChunks "
                                                   "length %2")
                                        .arg(outcomes.size())
                                        .arg(chunk.subChunks.size())
                                        .toStdString());
    SuperChunkResult result{chunk, {}};
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        const SubChunk& sub = chunk.subChunks[i];
        if (!outcomes[i]) {
            result.segments.append(markerSegment(sub.startMs, sub.endMs));
            continue;
        }
        for (const TranscriptSegment& raw : *outcomes[i]) {
            // For a sub-chunk of 30000 to 60000 ms, a raw cue of 28000 to 33000 becomes 58000 to
            // 63000 and is cut to end at 60000. One starting at 31000 lands at 61000 and is
            // dropped.
            TranscriptSegment s = offsetSegment(raw, sub.startMs);
            if (s.startMs >= sub.endMs)
                continue;
            // std::clamp needs its lower bound no greater than its upper one, which the check
            // above guarantees. An end before the start is raised to the start, and the cue is
            // then dropped as empty.
            s.endMs = std::clamp(s.endMs, s.startMs, sub.endMs);
            if (s.startMs >= s.endMs)
                continue;  // nothing of it is left to show
            result.segments.append(s);
        }
    }
    return result;
}

QList<SuperChunkResult> resultsInPlanOrder(const ChunkPlan& plan, const QList<SuperChunkResult>& results)
{
    QHash<int, SuperChunkResult> byIndex;
    // If two results have the same index, the later one replaces the earlier.
    for (const SuperChunkResult& r : results)
        byIndex.insert(r.superChunk.index, r);
    QList<SuperChunkResult> ordered;
    ordered.reserve(plan.superChunks.size());
    for (const SuperChunk& chunk : plan.superChunks) {
        const auto it = byIndex.constFind(chunk.index);
        if (it != byIndex.constEnd())
            ordered.append(*it);
        else
            ordered.append(SuperChunkResult{chunk, {markerSegment(chunk.startMs, chunk.endMs)}});
    }
    return ordered;
}

// Texts match when one contains the other, such as "Yes" and "Yes, sir", or when their first 20
// characters agree, which tolerates different endings. Case and outer spaces are ignored, and an
// empty text matches nothing.
bool similarSubtitleText(const QString& a, const QString& b)
{
    QString x = a.trimmed().toLower();
    QString y = b.trimmed().toLower();
    if (x.isEmpty() || y.isEmpty())
        return false;
    if (x.contains(y) || y.contains(x))
        return true;
    return x.left(20) == y.left(20);
}

bool isNearDuplicate(const QList<TranscriptSegment>& collected, const TranscriptSegment& segment)
{
    for (qsizetype i = collected.size() - 1; i >= 0; --i) {
        const TranscriptSegment& c = collected[i];
        // Ends the backward walk early, which relies on the collected cues being in start order.
        // For a cue at 60000 ms, those starting from 58500 to 61500 are compared, and the first
        // one before 58500 stops the search.
        if (c.startMs < segment.startMs - 1500)
            return false;
        if (std::abs(c.startMs - segment.startMs) <= 1500 && similarSubtitleText(c.text, segment.text))
            return true;
    }
    return false;
}

QList<TranscriptSegment> trimOverlaps(QList<TranscriptSegment> segments)
{
    std::stable_sort(segments.begin(), segments.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.startMs < b.startMs; });
    QList<TranscriptSegment> kept;
    kept.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        TranscriptSegment s = segments[i];
        // Each cue gives way to the next: 1000–5000 followed by 3000–6000 becomes 1000–3000 and
        // 3000–6000. Of two cues with the same start, the earlier in the list shrinks to nothing
        // and is dropped.
        if (i + 1 < segments.size() && segments[i + 1].startMs < s.endMs)
            s.endMs = segments[i + 1].startMs;
        if (s.startMs < s.endMs)
            kept.append(s);
    }
    return kept;
}

QList<TranscriptSegment> stitchFile(const QList<SuperChunkResult>& results)
{
    if (results.isEmpty())
        return {};
    // An equal index is refused too, since the overlap below is worked out from neighbouring
    // results.
    for (qsizetype i = 1; i < results.size(); ++i)
        if (results[i].superChunk.index <= results[i - 1].superChunk.index)
            throw std::invalid_argument("stitchFile: super-chunks not in increasing-index order");
    QList<TranscriptSegment> collected = results.first().segments;
    for (qsizetype i = 1; i < results.size(); ++i) {
        // The overlap runs from this chunk's audio start to the previous chunk's end. With 595000
        // and 600000, a cue at 597000 is checked for a repeat, while one at 601000 is added
        // unchecked. Without an overlap the range is empty.
        const qint64 overlapStart = results[i].superChunk.audioStartMs;
        const qint64 overlapEnd = results[i - 1].superChunk.endMs;
        for (const TranscriptSegment& s : results[i].segments) {
            const bool inOverlap = s.startMs >= overlapStart && s.startMs < overlapEnd;
            if (!inOverlap || !isNearDuplicate(collected, s))
                collected.append(s);
        }
    }
    return trimOverlaps(collected);
}

QList<TranscriptSegment> keepWithinAudio(const QList<TranscriptSegment>& segments, qint64 durationMs)
{
    QList<TranscriptSegment> kept;
    kept.reserve(segments.size());
    for (TranscriptSegment s : segments) {
        if (s.startMs >= durationMs)
            continue;
        s.endMs = std::min(s.endMs, durationMs);
        // Words past the end are pulled back to durationMs rather than removed, so some may end up
        // with no length.
        for (TranscriptWord& w : s.words) {
            w.startMs = std::min(w.startMs, durationMs);
            w.endMs = std::min(w.endMs, durationMs);
        }
        if (s.startMs < s.endMs)
            kept.append(s);
    }
    return kept;
}

std::optional<double> meanSegmentConfidence(const QList<TranscriptSegment>& segments)
{
    double sum = 0;
    int n = 0;
    // Cues without a confidence count in neither the sum nor the divisor. If none has one, the
    // result is empty instead of a division by zero.
    for (const TranscriptSegment& s : segments)
        if (s.confidence) {
            sum += *s.confidence;
            ++n;
        }
    if (n == 0)
        return std::nullopt;
    return sum / n;
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What speech recognition gets wrong, repaired before the cues are written:
// invented text in silence, stuck repeats, sound descriptions, overlaps,
// flicker and lines too long to read; then cue ends from a reading speed, and
// the SRT text. Pure functions; lengths count UTF-16 units.

#include "core/types/ValueTypes.h"
#include "subtitles/generation/TranscriptRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

struct TranscriptCleanupSummary {
    int emptyRemoved = 0;
    int soundDescriptionsRemoved = 0;
    int silentRemoved = 0;
    int stuckRepeatsRemoved = 0;
    int duplicatesMerged = 0;
    int inventedRemoved = 0;
    int overlapsPulledApart = 0;
    int flickerGapsClosed = 0;
    int linesRewrapped = 0;
    int tooLongLeft = 0;
    QStringList samples;  // up to 6 texts of removed cues, in removal order
};

struct TranscriptCleanupResult {
    QList<TranscriptSegment> segments;
    TranscriptCleanupSummary summary;
};

inline constexpr int kMaxCueLineLength = 42;
inline constexpr int kMaxCueLines = 2;
inline constexpr int kMaxCleanupSamples = 6;

TranscriptCleanupResult cleanTranscript(const QList<TranscriptSegment>& segments, const QList<Silence>& silences);
// Lower case, only letters, digits, underscores and single spaces.
QString comparisonForm(const QString& text);
bool isSoundDescription(const QString& text);
double silenceCoverage(qint64 startMs, qint64 endMs, const QList<Silence>& sortedSilences);
// None when the text cannot be made to fit two lines of 42.
std::optional<QString> rewrapCueText(const QString& text);
int longestLineLength(const QString& text);
QStringList subtitleCleanupSummaryLines(const TranscriptCleanupSummary& summary);
bool cleanupChangedNothing(const TranscriptCleanupSummary& summary);

QList<TranscriptSegment> applyCueTiming(const QList<TranscriptSegment>& segments, const SubtitleTimingOptions& options);
qint64 timedCueEnd(qint64 startMs, qint64 endMs, const QString& text, std::optional<qint64> nextStartMs,
                   const SubtitleTimingOptions& options);
bool isTimingOff(const SubtitleTimingOptions& options);
// "\n" line ends, an empty line after every cue, no byte-order mark.
QString buildSrtText(const QList<TranscriptSegment>& segments);

}  // namespace pel

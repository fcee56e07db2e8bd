// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The offset search: one constant shift that moves the cue starts of a
// subtitle onto the speech onsets of its video, how far it can be trusted, a
// drift scan in windows and a vote of four parts of the file. Pure and
// re-entrant; every decision is written to the analysis's own log.

#include "core/settings/PreferenceKey.h"
#include "core/types/SubtitleEnums.h"
#include "subtitles/timing/TimingEnums.h"
#include "core/types/ValueTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>

namespace pel {

struct OffsetSearchResult {
    double offset = 0;  // rounded to 0.1
    double confidence = 0;
    qint64 matchedPairs = 0;
    double searchWinner = 0;  // the scan's best before the zero-bias guard, rounded to 0.1
};

struct MultiSampleVote {
    MultiSampleVerdict verdict = MultiSampleVerdict::insufficient;
    double offset = 0;
    double confidence = 0;
    qint64 votes = 0;
    qint64 windowCount = 0;
    QList<double> windowOffsets;  // in window order
};

struct AudioSyncAnalysis {
    OffsetSearchResult global;
    QList<DriftSegment> driftSegments;
    std::optional<MultiSampleVote> multiSample;  // none when the whole-file result was trusted
    double offset = 0;
    double confidence = 0;
    qint64 matchedPairs = 0;
    std::optional<double> lowConfidenceGuess;
    qint64 guessMatches = 0;
    qint64 zeroMatches = 0;
    QString debugLog;
};

struct OffsetScore {
    qint64 count = 0;
    double sum = 0;
};

namespace audio_sync {
inline constexpr double kOffsetMin = -30;
inline constexpr double kOffsetMax = 30;
inline constexpr double kOffsetStep = 0.1;
inline constexpr double kMatchWindow = 1.5;
inline constexpr double kReliableRpm = 0.35;
inline constexpr double kMinMedianCueGap = 3.0;
inline constexpr double kOnSpeechTolerance = 0.2;
inline constexpr double kMinSyncOffsetSeconds = 0.5;
inline constexpr double kMinSyncConfidence = 0.6;
}  // namespace audio_sync

class AudioSync {
public:
    // Both lists non-empty (the sync check stops earlier otherwise); either
    // may come unsorted.
    static AudioSyncAnalysis analyze(QList<double> onsets, QList<double> cueStarts);
};

OffsetSearchResult searchWholeFile(const QList<double>& onsets, const QList<double>& cueStarts, QStringList& log);
OffsetScore scoreOffset(const QList<double>& onsets, const QList<double>& sortedCueStarts, double offset);
qint64 countCuesOnSpeech(const QList<double>& onsets, const QList<double>& cueStarts, double offset);
double refineOffset(const QList<double>& onsets, const QList<double>& cueStarts, double offset);
double medianCueGap(const QList<double>& sortedCueStarts);
QList<DriftSegment> computeDriftSegments(const QList<double>& onsets, const QList<double>& cueStarts);
MultiSampleVote multiSampleVote(const QList<double>& onsets, const QList<double>& cueStarts);
// (offset rounded to 0.1, count, sum)
std::tuple<double, qint64, double> searchWindowOffset(const QList<double>& windowOnsets,
                                                      const QList<double>& sortedCueStarts);
// The vote of window offsets alone (the last two steps of `multiSampleVote`).
MultiSampleVote voteOnWindowOffsets(const QList<double>& windowOffsets);
// (ok, cues on speech at the offset, cues on speech at 0)
std::tuple<bool, qint64, qint64> rescueCheck(const QList<double>& onsets, const QList<double>& cueStarts,
                                             double offset);
QList<DriftSegment> wholeFileDriftSegment(const QList<DriftSegment>& segments, double confidence, double offset,
                                          double maxTime);
bool overrunAgreesWithOffset(double overrun, double offset);
QString subtitleSyncEmptyReason(qint64 onsetCount, qint64 cueCount);
// The last check of each video and subtitle pair, by a digest of their paths.
inline constexpr TextPreferences kAudioSyncCache{"subtitle_audio_sync_cache_v1__"};
PreferenceKeyAt<QString> audioSyncCacheKey(const QString& videoPath, const QString& subtitlePath);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/AudioSync.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>

namespace pel {
namespace {

// A film's dialogue: speech starting every 2-8 s, the subtitle's cues on it
// with +-80 ms of timing jitter, moved `offset` s early (so +offset fixes
// them); the detector misses 10 % of the onsets and adds 15 % spurious ones.
struct Film {
    // cues[i] always belongs to speech[i], and the tests rely on that pairing. onsets has entries
    // missing and added, so its indexes match neither list.
    QList<double> speech, onsets, cues;
};

// The same seed gives the same film. Each line draws from one generator in a fixed order, so
// adding, removing or moving a draw changes the film for every seed and may upset the expected
// results.
Film film(quint32 seed, double seconds, double offset, double driftPerHour = 0)
{
    QRandomGenerator random(seed);
    Film f;
    for (double t = 5 + random.bounded(3.0); t < seconds; t += 2 + random.bounded(6.0))
        f.speech.append(t);
    for (const double t : f.speech) {
        const double jitter = random.bounded(0.16) - 0.08;
        // With an offset of 2.3, speech at 100 s gets a cue near 97.7 s. Drift grows with time: at
        // 2 s per hour, a cue at 7200 s is a further 4 s early.
        f.cues.append(t + jitter - offset - driftPerHour * t / 3600);
        if (random.bounded(1.0) >= 0.10)
            f.onsets.append(t);
    }
    const int spurious = int(f.speech.size() * 0.15);
    for (int i = 0; i < spurious; ++i)
        f.onsets.append(random.bounded(seconds));
    // The spurious onsets were appended after the real ones, so the list has to be put back in
    // time order.
    std::sort(f.onsets.begin(), f.onsets.end());
    return f;
}

// The search works on a 0.1 s grid, so a spurious onset near the answer can
// move it by one step: every answer is within that step, and most are exact.
TEST(AudioSync, FindsAKnownOffsetWithinFiftyMilliseconds)
{
    int exact = 0, total = 0;
    for (const double offset : {2.3, -4.7, 12.0, 0.6, -18.4}) {
        for (const quint32 seed : {1u, 2u, 3u, 4u}) {
            const Film f = film(seed, 3600, offset);
            const AudioSyncAnalysis a = AudioSync::analyze(f.onsets, f.cues);
            ++total;
            EXPECT_NEAR(a.offset, offset, 0.1 + 1e-9) << offset << " seed " << seed << "\n" << a.debugLog.toStdString();
            // The decision to shift belongs to the result type, so the two values it needs are
            // copied over from the analysis.
            AudioSyncResult r;
            r.suggestedOffset = a.offset;
            r.confidence = a.confidence;
            EXPECT_TRUE(r.needsShift()) << offset << " seed " << seed;
            // An answer one grid step off is accepted above but does not count as exact, and the
            // strict cue check below would not hold for it.
            if (std::abs(a.offset - offset) > 0.05)
                continue;
            ++exact;
            // Every cue, moved by the answer, lands on its speech within the jitter and 50 ms.
            int within = 0;
            for (qsizetype i = 0; i < f.cues.size(); ++i)
                within += std::abs(f.cues[i] + a.offset - f.speech[i]) <= 0.08 + 0.05 + 1e-9;
            EXPECT_EQ(within, f.cues.size());
        }
    }
    // Five offsets with four seeds make 20 films, so at least 16 have to be exact.
    EXPECT_GE(exact, total * 4 / 5);
}

TEST(AudioSync, UnshiftedFileIsJudgedInSync)
{
    for (const quint32 seed : {4u, 5u}) {
        const Film f = film(seed, 3600, 0);
        const AudioSyncAnalysis a = AudioSync::analyze(f.onsets, f.cues);
        // Despite the jitter the answer has to be exactly zero, not merely close, and confident as
        // well. A file that is in sync must not be offered a tiny shift.
        EXPECT_EQ(a.offset, 0) << a.debugLog.toStdString();
        EXPECT_GE(a.confidence, 0.6);
        AudioSyncResult r;
        r.suggestedOffset = a.offset;
        r.confidence = a.confidence;
        EXPECT_FALSE(r.needsShift());
    }
}

TEST(AudioSync, DriftingFileGetsNoSingleOffset)
{
    // Four seconds of drift over two hours.
    const Film f = film(6, 7200, 0.5, 2.0);
    // The cues start about 0.5 s early and end about 4.5 s early, so no single shift fits the
    // whole film.
    const AudioSyncAnalysis a = AudioSync::analyze(f.onsets, f.cues);
    const auto flagged = std::count_if(a.driftSegments.begin(), a.driftSegments.end(),
                                       [](const DriftSegment& d) { return d.needsCorrection(); });
    EXPECT_GT(flagged, 10) << a.debugLog.toStdString();
    AudioSyncResult r;
    r.suggestedOffset = a.offset;
    r.confidence = a.confidence;
    // The drift is reported through the segments, while the offset and confidence together must
    // not lead to a shift.
    EXPECT_FALSE(r.needsShift()) << a.debugLog.toStdString();
}

TEST(AudioSync, NothingMatchesAnywhere)
{
    // The nearest pair is 997 s apart, far outside anything the search can match.
    const QList<double> onsets{1000, 2000, 3000};
    const QList<double> cues{1, 2, 3};
    QStringList log;
    const OffsetSearchResult g = searchWholeFile(onsets, cues, log);
    // With no match anywhere the search still names a winner, at -30 s. It must not leak into the
    // answer, so the offset and the confidence are both zero.
    EXPECT_EQ(g.searchWinner, -30);
    EXPECT_EQ(g.matchedPairs, 0);
    EXPECT_EQ(g.offset, 0);
    EXPECT_EQ(g.confidence, 0);
    const AudioSyncAnalysis a = AudioSync::analyze(onsets, cues);
    // The whole log is compared, so any change of wording, rounding or line order shows up here.
    // The median gap of 1.00 s comes from cues one second apart.
    EXPECT_EQ(a.debugLog,
              QString::fromUtf8(
                  "[AudioSync] Search winner @-30.0s: 0 matches, residual 0.0s. offset=0: 0 matches, residual 0.0s.\n"
                  "[AudioSync] UNRELIABLE: best rpm Infinitys (need <= 0.35s) and/or median cue gap 1.00s (need > "
                  "3.0s for informative matching). Onsets 3 vs cues 3 — too few/loose to trust. Not suggesting an "
                  "offset; use manual alignment.\n"
                  "[AudioSync] Best offset: 0.00 s (confidence 0%, 0/3 pairs matched)\n"
                  "[AudioSync] Multi-sample: insufficient, 0 window votes [].\n"
                  "[AudioSync] Only 0 of 3 cues start on speech at offset 0, and no shift did better. Cannot judge "
                  "this file."));
    EXPECT_EQ(a.offset, 0);
    EXPECT_EQ(a.confidence, 0);
}

TEST(AudioSync, TrustedShiftLogsItsSteps)
{
    // Cues every 4 s, all 1.3 s early; onsets exactly on the speech.
    QList<double> onsets, cues;
    for (int i = 0; i < 40; ++i) {
        onsets.append(10 + 4.0 * i);
        cues.append(10 + 4.0 * i - 1.3);
    }
    const AudioSyncAnalysis a = AudioSync::analyze(onsets, cues);
    EXPECT_NEAR(a.offset, 1.3, 1e-9);
    EXPECT_EQ(a.confidence, 1.0);
    EXPECT_EQ(a.matchedPairs, 40);
    EXPECT_FALSE(a.multiSample);
    const QStringList lines = a.debugLog.split(u'\n');
    ASSERT_GE(lines.size(), 2);
    // Every cue also finds its onset at offset 0, only 1.3 s away, and 40 times 1.3 gives the
    // residual of 52.0. The match counts tie, so the smaller residual has to decide.
    EXPECT_EQ(lines[0],
              "[AudioSync] Search winner @1.3s: 40 matches, residual 0.0s. offset=0: 40 matches, residual 52.0s.");
    EXPECT_EQ(lines[1], "[AudioSync] Best offset: 1.30 s (confidence 100%, 40/40 pairs matched)");
    EXPECT_EQ(lines[2], "[AudioSync] Drift segments: 3 windows computed, 3 flagged as needing correction.");
}

TEST(AudioSync, WindowVotes)
{
    // Three of the four windows lie close together and 1.0 is the outlier, hence 3 votes and a
    // confidence of 3/4. The offset is the median of the three, -4.0; their mean would be about
    // -4.03.
    MultiSampleVote v = voteOnWindowOffsets({-4.0, -4.2, -3.9, 1.0});
    EXPECT_EQ(v.verdict, MultiSampleVerdict::agreed);
    EXPECT_DOUBLE_EQ(v.offset, -4.0);
    EXPECT_EQ(v.confidence, 0.75);
    EXPECT_EQ(v.votes, 3);
    EXPECT_EQ(v.windowCount, 4);
    // Windows that disagree but rise steadily count as drift. Similar values without such an
    // order, as in the next line, are scatter.
    EXPECT_EQ(voteOnWindowOffsets({1.0, 2.0, 3.0, 4.0}).verdict, MultiSampleVerdict::drift);
    EXPECT_EQ(voteOnWindowOffsets({1.0, 3.0, 0.5, 2.0}).verdict, MultiSampleVerdict::scatter);
    // Two windows are too few for a verdict, but their offsets are still handed back.
    v = voteOnWindowOffsets({1.0, 2.0});
    EXPECT_EQ(v.verdict, MultiSampleVerdict::insufficient);
    EXPECT_EQ(v.windowOffsets, (QList<double>{1.0, 2.0}));
    EXPECT_EQ(multiSampleVote({1, 2}, {1}).verdict, MultiSampleVerdict::insufficient);
}

TEST(AudioSync, RescueCheck)
{
    // `at` cues start on an onset only when moved by +5 s, `zero` only unmoved.
    const auto lists = [](int at, int zero) {
        // Onsets are 10 s apart and the shift is 5 s, so a cue from the wrong group always falls
        // midway between onsets, 5 s from the nearest. Neither group can match by accident under
        // the other's shift.
        QList<double> onsets, cues;
        for (int i = 0; i < at + zero; ++i)
            onsets.append(100 + 10.0 * i);
        for (int i = 0; i < at; ++i)
            cues.append(onsets[i] - 5);
        for (int i = at; i < at + zero; ++i)
            cues.append(onsets[i]);
        return std::make_pair(onsets, cues);
    };
    struct Case {
        int at, zero;
        bool ok;
    };
    // Against 15 matches at zero, 20 are refused and 21 accepted. Against none, 11 are still
    // refused, so a clear lead alone is not enough.
    for (const Case c : {Case{11, 0, false}, Case{20, 15, false}, Case{21, 15, true}}) {
        const auto [onsets, cues] = lists(c.at, c.zero);
        EXPECT_EQ(rescueCheck(onsets, cues, 5), std::make_tuple(c.ok, qint64(c.at), qint64(c.zero)));
    }
}

TEST(AudioSync, SmallRules)
{
    EXPECT_EQ(medianCueGap({0, 3, 6}), 3.0);
    EXPECT_EQ(medianCueGap({0, 1, 4}), 3.0) << "the upper median";
    // A single cue has no gap, and the answer is infinity instead of zero.
    EXPECT_TRUE(std::isinf(medianCueGap({1})));
    // Without onsets there is nothing to refine against, so the offset comes back unchanged.
    EXPECT_EQ(refineOffset({}, {1}, 0.7), 0.7);
    // An offset of 0.4 s gives no segment and 0.5 s gives one covering the whole file from 0 to
    // 100. The limit itself counts, and the sign is kept.
    EXPECT_TRUE(wholeFileDriftSegment({}, 0.9, -0.4, 100).isEmpty());
    EXPECT_EQ(wholeFileDriftSegment({}, 0.9, -0.5, 100), (QList<DriftSegment>{{0, 100, -0.5, 0.9}}));
    // An overrun of 5 s agrees with a shift of -4 s but not with -2.9 s. The last case has equal
    // sizes and is still refused, because both are too small.
    EXPECT_TRUE(overrunAgreesWithOffset(5, -4));
    EXPECT_FALSE(overrunAgreesWithOffset(5, -2.9));
    EXPECT_FALSE(overrunAgreesWithOffset(2.9, -2.9));
    // The first number is the onsets, the second the cues. Nine cues are too few and ten are
    // enough to reach the other reasons.
    EXPECT_EQ(
        subtitleSyncEmptyReason(5, 9),
        QString::fromUtf8("There are only 9 subtitle lines here — too few to tell a real shift from coincidence."));
    EXPECT_TRUE(subtitleSyncEmptyReason(5, 10).startsWith("Couldn't tell whether this is in sync."));
    EXPECT_TRUE(subtitleSyncEmptyReason(0, 10).startsWith("No speech was detected"));
    EXPECT_EQ(subtitleSyncEmptyReason(3, 0), "The subtitle file has no cues to check.");
    // The key must be stable for the same pair and must change when either the video or the
    // subtitle changes.
    const QString key = audioSyncCacheKey("/v/a.mkv", "/v/a.srt").name();
    EXPECT_EQ(key, audioSyncCacheKey("/v/a.mkv", "/v/a.srt").name());
    EXPECT_NE(key, audioSyncCacheKey("/v/a.mkv", "/v/b.srt").name());
    EXPECT_NE(key, audioSyncCacheKey("/v/b.mkv", "/v/a.srt").name());
    EXPECT_TRUE(key.startsWith("subtitle_audio_sync_cache_v1__"));
    // The prefix has 30 characters, and the part made from the two paths always adds 40.
    EXPECT_EQ(key.size(), 30 + 40);
}

TEST(AudioSyncResult, Constructors)
{
    const AudioSyncResult failed = AudioSyncResult::failed("/v", "/s", "FFmpeg not available", "log");
    // Not every failure may be remembered: a missing FFmpeg is not cacheable, while a subtitle
    // without cues is.
    EXPECT_FALSE(failed.cacheable());
    EXPECT_TRUE(AudioSyncResult::failed("/v", "/s", "No subtitle cues parsed", "").cacheable());
    // The log comes first here and the subtitle path before the video path, the reverse of
    // failed(). All are strings, so a swap would still compile.
    const AudioSyncResult manual = AudioSyncResult::manual("log", "/s", "/v", -1.5);
    EXPECT_EQ(manual.suggestedOffset, -1.5);
    EXPECT_EQ(manual.confidence, 1);
    EXPECT_TRUE(manual.needsShift());
    EXPECT_TRUE(manual.cacheable());
    AudioSyncResult nan = manual;
    // The copy keeps its full confidence, so only the offset that is not a number can turn the
    // shift down.
    nan.suggestedOffset = std::nan("");
    EXPECT_FALSE(nan.needsShift());
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/SpeechOnsets.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// 0.1 s frames at -60 dB with the given levels placed at their frame numbers.
QList<EnvelopeSample> envelope(int frames, const QList<std::pair<int, double>>& levels)
{
    QList<EnvelopeSample> samples;
    for (int i = 0; i < frames; ++i)
        samples.append(EnvelopeSample{i * 0.1, -60});
    // The list does not grow here, so a frame number must lie below the frame count.
    for (const auto& [frame, level] : levels)
        samples[frame].level = level;
    return samples;
}

TEST(SpeechOnsets, RisesAboveTheFloor)
{
    // The floor is -60, and -54 is exactly 6 dB above it, which still counts; frame 20 lies at 2.0
    // s. At -54.1 the rise is 5.9 dB and is not reported.
    EXPECT_EQ(onsetsFromEnvelope(envelope(50, {{20, -54}})), QList<double>{2.0});
    EXPECT_EQ(onsetsFromEnvelope(envelope(50, {{20, -54.1}})), QList<double>{});
    // Two rises 0.2 s apart with a dip to floor + 3 between: only the first.
    EXPECT_EQ(onsetsFromEnvelope(envelope(50, {{20, -50}, {21, -57}, {22, -50}})), QList<double>{2.0});
    // The swallowed rise still disarms: a dip to only floor + 4 does not re-arm.
    EXPECT_EQ(onsetsFromEnvelope(envelope(50, {{20, -50}, {21, -57}, {22, -50}, {23, -56}, {24, -50}})),
              QList<double>{2.0});
    // Frame 23 now falls back to floor + 3, which arms the detector again, so the rise at frame 24
    // is reported, 0.4 s after the first.
    EXPECT_EQ(onsetsFromEnvelope(envelope(50, {{20, -50}, {21, -57}, {22, -50}, {23, -57}, {24, -50}})),
              (QList<double>{2.0, 2.4}));
    EXPECT_EQ(onsetsFromEnvelope(envelope(2, {{1, 0}})), QList<double>{});

    QList<EnvelopeSample> odd = envelope(50, {{23, -40}});
    for (EnvelopeSample& s : odd)
        s.time += 10;
    // A time off the 0.1 s grid shows that the onset takes the sample's own time, rounded to
    // hundredths.
    odd[23].time = 12.3456;
    EXPECT_EQ(onsetsFromEnvelope(odd), QList<double>{12.35});
}

TEST(SpeechOnsets, BucketFloorIsTheTwentiethPercentile)
{
    // Seven samples: the floor is the second lowest (-70), so -64 is a rise.
    const QList<EnvelopeSample> seven{{0, -80}, {1, -70}, {2, -50}, {3, -50}, {4, -50}, {5, -50}, {6, -50}};
    // With the lowest level, -80, as the floor, the -70 at 1 s would be a rise of 10 dB and the
    // answer 1.0.
    EXPECT_EQ(onsetsFromEnvelope(seven), QList<double>{2.0});
    // Unsorted input is sorted first.
    QList<EnvelopeSample> reversed = seven;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(onsetsFromEnvelope(reversed), QList<double>{2.0});
}

TEST(SpeechOnsets, EnvelopeLines)
{
    OnsetReaderState state;
    QList<double> progress;
    state.progress = [&progress](double f) { progress.append(f); };
    // A time line sets the time that the next level belongs to. Both -inf and nan are stored as
    // -91, and the unreadable -x adds no sample.
    readEnvelopeLines(state,
                      u"lavfi.astats.Overall.RMS_level=-20.0\n"
                      u"  Duration: 00:00:10.00, start: 0.000000, bitrate: 1411 kb/s\n"
                      u"[Parsed_ametadata_5 @ 0x5] frame:0    pts:0       pts_time:0\n"
                      u"[Parsed_ametadata_5 @ 0x5] lavfi.astats.Overall.RMS_level=-inf\n"
                      u"[Parsed_ametadata_5 @ 0x5] frame:1    pts:800     pts_time:5\n"
                      u"[Parsed_ametadata_5 @ 0x5] lavfi.astats.Overall.RMS_level=-31.5\n"
                      u"pts_time:20 lavfi.astats.Overall.RMS_level=nan\n"
                      u"lavfi.astats.Overall.RMS_level=-x\n");
    EXPECT_EQ(state.duration, 10.0);
    EXPECT_EQ(state.samples, (QList<EnvelopeSample>{{0, -91}, {5, -31.5}, {20, -91}}))
        << "a level before the first frame time is not kept";
    // Frame times over the duration of 10 s: 0, 5 and 20 give 0, 0.5 and 2, the last one capped at
    // 1.
    EXPECT_EQ(progress, (QList<double>{0.0, 0.5, 1.0}));
}

TEST(SpeechOnsets, SilencedetectProgressAndEnds)
{
    OnsetReaderState state;
    QList<double> progress;
    state.progress = [&progress](double f) { progress.append(f); };
    readSilencedetectProgress(state, u"Duration: 01:00:00.00\nsize=N/A time=00:30:00.00 bitrate=N/A\n");
    readSilencedetectProgress(state,
                              u"[silencedetect @ 0x1] silence_end: 12.5 | silence_duration: 1\n"
                              u"silence_end: 1.2.3\nsilence_end:  40\n");
    // 30 minutes of an hour is 0.5; the second chunk carries no time and reports nothing.
    EXPECT_EQ(progress, QList<double>{0.5});
    // The malformed 1.2.3 is dropped, while two spaces before 40 do no harm.
    EXPECT_EQ(silenceEndsIn(state.text), (QList<double>{12.5, 40}));
}

TEST(SpeechOnsets, ColdOpen)
{
    EXPECT_EQ(addColdOpenOnset({6.0, 9.0}, {4.0, 8.0}), (QList<double>{0.0, 6.0, 9.0}));
    EXPECT_EQ(addColdOpenOnset({5.0, 9.0}, {5.0}), (QList<double>{5.0, 9.0}));
    EXPECT_EQ(addColdOpenOnset({6.0}, {5.1}), (QList<double>{6.0}));
    // Without any onset nothing is put in front, so the list stays empty.
    EXPECT_EQ(addColdOpenOnset({}, {1.0}), QList<double>{});
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
// The audio tune dialog's texts and window moves: times, gains, the
// measurement sentence, the clamp and the noisy-bit jump.
#include "media/transcode/AudioTuneWindow.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the dialog's helper functions without opening a window: formatting of times and gains,
// the measurement sentence, placing the preview window and the key of a preview. The functions
// take plain values and optionals, and many cases show what happens when a length or a measurement
// is not known.
TEST(AudioTuneWindow, TimesAndGainsReadAsWritten)
{
    // Hours appear only from 3600 seconds on: 3725 is 1 * 3600 + 2 * 60 + 5. A negative time reads
    // as zero.
    const struct {
        qint64 seconds;
        const char* text;
    } times[] = {{0, "00:00"}, {75, "01:15"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {-5, "00:00"}};
    for (const auto& c : times)
        EXPECT_EQ(formatWindowTime(c.seconds), QString::fromUtf8(c.text)) << c.seconds;

    // Gains are shown in half-decibel steps, so 2.4 reads +2.5 and -0.1 reads 0 without a sign.
    // The minus is the typographic character, not a hyphen, hence the UTF-8 conversion.
    const struct {
        double gain;
        const char* text;
    } gains[] = {{2.5, "+2.5 dB"}, {0, "0 dB"},      {-6, "−6 dB"}, {-0.5, "−0.5 dB"},
                 {12, "+12 dB"},   {2.4, "+2.5 dB"}, {-0.1, "0 dB"}};
    for (const auto& c : gains)
        EXPECT_EQ(formatDb(c.gain), QString::fromUtf8(c.text)) << c.gain;
}

TEST(AudioTuneWindow, TheMeasurementSentence)
{
    EXPECT_TRUE(audioMeasurementLine(std::nullopt)
                    .startsWith(QStringLiteral("PEL has no readable measurement stored for this file")));
    AudioTuneMeasurement m;
    m.integratedLufs = -24.04;
    m.loudnessRange = 17.26;
    m.truePeakDb = -1;
    m.overallVolumeDb = -20;
    m.speechBandVolumeDb = -26.5;
    // The 6.5 is the overall volume minus the speech band, -20 - (-26.5). The other figures are
    // rounded to one decimal, so 17.26 becomes 17.3.
    EXPECT_EQ(audioMeasurementLine(m),
              QStringLiteral("Measured: dialogue sits 6.5 dB under the rest of the mix · overall loudness -24.0 LUFS "
                             "· it swings 17.3 dB across the part that was measured · peaks at -1.0 dB."));
    m.speechBandVolumeDb = -20;
    EXPECT_TRUE(audioMeasurementLine(m).startsWith(
        QStringLiteral("Measured: dialogue sits level with the rest of the mix · ")));
}

TEST(AudioTuneWindow, TheWindowStaysInsideTheFileAndJumpsToWhatWasMeasured)
{
    // The window is 30 seconds long, so a start of 500 in a 200 second file moves back to 170.
    // Files of 30 seconds or less start at 0, and without a length only negative starts are
    // corrected.
    const struct {
        qint64 start;
        std::optional<qint64> length;
        qint64 expected;
    } clamps[] = {{-10, std::nullopt, 0}, {500, std::nullopt, 500}, {500, 200, 170}, {10, 30, 0}, {10, 20, 0},
                  {100, 200, 100}};
    for (const auto& c : clamps)
        EXPECT_EQ(clampPreviewWindow(c.start, c.length), c.expected) << c.start << " in " << c.length.value_or(-1);

    AudioTuneMeasurement measured;
    measured.sampleOffsetSeconds = 900;
    NoisyBitJump jump = pickNoisyBit(measured, 600);
    // The measured offset of 900 lies beyond the 600 second file and is pulled back to 600 - 30 =
    // 570, which the note shows as 09:30.
    EXPECT_EQ(jump.start, 570);
    EXPECT_TRUE(jump.note.startsWith(QStringLiteral("Jumped to 09:30, the stretch the measurement came from.")));

    AudioTuneMeasurement unknown;
    jump = pickNoisyBit(unknown, 121);
    // Without an offset the jump goes to the middle: half of 121 is 60.5, rounded up to 61.
    EXPECT_EQ(jump.start, 61);
    EXPECT_TRUE(jump.note.startsWith(QStringLiteral("This file's report does not say which part")));
    jump = pickNoisyBit(std::nullopt, 25);
    // The middle of a 25 second file leaves no room for a full window, so the start falls back to
    // 0.
    EXPECT_EQ(jump.start, 0);
    EXPECT_TRUE(jump.note.startsWith(QStringLiteral("PEL cannot tell where the loud parts")));
    jump = pickNoisyBit(std::nullopt, std::nullopt);
    EXPECT_EQ(jump.start, 0);
}

TEST(AudioTuneWindow, TheKeyAndTheRecipeFollowTheFourValues)
{
    const AudioTuneSettings& d = AudioTuneSettings::defaults();
    // The key joins the preset id and the start second, so the same settings at another position
    // give a different key.
    EXPECT_EQ(audioPreviewKey(d, 60), QStringLiteral("speech_boost@60"));
    EXPECT_TRUE(isSpeechBoostRecipe(d));
    const AudioTuneSettings louder = d.copyWith(3.0, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(isSpeechBoostRecipe(louder));
    EXPECT_TRUE(audioPreviewKey(louder, 0).startsWith(QStringLiteral("speech_boost?d=3&")));
    EXPECT_TRUE(audioPreviewKey(louder, 0).endsWith(QStringLiteral("@0")));
    // Together with the dialogue change above, these cases alter one value at a time, since a
    // difference in any of the four must end the match.
    EXPECT_FALSE(isSpeechBoostRecipe(d.copyWith(std::nullopt, -16, std::nullopt, std::nullopt)));
    EXPECT_FALSE(isSpeechBoostRecipe(d.copyWith(std::nullopt, std::nullopt, -1.0, std::nullopt)));
    EXPECT_FALSE(isSpeechBoostRecipe(d.copyWith(std::nullopt, std::nullopt, std::nullopt, AudioEvenOut::off)));
}

}  // namespace
}  // namespace pel

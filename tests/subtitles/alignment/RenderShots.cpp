// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the manual alignment dialog to PNG for a person to look at
// (PEL_SHOTS_DIR); compares nothing.

#include "subtitles/alignment/ui/ManualAlignDialog.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(RenderShots, ManualAlignment)
{
    // The macro declares `folder`, which isn't needed here, hence the Q_UNUSED.
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    Q_UNUSED(folder);
    // Each frame gets its own files and dialog. A failed ASSERT inside the lambda returns from the
    // lambda only, so it ends that frame's body and not the whole test.
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        test::TempDir dir;
        QString srt;
        // One cue every 9 s: for i = 7 that is 63 s, written as 00:01:03,000 to 00:01:05,500. The
        // seconds part is a multiple of 3 and reaches 57 at most, so adding 2 can't run past 59.
        for (int i = 0; i < 40; ++i)
            srt += QStringLiteral("%1\n00:%2:%3,000 --> 00:%2:%4,500\nLine number %1 of the film\n\n")
                       .arg(i + 1)
                       .arg(i * 9 / 60, 2, 10, QChar(u'0'))
                       .arg(i * 9 % 60, 2, 10, QChar(u'0'))
                       .arg(i * 9 % 60 + 2, 2, 10, QChar(u'0'));
        ManualAlignArguments a;
        a.subtitlePath = dir.write("Harbour Lights S01E02.en.srt", srt.toUtf8());
        a.videoPath = dir.write("Harbour Lights S01E02.mkv", "v");
        a.initialOffset = 1.25;
        QList<TranscriptSegment> segments;
        // Segments start with the cues, in milliseconds. Every fourth has no confidence, and the
        // others climb from 0.35 to 0.95, so the list shows low, high and unknown values.
        for (int i = 0; i < 12; ++i)
            segments << TranscriptSegment{i * 9000,
                                          i * 9000 + 2500,
                                          QStringLiteral("Line number %1 of the film").arg(i + 1),
                                          i % 4 == 3 ? std::optional<double>() : std::optional<double>(0.35 + 0.06 * i),
                                          {}};
        a.segments = segments;
        a.applyOffset = [](double) -> QCoro::Task<SubtitleManualAlignApplyOutcome> {
            co_return SubtitleManualAlignApplyOutcome::applied;
        };
        ManualAlignServices s;
        SpeechOnsetSources onsets;
        // Speech begins 1.2 s after each cue, and 1.5 s later still from i = 26 on (234 s becomes
        // 236.7 s), which matches the last drift band's 2.7 s.
        onsets.loadCached = [](const QString&) {
            QList<double> out;
            for (int i = 0; i < 40; ++i)
                out << i * 9 + 1.2 + (i > 25 ? 1.5 : 0);
            return std::optional<QList<double>>(out);
        };
        s.onsets = onsets;
        // A fixed path, so the picture doesn't depend on what is installed.
        s.ffmpeg = [] { return std::optional<QString>(QStringLiteral("/tools/ffmpeg")); };
        AudioSyncResult result;
        result.suggestedOffset = 1.25;
        result.confidence = 0.87;
        result.matchedPairs = 24;
        result.totalSpeechOnsets = 40;
        result.totalCues = 40;
        result.note = QStringLiteral("Cues start about 1.2 s before the speech.");
        result.debugLog = QStringLiteral("[AudioSync] 40 onsets, 40 cues\n[AudioSync] best offset +1.25 s\n");
        result.driftSegments << DriftSegment{0, 150, 0.2, 0.9} << DriftSegment{150, 230, 1.2, 0.8}
                             << DriftSegment{230, 360, 2.7, 0.7};
        s.analyze = [result](QString, QString) -> QCoro::Task<AudioSyncResult> { co_return AudioSyncResult(result); };
        auto* dialog = new SubtitleManualAlignDialog(a, s);
        std::unique_ptr<QWidget> window(test::showInShotWindow(dialog, frame.size));
        dialog->start();
        // The onsets arrive asynchronously; a shot taken earlier could show the timeline without
        // them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->controller().speechOnsets().isEmpty(); }, 5000));
        test::await(dialog->runAlignmentAnalysis());
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("manual_alignment"), frame));
    });
}

}  // namespace
}  // namespace pel

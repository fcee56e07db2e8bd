// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the first-use explanation to PNG for a person to look at
// (PEL_SHOTS_DIR); compares nothing.

#include "subtitles/editor/ui/CueEditorDialog.h"
#include "subtitles/editor/ui/SubtitleSourceExplainer.h"
#include "tests/support/RenderShots.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(RenderShots, SubtitleSourceExplainer)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    Q_UNUSED(folder);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* page = new QWidget;
        std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
        auto* dialog = new SubtitleSourceExplainer(window.get());
        dialog->show();
        EXPECT_TRUE(test::saveShot(dialog, QStringLiteral("subtitle_source_explainer"), frame));
    });
}

TEST(RenderShots, CueEditor)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    Q_UNUSED(folder);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        db::SubtitleReviewItem item;
        item.id = 1;
        item.videoPath = QStringLiteral("/library/Harbour Lights S01E02.mkv");
        item.videoFileName = QStringLiteral("Harbour Lights S01E02.mkv");
        item.format = QStringLiteral("srt");
        QString text;
        QString segments = QStringLiteral("[");
        for (int i = 0; i < 30; ++i) {
            const qint64 start = qint64(i) * 3000 + 500;
            const qint64 end = start + (i == 4 ? 3400 : 2200);
            text += QStringLiteral("%1\n%2 --> %3\nLine number %1, said by someone\n\n")
                        .arg(i + 1)
                        .arg(srtCueTimestamp(start), srtCueTimestamp(end));
            segments += QStringLiteral("%1{\"start_ms\":%2,\"end_ms\":%3,\"text\":\"x\",\"confidence\":%4}")
                            .arg(i ? QStringLiteral(",") : QString())
                            .arg(start)
                            .arg(end)
                            .arg(i % 5 == 2 ? 0.52 : 0.93);
        }
        item.subtitleContent = text;
        item.segmentConfidenceJson = segments + u']';
        auto* dialog = new CueEditorDialog(item, CueEditorServices{}, CueEditorWrites{});
        std::unique_ptr<QWidget> window(test::showInShotWindow(dialog, frame.size));
        dialog->player().setPosition(qint64(7.0e6));
        dialog->selectCue(4);
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("cue_editor"), frame));
    });
}

}  // namespace
}  // namespace pel

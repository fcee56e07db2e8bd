// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the first-use explanation to PNG for a person to look at
// (PEL_SHOTS_DIR); compares nothing.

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

}  // namespace
}  // namespace pel

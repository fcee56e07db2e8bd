// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the pipelines panel to PNG for a person to look at (PEL_SHOTS_DIR);
// compares nothing.
#include <gtest/gtest.h>

#include "tests/pipelines/ui/PanelWorld.h"
#include "tests/support/RenderShots.h"

using namespace pel;
using pel::pipetest::PanelWorld;

TEST(RenderShots, PipelinesPanel)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    PanelWorld w;
    const qint64 id = w.savePipeline(
        QStringLiteral("Tidy new downloads"),
        {QStringLiteral("regex_rename"), QStringLiteral("move_to_library"), QStringLiteral("notify_servers")});
    w.runs->queue().enqueue({w.file(QStringLiteral("Show.S01E01.mkv")), w.file(QStringLiteral("Show.S01E02.mkv")),
                             w.file(QStringLiteral("Film.2019.mkv"))});
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool empty : {false, true}) {
            if (empty)
                w.runs->queue().clear();
            auto* panel = w.panel().release();
            std::unique_ptr<QWidget> window(test::showInShotWindow(panel, frame.size));
            ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
            panel->select(id);
            EXPECT_TRUE(test::saveShot(
                window.get(), empty ? QStringLiteral("pipelines_empty_queue") : QStringLiteral("pipelines_queued"),
                frame));
        }
        w.runs->queue().enqueue({w.file(QStringLiteral("Show.S01E01.mkv")), w.file(QStringLiteral("Show.S01E02.mkv")),
                                 w.file(QStringLiteral("Film.2019.mkv"))});
    });
}

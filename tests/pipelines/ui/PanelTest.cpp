// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/ui/PanelWorld.h"

#include "pipelines/run/RunTexts.h"

using namespace pel;
using pel::pipetest::PanelWorld;

TEST(RunTexts, KindsRowsAndNotes)
{
    for (const auto& [kind, shortLabel, label] : QList<std::tuple<QString, QString, QString>>{
             {"lookup", "Look up", "Look up metadata (TheTVDB)"},
             {"regex_rename", "Regex rename", "Regex rename (apply a saved profile)"},
             {"subtitle_generate", "Generate subtitles", "Generate subtitles (Whisper)"},
             {"transcode", "Transcode", "Transcode video"},
             {"notify_servers", "Notify media servers", "Notify media servers"},
             {"other", "other", "other"},
         }) {
        EXPECT_EQ(stepKindShortLabel(kind), shortLabel);
        EXPECT_EQ(stepKindLabel(kind), label);
    }

    RunQueueEntry e;
    e.state = QStringLiteral("running");
    EXPECT_EQ(runProgressText(e), QStringLiteral("Starting…"));
    e.stepIndex = 1;
    e.stepKind = QStringLiteral("transcode");
    EXPECT_EQ(runProgressText(e), QStringLiteral("Step 2 of 2: Transcode video"));
    e.stepCount = 4;
    EXPECT_EQ(runProgressText(e), QStringLiteral("Step 2 of 4: Transcode video"));
    EXPECT_EQ(queueStateChipText(e), QStringLiteral("Running"));
    e.waitingFor = QStringLiteral("transcode");
    EXPECT_EQ(queueStateChipText(e), QStringLiteral("Waiting"));
    EXPECT_EQ(laneWaitText(QStringLiteral("transcode"), 2), QStringLiteral("Waiting for a transcode slot (2 ahead)"));
    EXPECT_EQ(laneWaitText(QStringLiteral("subtitle_generate"), 0),
              QStringLiteral("Waiting for a subtitle generation slot"));
    EXPECT_EQ(laneWaitText(QStringLiteral("x"), 1), QStringLiteral("Waiting for a free slot (1 ahead)"));

    using Fallbacks = QList<QPair<int, QString>>;
    EXPECT_EQ(queueFallbackNote({}), QStringLiteral("A step failed, so its fallback ran instead."));
    EXPECT_EQ(queueFallbackNote(Fallbacks{{1, ""}}), QStringLiteral("Step 2 failed, so its fallback ran instead."));
    EXPECT_EQ(queueFallbackNote(Fallbacks{{0, "transcode"}, {2, "move_to_library"}}),
              QStringLiteral("Steps 1 (Transcode) and 3 (Move to library) failed, so their fallbacks ran instead."));
}

TEST(RunTexts, CountsAndRunButton)
{
    PipelineRunQueue queue;
    EXPECT_EQ(runCountsText(queue), QString());
    EXPECT_EQ(runButtonText(queue, QStringLiteral("pipeline")), QStringLiteral("Nothing to run"));
    queue.enqueue({QStringLiteral("/in/a.mkv")});
    EXPECT_EQ(runButtonText(queue, QStringLiteral("action")), QStringLiteral("Run action on 1 file"));
    EXPECT_EQ(runCountsText(queue), QStringLiteral("1 file · 1 waiting"));
    queue.enqueue({QStringLiteral("/in/b.mkv"), QStringLiteral("/in/c.mkv")});
    EXPECT_EQ(runButtonText(queue, QStringLiteral("pipeline")), QStringLiteral("Run pipeline on 3 files"));
}

// A new user's road: the list loads, a pipeline is shown, dropped files wait,
// Run takes them through and the card returns to idle.
TEST(PipelinesPanel, DropAndRun)
{
    PanelWorld w;
    const qint64 id = w.savePipeline(QStringLiteral("Tell the servers"), {QStringLiteral("notify_servers")});
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return panel->listModel().pipelines().size() > 7; }));
    panel->select(id);
    EXPECT_EQ(panel->runButton()->text(), QStringLiteral("Nothing to run"));
    EXPECT_FALSE(panel->runButton()->isEnabled());

    emit panel->dropZone()->dropped({w.file(QStringLiteral("a.mkv")), w.file(QStringLiteral("b.mkv"))});
    EXPECT_EQ(panel->runButton()->text(), QStringLiteral("Run action on 2 files"));
    ASSERT_TRUE(panel->runButton()->isEnabled());
    panel->runButton()->click();
    ASSERT_TRUE(w.settleUntil([&] { return !w.runs->queue().isRunning() && w.runs->queue().doneCount() == 2; }));
    EXPECT_TRUE(w.runs->queue().entries().isEmpty());
    EXPECT_EQ(panel->runButton()->text(), QStringLiteral("Nothing to run"));
    const auto runs = w.db.wait(w.db.database->selectRecords<db::PipelineRun>());
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].startedBy, QStringLiteral("Manual run"));
    EXPECT_EQ(w.prefs.getInt(QString::fromLatin1(PipelinesPanel::kSelectedKey)), id);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/ui/PanelWorld.h"
#include "tests/support/RenderShots.h"

#include "pipelines/model/StepListRules.h"
#include "pipelines/ui/StepListEditor.h"

#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>

using namespace pel;
using pel::pipetest::PanelWorld;

namespace {

QStringList kindsOf(const QList<PipelineStep>& steps)
{
    QStringList out;
    for (const PipelineStep& s : steps)
        out << s.kind;
    return out;
}

template <typename T>
T* control(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

}  // namespace

TEST(PipelineStepEditor, BuildsAPipelineFromScratch)
{
    PanelWorld w;
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
    syncWait(panel->createPipeline(false));
    ASSERT_TRUE(w.settleUntil([&] { return panel->stepEditor()->view().templateId > 0; }));
    StepListEditor* editor = panel->stepEditor();
    EXPECT_EQ(kindsOf(editor->view().steps), (QStringList{"lookup", "rename"}));
    EXPECT_TRUE(panel->addStepButton()->isVisibleTo(panel.get()));
    const qint64 id = editor->view().templateId;
    const auto stepsNow = [&] { return kindsOf(editor->view().steps); };

    panel->addStepButton()->click();
    ASSERT_TRUE(w.settleUntil([&] { return stepsNow().size() == 3; }));
    control<ChoiceBox>(editor, QStringLiteral("step-kind-2"))
        ->choose(int(stepKindChoices(QStringLiteral("lookup")).indexOf(QStringLiteral("move_to_library"))));
    ASSERT_TRUE(w.settleUntil([&] { return stepsNow() == QStringList{"lookup", "rename", "move_to_library"}; }));
    EXPECT_EQ(editor->view().templateId, id);

    // A fallback of step 2 switches its continue flag off and says so in its row.
    editor->setContinueAt(1, true);
    ASSERT_TRUE(w.settleUntil([&] { return editor->view().steps[1].continueOnFailure; }));
    editor->setRunsWhenAt(2, QStringLiteral("failed:1"));
    ASSERT_TRUE(w.settleUntil([&] { return editor->view().steps[2].runWhen == QLatin1String("failed"); }));
    EXPECT_FALSE(editor->view().steps[1].continueOnFailure);
    ASSERT_TRUE(w.settleUntil([&] { return control<QLabel>(editor, QStringLiteral("step-continue-cleared-2")); }));
    EXPECT_NE(control<QLabel>(editor, QStringLiteral("step-fork-label-2")), nullptr);
    QCheckBox* carry = control<QCheckBox>(editor, QStringLiteral("step-continue-1"));
    ASSERT_NE(carry, nullptr);
    EXPECT_FALSE(carry->isEnabled());
    EXPECT_EQ(control<QLabel>(editor, QStringLiteral("step-continue-label-1"))->text(),
              QStringLiteral("Continue if this step fails: off, because step 3 runs when it fails"));

    // The fallback cannot move above the step it watches.
    QSignalSpy refused(editor, &StepListEditor::refused);
    editor->move(2, 1);
    ASSERT_EQ(refused.count(), 1);
    EXPECT_TRUE(refused.front().front().toString().startsWith(QStringLiteral("Step 3 runs when step 2 fails")));

    // Removing the watched step turns the fallback back into an ordinary step.
    editor->removeAt(1);
    ASSERT_TRUE(w.settleUntil([&] { return stepsNow() == QStringList{"lookup", "move_to_library"}; }));
    EXPECT_EQ(editor->view().steps[1].runWhen, QStringLiteral("succeeded"));
    editor->setEnabledAt(1, false);
    ASSERT_TRUE(w.settleUntil([&] { return !editor->view().steps[1].enabled; }));
    ASSERT_TRUE(w.settleUntil([&] { return control<QLabel>(editor, QStringLiteral("step-off-tag-1")); }));
    const std::optional<PipelineTemplate> stored = w.db.wait(w.templates.byId(id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(kindsOf(stored->steps()), (QStringList{"lookup", "move_to_library"}));
}

TEST(PipelineStepEditor, BuiltInsKeepTheirStepsAndSaveOverrides)
{
    PanelWorld w;
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
    panel->select(-1);
    StepListEditor* editor = panel->stepEditor();
    ASSERT_TRUE(editor->view().builtIn);
    const QList<PipelineStep> before = editor->view().steps;
    ASSERT_GE(before.size(), 2);
    EXPECT_FALSE(panel->addStepButton()->isVisibleTo(panel.get()));
    EXPECT_EQ(control<ChoiceBox>(editor, QStringLiteral("step-kind-0")), nullptr);
    EXPECT_EQ(control<ChoiceBox>(editor, QStringLiteral("step-runs-when-1")), nullptr);
    editor->removeAt(0);
    editor->addStep();
    editor->setEnabledAt(0, !before[0].enabled);
    ASSERT_TRUE(w.settleUntil([&] { return editor->view().steps[0].enabled != before[0].enabled; }));
    EXPECT_EQ(kindsOf(editor->view().steps), kindsOf(before));
}

TEST(RenderShots, PipelineStepEditor)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    PanelWorld w;
    PipelineTemplate t;
    t.name = QStringLiteral("Rename with a fallback");
    t.setSteps(decodePipelineSteps(QStringLiteral(
        R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"regex_rename","runWhen":"failed","inputs":[1]},)"
        R"({"kind":"move_to_library"},{"kind":"notify_servers","enabled":false}])")));
    const qint64 id = w.db.wait(w.templates.save(t)).id;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* panel = w.panel().release();
        std::unique_ptr<QWidget> window(test::showInShotWindow(panel, frame.size));
        ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
        panel->select(id);
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("pipeline_steps"), frame));
    });
}

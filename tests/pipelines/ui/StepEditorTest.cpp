// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/ui/PanelWorld.h"
#include "tests/support/RenderShots.h"

#include "pipelines/model/StepListRules.h"
#include "pipelines/ui/StepListEditor.h"

#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace pel;
using pel::pipetest::PanelWorld;

namespace {

// Checks the step list editor, first inside a real panel that saves to the store and then on its
// own with a callback that records or ignores what it would save. In the panel tests an edit goes
// to the store and comes back as a new view, so the tests wait for the view to change before they
// go on. The standalone tests call show() themselves to stand for that answer. Step indexes and
// control names count from 0, while the texts shown to the user count from 1.
QStringList kindsOf(const QList<PipelineStep>& steps)
{
    QStringList out;
    for (const PipelineStep& s : steps)
        out << s.kind;
    return out;
}

// Searches the whole tree below root by object name and type, and gives null when there is no
// match, which some tests expect.
template <typename T>
T* control(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

// Compares whole label texts, so a label that merely contains the sentence does not count.
bool barSays(const NoticeBar* bar, const QString& text)
{
    for (const QLabel* label : bar->findChildren<QLabel*>())
        if (label->text() == text)
            return true;
    return false;
}

}  // namespace

TEST(PipelineStepEditor, BuildsAPipelineFromScratch)
{
    PanelWorld w;
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
    // Creating a pipeline is asynchronous, so it is run to its end here; the editor still takes
    // the new pipeline later, through the event loop.
    syncWait(panel->createPipeline(false));
    // A stored pipeline has a positive id and built-ins have negative ones, so this cannot be
    // satisfied by a built-in.
    ASSERT_TRUE(w.settleUntil([&] { return panel->stepEditor()->view().templateId > 0; }));
    StepListEditor* editor = panel->stepEditor();
    // The overlay must be in place before the refused move below, or its notice could not be
    // counted.
    NoticeOverlay* overlay = NoticeOverlay::install(panel.get());
    EXPECT_EQ(kindsOf(editor->view().steps), (QStringList{"lookup", "rename"}));
    EXPECT_TRUE(panel->addStepButton()->isVisibleTo(panel.get()));
    // Kept to show that later edits change this pipeline and do not create another.
    const qint64 id = editor->view().templateId;
    const auto stepsNow = [&] { return kindsOf(editor->view().steps); };

    panel->addStepButton()->click();
    ASSERT_TRUE(w.settleUntil([&] { return stepsNow().size() == 3; }));
    // choose() takes a position, so the kind is looked up in the list of choices offered for a
    // "lookup" row.
    control<ChoiceBox>(editor, QStringLiteral("step-kind-2"))
        ->choose(int(stepKindChoices(QStringLiteral("lookup")).indexOf(QStringLiteral("move_to_library"))));
    ASSERT_TRUE(w.settleUntil([&] { return stepsNow() == QStringList{"lookup", "rename", "move_to_library"}; }));
    EXPECT_EQ(editor->view().templateId, id);

    // A fallback of step 2 switches its continue flag off and says so in its row.
    editor->setContinueAt(1, true);
    ASSERT_TRUE(w.settleUntil([&] { return editor->view().steps[1].continueOnFailure; }));
    // The number after the colon is the index of the watched step: row 2, shown as step 3, runs
    // when row 1, shown as step 2, fails.
    editor->setRunsWhenAt(2, QStringLiteral("failed:1"));
    ASSERT_TRUE(w.settleUntil([&] { return editor->view().steps[2].runWhen == QLatin1String("failed"); }));
    // Read without another wait: both changes must arrive in the same view.
    EXPECT_FALSE(editor->view().steps[1].continueOnFailure);
    ASSERT_TRUE(w.settleUntil([&] { return control<QLabel>(editor, QStringLiteral("step-continue-cleared-2")); }));
    EXPECT_NE(control<QLabel>(editor, QStringLiteral("step-fork-label-2")), nullptr);
    EXPECT_NE(control<QFrame>(editor, QStringLiteral("step-fork-rule-2")), nullptr);
    // The fork marks belong to the fallback's row, not to the row it watches.
    EXPECT_EQ(control<QFrame>(editor, QStringLiteral("step-fork-rule-1")), nullptr);
    QCheckBox* carry = control<QCheckBox>(editor, QStringLiteral("step-continue-1"));
    ASSERT_NE(carry, nullptr);
    // The box is locked as well as cleared, since continuing after a failure would contradict a
    // step that runs on that failure. The label beside it gives the reason.
    EXPECT_FALSE(carry->isEnabled());
    EXPECT_EQ(control<QLabel>(editor, QStringLiteral("step-continue-label-1"))->text(),
              QStringLiteral("Continue if this step fails: off, because step 3 runs when it fails"));

    // The fallback cannot move above the step it watches.
    QSignalSpy refused(editor, &StepListEditor::refused);
    // Moving row 2 to 1 would put the fallback before the step it watches. The refusal is expected
    // at once, without turning the event loop.
    editor->move(2, 1);
    ASSERT_EQ(refused.count(), 1);
    EXPECT_TRUE(refused.front().front().toString().startsWith(QStringLiteral("Step 3 runs when step 2 fails")));
    ASSERT_EQ(overlay->bars().size(), 1);
    EXPECT_EQ(overlay->bars().front()->title(), QStringLiteral("That step cannot move there"));
    EXPECT_EQ(overlay->bars().front()->severity(), NoticeSeverity::Warning);
    // The signal and the notice must carry the same sentence.
    EXPECT_TRUE(barSays(overlay->bars().front(), refused.front().front().toString()));
    // Cleared so that the wait for a notice after the removal cannot be met by this one.
    overlay->removeBar(overlay->bars().front());

    // Removing the watched step turns the fallback back into an ordinary step, and says so.
    editor->removeAt(1);
    ASSERT_TRUE(w.settleUntil([&] { return stepsNow() == QStringList{"lookup", "move_to_library"}; }));
    EXPECT_EQ(editor->view().steps[1].runWhen, QStringLiteral("succeeded"));
    ASSERT_TRUE(w.settleUntil([&] { return !overlay->bars().isEmpty(); }));
    EXPECT_EQ(overlay->bars().back()->title(), QStringLiteral("\"Runs when\" changed"));
    EXPECT_TRUE(barSays(overlay->bars().back(),
                        QStringLiteral("Step 2 watched the step you removed, so it now runs after the step above it. "
                                       "Change that with \"Runs when\" in its row.")));
    editor->setEnabledAt(1, false);
    ASSERT_TRUE(w.settleUntil([&] { return !editor->view().steps[1].enabled; }));
    ASSERT_TRUE(w.settleUntil([&] { return control<QLabel>(editor, QStringLiteral("step-off-tag-1")); }));
    // Read from the store, not from the editor, to prove that the edits were saved.
    const std::optional<PipelineTemplate> stored = w.db.wait(w.templates.byId(id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(kindsOf(stored->steps()), (QStringList{"lookup", "move_to_library"}));
}

TEST(PipelineStepEditor, BuiltInsKeepTheirStepsAndSaveOverrides)
{
    PanelWorld w;
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
    panel->selectPipeline(-1);
    StepListEditor* editor = panel->stepEditor();
    // Checked without a wait, so a built-in must be in the editor when selectPipeline() returns.
    ASSERT_TRUE(editor->view().builtIn);
    const QList<PipelineStep> before = editor->view().steps;
    // Two steps are needed, or the missing "step-runs-when-1" below would prove nothing.
    ASSERT_GE(before.size(), 2);
    EXPECT_FALSE(panel->addStepButton()->isVisibleTo(panel.get()));
    EXPECT_EQ(control<ChoiceBox>(editor, QStringLiteral("step-kind-0")), nullptr);
    EXPECT_EQ(control<ChoiceBox>(editor, QStringLiteral("step-runs-when-1")), nullptr);
    // Neither call may have an effect on a built-in. The switch that follows is a permitted
    // change, and waiting for it gives a wrongly accepted edit time to appear before the kinds are
    // compared.
    editor->removeAt(0);
    editor->addStep();
    editor->setEnabledAt(0, !before[0].enabled);
    ASSERT_TRUE(w.settleUntil([&] { return editor->view().steps[0].enabled != before[0].enabled; }));
    EXPECT_EQ(kindsOf(editor->view().steps), kindsOf(before));
}

// Rows are kept and reused across pipelines: what shows must still be the
// list last given, with one control of each name, and a reused row's controls
// act on that list.
TEST(PipelineStepEditor, ReusedRowsShowTheNewList)
{
    QList<QList<PipelineStep>> saved;
    // The callback records the list and gives nothing back, so the editor sees a new list only
    // when the test calls show().
    StepListEditor editor(
        [&](QList<PipelineStep> steps, std::optional<QPair<int, int>>, QList<int>) { saved << steps; });
    const auto view = [](const QString& json, qint64 id) {
        StepListView v;
        v.templateId = id;
        v.steps = decodePipelineSteps(json);
        return v;
    };
    const StepListView a =
        view(QStringLiteral(R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"move_to_library"}])"), 1);
    // The same length as the first list, but row 1 is switched off and has another kind, so a
    // reused row has to change both its choice and its switch.
    const StepListView b =
        view(QStringLiteral(R"([{"kind":"lookup"},{"kind":"regex_rename","enabled":false},{"kind":"rename"}])"), 2);
    const auto kindShown = [&](int i) {
        return control<ChoiceBox>(&editor, QStringLiteral("step-kind-") + QString::number(i))
            ->selectedValue()
            .toString();
    };
    const auto countNamed = [&](const QString& name) { return editor.findChildren<QWidget*>(name).size(); };

    // Alternating means each list is shown on rows that last held the other one.
    for (const StepListView& v : {a, b, a, b}) {
        editor.show(v);
        for (int i = 0; i < v.steps.size(); ++i) {
            const QString n = QString::number(i);
            EXPECT_EQ(kindShown(i), v.steps[i].kind) << v.templateId << " row " << i;
            // A row left over under the same name would make this 2, and a lookup by name might
            // then find the wrong one.
            EXPECT_EQ(countNamed(QStringLiteral("step-kind-") + n), 1);
            EXPECT_EQ(control<ToggleSwitch>(&editor, QStringLiteral("step-switch-") + n)->isChecked(),
                      v.steps[i].enabled);
            EXPECT_EQ(countNamed(QStringLiteral("step-off-tag-") + n), v.steps[i].enabled ? 0 : 1);
        }
    }

    // A click the store does not take shows the list again; a reused row's click saves the list shown.
    editor.show(a);
    // Row 1 is on in this list, so the click must save it as off and leave the kinds alone.
    control<ToggleSwitch>(&editor, QStringLiteral("step-switch-1"))->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_FALSE(saved.back()[1].enabled);
    EXPECT_EQ(kindsOf(saved.back()), kindsOf(a.steps));
    // The click has already flipped the switch on screen. Showing the same list again must turn it
    // back on, so the editor may not skip a list because it is unchanged.
    editor.show(a);
    EXPECT_TRUE(control<ToggleSwitch>(&editor, QStringLiteral("step-switch-1"))->isChecked());
    editor.show(b);
    // Row 1 is off here, so the same click must save it as on. A row still bound to the first list
    // would save that list's kinds.
    control<ToggleSwitch>(&editor, QStringLiteral("step-switch-1"))->click();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(saved.back()[1].enabled);
    EXPECT_EQ(kindsOf(saved.back()), kindsOf(b.steps));

    editor.show(view(QStringLiteral("[]"), 3));
    EXPECT_EQ(countNamed(QStringLiteral("step-card-0")), 0);
}

// New rows show with the list, rows set aside show again when reused, and
// rows taken out are hidden: what is on screen is the list shown.
TEST(PipelineStepEditor, TheRowsOnScreenAreTheListShown)
{
    // A shown top-level window is needed because isVisible() is true only when the parents are
    // visible too.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new StepListEditor([](QList<PipelineStep>, std::optional<QPair<int, int>>, QList<int>) {});
    layout->addWidget(editor);
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto view = [](const QString& json, qint64 id) {
        StepListView v;
        v.templateId = id;
        v.steps = decodePipelineSteps(json);
        return v;
    };
    const auto cardsOnScreen = [&] {
        int n = 0;
        // Rows that were set aside can still be children of the editor, so being found is not
        // enough and visibility is checked as well.
        for (QWidget* w : editor->findChildren<QWidget*>()) {
            if (w->objectName().startsWith(QLatin1String("step-card-")) && w->isVisible()) {
                EXPECT_GT(w->width(), 400) << "laid out at the list's width";
                ++n;
            }
        }
        return n;
    };
    // The lists have 3, 1, 4, 0 and 2 rows: shrinking, growing past the earlier maximum, emptying
    // and filling again.
    for (const StepListView& v :
         {view(QStringLiteral(R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"move_to_library"}])"), 1),
          view(QStringLiteral(R"([{"kind":"lookup"}])"), 2),
          view(QStringLiteral(R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"notify_servers"},{"kind":"rename"}])"),
               3),
          view(QStringLiteral("[]"), 4), view(QStringLiteral(R"([{"kind":"lookup"},{"kind":"rename"}])"), 5)}) {
        editor->show(v);
        QApplication::processEvents();
        EXPECT_EQ(cardsOnScreen(), v.steps.size()) << v.templateId;
    }
    // The list changes while the editor is hidden, so its rows cannot rely on being visible when
    // they are built.
    editor->hide();
    editor->show(view(QStringLiteral(R"([{"kind":"lookup"},{"kind":"transcode"},{"kind":"rename"}])"), 6));
    // The editor's own show() takes a list and hides the one inherited from QWidget, so the base
    // version is named explicitly.
    editor->QWidget::show();
    QApplication::processEvents();
    EXPECT_EQ(cardsOnScreen(), 3) << "built while the editor was hidden";
}

// The rows remember how tall their wrapped text is at a width; a new font,
// text or wrapping is measured again, so a row never keeps an old height.
TEST(PipelineStepEditor, RowTextHeightsFollowFontTextAndWrapping)
{
    StepListEditor editor([](QList<PipelineStep>, std::optional<QPair<int, int>>, QList<int>) {});
    StepListView v;
    v.templateId = 1;
    v.steps = decodePipelineSteps(QStringLiteral(R"([{"kind":"lookup"},{"kind":"rename"}])"));
    editor.show(v);
    QLabel* label = control<QLabel>(&editor, QStringLiteral("step-continue-label-0"));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->hasHeightForWidth());
    // A plain QLabel given the same text, font and wrapping serves as the reference for the row's
    // label.
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    const auto agree = [&](const char* what) {
        plain.setText(label->text());
        plain.setFont(label->font());
        plain.setWordWrap(label->wordWrap());
        // 60 and 120 come round again at the end, so a remembered height is also compared after
        // other widths were asked for.
        for (const int width : {60, 120, 240, 480, 960, 60, 120})
            EXPECT_EQ(label->heightForWidth(width), plain.heightForWidth(width)) << what << " at " << width;
    };
    agree("as built");
    // Taken at the narrowest width, where a doubled font is sure to need more height. The increase
    // shows that the font really changed, so the comparison after it is not trivially true.
    const int before = label->heightForWidth(60);
    QFont big = label->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    label->setFont(big);
    EXPECT_GT(label->heightForWidth(60), before);
    agree("a larger font");
    label->setText(label->text() + QStringLiteral(" and again, ") + label->text());
    agree("a longer text");
    label->setWordWrap(false);
    agree("on one line");
}

TEST(RenderShots, PipelineStepEditor)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    PanelWorld w;
    PipelineTemplate t;
    t.name = QStringLiteral("Rename with a fallback");
    // The third step watches index 1, the "rename" step, and the last step is off, so one shot
    // shows both a fork and a disabled row.
    t.setSteps(decodePipelineSteps(QStringLiteral(
        R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"regex_rename","runWhen":"failed","inputs":[1]},)"
        R"({"kind":"move_to_library"},{"kind":"notify_servers","enabled":false}])")));
    const qint64 id = w.db.wait(w.templates.save(t)).id;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* panel = w.panel().release();
        std::unique_ptr<QWidget> window(test::showInShotWindow(panel, frame.size));
        ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
        panel->selectPipeline(id);
        // Waits for this id, since the editor may still hold another pipeline just after the
        // selection.
        ASSERT_TRUE(w.settleUntil([&] { return panel->stepEditor()->view().templateId == id; }));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("pipeline_steps"), frame));
    });
    // Removing the step a fallback watched, and the notice that says so.
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // Each frame removes a step from a saved pipeline, so each one works on its own copy. Id 0
        // asks the store for a new record, which leaves the pipeline saved above untouched.
        const qint64 copy = w.db.wait(w.templates.save([&] {
                                    PipelineTemplate c = t;
                                    c.id = 0;
                                    return c;
                                }()))
                                .id;
        auto* panel = w.panel().release();
        std::unique_ptr<QWidget> window(test::showInShotWindow(panel, frame.size));
        // Installed before the step is removed, so that the notice has somewhere to appear.
        NoticeOverlay* overlay = NoticeOverlay::install(panel);
        ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
        panel->selectPipeline(copy);
        // The editor takes the chosen pipeline once the panel has read it.
        ASSERT_TRUE(w.settleUntil([&] { return panel->stepEditor()->view().templateId == copy; }));
        // Index 1 is the "rename" step the fallback watches; removing another step would not raise
        // this notice.
        panel->stepEditor()->removeAt(1);
        ASSERT_TRUE(w.settleUntil([&] { return !overlay->bars().isEmpty(); }));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("pipeline_step_removed"), frame));
    });
}

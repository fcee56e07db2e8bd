// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/ui/PanelWorld.h"

#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "pipelines/model/StepKindWords.h"
#include "pipelines/run/RunTexts.h"
#include "pipelines/triggers/PipelineTriggerStore.h"
#include "pipelines/triggers/ui/TriggerPanel.h"

#include "core/ui/ContentDialog.h"

#include "tests/support/RenderShots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

using namespace pel;
using pel::pipetest::PanelWorld;

// Checks the texts shown for runs, then drives the pipelines panel the way a user would. The text
// tests fill in a RunQueueEntry or a queue by hand and need no panel. The panel tests save
// pipelines in a PanelWorld, wait for the list to load, select one by id, and drop files by
// emitting the drop zone's signal. Running goes through the queue in w.runs, which the panel
// displays and the tests read to see when a run has ended. That queue is shared by all pipelines,
// so several tests compare what a card lists with what the queue holds.
TEST(RunTexts, KindsRowsAndNotes)
{
    // The last row is an unknown kind, which is shown as it stands in both labels.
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

    // No step kind is set yet, so the text says that the run is starting.
    RunQueueEntry e;
    e.state = QStringLiteral("running");
    EXPECT_EQ(runProgressText(e), QStringLiteral("Starting…"));
    // The index counts from 0, so 1 is shown as step 2. With no step count set, the total is
    // raised to the current step, giving "2 of 2"; with a count of 4 it reads "2 of 4".
    e.stepIndex = 1;
    e.stepKind = QStringLiteral("transcode");
    EXPECT_EQ(runProgressText(e), QStringLiteral("Step 2 of 2: Transcode video"));
    e.stepCount = 4;
    EXPECT_EQ(runProgressText(e), QStringLiteral("Step 2 of 4: Transcode video"));
    EXPECT_EQ(queueStateChipText(e), QStringLiteral("Running"));
    // The state is still "running" here: waiting for a lane takes precedence in the chip.
    e.waitingFor = QStringLiteral("transcode");
    EXPECT_EQ(queueStateChipText(e), QStringLiteral("Waiting"));
    // The number tells how many are ahead; at 0 the bracket is left out, and an unknown lane gets
    // the general wording.
    EXPECT_EQ(laneWaitText(QStringLiteral("transcode"), 2), QStringLiteral("Waiting for a transcode slot (2 ahead)"));
    EXPECT_EQ(laneWaitText(QStringLiteral("subtitle_generate"), 0),
              QStringLiteral("Waiting for a subtitle generation slot"));
    EXPECT_EQ(laneWaitText(QStringLiteral("x"), 1), QStringLiteral("Waiting for a free slot (1 ahead)"));

    using Fallbacks = QList<QPair<int, QString>>;
    // Without details the note names no step. An empty kind leaves just the number, and indexes 0
    // and 2 are shown as steps 1 and 3, with the plural wording.
    EXPECT_EQ(queueFallbackNote({}), QStringLiteral("A step failed, so its fallback ran instead."));
    EXPECT_EQ(queueFallbackNote(Fallbacks{{1, ""}}), QStringLiteral("Step 2 failed, so its fallback ran instead."));
    EXPECT_EQ(queueFallbackNote(Fallbacks{{0, "transcode"}, {2, "move_to_library"}}),
              QStringLiteral("Steps 1 (Transcode) and 3 (Move to library) failed, so their fallbacks ran instead."));
}

TEST(RunTexts, CountsAndRunButton)
{
    PipelineRunQueue queue;
    // An empty queue gives an empty text, not "0 files".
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
    // A single step makes this an action, which is why the button below says "Run action".
    const qint64 id = w.savePipeline(QStringLiteral("Tell the servers"), {QStringLiteral("notify_servers")});
    auto panel = w.panel();
    // More than seven means that the saved pipeline has joined the built-ins, so it can be
    // selected by id.
    ASSERT_TRUE(w.settleUntil([&] { return panel->listModel().pipelines().size() > 7; }));
    panel->selectPipeline(id);
    EXPECT_EQ(panel->runButton()->text(), QStringLiteral("Nothing to run"));
    EXPECT_FALSE(panel->runButton()->isEnabled());

    // Stands in for a real drag. The panel handles the signal directly, so the button text can be
    // checked without a wait.
    emit panel->dropZone()->dropped({w.file(QStringLiteral("a.mkv")), w.file(QStringLiteral("b.mkv"))});
    EXPECT_EQ(panel->runButton()->text(), QStringLiteral("Run action on 2 files"));
    ASSERT_TRUE(panel->runButton()->isEnabled());
    panel->runButton()->click();
    // The queue is also not running before the run has begun, so the count of finished files is
    // needed to know that it is over.
    ASSERT_TRUE(w.settleUntil([&] { return !w.runs->queue().isRunning() && w.runs->queue().doneCount() == 2; }));
    // Files that the run left as they were drop off the list, yet remain in doneCount().
    EXPECT_TRUE(w.runs->queue().entries().isEmpty());
    EXPECT_EQ(panel->runButton()->text(), QStringLiteral("Nothing to run"));
    const auto runs = w.db.wait(w.db.database->selectRecords<db::PipelineRun>());
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].startedBy, QStringLiteral("Manual run"));
    // Selecting a pipeline also stores its id in the preferences.
    EXPECT_EQ(PipelinesPanel::kSelectedKey.stored(w.prefs), id);
}

TEST(RunTexts, ARowSaysWhatTheRunDidToItsFile)
{
    struct Case {
        const char* state;
        std::optional<QString> message;
        std::optional<QString> note;
        std::optional<QString> outcome;
        QString details;
    };
    const QString moved = QStringLiteral("Renamed to “Heat (1995).mkv” and moved to /lib/Films/Heat (1995).");
    // The details are put together by state. A finished row gives the outcome, then the note. A
    // failed one puts a fixed sentence and the message before the outcome. A review row sets the
    // message in brackets without its full stop, or leaves the brackets out when there is no
    // message. A cancelled row shows the message alone.
    const QList<Case> cases{
        {"done", {}, {}, moved, moved},
        {"done", {}, QStringLiteral("Subtitles kept."), moved, moved + QStringLiteral(" Subtitles kept.")},
        {"done", {}, QStringLiteral("Subtitles kept."), {}, QStringLiteral("Subtitles kept.")},
        {"failed",
         QStringLiteral("No library root."),
         {},
         QStringLiteral("Renamed to “Heat (1995).mkv”."),
         QStringLiteral("This file could not be processed. No library root. Renamed to “Heat (1995).mkv”.")},
        {"review",
         QStringLiteral("No match found, so the file was not renamed."),
         {},
         {},
         QStringLiteral("The name could not be confirmed (No match found, so the file was not renamed). Fix or "
                        "approve it on the Smart tab, then drop the file here again.")},
        {"review",
         {},
         {},
         {},
         QStringLiteral("The name could not be confirmed. Fix or approve it on the Smart tab, then drop the file here "
                        "again.")},
        {"cancelled",
         QStringLiteral("Run stopped before this file started."),
         {},
         {},
         QStringLiteral("Run stopped before this file started.")},
    };
    for (const Case& c : cases) {
        RunQueueEntry e;
        e.state = QString::fromLatin1(c.state);
        e.message = c.message;
        e.note = c.note;
        e.outcome = c.outcome;
        EXPECT_EQ(queueRowDetails(e), c.details) << c.state;
    }
}

// A run that renamed a file leaves it on the card with its new name; a file the run left as it was goes and is counted.
TEST(PipelinesPanel, ARenamedFileStaysOnTheCardWithItsNewName)
{
    PanelWorld w;
    RenameProfile profile;
    profile.name = QStringLiteral("Dots to blanks");
    RenameRule rule;
    // Matches each dot, but the extension is left alone: "Film.2019.mkv" becomes "Film 2019.mkv",
    // while "Plain name.mkv" has nothing to replace.
    rule.pattern = QStringLiteral("\\.");
    rule.replacement = QStringLiteral(" ");
    profile.setRules({rule});
    Json settings = Json::object();
    // The step refers to the profile by id, so the profile has to be saved before the pipeline.
    settings["renameProfileId"] = w.db.wait(DatabaseRenameProfileRepository(*w.db.database).upsert(profile));
    PipelineTemplate t;
    t.name = QStringLiteral("Tidy");
    PipelineStep step;
    step.kind = QStringLiteral("regex_rename");
    step.settings = settings;
    t.setSteps({step});
    const qint64 id = w.db.wait(w.templates.save(t)).id;
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return panel->listModel().pipelines().size() > 7; }));
    panel->selectPipeline(id);
    emit panel->dropZone()->dropped(
        {w.file(QStringLiteral("Film.2019.mkv")), w.file(QStringLiteral("Plain name.mkv"))});
    panel->runButton()->click();
    // Waits for no pending files as well, since the queue is equally idle before the run starts.
    ASSERT_TRUE(w.settleUntil([&] { return !w.runs->queue().isRunning() && w.runs->queue().pendingCount() == 0; }));
    // Two files were run, but the one whose name did not change has left the list.
    ASSERT_EQ(panel->queueModel().rowCount(), 1);
    // The first column keeps the name the file was dropped with; the new name appears in the
    // details column.
    EXPECT_EQ(panel->queueModel().index(0, 0).data().toString(), QStringLiteral("Film.2019.mkv"));
    EXPECT_EQ(panel->queueModel().index(0, 1).data().toString(), QStringLiteral("Done"));
    EXPECT_EQ(panel->queueModel().index(0, 2).data().toString(), QStringLiteral("Renamed to “Film 2019.mkv”."));
    // The counts still cover both files, although a single row is left.
    EXPECT_EQ(runCountsText(w.runs->queue()), QStringLiteral("2 files · 2 done"));
}

// One queue serves every pipeline, but a card lists only the files its own pipeline ran, beside those waiting
// for a run; its counts, the remove button and an undo follow what it lists.
TEST(PipelinesPanel, EachCardListsOnlyTheFilesItsOwnPipelineRan)
{
    PanelWorld w;
    RenameProfile profile;
    profile.name = QStringLiteral("Dots to blanks");
    RenameRule rule;
    rule.pattern = QStringLiteral("\\.");
    rule.replacement = QStringLiteral(" ");
    profile.setRules({rule});
    Json settings = Json::object();
    settings["renameProfileId"] = w.db.wait(DatabaseRenameProfileRepository(*w.db.database).upsert(profile));
    // Both pipelines share the profile and settings and differ in name and id, so the cards can
    // tell their rows apart only by the pipeline that ran them.
    const auto save = [&](const QString& name) {
        PipelineTemplate t;
        t.name = name;
        PipelineStep step;
        step.kind = QStringLiteral("regex_rename");
        step.settings = settings;
        t.setSteps({step});
        return w.db.wait(w.templates.save(t)).id;
    };
    const qint64 first = save(QStringLiteral("Tidy"));
    const qint64 second = save(QStringLiteral("Tidy too"));
    auto panel = w.panel();
    // Two pipelines are saved here, so the list must pass eight before both are sure to be in it.
    ASSERT_TRUE(w.settleUntil([&] { return panel->listModel().pipelines().size() > 8; }));
    // The model stays the same object when another pipeline is selected; its rows change with the
    // card.
    const RunQueueModel& rows = panel->queueModel();
    // Gives each row as "name:state", for example "Film.2019.mkv:Done".
    const auto listed = [&rows] {
        QStringList out;
        for (int i = 0; i < rows.rowCount(); ++i)
            out << rows.index(i, 0).data().toString() + QLatin1Char(':') + rows.index(i, 1).data().toString();
        return out;
    };
    auto* counts = panel->findChild<QLabel*>(QStringLiteral("run-card-counts"));
    ASSERT_NE(counts, nullptr);
    // Runs the file on whichever pipeline is selected. It returns the result of the wait so that
    // the caller can assert on it, as ASSERT macros cannot be used in a function that returns a
    // value.
    const auto runShown = [&](const QString& file) {
        emit panel->dropZone()->dropped({w.file(file)});
        panel->runButton()->click();
        return w.settleUntil([&] { return !w.runs->queue().isRunning() && w.runs->queue().pendingCount() == 0; });
    };

    panel->selectPipeline(first);
    ASSERT_TRUE(runShown(QStringLiteral("Film.2019.mkv")));
    panel->selectPipeline(second);
    EXPECT_EQ(listed(), QStringList()) << "the other pipeline's finished file";
    // The label is hidden, since the counts cover this card's rows and not the whole queue.
    EXPECT_TRUE(counts->isHidden());
    ASSERT_TRUE(runShown(QStringLiteral("Show.2020.mkv")));
    EXPECT_EQ(listed(), QStringList{"Show.2020.mkv:Done"});
    EXPECT_EQ(counts->text(), QStringLiteral("1 file · 1 done"));
    panel->selectPipeline(first);
    EXPECT_EQ(listed(), QStringList{"Film.2019.mkv:Done"});
    EXPECT_EQ(counts->text(), QStringLiteral("1 file · 1 done"));

    // A file waiting for a run is on every card; the remove button takes the row selected on this card.
    emit panel->dropZone()->dropped({w.file(QStringLiteral("Waiting.mkv"))});
    EXPECT_EQ(listed(), (QStringList{"Film.2019.mkv:Done", "Waiting.mkv:Pending"}));
    panel->selectPipeline(second);
    EXPECT_EQ(listed(), (QStringList{"Show.2020.mkv:Done", "Waiting.mkv:Pending"}));
    // Row 1 on this card is Waiting.mkv, but in the shared queue it stands third, after
    // Film.2019.mkv and Show.2020.mkv. The button must therefore translate the card's row into the
    // queue's; using 1 unchanged would take off the wrong file.
    panel->queueRows()->setCurrentIndex(rows.index(1, 0));
    auto* remove = panel->findChild<QAbstractButton*>(QStringLiteral("run-card-remove"));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(listed(), QStringList{"Show.2020.mkv:Done"});
    ASSERT_EQ(w.runs->queue().entries().size(), 2) << "the first pipeline's row stays";

    // An undone rename takes only its own row off; a card that lists nothing has nothing to clear, and clearing a
    // card leaves the other pipeline's rows.
    w.runs->queue().forgetUndone({w.db.dir.filePath(QStringLiteral("drop/Show.2020.mkv"))});
    // The row was found by the path the file was dropped with, not by the name it got from the
    // run.
    EXPECT_EQ(listed(), QStringList());
    auto* clear = panel->findChild<QAbstractButton*>(QStringLiteral("run-card-clear"));
    ASSERT_NE(clear, nullptr);
    // The queue still holds Film.2019.mkv, so the button goes by what this card lists and not by
    // the queue being empty.
    EXPECT_FALSE(clear->isEnabled());
    emit panel->dropZone()->dropped({w.file(QStringLiteral("Later.mkv"))});
    ASSERT_TRUE(clear->isEnabled());
    clear->click();
    EXPECT_EQ(listed(), QStringList());
    // Goes back to the first pipeline to show that clearing the second card did not touch its
    // finished row.
    panel->selectPipeline(first);
    EXPECT_EQ(listed(), QStringList{"Film.2019.mkv:Done"});
}

// The end of a run hides Stop: the focus it held must not land in the step
// list, which would scroll the pane away from the run card being watched.
TEST(PipelinesPanel, TheEndOfARunLeavesThePaneWhereItWas)
{
    PanelWorld w;
    // The transcode step waits for the slot held here, so the run is surely
    // still going when its Stop button takes the focus; once the slot is free
    // the step fails the file (no conversion queue runs here), whose row stays.
    PipelineTemplate shrink;
    shrink.name = QStringLiteral("Shrink");
    PipelineStep step;
    step.kind = QStringLiteral("transcode");
    step.settings = Json{{"profileId", -1}};
    shrink.setSteps({step});
    const qint64 id = w.db.wait(w.templates.save(shrink)).id;
    const std::shared_ptr<LaneSlot> held =
        w.db.wait(w.lanes.acquire(QStringLiteral("transcode"), nullptr, QStringLiteral("held by the test")));
    // Released from its unique_ptr because the window made next takes over the panel and is what
    // gets deleted at the end.
    auto* panel = w.panel().release();
    std::unique_ptr<QWidget> window(test::showInShotWindow(panel, QSize(800, 500)));
    QApplication::setActiveWindow(window.get());
    // A widget gets the keyboard focus only in an active window, so the focus check on Stop
    // depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(w.settleUntil([&] { return panel->listModel().pipelines().size() > 7; }));
    panel->selectPipeline(id);
    emit panel->dropZone()->dropped({w.file(QStringLiteral("a.mkv"))});
    auto* scroll = panel->findChild<QScrollArea*>(QStringLiteral("pipeline-pane-scroll"));
    ASSERT_NE(scroll, nullptr);
    // The range is known only after layout. With nothing to scroll, the comparison at the end
    // would hold whatever the panel did.
    ASSERT_TRUE(w.settleUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    ASSERT_TRUE(w.settleUntil([&] { return panel->runButton()->isEnabled(); }));
    // Half way: the card's own changes at the end may shorten the pane a little.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    // Read back from the bar instead of computed, so the later comparison uses the value the bar
    // really took.
    const int before = scroll->verticalScrollBar()->value();

    auto* stop = panel->findChild<QWidget*>(QStringLiteral("run-card-stop"));
    ASSERT_NE(stop, nullptr);
    panel->runButton()->click();
    // Stop has to be visible first, as a hidden widget cannot take the focus.
    ASSERT_TRUE(stop->isVisible());
    stop->setFocus();
    ASSERT_TRUE(stop->hasFocus());
    // Freed only now that Stop has the focus; from here the waiting step goes on and the run can
    // end.
    held->release();
    ASSERT_TRUE(w.settleUntil([&] { return !w.runs->queue().isRunning(); }));
    // Shows that the run ended by the step failing and not by being stopped.
    ASSERT_EQ(w.runs->queue().failedCount(), 1);
    EXPECT_FALSE(stop->isVisible());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
}

// The rail's two sections: pipelines and actions by their step count, counts
// that stay when a section folds, and the hint that folds with Actions.
TEST(PipelinesPanel, RailSectionsFoldAndSelect)
{
    PanelWorld w;
    const qint64 action = w.savePipeline(QStringLiteral("Tell the servers"), {QStringLiteral("notify_servers")});
    const qint64 empty = w.savePipeline(QStringLiteral("Nothing yet"), {});
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return panel->listModel().pipelines().size() > 7; }));
    // Lists the ids in model order, so a position in the result is also a row in that model.
    const auto ids = [](const PipelineListModel& m) {
        QList<qint64> out;
        for (const PipelineTemplate& t : m.pipelines())
            out << t.id;
        return out;
    };
    EXPECT_TRUE(ids(panel->actionTiles()).contains(action));
    EXPECT_FALSE(ids(panel->pipelineTiles()).contains(action));
    // Asserted before the lookup below, because indexOf gives -1 for a missing id and that is no
    // usable row.
    ASSERT_TRUE(ids(panel->pipelineTiles()).contains(empty)) << "no steps is a pipeline";
    const int row = int(ids(panel->pipelineTiles()).indexOf(empty));
    const QModelIndex tile = panel->pipelineTiles().index(row);
    EXPECT_EQ(tile.data(PipelineListModel::kSubtitleRole).toString(), QStringLiteral("0 steps"));
    EXPECT_EQ(tile.data(PipelineListModel::kKeyRole).toString(),
              QStringLiteral("pipeline-tile-") + QString::number(empty));
    // The two sections together must account for the whole list, so no pipeline is lost between
    // them.
    EXPECT_EQ(panel->pipelineTiles().rowCount() + panel->actionTiles().rowCount(),
              panel->listModel().pipelines().size());

    // The index comes from the actions model, whose rows are numbered apart from those of the full
    // list.
    emit panel->actionTileView()->clicked(panel->actionTiles().index(int(ids(panel->actionTiles()).indexOf(action))));
    EXPECT_EQ(panel->selectedId(), action);
    EXPECT_EQ(PipelinesPanel::kSelectedKey.stored(w.prefs), action);

    auto* countLabel = panel->findChild<QAbstractButton*>(QStringLiteral("rail-fold-actions"));
    ASSERT_TRUE(countLabel);
    countLabel->click();
    EXPECT_TRUE(panel->isFolded(QStringLiteral("actions")));
    // isHidden() reports an explicit hide even though this panel was never shown; isVisible()
    // would be false for every child here.
    EXPECT_TRUE(panel->actionTileView()->isHidden());
    EXPECT_TRUE(panel->actionsHint()->isHidden());
    // Folding one section must leave the other alone.
    EXPECT_FALSE(panel->pipelineTileView()->isHidden());
    countLabel->click();
    EXPECT_FALSE(panel->actionTileView()->isHidden());
    EXPECT_FALSE(panel->actionsHint()->isHidden());
}

// Clicking a queued row opens its step preview; the open state stays with the
// file when a row above it goes.
TEST(PipelinesPanel, AnOpenedRowPreviewsItsSteps)
{
    PanelWorld w;
    // The two steps matter below: the first can be previewed, the second cannot.
    const qint64 id =
        w.savePipeline(QStringLiteral("Sort"), {QStringLiteral("lookup"), QStringLiteral("move_to_library")});
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return panel->listModel().pipelines().size() > 7; }));
    panel->selectPipeline(id);
    emit panel->dropZone()->dropped({w.file(QStringLiteral("a.mkv")), w.file(QStringLiteral("b.mkv"))});
    const RunQueueModel& rows = panel->queueModel();
    ASSERT_EQ(rows.rowCount(), 2);
    emit panel->queueRows()->clicked(rows.index(1, 0));
    // The open state is kept in the queue entry, and the view follows it.
    EXPECT_TRUE(w.runs->queue().entries()[1].expanded);
    EXPECT_TRUE(panel->queueRows()->isExpanded(rows.index(1, 0)));
    const QModelIndex parent = rows.index(1, 0);
    // Three child rows for two steps: row 0 is the file's present name, and rows 1 and 2 are the
    // steps.
    ASSERT_EQ(rows.rowCount(parent), 3);
    EXPECT_EQ(rows.index(0, 0, parent).data().toString(), QStringLiteral("b.mkv"));
    // The step's label is in the user role and its result in the display role. The library move
    // has no preview, so a placeholder stands there.
    EXPECT_EQ(rows.index(2, 0, parent).data(Qt::UserRole).toString(), QStringLiteral("Step 2 · Move to library"));
    EXPECT_EQ(rows.index(2, 0, parent).data().toString(), QStringLiteral("(library move runs at execute time)"));

    // Moves b.mkv from row 1 to row 0. An open state tied to the row number would be lost or pass
    // to another file.
    w.runs->queue().removeAt(0);
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_TRUE(panel->queueRows()->isExpanded(rows.index(0, 0))) << "b.mkv keeps its open row";
    // A second click on the row closes it again.
    emit panel->queueRows()->clicked(rows.index(0, 0));
    EXPECT_FALSE(w.runs->queue().entries()[0].expanded);
}

// The walkthrough opens by itself the first time the panel is shown, and
// afterwards only from its button.
TEST(PipelinesPanel, TheWalkthroughOpensByItselfOnce)
{
    PanelWorld w;
    int opened = 0;
    // Set before the panel is made; it counts how often the page is asked for.
    w.walkthroughPage = [&opened] {
        ++opened;
        return new QLabel(QStringLiteral("How pipelines work"));
    };
    {
        auto panel = w.panel();
        panel->show();
        // Waits, because the dialog need not be open yet when show() returns.
        ASSERT_TRUE(w.settleUntil([&] { return opened == 1; }));
        // The flag is in the preferences, so it outlasts this panel and the next one finds it.
        EXPECT_EQ(PipelinesPanel::kWalkthroughSeenKey.stored(w.prefs), true);
        auto* dialog = panel->findChild<ContentDialog*>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Pipelines — how it works"));
    }
    auto again = w.panel();
    again->show();
    // There is no event to wait for when nothing should happen, so two rounds of the event loop
    // give a queued opening its chance to show up.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 1);
    auto* button = again->findChild<QAbstractButton*>(QStringLiteral("pipelines-walkthrough"));
    ASSERT_TRUE(button);
    // The button opens the page even though the flag is set.
    button->click();
    EXPECT_EQ(opened, 2);
    // The database the panel opened has finished opening before it goes.
    ASSERT_TRUE(w.settleUntil([&] { return !again->listModel().pipelines().isEmpty(); }));
}

// A pipeline with no steps offers its first one; a built-in says what can be changed.
// The Sortbay makes its panel only when its Pipelines mode is first shown,
// long after the list was read for another panel or while none listened.
TEST(PipelinesPanel, APanelMadeLaterShowsTheSavedPipelines)
{
    PanelWorld w;
    const qint64 first = w.savePipeline(QStringLiteral("First"), {QStringLiteral("lookup"), QStringLiteral("rename")});
    // Looks among the pipeline tiles, where templates with one step do not appear, which is why
    // the ones saved here have two.
    const auto shows = [](const PipelinesPanel& panel, qint64 id) {
        for (const PipelineTemplate& t : panel.pipelineTiles().pipelines())
            if (t.id == id)
                return true;
        return false;
    };
    {
        // Kept alive while the next panel is made, so the list still has a listener at that point.
        auto early = w.panel();
        ASSERT_TRUE(w.settleUntil([&] { return shows(*early, first); }));
        // The list is read and still listened to: a new panel shows it at once.
        auto later = w.panel();
        // Checked without a wait: rows that are already read must be there as soon as the panel
        // exists.
        EXPECT_TRUE(shows(*later, first));
        EXPECT_EQ(later->selectedId(), early->selectedId());
    }
    // Saved while no panel listened, so the list held on to its old rows.
    const qint64 second =
        w.savePipeline(QStringLiteral("Second"), {QStringLiteral("lookup"), QStringLiteral("move_to_library")});
    // The earlier panels are gone, so this one has to bring about a fresh read; the old rows alone
    // would lack the second pipeline.
    auto again = w.panel();
    EXPECT_TRUE(w.settleUntil([&] { return shows(*again, first) && shows(*again, second); }));
}

TEST(PipelinesPanel, EmptyAndBuiltInPanes)
{
    PanelWorld w;
    const qint64 empty = w.savePipeline(QStringLiteral("Nothing yet"), {});
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return panel->listModel().pipelines().size() > 7; }));
    panel->selectPipeline(empty);
    // The panel is never shown, so isVisible() would be false; isVisibleTo() tells whether the
    // button would be visible if the panel were.
    EXPECT_TRUE(panel->addFirstStepButton()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->builtInNote()->isVisibleTo(panel.get()));
    panel->addFirstStepButton()->click();
    // The new step is saved and the list read again before it shows, so the wait looks for the
    // pipeline with exactly one step.
    ASSERT_TRUE(w.settleUntil([&] {
        for (const PipelineTemplate& t : panel->listModel().pipelines())
            if (t.id == empty)
                return t.steps().size() == 1;
        return false;
    }));
    EXPECT_FALSE(panel->addFirstStepButton()->isVisibleTo(panel.get()));

    // A negative id selects a built-in, whose pane shows the note instead of inviting a first
    // step.
    panel->selectPipeline(-1);
    EXPECT_TRUE(panel->builtInNote()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->builtInNote()->text().startsWith(QStringLiteral("Built-in: the steps, their order")));
}

// The built-ins above the regex-profile actions have triggers, the schedules
// older releases saved for them among them, shown so they can be switched off.
TEST(PipelinesPanel, BuiltInsShowTheirTriggers)
{
    PanelWorld w;
    PipelineTriggerStore store(w.db.database);
    PipelineTrigger saved;
    // Ties the trigger to the built-in with id -2, so the panel for -1 can be told apart from the
    // one that must show it.
    saved.templateId = -2;
    saved.createdAt = QDateTime::currentDateTime();
    const qint64 id = w.db.wait(store.save(saved));
    auto panel = w.panel();
    // Any entry will do here, as the test selects built-ins and saves no pipeline of its own.
    ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
    panel->selectPipeline(-1);
    ASSERT_NE(panel->triggerPanel(), nullptr);
    EXPECT_EQ(panel->triggerPanel()->pipelineId(), -1);
    panel->selectPipeline(-2);
    // Fetched again after the selection, since the earlier pointer may belong to the trigger panel
    // of the other pipeline.
    ASSERT_NE(panel->triggerPanel(), nullptr);
    EXPECT_EQ(panel->triggerPanel()->pipelineId(), -2);
    // The triggers are read after the panel appears, so its switch, named after the stored id, may
    // come a little later.
    ASSERT_TRUE(w.settleUntil([&] {
        return panel->triggerPanel()->findChild<QWidget*>(QStringLiteral("trigger-switch-") + QString::number(id));
    }));
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the pipelines panel to PNG for a person to look at (PEL_SHOTS_DIR);
// compares nothing.
#include <gtest/gtest.h>

#include "tests/pipelines/ui/PanelWorld.h"
#include "tests/support/RenderShots.h"

#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "pipelines/triggers/PipelineTriggerStore.h"
#include "pipelines/triggers/TriggerEditorServices.h"
#include "pipelines/triggers/ui/TriggerPanel.h"
#include "pipelines/ui/StepEditors.h"
#include "pipelines/ui/TemplateDialogs.h"
#include "pipelines/ui/RelatedRenamesDialog.h"
#include "pipelines/ui/TranscodeStepEditor.h"

#include <QDir>
#include <QScrollArea>
#include <QTreeView>

using namespace pel;
using pel::pipetest::PanelWorld;

// Puts the pipelines panel and its dialogs into known states and saves a picture of each, once per
// shot frame. The panel tests share one PanelWorld across frames, so each round has to put back
// what the round before it changed. A round builds a fresh panel, waits until its list has loaded,
// selects a pipeline, brings about the state wanted and then saves the shot. The dialog test needs
// no world and builds each dialog from literal settings.
TEST(RenderShots, PipelinesPanel)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    PanelWorld w;
    const qint64 id = w.savePipeline(
        QStringLiteral("Tidy new downloads"),
        {QStringLiteral("regex_rename"), QStringLiteral("move_to_library"), QStringLiteral("notify_servers")});
    // Queued before a panel exists, so the first panel opens on a list that is already filled.
    w.runs->queue().enqueue({w.file(QStringLiteral("Show.S01E01.mkv")), w.file(QStringLiteral("Show.S01E02.mkv")),
                             w.file(QStringLiteral("Film.2019.mkv"))});
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // The filled queue must come first, because the second round clears it.
        for (const bool empty : {false, true}) {
            if (empty)
                w.runs->queue().clear();
            // The panel leaves its unique_ptr here, and the shot window is what gets deleted at
            // the end of the round.
            auto* panel = w.panel().release();
            std::unique_ptr<QWidget> window(test::showInShotWindow(panel, frame.size));
            // selectPipeline() needs the list to have been read, which happens through the event
            // loop. A failed ASSERT leaves this lambda, not the whole test.
            ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
            panel->selectPipeline(id);
            // The signal is emitted directly in place of a mouse click, so the shot shows the
            // first file chosen.
            if (!empty)
                emit panel->queueRows()->clicked(panel->queueModel().index(0, 0));
            EXPECT_TRUE(test::saveShot(
                window.get(), empty ? QStringLiteral("pipelines_empty_queue") : QStringLiteral("pipelines_queued"),
                frame));
        }
        // Fills the queue again for the next frame, since the empty round left nothing in it.
        w.runs->queue().enqueue({w.file(QStringLiteral("Show.S01E01.mkv")), w.file(QStringLiteral("Show.S01E02.mkv")),
                                 w.file(QStringLiteral("Film.2019.mkv"))});
    });
}

// The card after a run: two files renamed, one gone before it ran, one left as it was (off the list, counted).
TEST(RenderShots, PipelinesPanelAfterARun)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    PanelWorld w;
    RenameProfile profile;
    profile.name = QStringLiteral("Dots to blanks");
    RenameRule rule;
    // Matches a literal dot. "Plain name.mkv" has a dot only before its extension, which makes it
    // the file left as it was.
    rule.pattern = QStringLiteral("\\.");
    rule.replacement = QStringLiteral(" ");
    profile.setRules({rule});
    Json settings = Json::object();
    // The profile is stored first because the step refers to it by id in its settings.
    settings["renameProfileId"] = w.db.wait(DatabaseRenameProfileRepository(*w.db.database).upsert(profile));
    PipelineTemplate t;
    t.name = QStringLiteral("Tidy new downloads");
    PipelineStep rename;
    rename.kind = QStringLiteral("regex_rename");
    rename.settings = settings;
    t.setSteps({rename});
    const qint64 id = w.db.wait(w.templates.save(t)).id;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // The previous frame's run left its results in the queue and renamed files on disk. Both
        // are cleared so that each frame starts from the same names.
        w.runs->queue().clear();
        QDir(w.db.dir.filePath(QStringLiteral("drop"))).removeRecursively();
        auto* panel = w.panel().release();
        std::unique_ptr<QWidget> window(test::showInShotWindow(panel, frame.size));
        ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
        panel->selectPipeline(id);
        // w.file() writes the first three files again. The fourth path is only composed and never
        // written, so that file is already missing when the run reaches it.
        w.runs->queue().enqueue({w.file(QStringLiteral("Inception.2010.720p.mkv")),
                                 w.file(QStringLiteral("Heat.1995.mkv")), w.file(QStringLiteral("Plain name.mkv")),
                                 w.db.dir.filePath(QStringLiteral("drop/Gone.mkv"))});
        panel->runButton()->click();
        // The shot has to wait for the run to end, or it would catch the card halfway through.
        ASSERT_TRUE(w.settleUntil([&] { return !w.runs->queue().isRunning(); }));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("pipelines_after_run"), frame));
    });
}

// A built-in's pane with the schedule an older release saved for it.
TEST(RenderShots, BuiltInPipelineTriggers)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    PanelWorld w;
    PipelineTriggerStore store(w.db.database);
    PipelineTrigger saved;
    // Built-in pipelines have negative ids. This one must match the id selected below, or the
    // saved schedule would not show in the pane.
    saved.templateId = -2;
    saved.createdAt = QDateTime::currentDateTime();
    w.db.wait(store.save(saved));
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* panel = w.panel().release();
        std::unique_ptr<QWidget> window(test::showInShotWindow(panel, frame.size));
        ASSERT_TRUE(w.settleUntil([&] { return !panel->listModel().pipelines().isEmpty(); }));
        panel->selectPipeline(-2);
        // The trigger panel may exist before its content does, so the wait also asks for child
        // widgets.
        ASSERT_TRUE(w.settleUntil(
            [&] { return panel->triggerPanel() && !panel->triggerPanel()->findChildren<QWidget*>().isEmpty(); }));
        // Scrolling relies on final positions, so the layout is settled first.
        test::settleForShot(window.get());
        // Climbs from the trigger panel to the nearest enclosing scroll area and stops there; an
        // outer one is left alone. Without a scroll area the loop ends at the top window and
        // nothing is scrolled.
        for (QWidget* up = panel->triggerPanel(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(panel->triggerPanel(), 0, 0);
                break;
            }
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("pipelines_builtin_triggers"), frame));
    });
}

// The step settings dialogs and the template questions.
TEST(RenderShots, PipelineDialogs)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    const QList<NamingPresetEntry> presets{{QStringLiteral("plex_standard"), QStringLiteral("Plex Standard"),
                                            QStringLiteral("Show - S01E01 - Episode (hyphens)")}};
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // Takes ownership: the dialog is deleted when the call returns, so callers must finish
        // setting it up beforehand and not touch it afterwards.
        const auto shoot = [&](QDialog* dialog, const QString& name) {
            std::unique_ptr<QDialog> owned(dialog);
            dialog->show();
            EXPECT_TRUE(test::saveShot(dialog, name, frame));
        };
        shoot(new LookupStepEditor(Json::parse(R"({"requireType":"Movie"})"), presets), QStringLiteral("step_lookup"));
        shoot(new SmartRenameStepEditor(Json::object(), presets), QStringLiteral("step_rename"));
        // Starts without paths and then gets a single row. Its id 1 is the libraryRootId in the
        // step's settings, so the editor has a matching folder to show.
        LibraryRootsLive roots(std::optional<QStringList>{});
        db::LibraryRoot tv;
        tv.id = 1;
        tv.path = QStringLiteral("/media/Television");
        tv.type = QStringLiteral("TV");
        roots.setRows({tv});
        shoot(new MoveToLibraryStepEditor(Json::parse(R"({"libraryRootId":1})"), roots, nullptr),
              QStringLiteral("step_move"));
        // Built with no servers, which are then supplied through showServers(). Server 2 is the
        // one in the settings; server 3 has an empty name, so the shot also covers a server
        // without one.
        auto* notify = new NotifyServersStepEditor(Json::parse(R"({"serverIds":[2]})"), {});
        notify->showServers(
            {{2, QStringLiteral("plex"), QStringLiteral("Living room"), QStringLiteral("http://den:32400")},
             {3, QStringLiteral("jellyfin"), QString(), QStringLiteral("http://attic:8096")}});
        shoot(notify, QStringLiteral("step_notify"));
        shoot(new SubtitleGenerateStepEditor(Json::parse(R"({"languages":["en","tr"]})"),
                                             {{QStringLiteral("whisper-small"), QStringLiteral("Whisper small")}}),
              QStringLiteral("step_subtitles"));
        shoot(new SubtitleTranslateStepEditor(Json::object()), QStringLiteral("step_translate"));
        {
            // The settings name profile 5, and the profile given below carries that id so that the
            // choice can be resolved.
            TranscodeStepEditor transcode(Json{{"profileId", 5}, {"originalAfter", "move"}, {"moveTo", "tier"}});
            TranscodeProfile p;
            p.id = 5;
            p.name = QStringLiteral("Smaller HEVC");
            p.targetVideoCodec = QStringLiteral("hevc");
            transcode.setProfiles({p});
            transcode.setPlaces({{1, QStringLiteral("Cold storage"), QStringLiteral("/mnt/cold")}}, {}, false, 30);
            // The transcode editor is not a dialog itself, so its fields are placed in one for the
            // shot. The editor is a local of this block and outlives the dialog, which shoot()
            // deletes.
            auto* frameDialog = new ContentDialog(QStringLiteral("Transcode video — settings"));
            frameDialog->setContent(transcode.fields());
            shoot(frameDialog, QStringLiteral("step_transcode"));
        }
        {
            QList<CascadeRenamePlanItem> plan;
            // 21 entries go past the limit of twenty, so the shot includes the box for typing the
            // name.
            for (int i = 1; i <= 21; ++i)
                plan.push_back({i, i,
                                RelatedFileRename{QStringLiteral("/media/TV/Show/Show.S01E01.%1.srt").arg(i),
                                                  QStringLiteral("Show - S01E01.%1.srt").arg(i),
                                                  QStringLiteral("subtitle_of"), QStringLiteral("en")}});
            shoot(new RelatedRenamesDialog(QStringLiteral("Show - S01E01"), plan, true),
                  QStringLiteral("related_files"));
        }
        shoot(new TemplateRenameDialog(QStringLiteral("pipeline"), QStringLiteral("Tidy new downloads"),
                                       QStringLiteral("Renames and files new downloads")),
              QStringLiteral("template_rename"));
    });
}

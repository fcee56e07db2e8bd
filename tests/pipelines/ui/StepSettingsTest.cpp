// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/ui/PanelWorld.h"

#include "pipelines/ui/StepEditors.h"
#include "pipelines/triggers/TriggerEditorServices.h"
#include "pipelines/ui/StepListEditor.h"

#include "core/ui/KitControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

using namespace pel;
using pel::pipetest::PanelWorld;

namespace {

// Exercises the settings editors of pipeline steps in two ways. Some tests build an editor
// straight from a JSON text, work its controls and compare answer() with the exact JSON expected,
// so a leftover key fails as surely as a missing one. The others go through a panel: they save a
// template, wait for the list to load, select it, click the pencil of a step and then read the
// template back from the database. Saving is asynchronous there, so a change is polled for, while
// a change that must not happen is checked after the pending work has been drained.
Json jStepSettings(const char* text)
{
    return Json::parse(text);
}

// One preset is enough, but it is not the first row of the choice: the look-up test reaches it
// with choose(1).
const QList<NamingPresetEntry> kPresets{{QStringLiteral("plex_standard"), QStringLiteral("Plex Standard"),
                                         QStringLiteral("Show - S01E01 - Episode (hyphens)")}};

}  // namespace

TEST(StepEditors, LookupWritesOnlyWhatDiffersFromItsDefaults)
{
    // Type names are matched with their case: "tv" is not the known "TV", so nothing is selected.
    // The answer is built from the controls and not from the input, so both the bad type and the
    // unknown key "extra" are gone from it.
    LookupStepEditor lower(jStepSettings(R"({"requireType":"tv","extra":1})"), kPresets);
    EXPECT_EQ(lower.title(), QStringLiteral("Look up metadata — settings"));
    EXPECT_FALSE(lower.typeChoice()->selectedValue().isValid());
    EXPECT_EQ(lower.answer(), jStepSettings("{}"));

    LookupStepEditor editor(jStepSettings("{}"), kPresets);
    // Both boxes start checked, and a checked box writes no key. Clearing them is what brings the
    // two false values into the answer.
    editor.skipNonVideo()->setChecked(false);
    editor.fallBack()->setChecked(false);
    EXPECT_EQ(editor.answer(), jStepSettings(R"({"skipIfNotVideo":false,"fallbackToFilename":false})"));
    editor.typeChoice()->choose(2);
    editor.presetChoice()->choose(1);
    EXPECT_EQ(editor.answer(),
              jStepSettings(R"({"namingPresetId":"plex_standard","requireType":"TV","skipIfNotVideo":false,
                                    "fallbackToFilename":false})"));
}

TEST(StepEditors, SmartRenameGateFollowsTheSlider)
{
    struct Case {
        const char* settings;
        const char* shown;
        const char* hint;
    };
    // The confidence is brought into range and onto the slider's 0.05 grid: 1.7 is cut to 1.00,
    // and 0.849 / 0.05 = 16.98 goes to step 17, which is 0.85. A value that is not a number falls
    // back to 0.80. The hints change between 0.85 and 0.90, so these cases cover both sides of
    // that edge.
    const QList<Case> cases{
        {R"({"autoAccept":{"minConfidence":1.7}})", "1.00", "Only auto-accept near-certain matches."},
        {R"({"autoAccept":{"minConfidence":"high"}})", "0.80", "Aggressive auto-accept — review accuracy first."},
        {R"({"autoAccept":{"minConfidence":0.849}})", "0.85", "Aggressive auto-accept — review accuracy first."},
        {R"({"autoAccept":{"minConfidence":0.9}})", "0.90", "Recommended balance for most libraries."},
        {R"({"autoAccept":{"minConfidence":0.2}})", "0.20", "Very loose — almost every match auto-accepts."},
    };
    for (const Case& c : cases) {
        SmartRenameStepEditor editor(jStepSettings(c.settings), kPresets);
        EXPECT_EQ(editor.confidenceText(), QString::fromUtf8(c.shown)) << c.settings;
        EXPECT_EQ(editor.hintText(), QString::fromUtf8(c.hint)) << c.settings;
    }

    // "accept" is no valid decision for an ambiguous match, so the editor shows "review" instead.
    // The unknown key "junk" must not survive either.
    SmartRenameStepEditor editor(
        jStepSettings(R"({"autoAccept":{"minConfidence":0.849,"onAmbiguous":"accept"},"junk":true})"), kPresets);
    EXPECT_EQ(editor.decision(QStringLiteral("onAmbiguous"))->selectedValue().toString(), QStringLiteral("review"));
    // Unlike the look-up editor, this one writes the autoAccept group in full, defaults included.
    // The number saved is the one shown, 0.85, and no longer the 0.849 that was read.
    EXPECT_EQ(editor.answer(), jStepSettings(R"({"autoAccept":{"minConfidence":0.85,"onSingleCandidate":"accept",
                                    "onAmbiguous":"review","onNoMatch":"fail"}})"));
    // The slider counts steps of 0.05, so position 19 stands for 19 × 0.05 = 0.95.
    editor.confidenceSlider()->setValue(19);
    EXPECT_EQ(editor.confidenceText(), QStringLiteral("0.95"));
    EXPECT_EQ(editor.hintText(), QStringLiteral("Only auto-accept near-certain matches."));
    editor.writeNfo()->setChecked(true);
    editor.decision(QStringLiteral("onNoMatch"))->choose(2);
    // applyNfo appears now that its box is checked; it was absent from the earlier answer, where
    // the box was left alone.
    EXPECT_EQ(editor.answer(),
              jStepSettings(R"({"applyNfo":true,"autoAccept":{"minConfidence":0.95,"onSingleCandidate":"accept",
                                    "onAmbiguous":"review","onNoMatch":"manual"}})"));
}

// The pencil of a look-up step: the editor's answer replaces the settings whole.
TEST(StepEditors, ThePencilSavesTheAnswerAsTheStepsSettings)
{
    PanelWorld w;
    const qint64 id = w.savePipeline(QStringLiteral("Look"), {QStringLiteral("lookup"), QStringLiteral("rename")});
    auto panel = w.panel();
    // The panel fills its list asynchronously. Selecting by id has to wait for the rows, here for
    // more than seven of them.
    ASSERT_TRUE(w.settleUntil([&] { return panel->listModel().pipelines().size() > 7; }));
    panel->selectPipeline(id);
    auto* summary = panel->findChild<QLabel*>(QStringLiteral("step-summary-0"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("Defaults: any type, skip non-video, fall back to filename."));
    auto* pencil = panel->findChild<IconButton*>(QStringLiteral("step-edit-0"));
    ASSERT_NE(pencil, nullptr);
    EXPECT_EQ(pencil->toolTip(), QStringLiteral("Edit lookup settings"));
    // The texts that point to it say ✎, so it is drawn as one.
    EXPECT_EQ(pencil->iconName(), QStringLiteral("pencil"));
    pencil->click();
    // The click opens the editor as a child of the panel before it returns, so it can be looked up
    // at once without settling.
    LookupStepEditor* editor = panel->findChild<LookupStepEditor*>();
    ASSERT_NE(editor, nullptr);
    editor->skipNonVideo()->setChecked(false);
    editor->primaryButton()->click();
    // Polls the stored template and not the panel, since the write finishes some time after the
    // click. The optional is tested first because the lookup may yield nothing.
    ASSERT_TRUE(w.settleUntil([&] {
        const auto t = w.db.wait(w.templates.byId(id));
        return t && t->steps()[0].settings == jStepSettings(R"({"skipIfNotVideo":false})");
    }));
    // The label is looked up by name on each try instead of reusing `summary`: the rows can be
    // rebuilt after a save, and the old pointer may then no longer be valid.
    ASSERT_TRUE(w.settleUntil([&] {
        auto* now = panel->findChild<QLabel*>(QStringLiteral("step-summary-0"));
        return now && now->text() == QStringLiteral("Includes non-video");
    }));

    // Cancel keeps what was there.
    panel->findChild<IconButton*>(QStringLiteral("step-edit-1"))->click();
    auto* rename = panel->findChild<SmartRenameStepEditor*>();
    ASSERT_NE(rename, nullptr);
    rename->closeButton()->click();
    // There is no event to wait for when nothing should be saved. Draining gives a mistaken save
    // the time to reach the database, so that the next check would catch it.
    test::drainPendingWork();
    EXPECT_EQ(w.db.wait(w.templates.byId(id))->steps()[1].settings, jStepSettings("{}"));
}

TEST(StepEditors, TheRegexPencilSavesOnlyANewProfile)
{
    PanelWorld w;
    // The hook below records the profile id it is handed and returns whatever `answer` holds at
    // that moment. Both are captured by reference, so the test can change the answer between
    // clicks; they are declared before the panel and so outlive it.
    QList<std::optional<qint64>> asked;
    std::optional<qint64> answer = 4;
    w.pickRenameProfile = [&](QWidget*, std::optional<qint64> current) -> QCoro::Task<std::optional<qint64>> {
        asked << current;
        co_return answer;
    };
    PipelineTemplate t;
    t.name = QStringLiteral("Regex");
    PipelineStep regex;
    regex.kind = QStringLiteral("regex_rename");
    // The fraction and the extra key act as markers. Any save would replace the settings whole, so
    // finding 4.7 and "note" untouched later proves that none took place.
    regex.settings = jStepSettings(R"({"renameProfileId": 4.7, "note": "old"})");
    t.setSteps({regex});
    const qint64 id = w.db.wait(w.templates.save(t)).id;
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return panel->listModel().pipelines().size() > 7; }));
    panel->selectPipeline(id);
    auto* pencil = panel->findChild<IconButton*>(QStringLiteral("step-edit-0"));
    ASSERT_NE(pencil, nullptr);

    // The same profile again saves nothing.
    pencil->click();
    ASSERT_TRUE(w.settleUntil([&] { return asked.size() == 1; }));
    test::drainPendingWork();
    // 4.7 is cut to the whole id 4 before the picker gets it, which is why picking 4 counts as no
    // change.
    EXPECT_EQ(asked[0], 4);
    EXPECT_EQ(w.db.wait(w.templates.byId(id))->steps()[0].settings, regex.settings);

    answer = 9;
    // The button is fetched again rather than reusing `pencil`, as a rebuilt step list would have
    // new buttons.
    panel->findChild<IconButton*>(QStringLiteral("step-edit-0"))->click();
    ASSERT_TRUE(w.settleUntil([&] {
        const auto now = w.db.wait(w.templates.byId(id));
        // With a different profile the settings are replaced, not merged: "note" has gone and the
        // id is a whole number.
        return now && now->steps()[0].settings == jStepSettings(R"({"renameProfileId": 9})");
    }));
}

TEST(StepEditors, ARefusedTranscodeSaveOpensTheEditorAgainWithWhatWasEntered)
{
    PanelWorld w;
    QList<Json> shown;
    // Two answers for one click: the first is what the user enters, the second, an empty optional,
    // cancels the editor when it opens again.
    QList<std::optional<Json>> answers{jStepSettings(R"({"profileId": 2, "originalAfter": "trash"})"), std::nullopt};
    w.editTranscodeStep = [&](QWidget*, Json settings) -> QCoro::Task<std::optional<Json>> {
        shown << settings;
        // An exhausted list also means cancel. Without this test takeFirst() would run on an empty
        // list, which Qt does not allow.
        std::optional<Json> next = answers.isEmpty() ? std::nullopt : answers.takeFirst();
        co_return next;
    };
    PipelineTemplate t;
    t.name = QStringLiteral("Shrink");
    PipelineStep transcode;
    transcode.kind = QStringLiteral("transcode");
    // The step already sends originals to the trash, and so do the answers below. Saving such a
    // template is what brings in the app lock.
    transcode.settings = jStepSettings(R"({"profileId": 1, "originalAfter": "trash"})");
    t.setSteps({transcode});
    const qint64 id = w.db.wait(w.templates.save(t)).id;
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return panel->listModel().pipelines().size() > 7; }));
    panel->selectPipeline(id);
    auto* pencil = panel->findChild<IconButton*>(QStringLiteral("step-edit-0"));
    ASSERT_NE(pencil, nullptr);

    // The app lock says no: the editor comes back filled with the answer, then is cancelled.
    w.authorizes = false;
    pencil->click();
    // One click has to lead to two openings, the second caused by the refused save. Draining
    // afterwards lets the cancel run to its end.
    ASSERT_TRUE(w.settleUntil([&] { return shown.size() == 2; }));
    test::drainPendingWork();
    EXPECT_EQ(shown[0], transcode.settings);
    EXPECT_EQ(shown[1], jStepSettings(R"({"profileId": 2, "originalAfter": "trash"})"));
    // The lock was asked once for the first answer. The cancelled second round saves nothing and
    // so asks nothing.
    EXPECT_EQ(w.authorizations.size(), 1);
    EXPECT_EQ(w.db.wait(w.templates.byId(id))->steps()[0].settings, transcode.settings);

    w.authorizes = true;
    // A single answer this time: the save is granted, so the editor should not open again.
    answers = {jStepSettings(R"({"profileId": 3, "originalAfter": "trash"})")};
    panel->findChild<IconButton*>(QStringLiteral("step-edit-0"))->click();
    ASSERT_TRUE(w.settleUntil([&] {
        const auto now = w.db.wait(w.templates.byId(id));
        // Reading with a default of 0 keeps the poll from failing on settings that lack the key.
        return now && now->steps()[0].settings.value("profileId", 0) == 3;
    }));
    // Two openings from the refused round plus one from this one; a fourth would mean that an
    // accepted save still brought the editor back.
    EXPECT_EQ(shown.size(), 3);
}

namespace {

db::LibraryRoot root(qint64 id, const char* path, const char* type)
{
    db::LibraryRoot r;
    r.id = id;
    r.path = QString::fromUtf8(path);
    r.type = QString::fromUtf8(type);
    return r;
}

}  // namespace

TEST(StepEditors, MoveToLibraryKeepsBothModesAndSavesTheOneShown)
{
    // No rows have been set yet, which is not the same as an empty list: the editor reports
    // loading and keeps Save off until setRows() is called.
    LibraryRootsLive roots(std::optional<QStringList>{});
    // The settings carry both a root and a folder. The folder mode wins on opening, its path is
    // trimmed to "/edit/in", and root 4 is remembered for a change of mode.
    MoveToLibraryStepEditor editor(jStepSettings(R"({"libraryRootId":4,"destinationDir":"  /edit/in  "})"), roots,
                                   nullptr);
    EXPECT_EQ(editor.stateText(), QStringLiteral("Loading library roots…"));
    EXPECT_FALSE(editor.primaryButton()->isEnabled());
    // The open editor follows the live roots, so new rows reach it without building it again.
    roots.setRows({root(4, "/media/tv", "TV"), root(5, "/media/films", "Movie")});
    EXPECT_TRUE(editor.otherFolder());
    EXPECT_EQ(editor.destinationDir(), QStringLiteral("/edit/in"));
    EXPECT_EQ(editor.answer(), jStepSettings(R"({"destinationDir":"/edit/in"})"));
    // Changing the mode loses neither value. The answer holds just the key of the mode shown, so
    // the folder drops out here and root 4 comes in.
    editor.setOtherFolder(false);
    EXPECT_EQ(editor.chosenRoot(), 4);
    EXPECT_EQ(editor.answer(), jStepSettings(R"({"libraryRootId":4})"));
    EXPECT_NE(editor.findChild<QWidget*>(QStringLiteral("move-step-root-5")), nullptr);

    // The chosen root goes away: the choice is cleared and Save waits for another.
    roots.setRows({root(5, "/media/films", "Movie")});
    EXPECT_FALSE(editor.chosenRoot().has_value());
    EXPECT_FALSE(editor.primaryButton()->isEnabled());
    editor.chooseRoot(5);
    EXPECT_TRUE(editor.primaryButton()->isEnabled());
    // Loaded but empty is a state of its own, with its own text. Save is off again although root 5
    // had been chosen a moment before.
    roots.setRows({});
    EXPECT_EQ(editor.stateText(),
              QStringLiteral("No library roots configured. Add one in Settings → Library before using this step."));
    EXPECT_FALSE(editor.primaryButton()->isEnabled());

    LibraryRootsLive some(std::optional<QStringList>{});
    some.setRows({root(4, "/media/tv", "TV")});
    // A whole number written as 4.0 is taken as id 4, while the text "4" is not converted and
    // leaves no root chosen.
    EXPECT_EQ(MoveToLibraryStepEditor(jStepSettings(R"({"libraryRootId":4.0})"), some, nullptr).chosenRoot(), 4);
    EXPECT_FALSE(
        MoveToLibraryStepEditor(jStepSettings(R"({"libraryRootId":"4"})"), some, nullptr).chosenRoot().has_value());
}

TEST(StepEditors, NotifyServersEveryOrTheCheckedOnes)
{
    const QList<ServerChoice> servers{{3, QStringLiteral("plex"), QStringLiteral("Den"), QStringLiteral("http://den")},
                                      {7, QStringLiteral("jellyfin"), QString(), QStringLiteral("http://attic")}};
    // An empty list of ids is read as "notify all", the same meaning as a missing key.
    NotifyServersStepEditor empty(jStepSettings(R"({"serverIds":[]})"), {});
    EXPECT_TRUE(empty.notifyAll());
    empty.showServers({});
    EXPECT_EQ(empty.stateText(), QStringLiteral("No media servers configured. Add one in Settings → Media Servers "
                                                "before this step will do anything."));

    // The ids are stored as 7, 3 and come back as 3, 7: the order of the input is not kept.
    NotifyServersStepEditor some(jStepSettings(R"({"serverIds":[7,3]})"), {});
    some.showServers(servers);
    EXPECT_FALSE(some.notifyAll());
    // Each box is named after its server's id, which also tells the second server apart although
    // its own name is empty.
    auto* attic = some.findChild<QCheckBox*>(QStringLiteral("notify-step-server-7"));
    ASSERT_NE(attic, nullptr);
    EXPECT_TRUE(attic->isChecked());
    EXPECT_EQ(some.answer(), jStepSettings(R"({"serverIds":[3,7]})"));
    attic->setChecked(false);
    EXPECT_EQ(some.answer(), jStepSettings(R"({"serverIds":[3]})"));
    some.findChild<QCheckBox*>(QStringLiteral("notify-step-server-3"))->setChecked(false);
    EXPECT_EQ(some.answer(), jStepSettings("{}")) << "none checked means every server";
    // A server is checked first so that "notify all" has something to override: the box is then
    // disabled and its id left out of the answer.
    some.setChecked(3, true);
    some.setNotifyAll(true);
    EXPECT_FALSE(some.findChild<QCheckBox*>(QStringLiteral("notify-step-server-3"))->isEnabled());
    EXPECT_EQ(some.answer(), jStepSettings("{}"));
}

TEST(StepEditors, SubtitleGenerationLanguagesAndExtraCodes)
{
    // A missing "languages" key means English, whereas the empty list of the next editor means
    // that nothing is ticked.
    SubtitleGenerateStepEditor fresh(jStepSettings("{}"), {});
    EXPECT_TRUE(fresh.languageBox(QStringLiteral("en"))->isChecked());
    EXPECT_FALSE(fresh.languageBox(QStringLiteral("fr"))->isChecked());
    EXPECT_EQ(fresh.languageBox(QStringLiteral("sv")), nullptr) << "Swedish is offered for translation only";

    SubtitleGenerateStepEditor none(jStepSettings(R"({"languages":[]})"), {});
    EXPECT_FALSE(none.languageBox(QStringLiteral("en"))->isChecked());
    EXPECT_EQ(none.answer(), jStepSettings("{}"));

    // "EN" does not match the box for "en", so it stays as typed in the field for extra codes,
    // next to "tr". Lower case is applied when the answer is built.
    SubtitleGenerateStepEditor upper(jStepSettings(R"({"languages":["EN","tr"]})"), {});
    EXPECT_FALSE(upper.languageBox(QStringLiteral("en"))->isChecked());
    EXPECT_EQ(upper.extraCodes()->text(), QStringLiteral("EN, tr"));
    EXPECT_EQ(upper.answer(), jStepSettings(R"({"languages":["en","tr"]})"));

    const QList<SpeechModelChoice> models{{QStringLiteral("whisper-small"), QStringLiteral("Whisper small")}};
    SubtitleGenerateStepEditor typed(jStepSettings(R"({"languages":[],"modelProfileId":"gone","skipIfExists":false})"),
                                     models);
    typed.languageBox(QStringLiteral("fr"))->setChecked(true);
    // Spaces, capitals and the empty entry between the two commas are cleaned up in the answer.
    // The codes are then joined with the ticked "fr" and sorted: fr, pl, tr, vi.
    typed.extraCodes()->setText(QStringLiteral(" Tr ,  vi,, pl "));
    // The unknown id is not in the choice but is kept in the answer, so saving other changes does
    // not lose it. It goes once another model is picked.
    EXPECT_EQ(typed.modelChoice()->currentIndex(), -1) << "an unknown model shows the placeholder";
    EXPECT_EQ(typed.answer(),
              jStepSettings(R"({"languages":["fr","pl","tr","vi"],"modelProfileId":"gone","skipIfExists":false})"));
    typed.modelChoice()->choose(1);
    // "en" is now both typed and ticked and must come out once. "fr" is still ticked from before,
    // while the earlier extra codes are overwritten.
    typed.extraCodes()->setText(QStringLiteral("en"));
    typed.languageBox(QStringLiteral("en"))->setChecked(true);
    EXPECT_EQ(typed.answer(),
              jStepSettings(R"({"languages":["en","fr"],"modelProfileId":"whisper-small","skipIfExists":false})"));
}

TEST(StepEditors, TranslationNeedsATargetBeforeItCloses)
{
    // The source is trimmed and put in lower case before it is looked up, so " EN " selects "en".
    // skipIfExists is written even though the input has no such key.
    SubtitleTranslateStepEditor english(
        jStepSettings(R"({"sourceLang":" EN ","targetLang":"sv","modelProfileId":"m"})"));
    EXPECT_EQ(english.sourceChoice()->selectedValue().toString(), QStringLiteral("en"));
    EXPECT_EQ(english.targetChoice()->selectedValue().toString(), QStringLiteral("sv"));
    EXPECT_EQ(english.answer(),
              jStepSettings(R"({"sourceLang":"en","targetLang":"sv","skipIfExists":true,"modelProfileId":"m"})"));

    // An unknown source falls back to "auto", and the missing target leaves that choice open.
    SubtitleTranslateStepEditor unknown(jStepSettings(R"({"sourceLang":"xx"})"));
    EXPECT_EQ(unknown.sourceChoice()->selectedValue().toString(), QStringLiteral("auto"));
    // The dialog has to be shown, since isVisible() is how the test tells a refused click from an
    // accepted one. The problem text stays empty until the first attempt to save.
    unknown.show();
    EXPECT_TRUE(unknown.targetProblem().isEmpty());
    unknown.primaryButton()->click();
    EXPECT_TRUE(unknown.isVisible());
    EXPECT_EQ(unknown.targetProblem(), QStringLiteral("Choose the language to translate into."));
    // Choosing a target clears the message at once, without another click on Save.
    unknown.targetChoice()->choose(3);
    EXPECT_TRUE(unknown.targetProblem().isEmpty());
    EXPECT_EQ(unknown.answer(), jStepSettings(R"({"sourceLang":"auto","targetLang":"de","skipIfExists":true})"));
    unknown.primaryButton()->click();
    EXPECT_FALSE(unknown.isVisible());
}

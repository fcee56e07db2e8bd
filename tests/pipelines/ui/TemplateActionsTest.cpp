// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/ui/PanelWorld.h"

#include "core/settings/PreferenceKey.h"
#include "pipelines/model/StepListRules.h"
#include "pipelines/steps/TranscodeStep.h"
#include "pipelines/triggers/PipelineTriggerStore.h"
#include "pipelines/ui/TemplateDialogs.h"

#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "naming/rules/RenameProfile.h"

#include "core/ui/ContentDialog.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace pel;
using pel::pipetest::PanelWorld;

namespace {

// Checks the rules for templates and the actions a panel offers on them: duplicating, growing an
// action into a pipeline, renaming, deleting, saving steps and copying the guide. ShownTemplate
// stores a template and opens a panel on it; a test then starts an action, answers the dialog
// found by openDialog() where there is one, and waits until the result can be seen. Most results
// are read through named(), which looks into the live list of the panel world. Where an action is
// refused or cancelled, pending work is drained first and the absence of a change is checked after
// it.
PipelineStep stepTemplateActions(const char* kind, Json settings = Json::object(), bool on = true)
{
    PipelineStep s;
    s.kind = QString::fromUtf8(kind);
    s.settings = std::move(settings);
    s.enabled = on;
    return s;
}

// The choice is passed on unchecked, so that the tests can also build settings with a value the
// transcode step does not know.
Json originalAfter(const char* choice)
{
    Json j = Json::object();
    j["originalAfter"] = choice;
    return j;
}

// Searches the live list, not the database. A list that has not loaded yet gives the same empty
// result as an unknown name, which suits polling. The first exact match is returned as a copy, so
// it stays valid when the list changes.
std::optional<PipelineTemplate> named(PanelWorld& w, const QString& name)
{
    if (const auto& all = w.list.value())
        for (const PipelineTemplate& t : *all)
            if (t.name == name)
                return t;
    return std::nullopt;
}

// A dismissed dialog can remain a child of the panel for a while, so hidden ones are passed over.
// Otherwise a test that opens a second dialog could be handed the first. Null means that none is
// open.
ContentDialog* openDialog(PipelinesPanel& panel)
{
    for (ContentDialog* d : panel.findChildren<ContentDialog*>())
        if (d->isVisible())
            return d;
    return nullptr;
}

// A panel showing an own template made of `steps`.
struct ShownTemplate {
    // Declared before the panel and therefore destroyed after it, so the world is still there
    // while the panel is torn down.
    PanelWorld w;
    std::unique_ptr<PipelinesPanel> panel;
    qint64 id = 0;
    // The order matters: saving yields the id, the panel then loads its list, and the template can
    // be selected once it has arrived there.
    ShownTemplate(const QString& name, const QList<PipelineStep>& steps)
    {
        PipelineTemplate t;
        t.name = name;
        t.description = QStringLiteral("Made by hand");
        t.setSteps(steps);
        id = w.db.wait(w.templates.save(t)).id;
        panel = w.panel();
        // A constructor cannot use the ASSERT macros, because they return from the function. After
        // a timeout the test is marked as failed but goes on.
        EXPECT_TRUE(w.settleUntil([&] { return named(w, name).has_value(); }));
        panel->selectPipeline(id);
    }
    bool settle(const std::function<bool()>& done) { return PanelWorld::settleUntil(done); }
};

}  // namespace

TEST(TemplateRules, NextKindAndOriginalsToTheTrash)
{
    // Four kinds form a ring: lookup, rename, move_to_library, notify_servers and back to lookup.
    // The others lead into it; transcode, for one, goes by way of subtitle_generate to
    // move_to_library.
    const QList<std::pair<const char*, const char*>> next{
        {"regex_rename", "lookup"},
        {"lookup", "rename"},
        {"rename", "move_to_library"},
        {"transcode", "subtitle_generate"},
        {"subtitle_generate", "move_to_library"},
        {"subtitle_translate", "move_to_library"},
        {"move_to_library", "notify_servers"},
        {"notify_servers", "lookup"},
    };
    for (const auto& [from, to] : next)
        EXPECT_EQ(nextStepKind(QString::fromUtf8(from)), QString::fromUtf8(to)) << from;

    struct Case {
        const char* name;
        QList<PipelineStep> steps;
        bool trash;
    };
    // Three things must hold for the same step: it is enabled, its kind is transcode and its
    // choice is exactly "trash". The failing cases break these one at a time, and the first case
    // shows that the step need not come first.
    const QList<Case> cases{
        {"trash", {stepTemplateActions("lookup"), stepTemplateActions("transcode", originalAfter("trash"))}, true},
        {"switched off", {stepTemplateActions("transcode", originalAfter("trash"), false)}, false},
        {"kept", {stepTemplateActions("transcode", originalAfter("keep"))}, false},
        {"unknown choice", {stepTemplateActions("transcode", originalAfter("shred"))}, false},
        {"not a transcode", {stepTemplateActions("rename", originalAfter("trash"))}, false},
        {"defaults", {stepTemplateActions("transcode")}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sendsOriginalsToTrash(c.steps), c.trash) << c.name;

    // The length is measured after trimming: the second name has 2 + 256 + 1 = 259 characters and
    // passes, while 257 without blanks is one too many. No problem is compared as an empty text.
    for (const auto& [name, problem] : QList<std::pair<QString, QString>>{
             {QStringLiteral("   "), QStringLiteral("Name cannot be empty.")},
             {QStringLiteral("  ") + QString(256, QLatin1Char('a')) + QStringLiteral(" "), QString()},
             {QString(257, QLatin1Char('a')), QStringLiteral("Name is too long (max 256 characters).")},
         })
        EXPECT_EQ(templateNameProblem(name).value_or(QString()), problem) << name.size();
}

TEST(TemplateActions, DuplicateTwiceAndTurnAnActionIntoAPipeline)
{
    ShownTemplate s(QStringLiteral("Sort"), {stepTemplateActions("regex_rename")});
    s.panel->duplicate();
    // The copy is saved before the panel selects it: wait for both.
    const auto copySelected = [&](const QString& name) {
        const std::optional<PipelineTemplate> made = named(s.w, name);
        return made && s.panel->selectedId() == made->id;
    };
    ASSERT_TRUE(s.settle([&] { return copySelected(QStringLiteral("Sort (copy)")); }));
    // Dereferencing is fine at this point because the wait above has already found the name.
    const PipelineTemplate copy = *named(s.w, QStringLiteral("Sort (copy)"));
    EXPECT_EQ(copy.description, QStringLiteral("Made by hand"));
    // Duplicates the copy, since that is now the selected template; hence the suffix appears
    // twice.
    s.panel->duplicate();
    ASSERT_TRUE(s.settle([&] { return copySelected(QStringLiteral("Sort (copy) (copy)")); }));

    s.panel->selectPipeline(s.id);
    // isVisibleTo() asks whether the button would show if the panel did, so the check does not
    // depend on the panel itself being on screen.
    ASSERT_TRUE(s.panel->turnIntoPipelineButton()->isVisibleTo(s.panel.get()));
    s.panel->turnIntoPipeline();
    // The selection moving to another template marks the end of the action. The name would not do
    // as a sign, because a "Sort (copy)" already exists from the first part.
    ASSERT_TRUE(s.settle([&] { return s.panel->selectedId() != s.id; }));
    const std::optional<PipelineTemplate> grown = s.w.db.wait(s.w.templates.byId(*s.panel->selectedId()));
    ASSERT_TRUE(grown.has_value());
    EXPECT_EQ(grown->name, QStringLiteral("Sort (copy)"));
    ASSERT_EQ(grown->steps().size(), 2);
    // The added step is the one nextStepKind() gives after regex_rename.
    EXPECT_EQ(grown->steps()[1].kind, QStringLiteral("lookup"));
    EXPECT_EQ(s.w.db.wait(s.w.templates.byId(s.id))->steps().size(), 1) << "the action itself stays";
    EXPECT_TRUE(s.w.authorizations.isEmpty()) << "nothing here deletes originals";
}

TEST(TemplateActions, RenameRefusesBlanksAndSavesTheTrimmedTexts)
{
    ShownTemplate s(QStringLiteral("Sort"), {stepTemplateActions("lookup"), stepTemplateActions("rename")});
    s.panel->renameTemplate();
    auto* dialog = qobject_cast<TemplateRenameDialog*>(openDialog(*s.panel));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Rename pipeline"));
    dialog->nameField()->setText(QStringLiteral("   "));
    dialog->primaryButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Name cannot be empty."));
    // Both texts are trimmed on saving, the description including its line break at the end.
    dialog->nameField()->setText(QStringLiteral("  Tidy films "));
    dialog->descriptionField()->setPlainText(QStringLiteral(" Looks up and renames\n"));
    dialog->primaryButton()->click();
    ASSERT_TRUE(s.settle([&] { return named(s.w, QStringLiteral("Tidy films")).has_value(); }));
    EXPECT_EQ(named(s.w, QStringLiteral("Tidy films"))->description, QStringLiteral("Looks up and renames"));

    // Cancelling changes nothing.
    s.panel->selectPipeline(s.id);
    s.panel->renameTemplate();
    // The variable is reused for a second dialog; openDialog() does not return the first one,
    // which was closed by the accepted save.
    dialog = qobject_cast<TemplateRenameDialog*>(openDialog(*s.panel));
    ASSERT_NE(dialog, nullptr);
    dialog->nameField()->setText(QStringLiteral("Other"));
    dialog->closeButton()->click();
    test::drainPendingWork();
    EXPECT_FALSE(named(s.w, QStringLiteral("Other")).has_value());
}

TEST(TemplateActions, DeleteTakesItsTriggersAndTheSavedSelection)
{
    ShownTemplate s(QStringLiteral("Nightly"), {stepTemplateActions("lookup"), stepTemplateActions("rename")});
    // A store of its own on the same database, used to add a trigger and later to see it go.
    PipelineTriggerStore triggers(s.w.db.database);
    PipelineTrigger nightly;
    nightly.templateId = s.id;
    s.w.db.wait(triggers.save(nightly));
    // Selecting the template stored its id. Without this check the missing key at the end could
    // just mean that it had never been written.
    ASSERT_EQ(PipelinesPanel::kSelectedKey.stored(s.w.prefs), s.id);

    s.panel->deleteTemplate();
    ContentDialog* dialog = openDialog(*s.panel);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Delete pipeline"));
    dialog->primaryButton()->click();
    // The list and the trigger table are watched separately, so the test does not depend on which
    // of them shows the deletion first.
    ASSERT_TRUE(s.settle([&] { return !named(s.w, QStringLiteral("Nightly")).has_value(); }));
    ASSERT_TRUE(s.settle([&] { return s.w.db.wait(triggers.triggersOf(s.id)).isEmpty(); }));
    // The panel moves on to another template, yet that choice is not stored: the key stays empty
    // until a selection is made.
    EXPECT_FALSE(PipelinesPanel::kSelectedKey.stored(s.w.prefs).has_value());
    ASSERT_TRUE(s.panel->selectedId().has_value()) << "the pane chooses another template";
    EXPECT_NE(*s.panel->selectedId(), s.id);
}

TEST(TemplateActions, OriginalsToTheTrashAreConfirmedOnceAndLockedEveryTime)
{
    ShownTemplate s(QStringLiteral("Shrink"), {stepTemplateActions("transcode", originalAfter("trash"))});
    // Declining the confirmation leaves no copy and asks no lock.
    s.panel->duplicate();
    ContentDialog* confirm = openDialog(*s.panel);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title(), QStringLiteral("Send originals to the trash?"));
    EXPECT_EQ(confirm->primaryButton()->text(), QStringLiteral("Send to the trash"));
    confirm->closeButton()->click();
    test::drainPendingWork();
    EXPECT_FALSE(named(s.w, QStringLiteral("Shrink (copy)")).has_value());
    // The question comes before the lock, so a declined question must leave the record of
    // authorizations empty.
    EXPECT_TRUE(s.w.authorizations.isEmpty());

    // Confirmed but the lock says no: still no copy.
    s.w.authorizes = false;
    s.panel->duplicate();
    confirm = openDialog(*s.panel);
    ASSERT_NE(confirm, nullptr);
    confirm->primaryButton()->click();
    // Waits for the lock to be asked, then drains, so that a copy saved in spite of the refusal
    // would have turned up by the next check.
    ASSERT_TRUE(s.settle([&] { return s.w.authorizations.size() == 1; }));
    // The record joins the two texts given to the lock, the reason and the message for a refusal,
    // with a bar.
    EXPECT_EQ(s.w.authorizations.front(),
              QStringLiteral("Save a pipeline that deletes original files|The pipeline was not saved"));
    test::drainPendingWork();
    EXPECT_FALSE(named(s.w, QStringLiteral("Shrink (copy)")).has_value());

    // Renaming asks the lock again, without the confirmation.
    s.w.authorizes = true;
    s.panel->renameTemplate();
    auto* rename = qobject_cast<TemplateRenameDialog*>(openDialog(*s.panel));
    ASSERT_NE(rename, nullptr);
    rename->nameField()->setText(QStringLiteral("Shrink hard"));
    rename->primaryButton()->click();
    ASSERT_TRUE(s.settle([&] { return named(s.w, QStringLiteral("Shrink hard")).has_value(); }));
    // One refused request from the copy and one granted for the new name. The lock is asked for
    // each save of such a template, even when its steps have not changed.
    EXPECT_EQ(s.w.authorizations.size(), 2);

    // With the trash off the question says the originals go for good.
    s.w.db.wait(BoolPreference("trash_enabled").store(s.w.prefs, false));
    s.panel->duplicate();
    confirm = openDialog(*s.panel);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title(), QStringLiteral("Delete originals for good?"));
    EXPECT_EQ(confirm->primaryButton()->text(), QStringLiteral("Delete originals"));
    confirm->closeButton()->click();
    test::drainPendingWork();
}

TEST(TemplateActions, RemovingTheOnlyStepOfAnActionMakesItAPipeline)
{
    ShownTemplate s(QStringLiteral("Solo"), {stepTemplateActions("lookup")});
    // Saves an empty list of steps. An action is a template with exactly one step, so with none
    // left it counts as a pipeline: the button to grow it is hidden and the tooltip changes its
    // wording.
    s.panel->saveSteps({}, std::nullopt);
    ASSERT_TRUE(s.settle([&] {
        const auto t = named(s.w, QStringLiteral("Solo"));
        return t && t->steps().isEmpty();
    }));
    EXPECT_FALSE(s.panel->turnIntoPipelineButton()->isVisibleTo(s.panel.get()));
    EXPECT_EQ(s.panel->deleteButton()->toolTip(), QStringLiteral("Delete this pipeline"));
}

TEST(TemplateActions, TheGuideButtonCopiesEveryTemplateOfTheList)
{
    ShownTemplate s(QStringLiteral("Nightly tidy"), {stepTemplateActions("lookup"), stepTemplateActions("rename")});
    // Emptied first, so that text left by something else cannot pass for the guide. The click
    // copies before it returns, hence no waiting.
    QGuiApplication::clipboard()->clear();
    s.panel->copyGuideButton()->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("# Pelorin — build a pipeline with AI")));
    // The description follows its heading directly. Templates that come with the program are part
    // of the same text and carry the "(built-in)" mark.
    EXPECT_TRUE(copied.contains(QStringLiteral("### Nightly tidy\nMade by hand\n")));
    EXPECT_TRUE(copied.contains(QStringLiteral(" (built-in)\n")));
}

TEST(TemplateActions, ARegexStepNamesItsSavedProfile)
{
    PanelWorld w;
    RenameProfile p;
    p.name = QStringLiteral("Tidy");
    RenameRule rule;
    // Matches a literal dot; the backslash is doubled for C++ alone. The summary counts rules, so
    // this single one gives "(1 rule)".
    rule.pattern = QStringLiteral("\\.");
    rule.replacement = QStringLiteral(" ");
    p.setRules({rule});
    DatabaseRenameProfileRepository repo(*w.db.database);
    Json settings = Json::object();
    // The profile has to be saved first, because the step refers to it by the id that upsert()
    // returns.
    settings["renameProfileId"] = w.db.wait(repo.upsert(p));
    PipelineTemplate t;
    t.name = QStringLiteral("Clean names");
    t.setSteps({stepTemplateActions("regex_rename", settings), stepTemplateActions("lookup")});
    const qint64 id = w.db.wait(w.templates.save(t)).id;
    auto panel = w.panel();
    ASSERT_TRUE(w.settleUntil([&] { return named(w, QStringLiteral("Clean names")).has_value(); }));
    panel->selectPipeline(id);
    // The summary needs the profile's name as well as the template, and that may arrive later than
    // the list; so the label is polled until it holds the full text.
    ASSERT_TRUE(w.settleUntil([&] {
        auto* summary = panel->findChild<QLabel*>(QStringLiteral("step-summary-0"));
        return summary && summary->isVisibleTo(panel.get()) &&
               summary->text() == QStringLiteral("Profile: Tidy (1 rule)");
    }));
}

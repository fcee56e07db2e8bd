// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "naming/editor/ui/NumberStepper.h"
#include "naming/editor/ui/ProfileExchangeDialogs.h"
#include "naming/editor/ui/RegexTesterDialog.h"
#include "naming/editor/ui/RenameProfileEditor.h"
#include "naming/editor/ui/RenameProfilePicker.h"
#include "naming/editor/ui/RuleCard.h"
#include "naming/editor/ui/RulesAndProfilesPage.h"
#include "naming/patterns/PatternAssist.h"
#include "naming/patterns/ui/PatternAssistCard.h"
#include "naming/patterns/ui/PatternsScreen.h"
#include "naming/rules/RenameProfileFeed.h"
#include "naming/rules/ui/TranscodeStepSettingsDialog.h"
#include "tests/support/FakeChatEndpoint.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pel;
using namespace std::chrono_literals;
using pel::test::await;

namespace {

// Drains the event queue in three passes. A widget passed to deleteLater waits for a
// DeferredDelete event, which a plain processEvents call outside a running event loop does not
// deliver, so the second line sends those events explicitly. The last pass handles whatever the
// deletions queued. Widgets may be gone afterwards, so tests fetch their RuleCard pointers again
// after each call that rebuilds cards.
void settleTools()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Keeps the order of the labels, so a test can read the result by position as well as search it.
QStringList textsToolScreens(const QList<QLabel*>& labels)
{
    QStringList out;
    for (QLabel* l : labels)
        out.append(l->text());
    return out;
}

// The profile store over memory, seeded with the built-ins, and the feed the screens follow.
struct Profiles {
    // The declaration order matters: store is built from repo and feed from store, so each must
    // exist before the next one. Destruction runs the other way, which takes the feed down before
    // the things it was built on.
    InMemoryRenameProfileRepository repo;
    RenameProfileStore store{repo};
    RenameProfileFeed feed{store};
    QTemporaryDir files;
    // Stays empty until a save question is asked, so a test can also use it to show that no
    // question came up.
    QString lastSavePath;
    // The path the open question answers with. Left empty, it makes the question behave as if the
    // user had cancelled.
    QString openAnswer;
    Profiles()
    {
        // Seeding comes before the reload because the feed is filled from the store. Both calls
        // are awaited, so a screen built after the constructor starts with the built-ins already
        // listed.
        await(store.seedBuiltIns());
        await(feed.reloaded());
    }
    // The file callbacks capture this object, so a Profiles must outlive the screens that got its
    // setup. The tests ensure this by declaring it first.
    ProfileScreensSetup setup()
    {
        ProfileScreensSetup s;
        s.feed = &feed;
        s.tempDir = files.path();
        // Joins the suggested name to the temporary folder and answers with that path, so
        // lastSavePath shows the file name the export code proposed.
        s.files.save = [this](QWidget*, QString, QString suggested) -> QCoro::Task<std::optional<QString>> {
            lastSavePath = files.filePath(suggested);
            co_return QString(lastSavePath);  // a copy: co_return of a member moves it out
        };
        s.files.open = [this](QWidget*, QString) -> QCoro::Task<std::optional<QString>> {
            if (openAnswer.isEmpty())
                co_return std::nullopt;
            co_return QString(openAnswer);
        };
        s.trackRecordNames = [] {
            return QStringList{QStringLiteral("Show.S01E01.mkv"), QStringLiteral("Film (2020).mkv")};
        };
        return s;
    }
    // Searches the repository's rows and not the feed, so it reports what was really stored even
    // when the feed has not been reloaded. It returns a copy, or nullopt when no row has the name.
    std::optional<RenameProfile> named(const QString& name) const
    {
        for (const RenameProfile& p : repo.rows)
            if (p.name == name)
                return p;
        return std::nullopt;
    }
};

}  // namespace

TEST(ProfileEditorScreen, BuildsTestsAndEditsRules)
{
    RenameProfileEditor editor(std::nullopt);
    EXPECT_EQ(editor.title(), "New profile");
    EXPECT_FALSE(editor.primaryButton()->isEnabled());
    // A name made only of spaces counts as no name, so the button must stay disabled. The padded
    // name further down enables it and is trimmed when the profile is built.
    editor.nameBox()->setText(QStringLiteral("   "));
    EXPECT_FALSE(editor.primaryButton()->isEnabled());
    editor.nameBox()->setText(QStringLiteral("  Tidy  "));
    EXPECT_TRUE(editor.primaryButton()->isEnabled());
    ASSERT_TRUE(editor.findChild<QLabel*>(QStringLiteral("emptyRules")));

    editor.addRuleButton()->click();
    settleTools();
    ASSERT_EQ(editor.cards().size(), 1);
    RuleCard* card = editor.cards()[0];
    EXPECT_TRUE(card->isOpen());
    // With a single rule there is nowhere to move it, so the move controls are absent and not just
    // disabled.
    EXPECT_EQ(card->control(QStringLiteral("Move up")), nullptr);
    EXPECT_EQ(card->control(QStringLiteral("Move down")), nullptr);
    // There is an insert point before the first card and one after each card, so one rule gives
    // two.
    EXPECT_EQ(editor.insertPoints().size(), 2);
    auto* pattern = qobject_cast<QLineEdit*>(card->control(QStringLiteral("pattern")));
    ASSERT_TRUE(pattern);
    // The pattern compiles, but its nested quantifiers can make matching take exponential time,
    // which is what the warning is about. The replacement is still blank here, and the summary
    // writes that as "(empty)".
    QTest::keyClicks(pattern, QStringLiteral("(a+)+$"));
    EXPECT_EQ(card->summaryLabel()->text(), "(a+)+$ \u2192 (empty)");
    EXPECT_TRUE(textsToolScreens(card->checkLabels()).join('|').contains("Warning:"));
    pattern->setText(QStringLiteral(" "));
    qobject_cast<QLineEdit*>(card->control(QStringLiteral("replacement")))->setText(QStringLiteral("_"));
    EXPECT_TRUE(textsToolScreens(card->checkLabels()).contains("Valid regex"));
    EXPECT_TRUE(textsToolScreens(card->checkLabels()).contains("Valid template"));
    // The checkbox and the stored field have opposite meanings: ticking "Case insensitive" must
    // store caseSensitive as false.
    qobject_cast<QCheckBox*>(card->control(QStringLiteral("Case insensitive")))->setChecked(true);
    EXPECT_FALSE(editor.draft().rules[0].caseSensitive);

    // A quick condition fills the three fields; truthy hides "Compare to" but keeps the value.
    qobject_cast<QPushButton*>(card->control(QStringLiteral("preset:Is video")))->click();
    settleTools();
    // Choosing a preset can rebuild the cards, so the pointer is fetched again before it is used.
    card = editor.cards()[0];
    EXPECT_EQ(editor.draft().rules[0].conditionOperator, "matches");
    EXPECT_TRUE(card->conditionBar()->isVisibleTo(card));
    ASSERT_TRUE(card->control(QStringLiteral("Compare to")));
    qobject_cast<QPushButton*>(card->control(QStringLiteral("preset:Has codec")))->click();
    settleTools();
    card = editor.cards()[0];
    // An "exists" condition needs no value to compare with, so that field is gone and the
    // condition text has only the field and the operator.
    EXPECT_EQ(card->control(QStringLiteral("Compare to")), nullptr);
    EXPECT_EQ(card->conditionText()->text(), "if {meta:video_codec} exists");
    qobject_cast<QToolButton*>(card->control(QStringLiteral("Clear condition")))->click();
    settleTools();
    EXPECT_TRUE(editor.draft().rules[0].condition.isEmpty());
    EXPECT_FALSE(editor.cards()[0]->conditionBar()->isVisibleTo(editor.cards()[0]));

    // Test box: blank lines skipped, names trimmed, numbered from 1.
    editor.testBox()->setPlainText(QStringLiteral(" my file.mkv \n\nother one.txt"));
    editor.testButton()->click();
    EXPECT_EQ(editor.testOutputLabel()->text(),
              "my file.mkv  \u2192  my_file.mkv\nother one.txt  \u2192  other_one.txt");

    // List operations through the card.
    editor.addRuleButton()->click();
    settleTools();
    editor.addRuleButton()->click();
    settleTools();
    ASSERT_EQ(editor.cards().size(), 3);
    // Opens the first card by writing its index into the draft. That alone does not change the
    // widgets, so rebuildRules is called to make the cards match the draft.
    editor.draft().expanded = 0;
    editor.rebuildRules();
    settleTools();
    qobject_cast<QToolButton*>(editor.cards()[0]->control(QStringLiteral("Duplicate rule")))->click();
    settleTools();
    ASSERT_EQ(editor.cards().size(), 4);
    // The duplicate is placed directly after its source, at index 1, and becomes the open card.
    // Its rule compares equal to the one it was copied from.
    EXPECT_TRUE(editor.cards()[1]->isOpen());
    EXPECT_EQ(editor.draft().rules[1], editor.draft().rules[0]);
    qobject_cast<QToolButton*>(editor.cards()[1]->control(QStringLiteral("Remove rule")))->click();
    settleTools();
    EXPECT_EQ(editor.cards().size(), 3);
    // Removing the open card leaves all the others closed; the open state does not pass to a
    // neighbour that moves into the freed index.
    for (RuleCard* c : editor.cards())
        EXPECT_FALSE(c->isOpen());
    editor.cards()[1]->enableButton()->click();
    settleTools();
    EXPECT_FALSE(editor.draft().rules[1].enabled);
    EXPECT_EQ(editor.cards()[1]->enableButton()->toolTip(), "Disabled");

    const RenameProfile built = editor.buildProfile();
    EXPECT_EQ(built.name, "Tidy");
    // The disabled rule is still part of the built profile. Disabling marks a rule and does not
    // drop it, so the count stays at three.
    EXPECT_EQ(built.rules().size(), 3);
}

TEST(ProfileEditorScreen, StepperAndTypeSwitch)
{
    int reported = 0;
    NumberStepper count(0, 0, [&](int v) { reported = v; });
    count.box()->setText(QStringLiteral("1500"));
    QTest::keyClick(count.box(), Qt::Key_Return);
    // Return commits the typed text and clamps it: 1500 becomes 999 and, further down, -5 becomes
    // the lower bound 0. The plus button obeys the same upper limit.
    EXPECT_EQ(reported, 999);
    count.plusButton()->click();
    EXPECT_EQ(count.value(), 999);
    count.box()->setText(QStringLiteral("-5"));
    QTest::keyClick(count.box(), Qt::Key_Return);
    EXPECT_EQ(reported, 0);
    count.box()->setText(QStringLiteral("x"));
    QTest::keyClick(count.box(), Qt::Key_Return);
    // Text that is not a number is thrown away and the box goes back to the current value, which
    // is 0 after the clamped -5.
    EXPECT_EQ(count.box()->text(), "0");
    count.box()->setText(QStringLiteral(" 12 "));
    QTest::keyClick(count.box(), Qt::Key_Return);
    EXPECT_EQ(reported, 12);
    NumberStepper pos(-999, -999, [&](int v) { reported = v; });
    pos.minusButton()->click();
    // The stepper already stands at its lower bound, so minus cannot go further. The variable held
    // 12 before, so this also shows that the callback was given the bounded value.
    EXPECT_EQ(reported, -999);
    // The editor giving a value: a new one replaces half-typed text, the same one keeps it.
    NumberStepper typed(3, 0, {});
    typed.box()->setText(QStringLiteral("3x"));
    typed.setValue(3);
    EXPECT_EQ(typed.box()->text(), "3x");
    typed.setValue(4);
    EXPECT_EQ(typed.box()->text(), "4");
    EXPECT_FALSE(typed.box()->hasSelectedText());
    pos.setValue(-4);
    EXPECT_EQ(pos.box()->text(), "-4");

    RenameProfile p;
    p.id = 3;
    p.name = QStringLiteral("P");
    RenameRule r;
    r.pattern = QStringLiteral("x");
    r.replacement = QStringLiteral("{$1}");
    r.fileFilter = QStringLiteral("\\.mkv$");
    p.setRules({r});
    // Kept for comparison with the profile after the editor has been used and rejected, to show
    // that the edits went to the editor's own draft.
    const RenameProfile before = p;
    {
        // The inner scope destroys the editor before the profile is compared, so changes made
        // during its destruction would be noticed too.
        RenameProfileEditor editor(p);
        EXPECT_EQ(editor.title(), "Edit profile");
        editor.cards()[0]->header()->setFocus();
        QTest::mouseClick(editor.cards()[0]->header(), Qt::LeftButton);
        settleTools();
        RuleCard* card = editor.cards()[0];
        ASSERT_TRUE(card->isOpen());
        auto* type = qobject_cast<ChoiceBox*>(card->control(QStringLiteral("type")));
        type->choose(2);  // Case transform
        settleTools();
        card = editor.cards()[0];
        auto* mode = qobject_cast<ChoiceBox*>(card->control(QStringLiteral("case")));
        ASSERT_TRUE(mode);
        // The replacement "{$1}" was written for a different rule type, so the box shows
        // "lowercase" while the draft keeps the old text. Switching the type alone must not
        // overwrite what the user had entered.
        EXPECT_EQ(mode->currentText(), "lowercase");
        EXPECT_EQ(editor.draft().rules[0].replacement, "{$1}");
        // The rule does have a file filter, yet the body of that section is not shown on the card
        // at this point.
        EXPECT_FALSE(card->control(QStringLiteral("filterBody"))->isVisibleTo(card));
        editor.nameBox()->setText(QStringLiteral("changed"));
        editor.reject();
    }
    EXPECT_EQ(p, before);
}

TEST(RegexTesterScreen, ShowsMatchesCountsAndSamples)
{
    QStringList names;
    // 350 names are more than the 200 lines the tester shows results for. The button therefore
    // gives the full number, while the count line and the blocks stop at 200.
    for (int i = 0; i < 350; ++i)
        names.append(QStringLiteral("file %1.mkv").arg(i));
    RegexTesterDialog dialog(names);
    ASSERT_TRUE(dialog.loadButton());
    EXPECT_EQ(dialog.loadButton()->text(), "Load Track Record (350)");
    EXPECT_EQ(dialog.emptyText()->text(), "Enter a pattern and test strings to see results");
    // The second group is optional. In "file 0.mkv" the digit matches with no x after it, so Group
    // 0 is "0" and Group 2 took no part, which the tester shows as "(null)" and not as empty text.
    dialog.patternBox()->setText(QStringLiteral("(\\d)(x)?"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isEvaluating(); }, 10000));
    EXPECT_EQ(dialog.emptyText()->text(), "No results");
    dialog.loadButton()->click();
    // Two hundred result blocks take seconds under the sanitizers on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isEvaluating() && dialog.blocks().size() == 200; }, 60000));
    EXPECT_TRUE(dialog.countLine()->text().endsWith(" in 200 lines"));
    const QStringList groups = textsToolScreens(dialog.blocks()[0]->findChildren<QLabel*>(QStringLiteral("groupLine")));
    EXPECT_EQ(groups.value(0), "Match 1 \u2014 Group 0: 0");
    EXPECT_EQ(groups.value(2), "Match 1 \u2014 Group 2: (null)");
    // Each of the three lines gets its own block, including the empty one. Only "a1b2" matches,
    // twice, which gives "a#b#" and "2 matches in 1 line"; "zz" has no match and so no badge.
    dialog.testBox()->setPlainText(QStringLiteral("a1b2\n\nzz"));
    dialog.replacementBox()->setText(QStringLiteral("#"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isEvaluating() && dialog.blocks().size() == 3; }, 10000));
    EXPECT_EQ(dialog.countLine()->text(), "2 matches in 1 line");
    EXPECT_EQ(dialog.blocks()[0]->findChild<QLabel*>(QStringLiteral("replacedLine"))->text(), "a#b#");
    EXPECT_EQ(dialog.blocks()[0]->findChild<QLabel*>(QStringLiteral("matchBadge"))->text(), "2 matches");
    EXPECT_FALSE(dialog.blocks()[2]->findChild<QLabel*>(QStringLiteral("matchBadge")));
    EXPECT_TRUE(dialog.blocks()[1]->findChild<QLabel*>(QStringLiteral("lineText"))->text().contains("(empty line)"));
    // An unclosed group does not compile. The error bar appears and the count line is hidden, so
    // numbers from the previous pattern do not stay beside the error.
    dialog.patternBox()->setText(QStringLiteral("("));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isEvaluating() && dialog.errorBar(); }, 10000));
    EXPECT_FALSE(dialog.countLine()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.emptyText()->text(), "No results");

    RegexTesterDialog empty({});
    // With no names to load, the button is not created at all, so callers must expect a null
    // pointer here.
    EXPECT_EQ(empty.loadButton(), nullptr);
}

TEST(PatternsScreenUi, TabsExamplesAndApplying)
{
    MemoryPreferences prefs;
    test::InMemorySecureStore secure;
    // The third member is the assistant. It is null here, so this whole test runs on suggestions
    // produced without it.
    PatternsScreen screen({&prefs, &secure, nullptr});
    settleTools();
    EXPECT_TRUE(screen.mainButton()->isVisibleTo(&screen));
    screen.tabButton(PatternsTab::examples)->click();
    // The tab starts with two example pairs. At least one must remain, so the last pair's remove
    // button is disabled until another pair is added.
    ASSERT_EQ(screen.removeButtons().size(), 2);
    EXPECT_TRUE(screen.removeButtons()[0]->isEnabled());
    screen.removeButtons()[1]->click();
    ASSERT_EQ(screen.removeButtons().size(), 1);
    EXPECT_FALSE(screen.removeButtons()[0]->isEnabled());
    screen.addExampleButton()->click();
    EXPECT_TRUE(screen.removeButtons()[0]->isEnabled());
    screen.mainButton()->click();
    settleTools();
    EXPECT_EQ(screen.messageLine()->text(), "Please provide at least one before/after example.");
    // Only the first of the two pairs is filled in. The blank pair is passed over, and the swapped
    // names alone are enough for one suggestion.
    screen.beforeFields()[0]->setText(QStringLiteral("Tom and Jerry.mkv"));
    screen.afterFields()[0]->setText(QStringLiteral("Jerry and Tom.mkv"));
    screen.mainButton()->click();
    settleTools();
    ASSERT_EQ(screen.cards().size(), 1);
    EXPECT_FALSE(screen.messageLine()->isVisibleTo(&screen));

    // Browse: no main button, cards of the library; switching tabs empties the list.
    screen.tabButton(PatternsTab::browse)->click();
    EXPECT_FALSE(screen.mainButton()->isVisibleTo(&screen));
    EXPECT_TRUE(screen.session().suggestions.isEmpty());
    // The library cards are not suggestions, so the session list is empty while 16 cards are
    // shown.
    EXPECT_EQ(screen.cards().size(), 16);
    screen.tabButton(PatternsTab::import)->click();
    screen.importBox()->setPlainText(QStringLiteral("justoneword"));
    screen.mainButton()->click();
    settleTools();
    EXPECT_TRUE(screen.messageLine()->text().startsWith("Could not detect"));
    // The sed form s/a/b/ is recognised as a replacement with the pattern "a", whereas a single
    // word gives the importer nothing to detect.
    screen.importBox()->setPlainText(QStringLiteral("s/a/b/"));
    screen.mainButton()->click();
    settleTools();
    ASSERT_EQ(screen.applyButtons().size(), 1);
    screen.applyButtons()[0]->click();
    ASSERT_TRUE(screen.applied().has_value());
    EXPECT_EQ(screen.applied()->size(), 1);
    EXPECT_EQ(screen.applied()->at(0).pattern, "a");

    PatternSuggestion two;
    two.rule.pattern = QStringLiteral("x");
    // A suggestion holds one leading rule and, if needed, further rules. With more than one, every
    // line gets a step number, and a case transform is described by its mode instead of a pattern.
    two.followingRules =
        QList<RenameRule>{makeRule(RenameRuleType::caseTransform, RenameRuleScope::filenameOnly, {}, "upper")};
    two.confidence = 0.8;
    EXPECT_EQ(suggestionLines(two), (QStringList{"Step 1: Pattern: x", "Step 2: Transform: upper"}));
    // 0.755 is 75.5 percent, and the text rounds it up to 76 instead of cutting it to 75.
    EXPECT_EQ(confidenceText(0.755), "76%");

    // Offline: the warning box, never the refine section.
    prefs.values.insert(QStringLiteral("use_online_mode"), false);
    PatternsScreen offline({&prefs, &secure, nullptr});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return offline.findChild<QWidget*>(QStringLiteral("offlineBox")) != nullptr; }, 5000));
    offline.describeBox()->setPlainText(QStringLiteral("the confidence 0 suggestion: add the year"));
    offline.mainButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offline.session().busy; }, 5000));
    EXPECT_FALSE(offline.refineSection()->isVisibleTo(&offline));
    EXPECT_EQ(offline.mainButton()->text(), "Regenerate");
    // Starts as false so that the test also fails when no suggestion with confidence 0 turns up.
    // Such a suggestion is listed, but its apply button must be disabled.
    bool disabledZero = false;
    for (int i = 0; i < offline.session().suggestions.size(); ++i)
        if (offline.session().suggestions[i].confidence == 0)
            disabledZero = !offline.applyButtons()[i]->isEnabled();
    EXPECT_TRUE(disabledZero);
}

TEST(PatternsScreenUi, DescribeWithTheAssistantAndRefine)
{
    MemoryPreferences prefs;
    test::InMemorySecureStore secure;
    test::FakeChatEndpoint fake;
    // The endpoint and the key are stored before the screen is built, and the test then waits
    // until the session reports the endpoint as configured before it sends anything.
    prefs.values.insert(QStringLiteral("agent_ai_endpoint"), fake.endpoint());
    secure.write(QStringLiteral("agent_ai_api_key"), QStringLiteral("k-123456"));
    PatternAssist::Setup as;
    as.preferences = &prefs;
    // The test authority is added so that the client accepts the certificate on the TLS connection
    // to the fake endpoint.
    as.extraCaCertificates = {test::sharedTestTls().authority};
    PatternAssist assist(as);
    PatternsScreen screen({&prefs, &secure, &assist});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.session().endpointConfigured; }, 5000));
    // The reply mixes both accepted shapes: a plain rule object, and an object with a "rules" list
    // that makes one suggestion of several steps. The last inner rule leaves out its type and has
    // only a template.
    fake.script(test::FakeChatEndpoint::reply(
        QStringLiteral("[{\"type\":\"regexReplace\",\"pattern\":\"_\",\"replacement\":\" \",\"explanation\":\"one\"},"
                       "{\"explanation\":\"two\",\"rules\":[{\"type\":\"caseTransform\",\"replacement\":\"title\"},{"
                       "\"replacement\":\"{name}{ext}\"}]}]")));
    screen.describeBox()->setPlainText(QStringLiteral("replace underscores with spaces"));
    screen.mainButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.session().busy; }, 10000));
    const auto& list = screen.session().suggestions;
    // The assistant's reply has two entries, so a third suggestion shows that others are listed
    // beside them. The loop then checks that the merged list runs from highest to lowest
    // confidence, whatever the source.
    ASSERT_GE(list.size(), 3);
    for (int i = 1; i < list.size(); ++i)
        EXPECT_GE(list[i - 1].confidence, list[i].confidence);
    EXPECT_EQ(screen.session().history.size(), 1);
    EXPECT_TRUE(screen.refineSection()->isVisibleTo(&screen));
    EXPECT_EQ(fake.lastRequest().header("Authorization"), "Bearer k-123456");

    // An empty array is a valid answer without suggestions. The user gets a message to reword, and
    // the request still adds an entry to the history, which goes from 1 to 2.
    fake.script(test::FakeChatEndpoint::reply(QStringLiteral("[]")));
    screen.refineBox()->setPlainText(QStringLiteral("use dashes"));
    screen.refineButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.session().busy; }, 10000));
    EXPECT_EQ(screen.messageLine()->text(), "AI did not return updated suggestions. Try rewording.");
    EXPECT_EQ(screen.session().history.size(), 2);

    fake.script(test::FakeChatEndpoint::reply(
        QStringLiteral("[{\"type\":\"template\",\"replacement\":\"{name}-x{ext}\",\"explanation\":\"fresh\"}]")));
    screen.refineBox()->setPlainText(QStringLiteral("use dashes"));
    screen.refineButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.session().busy; }, 10000));
    EXPECT_EQ(screen.session().suggestions.first().label, "fresh");
    // Counts the suggestions that came from the assistant. Exactly one must remain, so a
    // refinement replaces the assistant's earlier suggestions instead of adding to them.
    int llm = 0;
    for (const auto& s : screen.session().suggestions)
        llm += s.source == QLatin1String("llm");
    EXPECT_EQ(llm, 1);
    EXPECT_TRUE(screen.refineBox()->toPlainText().isEmpty());
    const Json body = fake.lastBody();
    EXPECT_EQ(body["messages"].size(), 5u);  // system, task, two refinements, the refinement as task
}

TEST(ProfileScreens, PickerActionsRoundTrip)
{
    Profiles world;
    RenameProfilePicker picker(world.setup());
    EXPECT_EQ(picker.cards().size(), 21);
    // A copy taken at the start, so the later comparisons do not depend on what happens to the
    // stored row.
    const RenameProfile spaces = *world.named(QStringLiteral("Remove Spaces"));
    picker.select(spaces.id);
    // A built-in profile cannot be changed or removed, so these actions do not exist for it. They
    // appear once the user's own copy is selected.
    EXPECT_EQ(picker.cardAction(QStringLiteral("Edit")), nullptr);
    EXPECT_EQ(picker.cardAction(QStringLiteral("Delete")), nullptr);

    // Duplicate through the editor (as it was handed over) and save: a selected user copy.
    picker.editProfile = [](QWidget*, std::optional<RenameProfile> p) -> QCoro::Task<std::optional<RenameProfile>> {
        co_return p;
    };
    await(picker.duplicateSelected());
    const auto copy = world.named(QStringLiteral("Remove Spaces (copy)"));
    ASSERT_TRUE(copy.has_value());
    EXPECT_FALSE(copy->isBuiltIn);
    EXPECT_EQ(copy->rules(), spaces.rules());
    EXPECT_EQ(picker.selectedId(), copy->id);
    EXPECT_TRUE(picker.cardAction(QStringLiteral("Edit")));
    EXPECT_TRUE(picker.cardAction(QStringLiteral("Delete")));

    // Export to the temporary folder: only the last segment of the typed name counts.
    picker.askExport = [](QWidget*, QString, QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("../../escape.json");
    };
    await(picker.exportSelected());
    const QString written = world.files.filePath(QStringLiteral("escape.json"));
    ASSERT_TRUE(QFile::exists(written));
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The exported text is read now because the profile is deleted below, and this text is then
    // what the import works from.
    const QString json = QString::fromUtf8(f.readAll());
    // A planted link at the target is replaced, not written through.
    const QString victim = world.files.filePath(QStringLiteral("victim.txt"));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep");
    // Closing the file writes "keep" to disk before the export runs, so the check afterwards
    // compares against the real content.
    v.close();
    ASSERT_TRUE(QFile::link(victim, world.files.filePath(QStringLiteral("planted.json"))));
    picker.askExport = [](QWidget*, QString, QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("planted.json");
    };
    await(picker.exportSelected());
    QFile check(victim);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "keep");
    EXPECT_FALSE(QFileInfo(world.files.filePath(QStringLiteral("planted.json"))).isSymLink());
    picker.askExport = [](QWidget*, QString, QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("..");
    };
    await(picker.exportSelected());

    // Delete the copy, then import the exported text again.
    picker.confirmDelete = [](QWidget*, QString) -> QCoro::Task<bool> { co_return true; };
    await(picker.deleteSelected());
    EXPECT_FALSE(picker.selectedId().has_value());
    EXPECT_FALSE(world.named(QStringLiteral("Remove Spaces (copy)")).has_value());
    // The text is captured by value. A coroutine lambda reads its captures from the lambda object
    // itself, so that object has to live until the coroutine ends; here the picker holds it.
    picker.askImport = [json](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return json; };
    await(picker.importProfiles());
    const auto back = world.named(QStringLiteral("Remove Spaces (copy)"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->rules(), spaces.rules());

    std::optional<ProfileImportResult> shown;
    picker.showImportResult = [&](QWidget*, const ProfileImportResult& r) { shown = r; };
    // This is valid JSON but not a profile export, so the import ends with an error that reaches
    // the result callback. The dialog is then built directly from that result to check its
    // wording.
    picker.askImport = [](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("[1]"); };
    await(picker.importProfiles());
    ASSERT_TRUE(shown.has_value());
    ImportResultDialog result(*shown);
    EXPECT_EQ(result.title(), "Import failed");
    EXPECT_EQ(result.bodyText(), "No profiles were imported. Errors:");
    EXPECT_EQ(result.lines(), QStringList{"This file is not a Pelorin rename profile export."});

    // Pattern Assist: a built-in selected starts a new profile; a user profile gets the rules appended.
    const QList<RenameRule> suggested{
        makeRule(RenameRuleType::caseTransform, RenameRuleScope::filenameOnly, {}, "upper")};
    picker.pickPatterns = [suggested](QWidget*) -> QCoro::Task<std::optional<QList<RenameRule>>> {
        co_return suggested;
    };
    // Selecting the built-in sends the first run down the path that creates a new profile. Nothing
    // is selected by hand before the second run, so its rules go to the profile just made, which
    // grows from one rule to two.
    picker.select(spaces.id);
    await(picker.patternAssist());
    const auto made = world.named(QStringLiteral("New from Pattern Assist"));
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->rules(), suggested);
    EXPECT_EQ(made->extensionFilters, "[\"*\"]");
    EXPECT_EQ(world.named(QStringLiteral("Remove Spaces"))->rules(), spaces.rules());
    // Replaces the pass-through editor with one that reports a failure, because appending to an
    // existing user profile must not open the editor.
    picker.editProfile = [](QWidget*, std::optional<RenameProfile>) -> QCoro::Task<std::optional<RenameProfile>> {
        ADD_FAILURE() << "the editor opens only for a new profile";
        co_return std::nullopt;
    };
    await(picker.patternAssist());
    EXPECT_EQ(world.named(QStringLiteral("New from Pattern Assist"))->rules().size(), 2);

    // The tester gets the Track Record's names.
    QStringList given;
    picker.openTester = [&](QWidget*, QStringList names) -> QCoro::Task<> {
        given = names;
        co_return;
    };
    await(picker.regexTester());
    EXPECT_EQ(given.size(), 2);

    RenameProfilePickerDialog dialog(world.setup(), std::nullopt);
    // The dialog is opened without a preselected profile, so there is nothing to confirm until one
    // is picked.
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    dialog.picker()->select(spaces.id);
    EXPECT_TRUE(dialog.primaryButton()->isEnabled());
}

TEST(ProfileScreens, PageListsExportsAndImportsFiles)
{
    Profiles world;
    RulesAndProfilesPage page(world.setup());
    EXPECT_EQ(page.profilesTitle(), "Profiles (21)");
    const QList<QLabel*> labels = page.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* l) {
        return l->text() == QStringLiteral(
                                "Export every user profile (built-ins are skipped) to a single JSON file, or "
                                "import profiles from one. Schema-versioned — old exports continue to load "
                                "in newer PEL builds indefinitely.");
    }));
    for (QWidget* row : page.rows()) {
        EXPECT_TRUE(row->findChild<QLabel*>(QStringLiteral("builtInBadge")));
        // A built-in row has a single icon button, fewer actions than the user's own profiles
        // need.
        EXPECT_EQ(row->findChildren<IconButton*>().size(), 1);
    }
    await(exportAllUserProfilesToFile(&page, world.setup()));
    // Only built-ins exist at this point and they are not exported, so the save question must not
    // be asked and the path stays empty.
    EXPECT_TRUE(world.lastSavePath.isEmpty());

    RenameProfile mine;
    mine.name = QStringLiteral("Films: 4K/HDR");
    mine.description = QStringLiteral("x");
    RenameRule r;
    r.pattern = QStringLiteral("a");
    mine.setRules({r});
    const qint64 id = await(world.store.saveProfile(mine));
    // The profile was saved straight to the store, so the reload is awaited before the page's
    // count is read.
    await(world.feed.reloaded());
    EXPECT_EQ(page.profilesTitle(), "Profiles (22)");
    // These two checks come first so that a failure in the export below cannot be mistaken for a
    // profile missing from the store or the feed.
    ASSERT_TRUE(await(world.store.exportProfileJson(id)).has_value());
    ASSERT_TRUE(world.feed.find(id).has_value());
    await(exportProfileToFile(&page, world.setup(), id));
    // The colon and the slash are replaced with underscores in the suggested name. Left in, the
    // slash would be read as a folder separator.
    EXPECT_TRUE(world.lastSavePath.endsWith("/Films_ 4K_HDR.json")) << world.lastSavePath.toStdString();
    await(exportAllUserProfilesToFile(&page, world.setup()));
    EXPECT_TRUE(QFileInfo(world.lastSavePath).fileName().startsWith("pel-profiles-"));

    page.confirmDelete = [](QWidget*, QString) -> QCoro::Task<bool> { co_return true; };
    // The profile is removed first, so finding it after the import proves that it was read back
    // from the file.
    await(page.deleteProfile(id, mine.name));
    EXPECT_EQ(page.profilesTitle(), "Profiles (21)");
    // The last save was the export of all user profiles, so the open question now answers with
    // exactly that file.
    world.openAnswer = world.lastSavePath;
    await(importProfilesFromFile(&page, world.setup()));
    await(world.feed.reloaded());
    const auto back = world.named(QStringLiteral("Films: 4K/HDR"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->rules(), mine.rules());
    EXPECT_EQ(back->description, "x");
}

TEST(ProfileScreens, PastingTakesTheClipboardsTextAndKeepsTypedTextWhenThereIsNone)
{
    struct Case {
        const char* name;
        QString clipboard;
        QString expected;
    };
    const Case cases[] = {
        {"text on the clipboard", QStringLiteral("{\"schema\": \"pel-rename-profile\"}"),
         QStringLiteral("{\"schema\": \"pel-rename-profile\"}")},
        {"an empty clipboard", QString(), QStringLiteral("typed")},
    };
    for (const Case& c : cases) {
        // A new dialog for each case keeps text from carrying over. The clipboard is shared by the
        // whole process, so each case sets it, even when it is to be empty.
        ImportProfileDialog dialog;
        dialog.textBox()->setPlainText(QStringLiteral("typed"));
        QApplication::clipboard()->setText(c.clipboard);
        dialog.secondaryButton()->click();
        EXPECT_EQ(dialog.textBox()->toPlainText(), c.expected) << c.name;
    }
}

TEST(PatternAssistCardUi, TestSaveAndTheKey)
{
    MemoryPreferences prefs;
    test::InMemorySecureStore secure;
    test::FakeChatEndpoint fake;
    PatternAssist::Setup as;
    as.preferences = &prefs;
    as.extraCaCertificates = {test::sharedTestTls().authority};
    PatternAssist assist(as);
    bool turnedOn = false;
    // The last member is called when the user asks for online mode. It writes the preference
    // itself, so the card depends on the callback to change the setting.
    PatternAssistCard card({&prefs, &secure, &assist, [&](bool on) -> QCoro::Task<> {
                                turnedOn = on;
                                prefs.values.insert(QStringLiteral("use_online_mode"), on);
                                co_return;
                            }});
    QStringList notices;
    QObject::connect(&card, &PatternAssistCard::noticed, [&](const QString& t) { notices.append(t); });
    await(card.testConnection());
    EXPECT_EQ(notices.last(), "Set an endpoint URL first");
    card.endpointBox()->setText(fake.endpoint());
    card.keyBox()->setText(QStringLiteral("sk-abcdef"));
    await(card.save());
    // A new endpoint is saved only after a connection test has passed for it. Until then nothing
    // is written, as the check on the preference shows.
    EXPECT_TRUE(notices.last().startsWith("Test the connection first"));
    EXPECT_FALSE(TextPreference("agent_ai_endpoint").isSet(prefs));
    await(card.testConnection());
    EXPECT_EQ(notices.last(), "Connection successful");
    EXPECT_EQ(card.lastPassedEndpoint(), fake.endpoint());
    // The test set no model, so this is the default one that the request carried.
    EXPECT_EQ(fake.lastBody()["model"], "gpt-4o-mini");
    await(card.save());
    EXPECT_EQ(notices.last(), "Pattern Assist settings saved");
    // The key goes to the secure store, while the endpoint is kept in the preferences.
    EXPECT_EQ(secure.entries().value(QStringLiteral("agent_ai_api_key")), "sk-abcdef");

    // A local preset empties the key; saving then deletes the stored key.
    card.applyPreset(0);
    EXPECT_TRUE(card.keyBox()->text().isEmpty());
    EXPECT_EQ(card.modelBox()->text(), "llama3.2");
    // With the endpoint box empty, saving does not ask for a connection test, and the endpoint
    // stored earlier is left as it was. Only the key is removed.
    card.endpointBox()->clear();
    await(card.save());
    EXPECT_FALSE(secure.entries().contains(QStringLiteral("agent_ai_api_key")));
    EXPECT_EQ(TextPreference("agent_ai_endpoint").stored(prefs), fake.endpoint());

    fake.script(test::FakeChatEndpoint::status(401));
    card.endpointBox()->setText(fake.endpoint());
    await(card.testConnection());
    // The notice only says that the test failed; the reason drawn from status 401 goes to the
    // result line.
    EXPECT_EQ(notices.last(), "Connection failed");
    EXPECT_EQ(card.resultLine()->text(), "Authentication failed \u2014 check API key");

    prefs.values.insert(QStringLiteral("use_online_mode"), false);
    // The preference was changed outside the card, so the card must be told to read it again
    // before it shows the warning and disables its body.
    card.refreshOnlineMode();
    EXPECT_TRUE(card.offlineWarning()->isVisibleTo(&card));
    EXPECT_FALSE(card.body()->isEnabled());
    await(card.enableOnlineMode());
    EXPECT_TRUE(turnedOn);
    EXPECT_TRUE(card.body()->isEnabled());
}

namespace {

class FakeStepEditor : public TranscodeStepEditorBody {
public:
    QWidget* fields() override
    {
        // The field is created on first use and the same widget is returned after that, which lets
        // the test compare it with the dialog's current view.
        if (!m_fields)
            m_fields = new QLineEdit;
        return m_fields;
    }
    bool isComplete() const override { return complete; }
    QVariantMap save() override { return {{QStringLiteral("profileId"), 4}}; }
    // Set by the test in place of real input. Changing it tells no one, so the test has to call
    // onChanged afterwards.
    bool complete = false;

private:
    // The widget has no parent when it is made and may be destroyed by whatever it is placed in.
    // The QPointer then becomes null, so fields would build a new one instead of returning a
    // dangling pointer.
    QPointer<QWidget> m_fields;
};

}  // namespace

TEST(TranscodeStepDialog, FollowsTheProfileListAndCompleteness)
{
    // Declared before the dialog, which works on this editor by reference, and still alive when
    // the dialog is deleted.
    FakeStepEditor editor;
    auto* dialog = new TranscodeStepSettingsDialog(editor);
    EXPECT_EQ(dialog->title(), "Transcode video \u2014 settings");
    EXPECT_FALSE(dialog->primaryButton()->isEnabled());
    editor.complete = true;
    editor.onChanged();
    EXPECT_TRUE(dialog->primaryButton()->isEnabled());  // follows the editor even while loading
    dialog->setProfilesState({TranscodeProfilesState::Kind::failed, QStringLiteral("profiles unreadable")});
    EXPECT_EQ(qobject_cast<QLabel*>(dialog->stateView())->text(), "profiles unreadable");
    dialog->setProfilesState({TranscodeProfilesState::Kind::loaded, {}});
    // Once the list has loaded, the view is the editor's own widget, the same pointer, in place of
    // the label that showed the error.
    EXPECT_EQ(dialog->stateView(), editor.fields());
    dialog->primaryButton()->click();
    // Confirming stores what the editor's save returned, here a profileId of 4. The dialog closed
    // without confirming, further down, must leave this value unset.
    ASSERT_TRUE(dialog->settings().has_value());
    EXPECT_EQ(dialog->settings()->value(QStringLiteral("profileId")).toInt(), 4);
    delete dialog;

    FakeStepEditor loading;
    TranscodeStepSettingsDialog cancelled(loading);
    cancelled.closeButton()->click();
    EXPECT_FALSE(cancelled.settings().has_value());
}

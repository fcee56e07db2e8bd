// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the rule tools to PNG for a person to look at (PEL_SHOTS_DIR);
// compares nothing.
#include "core/theme/AppPalette.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "naming/editor/ui/RegexTesterDialog.h"
#include "naming/editor/ui/RenameProfileEditor.h"
#include "naming/editor/ui/RenameProfilePicker.h"
#include "naming/editor/ui/RulesAndProfilesPage.h"
#include "naming/patterns/ui/PatternAssistCard.h"
#include "naming/patterns/ui/PatternsScreen.h"
#include "naming/rules/RenameProfileFeed.h"
#include "naming/rules/ui/TranscodeStepSettingsDialog.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using pel::test::await;

namespace {

// Called after a show or a click and before the grab, so the picture is taken once the widgets
// have settled.
void pump()
{
    pel::test::settleForShot();
}

// A stand-in for the pipeline editor's step fields, so the frame has a body.
class ShotStepEditor : public TranscodeStepEditorBody {
public:
    // Frees the fields only while they have no parent. Once a dialog has adopted them, that dialog
    // deletes them as its children, and deleting them here as well would be a double free.
    ~ShotStepEditor() override
    {
        if (m_fields && !m_fields->parent())
            delete m_fields;
    }
    QWidget* fields() override
    {
        // Built on the first call, and later calls return the same widget. If a parent has deleted
        // it in the meantime, the QPointer reads null and a new one is made.
        if (!m_fields) {
            m_fields = new QWidget;
            auto* form = new QFormLayout(m_fields);
            auto* profile = new QComboBox;
            profile->addItem(QStringLiteral("H.265 1080p (archive)"));
            form->addRow(QStringLiteral("Profile"), profile);
            form->addRow(QStringLiteral("Output folder"), new QLineEdit(QStringLiteral("/srv/media/out")));
        }
        return m_fields;
    }
    bool isComplete() const override { return true; }
    QVariantMap save() override { return {}; }

private:
    // A QPointer rather than a raw pointer, because whoever adopts the widget may destroy it
    // first. It then turns null, which both the destructor and fields() test for.
    QPointer<QWidget> m_fields;
};

}  // namespace

// Saves one profile with three different rules, then shoots each tool once per frame. The
// repository, feed and preferences are shared by all frames, so a change made in one frame has to
// be undone before the next.
TEST(RenderShots, RuleTools)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    InMemoryRenameProfileRepository repo;
    RenameProfileStore store(repo);
    await(store.seedBuiltIns());
    RenameProfile mine;
    mine.name = QStringLiteral("Holiday clips");
    mine.description = QStringLiteral("Dots to spaces, then a date prefix");
    RenameRule a;
    // A run of dots and underscores is one match, so "a._b" has a single separator to replace.
    a.pattern = QStringLiteral("[._]+");
    a.replacement = QStringLiteral(" ");
    RenameRule b;
    b.type = RenameRuleType::template_;
    b.scope = RenameRuleScope::fullName;
    b.replacement = QStringLiteral("{fdate:yyyy-MM-dd} {name}{ext}");
    // The condition value starts with a literal dot, so it can match only if {ext} yields the
    // extension with its dot.
    b.condition = QStringLiteral("{ext}");
    b.conditionOperator = QStringLiteral("matches");
    b.conditionValue = QStringLiteral("\\.(mp4|mkv)");
    RenameRule c;
    c.type = RenameRuleType::caseTransform;
    c.replacement = QStringLiteral("title");
    c.enabled = false;
    mine.setRules({a, b, c});
    const qint64 mineId = await(store.saveProfile(mine));
    RenameProfileFeed feed(store);
    // Reloaded after the save, because feed.find(mineId) is dereferenced below without a check.
    await(feed.reloaded());
    MemoryPreferences prefs;
    test::InMemorySecureStore secure;
    prefs.values.insert(QStringLiteral("agent_ai_endpoint"),
                        QStringLiteral("http://localhost:11434/v1/chat/completions"));
    prefs.values.insert(QStringLiteral("agent_ai_model"), QStringLiteral("llama3.2"));

    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        const QSize size = frame.size;
        // The suffix ends each file name and has to carry the image extension, since save() is
        // given no format and picks it from the name.
        const QString suffix = frame.suffix();
        auto host = [&](QWidget* content) { return test::showInShotWindow(content, size); };
        const auto shootDialog = [&](QDialog* d, const QString& name, QWidget* window) {
            // Leaves 40 pixels of the frame free in each direction, unless the dialog's own
            // maximum is smaller: an 800 wide frame gives at most 760.
            d->resize(std::min(d->maximumWidth(), size.width() - 40), std::min(d->maximumHeight(), size.height() - 40));
            d->show();
            pump();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/") + name + QStringLiteral("_") + suffix));
            EXPECT_TRUE(d->grab().save(dir + QStringLiteral("/") + name + QStringLiteral("_dialog_") + suffix));
            // The dialog is gone after this call, so callers must not use their pointer again
            // until they assign a new one.
            delete d;
        };
        ProfileScreensSetup setup;
        setup.feed = &feed;
        {
            std::unique_ptr<QWidget> window(host(new RulesAndProfilesPage(setup)));
            pump();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/rules_page_") + suffix));

            auto* picker = new RenameProfilePickerDialog(setup, mineId, window.get());
            shootDialog(picker, QStringLiteral("picker"), window.get());

            auto* editor = new RenameProfileEditor(*feed.find(mineId), window.get());
            // The draft is changed directly, so rebuildRules() has to follow for the rule cards to
            // show it.
            editor->draft().expanded = 1;
            editor->rebuildRules();
            // One name has an extension that the second rule's condition lists, and the other does
            // not.
            editor->testBox()->setPlainText(QStringLiteral("beach_day.2024.mp4\nnotes.txt"));
            editor->testButton()->click();
            shootDialog(editor, QStringLiteral("editor"), window.get());

            // Every card closed, so the switched-off rule's look shows too.
            editor = new RenameProfileEditor(*feed.find(mineId), window.get());
            editor->draft().expanded.reset();
            editor->rebuildRules();
            shootDialog(editor, QStringLiteral("editor_closed"), window.get());

            auto* tester = new RegexTesterDialog({QStringLiteral("Show.Name.S01E02.1080p.mkv")}, window.get());
            // The sample text holds four matches, two of them on its last line, and two lines
            // without any. The optional third group stays unset in each match: S01E02 gives 01 and
            // 02 only.
            tester->patternBox()->setText(QStringLiteral("S(\\d+)E(\\d+)(x)?"));
            tester->testBox()->setPlainText(
                QStringLiteral("Show.Name.S01E02.1080p.mkv\nno match here\n\nOther.S10E11.mkv S10E12"));
            tester->replacementBox()->setText(QStringLiteral("EP"));
            // The picture should show finished results. On a timeout the expectation fails, but
            // the shot is still taken.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !tester->isEvaluating(); }, 5000));
            shootDialog(tester, QStringLiteral("tester"), window.get());

            tester = new RegexTesterDialog({}, window.get());
            // Uses PCRE syntax: \A, a (?P<name>) group and a possessive \d++. On the sample, show
            // captures "Show.Name" and the second group "01".
            tester->patternBox()->setText(QStringLiteral("\\A(?P<show>.+?)[. ]S(\\d++)"));
            tester->testBox()->setPlainText(QStringLiteral("Show.Name.S01E02.1080p.mkv"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !tester->isEvaluating(); }, 5000));
            shootDialog(tester, QStringLiteral("tester_pcre"), window.get());

            for (const auto kind : {TranscodeProfilesState::Kind::loading, TranscodeProfilesState::Kind::loaded}) {
                // Declared before the dialog and outlives it, as shootDialog deletes the dialog
                // within the same pass. The local frame below hides the lambda's parameter, whose
                // size and suffix were copied earlier.
                ShotStepEditor body;
                auto* frame = new TranscodeStepSettingsDialog(body, window.get());
                frame->setProfilesState({kind, {}});
                // Each state gets its own name, or the second picture would overwrite the first.
                shootDialog(frame,
                            kind == TranscodeProfilesState::Kind::loaded ? QStringLiteral("transcode_step")
                                                                         : QStringLiteral("transcode_step_loading"),
                            window.get());
            }

            auto* screen = new PatternsScreen({&prefs, &secure, nullptr}, {}, window.get());
            screen->describeBox()->setPlainText(QStringLiteral("Add a 3-digit number prefix to each file"));
            // Clicked before the dialog is shown, with a pump so that what the click started can
            // run first.
            screen->mainButton()->click();
            pump();
            shootDialog(screen, QStringLiteral("patterns_describe"), window.get());
            screen = new PatternsScreen({&prefs, &secure, nullptr}, {}, window.get());
            screen->tabButton(PatternsTab::browse)->click();
            shootDialog(screen, QStringLiteral("patterns_browse"), window.get());
        }
        {
            // True only on frames 800 wide, so the card's look depends on the frame width.
            prefs.values.insert(QStringLiteral("use_online_mode"), (size.width() == 800));
            std::unique_ptr<QWidget> window(host(new PatternAssistCard({&prefs, &secure, nullptr, {}})));
            pump();
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/assist_card_") + suffix));
            // Removed again because the preferences outlive this frame, and the next frame's
            // pattern screens would otherwise see the value.
            prefs.values.remove(QStringLiteral("use_online_mode"));
        }
    });
}

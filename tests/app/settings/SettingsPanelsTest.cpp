// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/AppSettings.h"
#include "app/settings/PreferencesStore.h"
#include "app/settings/ViewStateSettings.h"
#include "app/settings/ui/DropCharactersPanel.h"
#include "app/settings/ui/FeatureTipsPanel.h"
#include "app/settings/ui/GeneralSettingsPage.h"
#include "app/settings/ui/LibraryViewPanels.h"
#include "app/settings/ui/MetadataTemplatesPanel.h"
#include "core/settings/PreferenceKey.h"
#include "core/text/TitleText.h"
#include "core/theme/ThemeState.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Drives the settings panels as a user would, with clicks and typed text, and checks what reaches
// the preference store, the live settings and the name cleaning. The fixture puts a real store in
// a temporary folder and builds the settings on top of it, while this handler counts the name
// regenerations the settings ask for. Panel edits are stored asynchronously, so most checks after
// an edit poll for up to two seconds. Values a panel should start from have to be put into the
// store before that panel is built.
struct PanelNaming : NamingChangeHandler {
    QCoro::Task<> regenerateNames() override
    {
        ++regenerations;
        co_return;
    }
    void invalidateComplianceCache() override {}
    void clearComplianceReport() override {}
    int regenerations = 0;
};

// The members are built in the order they are declared and destroyed in reverse. The settings hold
// on to the store, the naming handler, the theme and the secure store, so they come last and go
// first.
class SettingsPanelsTest : public ::testing::Test {
protected:
    SettingsPanelsTest()
        : store(PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")))),
          settings(std::make_unique<AppSettings>(*store, naming, AppSettings::Links{&theme, nullptr, &secure}))
    {}
    ~SettingsPanelsTest() override
    {
        // Pending writes have to finish while the temporary folder still exists; it is removed
        // only after this body has run.
        syncWait(store->flush());
        // The configured drop characters live outside the fixture, so a set left behind here would
        // change name cleaning in later tests of the same process.
        setConfiguredDropCharacters({});
    }

    void put(const QString& key, PreferenceValue value)
    {
        // Waits for the write, so a panel built on the next line already finds the value.
        syncWait(PreferencesByName::set(*store, key, std::move(value)));
    }

    test::TempDir dir;
    std::unique_ptr<PreferencesStore> store;
    ThemeState theme;
    PanelNaming naming;
    test::InMemorySecureStore secure;
    // Held by pointer so that a test can build the settings anew after putting a value into the
    // store.
    std::unique_ptr<AppSettings> settings;
};

// The open confirmation over `w`'s window, answered with its primary or close button.
bool answerDialog(bool primary)
{
    // The dialog may be a top-level widget itself or a child of one, so both are tried. Hidden
    // dialogs are passed over, because one answered earlier may not be deleted yet.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<ContentDialog*>(top);
        if (!dialog)
            dialog = top->findChild<ContentDialog*>();
        if (dialog && dialog->isVisible()) {
            (primary ? dialog->primaryButton() : dialog->closeButton())->click();
            return true;
        }
    }
    // Nothing was open. Callers assert on the result, so a confirmation that never appeared fails
    // the test instead of passing unnoticed.
    return false;
}

QString joined(const QStringList& list)
{
    // Joined without a separator, so one string comparison checks both the members of a set and
    // their order.
    return list.join(QString());
}

TEST(DropCharacterSets, GroupsAndTheOtherBox)
{
    const QList<DropCharacterGroup>& g = dropCharacterGroups();
    ASSERT_EQ(g.size(), 6);
    const DropCharacterGroup& apostrophes = g[0];
    const DropCharacterGroup& ampersands = g[2];
    // Apostrophes contribute three code points, which leaves five for the other five groups.
    EXPECT_EQ(allGroupDropCharacters().size(), 8);

    // Ticking appends the group's characters after those already in the set, so x stays in front.
    EXPECT_EQ(joined(dropSetWithGroup({QStringLiteral("x")}, apostrophes, true)), QStringLiteral("x'\u2019\u2018"));
    EXPECT_EQ(joined(dropSetWithGroup({QStringLiteral("'"), QStringLiteral("x"), QStringLiteral("\u2019")}, apostrophes,
                                      false)),
              QStringLiteral("x"));
    // A group is ticked only when whole.
    EXPECT_FALSE(dropGroupChecked({QStringLiteral("'")}, apostrophes));
    EXPECT_TRUE(dropGroupChecked({QStringLiteral("&")}, ampersands));

    // The box replaces the non-group characters and keeps the groups; blanks never count.
    const QStringList current = {QStringLiteral(","), QStringLiteral("x"), QStringLiteral("y")};
    // The comma belongs to a group and stays, x and y make way for z, and the blank and the tab
    // are dropped.
    EXPECT_EQ(joined(dropSetWithOtherText(current, QStringLiteral("z \t"))), QStringLiteral(",z"));
    EXPECT_EQ(joined(dropSetWithOtherText(current, QString())), QStringLiteral(","));
    // The emoji takes two UTF-16 units, so the typed text is four units long. Splitting by QChar
    // would store broken halves; splitting by code point finds the same character twice and keeps
    // it once.
    EXPECT_EQ(joined(dropSetWithOtherText({}, QStringLiteral("\U0001F600\U0001F600"))), QStringLiteral("\U0001F600"))
        << "one entry per code point";
    EXPECT_EQ(otherDropCharactersText(current), QStringLiteral("xy"));
}

TEST_F(SettingsPanelsTest, DropCharactersPanelStoresAppliesAndRegeneratesOnAChange)
{
    DropCharactersPanel panel(settings.get());
    panel.show();
    for (QCheckBox* box : panel.groupBoxes())
        EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(panel.groupBoxes()[0]->text(), QStringLiteral("Apostrophes (')"));
    // Qt reads a single & in a button text as the mark of a shortcut key and && as a plain
    // ampersand; text() returns the escaped form.
    EXPECT_EQ(panel.groupBoxes()[2]->text(), QStringLiteral("Ampersands (&&)")) << "shown as itself, not as a shortcut";
    EXPECT_EQ(panel.afterLine()->text(), QStringLiteral("After:   ") + DropCharactersPanel::exampleName());

    // An ampersand typed into the box ticks its one-character group.
    QTest::keyClicks(panel.otherBox(), QStringLiteral("&"));
    // The write finishes after the key press has returned, so the store is polled.
    QTRY_COMPARE_WITH_TIMEOUT(TextPreference("naming_drop_characters").stored(*store),
                              std::optional<QString>(QStringLiteral("&")), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(panel.groupBoxes()[2]->isChecked(), 2000);
    EXPECT_TRUE(configuredDropCharacters().contains(QStringLiteral("&"))) << "applied to the name cleaning";
    // Just the ampersand is in the set, so the apostrophe and the comma of the example survive.
    EXPECT_EQ(panel.afterLine()->text(), QStringLiteral("After:   Example Show's Story, Part 2 More! (2020)"));
    QTRY_COMPARE_WITH_TIMEOUT(naming.regenerations, 1, 2000);

    // Unticking removes it from the set while the box still shows it.
    panel.groupBoxes()[2]->click();
    // An empty set is stored as an empty text, which is not the same as having no stored value.
    QTRY_COMPARE_WITH_TIMEOUT(TextPreference("naming_drop_characters").stored(*store),
                              std::optional<QString>(QString()), 2000);
    EXPECT_EQ(panel.otherBox()->text(), QStringLiteral("&"));
    QTRY_COMPARE_WITH_TIMEOUT(naming.regenerations, 2, 2000);

    // Apostrophes: all three code points.
    panel.groupBoxes()[0]->click();
    // The characters are stored in the group's own order, the plain apostrophe first.
    QTRY_COMPARE_WITH_TIMEOUT(TextPreference("naming_drop_characters").stored(*store),
                              std::optional<QString>(QStringLiteral("'\u2019\u2018")), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(naming.regenerations, 3, 2000);

    // Clearing the box keeps the ticked groups (the ampersand it still showed goes);
    // a blank typed then changes nothing stored; the same set written again does not regenerate.
    panel.otherBox()->setFocus();
    QTest::keyClick(panel.otherBox(), Qt::Key_Backspace);
    EXPECT_TRUE(panel.otherBox()->text().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(TextPreference("naming_drop_characters").stored(*store),
                              std::optional<QString>(QStringLiteral("'\u2019\u2018")), 2000);
    QTest::keyClicks(panel.otherBox(), QStringLiteral(" "));
    QTRY_COMPARE_WITH_TIMEOUT(TextPreference("naming_drop_characters").stored(*store),
                              std::optional<QString>(QStringLiteral("'\u2019\u2018")), 2000);
    // Saving is awaited to its end, so a regeneration it caused would already be counted. The
    // count stays at the three real changes: ampersand in, ampersand out, apostrophes in.
    syncWait(settings->saveDropCharacters(settings->namingDropCharacters()));
    EXPECT_EQ(naming.regenerations, 3);
}

TEST_F(SettingsPanelsTest, DropCharactersPanelReadsAStoredSet)
{
    // Only the plain apostrophe and two others: the Apostrophes box stays clear.
    put(QStringLiteral("naming_drop_characters"), QStringLiteral("',x"));
    DropCharactersPanel panel(settings.get());
    EXPECT_FALSE(panel.groupBoxes()[0]->isChecked());
    EXPECT_TRUE(panel.groupBoxes()[1]->isChecked());
    // The lone apostrophe belongs to an incomplete group, so it shows neither as a tick nor in
    // this box, although it is in the stored set.
    EXPECT_EQ(panel.otherBox()->text(), QStringLiteral("x"));
}

TEST(MetadataVariablesHelp, LinesArePaddedToTwentyCharacters)
{
    const QStringList lines = metadataVariablesHelpText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0], QStringLiteral("Variables you can use in any template:"));
    EXPECT_EQ(lines[2], QStringLiteral("  {show_name}         \u2014 series name"));
    // This entry is 20 characters long by itself (9 + 2 + 9), so a single blank is left before the
    // dash.
    EXPECT_TRUE(lines.contains(QStringLiteral("  {tvdb_id}, {tmdb_id} \u2014 external IDs")));
    EXPECT_EQ(lines.last(), QStringLiteral("Variables that aren't present in the matched data render as empty unless "
                                           "you provide a |\"fallback\" literal."));
}

TEST_F(SettingsPanelsTest, MetadataTemplatesPanelStoresAllFiveCleaned)
{
    // Stored before the panel exists, so that loading has one custom text to mix with the
    // defaults.
    put(MetadataTemplates::kMovieTitleKey.name(), QStringLiteral("{movie_title} custom"));
    MetadataTemplatesPanel panel(store.get());
    // The panel loads its texts asynchronously; the boxes can be compared once loading is over.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isLoading(), 2000);
    EXPECT_EQ(panel.episodeTitleBox()->text(), MetadataTemplates::kDefaultEpisodeTitle);
    EXPECT_EQ(panel.movieTitleBox()->text(), QStringLiteral("{movie_title} custom"));
    EXPECT_FALSE(MetadataTemplates::kEpisodeTitleKey.stored(*store)) << "loading writes nothing";

    // One edit stores all five; a cleared box stores the empty text.
    panel.showDescriptionBox()->clear();
    QTRY_COMPARE_WITH_TIMEOUT(MetadataTemplates::kShowDescriptionKey.stored(*store), std::optional<QString>(QString()),
                              2000);
    // The episode title was never touched, yet it is now stored with its default, because one edit
    // writes the whole set of templates.
    EXPECT_EQ(MetadataTemplates::kEpisodeTitleKey.stored(*store),
              std::optional<QString>(MetadataTemplates::kDefaultEpisodeTitle));

    // Invisible characters and the cap apply to the stored value only.
    const QString typed = QStringLiteral("a\u200Bb\u202E") + QString(5000, QLatin1Char('x'));
    panel.episodeTitleBox()->setText(typed);
    // The default is already stored at this point, so waiting for any value would end too early;
    // the prefix "abx" shows that the new one has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(
        MetadataTemplates::kEpisodeTitleKey.stored(*store).value_or(QString()).startsWith(QStringLiteral("abx")), 2000);
    EXPECT_EQ(MetadataTemplates::kEpisodeTitleKey.stored(*store)->size(), 4096);
    // The box keeps what was typed. Writing the cleaned text back would change the field under the
    // user's cursor.
    EXPECT_EQ(panel.episodeTitleBox()->text(), typed);

    // The help toggle.
    EXPECT_EQ(panel.variablesButton()->text(), QStringLiteral("Show available variables"));
    panel.variablesButton()->click();
    EXPECT_TRUE(panel.variablesShown());
    EXPECT_EQ(panel.variablesButton()->text(), QStringLiteral("Hide available variables"));
}

TEST_F(SettingsPanelsTest, MetadataTemplatesRestoreAsksFirst)
{
    put(MetadataTemplates::kMovieTitleKey.name(), QStringLiteral("mine"));
    put(MetadataTemplates::kShowDescriptionKey.name(), QStringLiteral("also mine"));
    MetadataTemplatesPanel panel(store.get());
    panel.show();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isLoading(), 2000);

    panel.restoreButton()->click();
    ASSERT_TRUE(answerDialog(false));
    // Lets whatever follows the closed dialog run first, so a restore started by mistake would
    // show in the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(MetadataTemplates::kMovieTitleKey.stored(*store), std::optional<QString>(QStringLiteral("mine")));

    panel.restoreButton()->click();
    ASSERT_TRUE(answerDialog(true));
    // Once the title box shows its default the restore has run through, so the description box and
    // the store are compared without further waiting.
    QTRY_COMPARE_WITH_TIMEOUT(panel.movieTitleBox()->text(), MetadataTemplates::kDefaultMovieTitle, 2000);
    EXPECT_EQ(panel.showDescriptionBox()->toPlainText(), MetadataTemplates::kDefaultShowDescription);
    EXPECT_EQ(MetadataTemplates::kShowDescriptionKey.stored(*store),
              std::optional<QString>(MetadataTemplates::kDefaultShowDescription));
}

TEST_F(SettingsPanelsTest, LibraryViewAndAudioQualityDefaults)
{
    put(QStringLiteral("audio_balance_sensitivity"), QStringLiteral("extreme"));
    // The fixture built its settings before the unknown name was stored, so they are built again
    // on the store as it is now.
    settings = std::make_unique<AppSettings>(*store, naming, AppSettings::Links{&theme, nullptr, &secure});
    LibraryViewPanel view(settings.get());
    AudioQualityPanel audio(settings.get());
    EXPECT_TRUE(view.foldedSwitch()->isChecked());
    EXPECT_EQ(view.foldedSwitch()->text(), QStringLiteral("On"));
    EXPECT_TRUE(audio.autoScanSwitch()->isChecked());
    EXPECT_EQ(audio.chooser()->current(), AudioBalanceSensitivity::standard) << "an unknown name reads as standard";
    EXPECT_TRUE(audio.chooser()->tile(AudioBalanceSensitivity::standard)->isSelected());
}

TEST_F(SettingsPanelsTest, LibraryViewAndAudioQualityStoreTheirKeys)
{
    LibraryViewPanel view(settings.get());
    AudioQualityPanel audio(settings.get());
    view.foldedSwitch()->click();
    QTRY_COMPARE_WITH_TIMEOUT(BoolPreference("tv_seasons_start_collapsed").stored(*store), std::optional<bool>(false),
                              2000);
    QTRY_COMPARE_WITH_TIMEOUT(view.foldedSwitch()->text(), QStringLiteral("Off"), 2000);

    // The selected tile again stores nothing.
    audio.chooser()->tile(AudioBalanceSensitivity::standard)->click();
    // Standard is a default here and not a stored value, so clicking its tile must leave the key
    // absent.
    EXPECT_FALSE(TextPreference("audio_balance_sensitivity").stored(*store));
    audio.chooser()->tile(AudioBalanceSensitivity::strict)->click();
    // Read without waiting: the settings take the new value during the click, and the store
    // follows later.
    EXPECT_EQ(settings->audioBalanceSensitivity().value(), AudioBalanceSensitivity::strict) << "held at once";
    EXPECT_TRUE(audio.chooser()->tile(AudioBalanceSensitivity::strict)->isSelected());
    QTRY_COMPARE_WITH_TIMEOUT(TextPreference("audio_balance_sensitivity").stored(*store),
                              std::optional<QString>(QStringLiteral("strict")), 2000);

    audio.autoScanSwitch()->click();
    QTRY_COMPARE_WITH_TIMEOUT(BoolPreference("audio_balance_auto_scan").stored(*store), std::optional<bool>(false),
                              2000);
    EXPECT_FALSE(settings->audioBalanceAutoScan().value());
}

TEST(FeatureTipsText, CountsWithTheirPlural)
{
    EXPECT_EQ(dismissedTipsText(0), QStringLiteral("No tips dismissed yet."));
    EXPECT_EQ(dismissedTipsText(1), QStringLiteral("1 tip dismissed and won't re-appear."));
    EXPECT_EQ(dismissedTipsText(3), QStringLiteral("3 tips dismissed and won't re-appear."));
}

TEST_F(SettingsPanelsTest, FeatureTipsSwitchAndReset)
{
    // Two tips were dismissed and one is waiting, so the lists have different sizes and a count
    // taken from the wrong one would show.
    CoachTipState stored;
    stored.shownIds = {QStringLiteral("sortbay.queue"), QStringLiteral("vestibra.tabs")};
    stored.queuedIds = {QStringLiteral("track.record")};
    stored.firstDismissRecorded = true;
    put(CoachTipState::kPreferenceKey.name(), stored.toJsonText());
    CoachTipStateHolder& tips = settings->coachTips();
    const QFuture<QObject*> ready = tips.ready();
    // The holder reads its stored state asynchronously, and polling keeps the event loop running
    // meanwhile. Changes made before that could be mixed up with the loaded state.
    QTRY_VERIFY_WITH_TIMEOUT(ready.isFinished(), 2000);
    tips.setCurrentTip(QStringLiteral("track.record"));

    FeatureTipsPanel panel(&tips);
    panel.show();
    // The label counts the two dismissed tips and leaves out the queued one.
    EXPECT_EQ(panel.countLabel()->text(), QStringLiteral("2 tips dismissed and won't re-appear."));
    EXPECT_TRUE(panel.resetButton()->isEnabled());

    // Off drops the waiting tip; on again does not bring it back.
    panel.enabledSwitch()->click();
    EXPECT_FALSE(tips.state().globallyEnabled);
    EXPECT_FALSE(tips.currentTip());
    panel.enabledSwitch()->click();
    EXPECT_TRUE(tips.state().globallyEnabled);
    EXPECT_FALSE(tips.currentTip());

    // Cancel changes nothing; Reset empties the lists and keeps the switch.
    panel.resetButton()->click();
    ASSERT_TRUE(answerDialog(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(tips.state().shownIds.size(), 2);
    panel.resetButton()->click();
    ASSERT_TRUE(answerDialog(true));
    QTRY_COMPARE_WITH_TIMEOUT(panel.countLabel()->text(), QStringLiteral("No tips dismissed yet."), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isResetting(), 2000);
    // With nothing dismissed there is nothing to reset, so the button is disabled again.
    EXPECT_FALSE(panel.resetButton()->isEnabled());
    EXPECT_TRUE(tips.state().queuedIds.isEmpty());
    EXPECT_FALSE(tips.state().firstDismissRecorded);
    EXPECT_TRUE(tips.state().globallyEnabled);
    syncWait(store->flush());
    // Parses the stored text back, which shows that the reset reached the store and not just the
    // state in memory.
    const CoachTipState back = CoachTipState::fromJsonText(CoachTipState::kPreferenceKey.stored(*store).value());
    EXPECT_TRUE(back.shownIds.isEmpty());
    EXPECT_TRUE(back.globallyEnabled);
}

TEST_F(SettingsPanelsTest, GeneralPageShowsTheFeatureTipsAndSwatches)
{
    GeneralSettingsPage::Deps deps;
    deps.settings = settings.get();
    GeneralSettingsPage page(std::move(deps));
    // The tips panel is not expected to be there as soon as the page is built, so the test waits
    // for it to appear.
    QTRY_VERIFY_WITH_TIMEOUT(page.findChild<FeatureTipsPanel*>(), 2000);
    for (ChoiceBox* box : {page.paletteChoice(), page.accentChoice(), page.accessibilityChoice()})
        for (int i = 0; i < box->count(); ++i)
            EXPECT_FALSE(box->itemIcon(i).isNull()) << box->itemText(i).toStdString();
}

}  // namespace
}  // namespace pel

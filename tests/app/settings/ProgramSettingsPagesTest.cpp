// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window over the program's own page factory and composition
// root, as the running program opens it.
#include "app/composition/CompositionRoot.h"
#include "app/composition/LibraryServices.h"
#include "app/composition/LibraryWiring.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/ui/SecurityScreens.h"
#include "app/composition/ui/SettingsScreens.h"
#include "app/settings/SettingsCatalog.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "app/settings/ui/SettingsScreen.h"
#include "app/support/ui/StorageBanners.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "naming/patterns/ui/PatternAssistCard.h"
#include "pipelines/ui/AutomationRulesPage.h"
#include "core/settings/PreferencesAccess.h"
#include "subtitles/screens/ui/AiModelsPage.h"
#include "subtitles/screens/ui/TessalySettingsPage.h"
#include "views/settings/ui/LibraryRootsPage.h"
#include "views/settings/ui/RetainedSubtitleLanguagesPanel.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// A composition root over a temporary data folder with its database made.
class ProgramPages : public ::testing::Test {
protected:
    // Builds the program's root with the database folders inside the temporary folder and an
    // in-memory keyring, so the tests touch neither the user's data nor the system keyring. The
    // preflight has to finish before createDatabase, and the security screens come last because
    // they are built on the root.
    void SetUp() override
    {
        CompositionRoot::Options o;
        db::DatabaseLocations locations;
        locations.appDataDir = m_data.path();
        locations.legacyDataDir = m_data.filePath(QStringLiteral("legacy"));
        o.locations = locations;
        o.secureStore = std::make_unique<test::InMemorySecureStore>();
        m_root = std::make_unique<CompositionRoot>(std::move(o));
        test::await(m_root->preflightDatabase());
        m_root->createDatabase();
        m_security = std::make_unique<SecurityScreens>(*m_root);
    }
    // Takes things down in the reverse order: the screens that use the root, then the work they
    // may have left, then the awaited shutdown, and the root itself last. The temporary folder is
    // declared before the other members, so it is deleted after them.
    void TearDown() override
    {
        m_security.reset();
        test::drainPendingWork();
        test::await(m_root->shutdown());
        m_root.reset();
    }

    test::TempDir m_data;
    std::unique_ptr<CompositionRoot> m_root;
    std::unique_ptr<SecurityScreens> m_security;
};

// Categories whose pages come with later work show the Coming soon page.
bool comesLater(SettingsCategory c)
{
    using C = SettingsCategory;
    // backgroundMode is listed by hand beside the categories the catalogue marks as reserved. When
    // its page arrives, this condition must change, or the next test fails on it.
    return settingsCategoryInfo(c).reserved || c == C::backgroundMode;
}

TEST_F(ProgramPages, EveryCategoryShowsItsPageAndNoneIsBlank)
{
    // The screen lives on the stack, so it and its pages are gone before TearDown shuts the root
    // down.
    SettingsScreen screen(std::nullopt, programSettingsPages(*m_root, *m_security));
    screen.resize(1100, 760);
    screen.show();
    for (const SettingsCategoryInfo& info : settingsCategoryCatalogue()) {
        SCOPED_TRACE(enumName(info.category).toStdString());
        screen.select(info.category);
        QWidget* page = screen.currentPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        // Compares both ways: a finished category must not show the Coming soon page, and an
        // unfinished one must show it.
        EXPECT_EQ(qobject_cast<ComingSoonPage*>(page) != nullptr, comesLater(info.category));
        // A page that reads its values first shows a progress ring until then.
        if (auto* tessaly = qobject_cast<TessalySettingsPage*>(page)) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !tessaly->isLoading(); }, 30000));
        }
        // Something a reader sees: at least the page's title.
        bool saysSomething = false;
        // isVisibleTo looks only at hiding between the label and the page, and trimming keeps a
        // label of blanks from counting.
        for (const QLabel* label : page->findChildren<QLabel*>())
            saysSomething = saysSomething || (label->isVisibleTo(page) && !label->text().trimmed().isEmpty());
        EXPECT_TRUE(saysSomething);
    }
    test::drainPendingWork();
}

TEST_F(ProgramPages, WorkflowShowsTheAutomationRulesOverTheOpenLibrary)
{
    SettingsScreen screen(SettingsCategory::workflow, programSettingsPages(*m_root, *m_security));
    screen.show();
    auto* page = qobject_cast<AutomationRulesPage*>(screen.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->runsCard()->choice(QStringLiteral("files-at-once")), nullptr);
    // Headed as every other page, by the category's name.
    auto* title = page->findChild<QLabel*>(QStringLiteral("pageTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Workflow"));
    // The built-in templates are counted from the program's own list.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page->templatesCard()->countText().startsWith(QLatin1String("You have ")); }, 30000))
        << page->templatesCard()->countText().toStdString();
    test::drainPendingWork();
}

// Adding a root starts its scan; the page's own banner, under the roots and
// their add button, follows the program's scans.
TEST_F(ProgramPages, LibraryShowsTheIndexingBannerUnderItsRoots)
{
    SettingsScreen screen(SettingsCategory::library, programSettingsPages(*m_root, *m_security));
    screen.resize(1100, 760);
    screen.show();
    auto* page = qobject_cast<LibraryRootsPage*>(screen.currentPage());
    ASSERT_NE(page, nullptr);
    auto* banner = page->findChild<IndexingProgressBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisibleTo(page));
    EXPECT_EQ(banner->layout()->contentsMargins().top(), 6 + 12);
    // This is the scan state of the open library itself, the one the page's banner listens to.
    const std::shared_ptr<ScanStateStore> scans = m_root->open()->library().scans().scanController().scanState();
    // No root is added for this: 77 is just an id, and the calls only feed the scan state. The
    // checks after them do not run the event loop, so the banner has to react within the calls.
    scans->markRootScanning(77);
    scans->reportProgress(77, 3, QStringLiteral("/srv/films/Heat.mkv"), 3);
    ASSERT_NE(banner->bar(), nullptr);
    EXPECT_TRUE(banner->isVisibleTo(page));
    EXPECT_EQ(banner->bar()->title(), QStringLiteral("Indexing library…"));
    auto* add = page->findChild<QPushButton*>(QStringLiteral("addLibraryRootButton"));
    ASSERT_NE(add, nullptr);
    // The layout may move the banner only once events run, so this waits. Both corners are mapped
    // into the page's coordinates, where a larger y lies lower.
    QTRY_VERIFY_WITH_TIMEOUT(banner->mapTo(page, QPoint(0, 0)).y() > add->mapTo(page, QPoint(0, 0)).y(), 5000);
    // 77 was the only root being scanned, so finishing it hides the banner at once.
    scans->markRootFinished(77);
    EXPECT_FALSE(banner->isVisibleTo(page));
    test::drainPendingWork();
}

TEST_F(ProgramPages, TessalyShowsTheGenerationDefaultsAndSendsToAiModels)
{
    SettingsScreen screen(SettingsCategory::tessaly, programSettingsPages(*m_root, *m_security));
    screen.show();
    auto* page = qobject_cast<TessalySettingsPage*>(screen.currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 30000));
    // A fresh data folder has no speech model yet: the page says so and offers AI Models.
    ASSERT_NE(page->noModelText(), nullptr);
    QPushButton* toModels = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text().contains(QLatin1String("AI Models")))
            toModels = b;
    ASSERT_NE(toModels, nullptr);
    // The page sits inside the screen, so the click must change the screen's selection, not only
    // the page.
    toModels->click();
    EXPECT_EQ(screen.selected(), SettingsCategory::aiModels);
    EXPECT_NE(qobject_cast<AiModelsPage*>(screen.currentPage()), nullptr);
    test::drainPendingWork();
}

TEST_F(ProgramPages, PatternAssistShowsItsSectionsOnceItsValuesAreRead)
{
    SettingsScreen screen(SettingsCategory::patternAssist, programSettingsPages(*m_root, *m_security));
    screen.show();
    auto* card = screen.currentPage()->findChild<PatternAssistCard*>();
    ASSERT_NE(card, nullptr);
    auto* header = screen.currentPage()->findChild<SettingsHeroHeader*>();
    ASSERT_NE(header, nullptr);
    // While loading only the ring shows: no header, no sections.
    if (card->isLoading()) {
        // Checked only if loading still goes on, since a quick read may already be over here.
        EXPECT_FALSE(header->isVisible());
        EXPECT_FALSE(card->body()->isVisible());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->isLoading(); }, 30000));
    EXPECT_TRUE(header->isVisible());
    EXPECT_TRUE(card->body()->isVisible());
    EXPECT_FALSE(card->testButton()->icon().isNull()) << "Test connection carries its plug";
    EXPECT_TRUE(card->endpointBox()->placeholderText().startsWith(QLatin1String("https://")));
    EXPECT_FALSE(card->testingRing()->isVisible());
    test::drainPendingWork();
}

TEST_F(ProgramPages, TypingBalListsLibraryOnlyAndMovesTheSelectionThere)
{
    SettingsScreen screen(SettingsCategory::naming, programSettingsPages(*m_root, *m_security));
    screen.show();
    // The search starts from naming, which does not match bal, so the selection has to leave it
    // for the one category that does.
    QTest::keyClicks(screen.searchBox(), QStringLiteral("bal"));
    EXPECT_EQ(screen.listedCategories(), QList<SettingsCategory>{SettingsCategory::library});
    EXPECT_EQ(screen.selected(), SettingsCategory::library);
    EXPECT_EQ(screen.highlightedCategory(), SettingsCategory::library);
    screen.searchBox()->clear();
    EXPECT_EQ(screen.selected(), SettingsCategory::library) << "clearing keeps the selection";
    // An empty search lists 14 categories again; this number has to follow when a category is
    // added or taken away.
    EXPECT_EQ(screen.listedCategories().size(), 14);
    test::drainPendingWork();
}

// Choosing languages one after another keeps each of them, in the settings
// and on the picker.
TEST_F(ProgramPages, StorageLanguagePickerKeepsEveryLanguageChosen)
{
    SettingsScreen screen(SettingsCategory::storageBackups, programSettingsPages(*m_root, *m_security));
    screen.show();
    RetainedSubtitleLanguagesPanel* panel = nullptr;
    // The panel may not be there yet when the screen opens, so the lookup is repeated until it
    // finds one, and panel keeps the result.
    QTRY_VERIFY((panel = screen.currentPage()->findChild<RetainedSubtitleLanguagesPanel*>()) != nullptr);
    // The two clicks come without a wait between them, so the second must add to the first choice
    // even if that is not yet saved.
    panel->chips()[0]->click();  // English
    panel->chips()[1]->click();  // Spanish
    constexpr TextListPreference key{"subtitle_cleanup_retained_languages"};
    // Read from the root's settings rather than the panel, which shows that the choice was stored
    // and not merely drawn.
    QTRY_VERIFY(key.stored(m_root->settings()) == (QStringList{QStringLiteral("en"), QStringLiteral("es")}));
    EXPECT_TRUE(panel->chips()[0]->isChecked());
    EXPECT_TRUE(panel->chips()[1]->isChecked());
    EXPECT_TRUE(panel->summary()->text().startsWith(QLatin1String("Keeping 2 languages.")));
    panel->chips()[0]->click();  // English again: dropped
    QTRY_VERIFY(key.stored(m_root->settings()) == QStringList{QStringLiteral("es")});
    test::drainPendingWork();
}

}  // namespace
}  // namespace pel::app

// Every page of the program's settings window in both themes at both sizes.
TEST(RenderShots, ProgramSettingsPages)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    using namespace pel;
    using namespace pel::app;
    // The steps of the ProgramPages fixture are repeated here, since this test belongs to the
    // RenderShots suite, and tests of one suite must share one fixture class.
    test::TempDir data;
    CompositionRoot::Options o;
    db::DatabaseLocations locations;
    locations.appDataDir = data.path();
    locations.legacyDataDir = data.filePath(QStringLiteral("legacy"));
    o.locations = locations;
    o.secureStore = std::make_unique<test::InMemorySecureStore>();
    auto root = std::make_unique<CompositionRoot>(std::move(o));
    test::await(root->preflightDatabase());
    root->createDatabase();
    {
        // The block ends the security screens before the root is shut down.
        SecurityScreens security(*root);
        test::forEachShotFrame([&](const test::ShotFrame& frame) {
            for (const SettingsCategoryInfo& info : settingsCategoryCatalogue()) {
                // A new window for each category and frame, while the root and its database are
                // shared by all of them.
                SettingsScreen screen(info.category, programSettingsPages(*root, security));
                screen.resize(frame.size);
                screen.show();
                // The first settling lets the page appear, the drain finishes the work it started,
                // and the second settles what the loaded values changed.
                test::settleForShot(&screen);
                test::drainPendingWork();
                test::settleForShot(&screen);
                EXPECT_TRUE(
                    test::saveShot(&screen, QStringLiteral("program_settings_") + enumName(info.category), frame));
            }
        });
        test::drainPendingWork();
    }
    test::await(root->shutdown());
}

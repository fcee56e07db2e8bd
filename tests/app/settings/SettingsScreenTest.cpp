// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/AppSettings.h"
#include "app/settings/PreferencesStore.h"
#include "app/settings/SettingsCatalog.h"
#include "app/settings/ui/GeneralSettingsPage.h"
#include "app/settings/ui/NamingSettingsPage.h"
#include "app/settings/ui/SecurityPrivacyPage.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "app/settings/ui/SettingsScreen.h"
#include "core/diag/TelemetryService.h"
#include "core/settings/PreferenceKey.h"
#include "core/theme/ThemeState.h"
#include "core/theme/UiScale.h"
#include "core/ui/DialogPlacement.h"
#include "core/ui/PageStack.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace pel {
namespace {

using C = SettingsCategory;

// Builds a labelled stand-in page per category and counts the builds.
struct CountingFactory {
    // Counts requests, not finished pages: the entry goes up before the factory throws or returns
    // null. Its size is therefore the number of different categories asked for.
    QHash<C, int> builds;
    // Read when a page is requested, so it has to be set before the screen asks for the Library
    // page.
    bool failLibrary = false;
    SettingsPageFactory factory()
    {
        // The returned function keeps a pointer to this object, so the object must still exist
        // whenever a screen asks for a page.
        return [this](C category, SettingsScreen&) -> QWidget* {
            ++builds[category];
            if (category == C::library && failLibrary)
                throw std::runtime_error("library closed");
            // Null means there is no page of its own, and the screen then puts its ComingSoonPage
            // in place.
            if (settingsPageFor(category) == SettingsPageKind::comingSoon)
                return nullptr;
            auto* page = new QLabel(enumName(category));
            // The name, for example "stub_library", lets tests tell which page is current without
            // looking at its content.
            page->setObjectName(QStringLiteral("stub_") + enumName(category));
            return page;
        };
    }
};

QStringList listedTitles(const SettingsScreen& screen)
{
    QStringList titles;
    for (C c : screen.listedCategories())
        if (screen.tile(c) && screen.tile(c)->isVisibleTo(&screen))
            titles << screen.tile(c)->text();
    return titles;
}

TEST(SettingsScreen, OpensOnGeneralWithEveryListedCategory)
{
    CountingFactory pages;
    SettingsScreen screen(std::nullopt, pages.factory());
    EXPECT_EQ(screen.selected(), C::general);
    EXPECT_EQ(screen.highlightedCategory(), C::general);
    EXPECT_EQ(listedTitles(screen).size(), 14);
    EXPECT_TRUE(screen.tile(C::general)->isSelected());
    EXPECT_EQ(screen.currentPage()->objectName(), QStringLiteral("stub_general"));
    EXPECT_EQ(screen.emptyListText(), QString());
    EXPECT_EQ(pages.builds.value(C::general), 1);
    // The constructor builds the General page at once, and the other 13 listed categories wait
    // until they are selected.
    EXPECT_EQ(pages.builds.size(), 1) << "pages are built when first selected";
}

TEST(SettingsScreen, TypingNarrowsTheListAndMovesTheSelection)
{
    CountingFactory pages;
    SettingsScreen screen(std::nullopt, pages.factory());
    QTest::keyClicks(screen.searchBox(), QStringLiteral("bal"));
    EXPECT_EQ(listedTitles(screen), QStringList{QStringLiteral("Library")});
    // General, the starting selection, does not match "bal", so the selection moves to the first
    // category that is listed.
    EXPECT_EQ(screen.selected(), C::library);
    EXPECT_EQ(screen.currentPage()->objectName(), QStringLiteral("stub_library"));

    // Nothing matches: the list says so and the page stays.
    screen.searchBox()->setText(QStringLiteral("zzzz"));
    EXPECT_TRUE(listedTitles(screen).isEmpty());
    EXPECT_EQ(screen.emptyListText(), QStringLiteral("No settings match \"zzzz\"."));
    EXPECT_EQ(screen.selected(), C::library);
    EXPECT_EQ(screen.currentPage()->objectName(), QStringLiteral("stub_library"));

    // Cleared: everything is back and the selection stays.
    screen.searchBox()->clear();
    EXPECT_EQ(listedTitles(screen).size(), 14);
    EXPECT_EQ(screen.selected(), C::library);
    // Library stayed selected through the failed search and the clearing, and its first page was
    // kept throughout.
    EXPECT_EQ(pages.builds.value(C::library), 1) << "a page is built once";

    // Keeps a matching selection.
    screen.select(C::naming);
    screen.searchBox()->setText(QStringLiteral("plex"));
    // "plex" lists Naming and Server Integrations. Naming is already selected and still listed, so
    // nothing moves.
    EXPECT_EQ(screen.selected(), C::naming);
}

TEST(SettingsScreen, ReservedCategoryShowsItsComingSoonPageWithoutAHighlight)
{
    CountingFactory pages;
    // A reserved category can be opened directly although the list has no entry for it.
    SettingsScreen screen(C::audioQuality, pages.factory());
    auto* page = qobject_cast<ComingSoonPage*>(screen.currentPage());
    ASSERT_NE(page, nullptr);
    // For a reserved category the note comes from its catalogue entry, unlike the fallback note
    // used when a page fails to build.
    EXPECT_EQ(page->noteText(), settingsCategoryInfo(C::audioQuality).reservedNote);
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("comingSoonBadge")));
    bool describes = false;
    for (QLabel* label : page->findChildren<QLabel*>())
        describes |= label->text() == QStringLiteral("Loudness target presets, retention, defaults");
    EXPECT_TRUE(describes);
    // The selected category is not in the list, so there is no tile to highlight. The screen
    // reports that as nullopt and does not fall back to another tile.
    EXPECT_EQ(screen.highlightedCategory(), std::nullopt);
    for (C c : screen.listedCategories())
        EXPECT_FALSE(screen.tile(c)->isSelected());
}

TEST(SettingsScreen, APageThatFailsToBuildShowsTheComingSoonPage)
{
    CountingFactory pages;
    // Set before the screen is constructed, because the constructor already builds the starting
    // page.
    pages.failLibrary = true;
    SettingsScreen screen(C::library, pages.factory());
    auto* page = qobject_cast<ComingSoonPage*>(screen.currentPage());
    ASSERT_NE(page, nullptr);
    // The factory's exception must not leave the screen's constructor. Library is not reserved, so
    // the page shows the general fallback note.
    EXPECT_EQ(page->noteText(), comingSoonFallbackNote());
}

TEST(SettingsScreen, TessalyActionSelectsAiModelsEvenWhenFilteredOut)
{
    CountingFactory pages;
    SettingsScreen screen(C::tessaly, pages.factory());
    screen.setSearchText(QStringLiteral("srt"));
    // Makes sure that AI Models is filtered out before the jump; otherwise the checks below would
    // prove nothing.
    ASSERT_EQ(screen.listedCategories(), QList<C>{C::tessaly});
    screen.openAiModels();
    EXPECT_EQ(screen.selected(), C::aiModels);
    // Selection and highlight are separate: the page changes to AI Models, but the filter still
    // hides its tile.
    EXPECT_EQ(screen.highlightedCategory(), std::nullopt);
    EXPECT_EQ(screen.currentPage()->objectName(), QStringLiteral("stub_aiModels"));
}

TEST(SettingsScreen, ClickingATileShowsItsPage)
{
    CountingFactory pages;
    SettingsScreen screen(std::nullopt, pages.factory());
    screen.resize(1100, 700);
    // A simulated mouse click goes to a position inside the tile, so the screen gets a real size
    // and is shown first.
    screen.show();
    QTest::mouseClick(screen.tile(C::privacyTelemetry), Qt::LeftButton);
    EXPECT_EQ(screen.selected(), C::privacyTelemetry);
    EXPECT_TRUE(screen.tile(C::privacyTelemetry)->isSelected());
    EXPECT_FALSE(screen.tile(C::general)->isSelected());
    EXPECT_EQ(screen.currentPage()->objectName(), QStringLiteral("stub_privacyTelemetry"));
}

TEST(SettingsScreen, OpenerUsesTheWindowsHostAndReusesAnOpenWindow)
{
    QWidget window;
    auto* inner = new QWidget(&window);
    auto* deeper = new QWidget(inner);
    // The host is looked up from the widget's surroundings. None is installed yet, so the call
    // returns null and opens nothing.
    EXPECT_EQ(openSettingsScreen(deeper, C::naming), nullptr) << "no host, no window";

    // As in the program, where the first window installs it: a dialog is kept
    // inside its window's screen, which here is narrower than the window.
    DialogPlacement::install();
    CountingFactory pages;
    SettingsScreenHost::install(&window, pages.factory());
    window.resize(1280, 720);
    window.show();
    // Opened from a widget two levels down: the host installed on the window is found, and the
    // window becomes the parent.
    SettingsScreen* first = openSettingsScreen(deeper, C::naming);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), &window);
    EXPECT_TRUE(first->isModal() || first->windowModality() != Qt::NonModal);
    EXPECT_EQ(first->selected(), C::naming);
    // Width and height that the window manager adds around the dialog. They are taken off the
    // available screen area so that the dialog fits together with its frame.
    const QSize frame = first->frameGeometry().size() - first->size();
    // sizeFor asks for 1100 x 640 here, and boundedTo lowers either side that the screen cannot
    // hold. The expectation thus fits both large and small test screens.
    EXPECT_EQ(first->size(),
              SettingsScreen::sizeFor(QSize(1280, 720)).boundedTo(first->screen()->availableGeometry().size() - frame));

    SettingsScreen* second = openSettingsScreen(inner, C::library);
    // Opening again while the window is up gives the same object and moves it to the newly
    // requested category.
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->selected(), C::library);

    QPointer<SettingsScreen> closed(first);
    first->closeButton()->click();
    // Closing deletes the window, but later through the event loop. The guarded pointer turns null
    // at that moment, and polling lets it happen.
    QTRY_VERIFY_WITH_TIMEOUT(closed.isNull(), 2000);
    SettingsScreen* reopened = openSettingsScreen(inner);
    ASSERT_NE(reopened, nullptr);
    // No category was passed this time. Had the earlier window been kept, Library would still be
    // selected.
    EXPECT_EQ(reopened->selected(), C::general) << "reopening starts from the opener's category";
    EXPECT_EQ(reopened->searchText(), QString());
    reopened->reject();
}

TEST(SettingsScreen, APageOpenedFromItGoesOverTheWindowsPagesAndClosesIt)
{
    // As in the program: the window holds its page stack, and the settings
    // window opens beside the stack, not inside it.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* stack = new PageStack(&window);
    column->addWidget(stack);
    auto* home = new QWidget;
    // The opener must sit inside the stack, since the settings window is opened from this page.
    stack->setFirstPage(home);
    CountingFactory pages;
    SettingsScreenHost::install(&window, pages.factory());
    window.resize(1280, 720);
    window.show();

    QPointer<SettingsScreen> settings(openSettingsScreen(home, SettingsCategory::about));
    ASSERT_TRUE(settings);
    auto* support = new QLabel(QStringLiteral("Support"));
    // True means that the page was placed. The function is called to build it, and the stack takes
    // the page in.
    EXPECT_TRUE(settings->openPageOverWindow([support] { return support; }));
    // The new page belongs to the window's own stack, so it outlives the settings window that
    // opened it.
    EXPECT_EQ(PageStack::of(support), stack);
    QTRY_VERIFY_WITH_TIMEOUT(settings.isNull(), 2000);

    // A window without pages builds nothing.
    QWidget bare;
    // This window has a settings host but no PageStack, so the settings can open while a page over
    // the window cannot.
    SettingsScreenHost::install(&bare, pages.factory());
    bare.show();
    QPointer<SettingsScreen> lone(openSettingsScreen(&bare));
    ASSERT_TRUE(lone);
    bool built = false;
    EXPECT_FALSE(lone->openPageOverWindow([&built] {
        built = true;
        return new QWidget;
    }));
    // The builder must not run when there is nowhere to put the page, since the widget it returns
    // would have no owner.
    EXPECT_FALSE(built);
}

TEST(SettingsPageColumn, ASectionHiddenByChoiceTakesItsGapWithIt)
{
    SettingsPageColumn page(nullptr, 16);
    QWidget* sections[3];
    for (QWidget*& s : sections) {
        s = new QWidget;
        // Fixed heights keep the column from stretching the sections, so the distance between two
        // of them is purely the gap.
        s->setFixedHeight(40);
    }
    // Hidden explicitly before it is added. The other two are not visible yet either, but just
    // because their parent has not been shown, and the column has to tell these cases apart.
    sections[1]->setVisible(false);
    for (QWidget* s : sections)
        page.addSection(s);
    page.resize(400, 600);
    page.show();
    QCoreApplication::processEvents();
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A section in rows 0
    // to 39 followed by one starting at row 56 gives 56 - 39 - 1 = 16.
    const auto gapAfterFirst = [&] { return sections[2]->geometry().top() - sections[0]->geometry().bottom() - 1; };
    // One gap of 16, not the 32 that would result if the hidden section kept its own.
    EXPECT_EQ(gapAfterFirst(), 16);

    sections[1]->setVisible(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(sections[1]->geometry().top() - sections[0]->geometry().bottom() - 1, 16);
    EXPECT_EQ(sections[2]->geometry().top() - sections[1]->geometry().bottom() - 1, 16);

    sections[1]->setVisible(false);
    QCoreApplication::processEvents();
    // Hiding a section again after it was laid out must close the gap in the same way as hiding it
    // beforehand.
    EXPECT_EQ(gapAfterFirst(), 16);
}

TEST(SettingsScreen, DialogSizeFollowsTheWindow)
{
    EXPECT_EQ(SettingsScreen::sizeFor(QSize(1280, 720)), QSize(1100, 640));
    // The height has a lower limit: a window 500 high still gets a dialog of 560, taller than the
    // window itself.
    EXPECT_EQ(SettingsScreen::sizeFor(QSize(800, 500)).height(), 560);
    // On a large window both sides stop growing, at 1100 wide and 860 high.
    EXPECT_EQ(SettingsScreen::sizeFor(QSize(2560, 1440)), QSize(1100, 860));
}

TEST(SettingsBlocks, ResponsiveRowStacksBelow480)
{
    ResponsiveLabeledRow row(QStringLiteral("Theme"), new QLabel(QStringLiteral("control")));
    // Checks both sides of the limit: 479 stacks and 480 does not. Going down to 300 afterwards
    // shows that the row can switch back.
    row.resize(479, 60);
    row.show();
    EXPECT_TRUE(row.isStacked());
    row.resize(480, 60);
    EXPECT_FALSE(row.isStacked());
    row.resize(300, 60);
    EXPECT_TRUE(row.isStacked());
}

// A choice that fills its row takes the row's width beside (or under) its label;
// a fixed one keeps its own.
TEST(SettingsBlocks, AFillChoiceTakesTheRowsWidth)
{
    const QList<ChoiceItem> items{{0, QStringLiteral("Keep in its folder  \u00b7  Example Show - S01E01.mkv"), {}}};
    // One width on each side of the 480 limit, so the box is measured both beside its label and
    // under it.
    for (const int width : {700, 400}) {
        SCOPED_TRACE(width);
        ResponsiveLabeledRow fill(QStringLiteral("TV episodes"), new ChoiceBox(
                                                                     items, 0, [](QVariant) {}, PelComboWidth::fill));
        fill.resize(width, 80);
        fill.show();
        QTRY_VERIFY(fill.isStacked() == (width < 480));
        QCoreApplication::processEvents();
        auto* box = fill.findChild<ChoiceBox*>();
        // Beside the label, 180 for the label and 8 for the gap are taken off: 700 - 180 - 8 =
        // 512. Stacked, the box gets the full 400.
        const int room = width < 480 ? width : width - 180 - 8;
        // Two pixels are allowed for rounding and frames.
        EXPECT_GE(box->width(), room - 2);
    }
    ResponsiveLabeledRow fixed(QStringLiteral("Theme"), new ChoiceBox(
                                                            items, 0, [](QVariant) {}, PelComboWidth::compact));
    fixed.resize(700, 80);
    fixed.show();
    QCoreApplication::processEvents();
    // The same long item in a row of the same width stays below 300, so the width above comes from
    // the fill setting and not from the text.
    EXPECT_LT(fixed.findChild<ChoiceBox*>()->width(), 300);
}

// Stands in for the naming side of the program. Regenerations are counted so that tests can tell a
// real change from a mere read; the other two notifications do nothing.
struct CountingNaming : NamingChangeHandler {
    QCoro::Task<> regenerateNames() override
    {
        ++regenerations;
        co_return;
    }
    void invalidateComplianceCache() override {}
    void clearComplianceReport() override {}
    int regenerations = 0;
};

// Works on a real preference file in a temporary folder. The settings are declared last because
// they are built from the store, the naming handler, the theme and the secure store, and must be
// destroyed before them.
class SettingsPagesTest : public ::testing::Test {
protected:
    SettingsPagesTest()
        : store(PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")))),
          settings(*store, naming, {&theme, nullptr, &secure})
    {}

    // The scale controller stays null unless a test passes one in, so the page also has to work
    // without it.
    GeneralSettingsPage::Deps generalDeps(UiScaleController* scale = nullptr)
    {
        GeneralSettingsPage::Deps deps;
        deps.settings = &settings;
        deps.uiScale = scale;
        return deps;
    }

    test::TempDir dir;
    std::unique_ptr<PreferencesStore> store;
    ThemeState theme;
    CountingNaming naming;
    test::InMemorySecureStore secure;
    AppSettings settings;
};

TEST_F(SettingsPagesTest, GeneralOnlineModeAndTvdbWarning)
{
    // Stored before the page is built, so that it starts online with TheTVDB in use and the
    // warning hidden.
    syncWait(BoolPreference("use_tvdb").store(*store, true));
    GeneralSettingsPage page(generalDeps());
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(page.onlineSwitch()->isChecked());
    EXPECT_FALSE(page.tvdbWarning()->isVisible());

    page.onlineSwitch()->click();
    // The page redraws once both writes are done, after the store already holds them.
    QTRY_VERIFY_WITH_TIMEOUT(page.onlineLabel()->text().startsWith(QStringLiteral("Offline mode")), 2000);
    // Going offline switches TheTVDB off too; one click writes both keys.
    EXPECT_EQ(BoolPreference("use_tvdb").stored(*store), false);
    EXPECT_EQ(BoolPreference("use_online_mode").stored(*store), false);
    // The page follows once the write has finished.
    QTRY_VERIFY_WITH_TIMEOUT(page.onlineLabel()->text().startsWith(QStringLiteral("Offline mode")), 2000);
    EXPECT_FALSE(page.tvdbWarning()->isVisible()) << "offline: no TheTVDB warning";

    page.onlineSwitch()->click();
    QTRY_COMPARE_WITH_TIMEOUT(BoolPreference("use_online_mode").stored(*store), std::optional<bool>(true), 2000);
    // Back online with TheTVDB still off is the one combination here that shows the warning.
    QTRY_VERIFY_WITH_TIMEOUT(page.tvdbWarning()->isVisible(), 2000);
    EXPECT_EQ(BoolPreference("use_tvdb").stored(*store), false) << "nothing turns itself back on";

    page.tvdbButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(BoolPreference("use_tvdb").stored(*store), std::optional<bool>(true), 2000);
    // The button turns TheTVDB on again, which removes the reason for the warning.
    QTRY_VERIFY_WITH_TIMEOUT(!page.tvdbWarning()->isVisible(), 2000);
}

TEST_F(SettingsPagesTest, GeneralPaletteGovernsTheAccentChoice)
{
    GeneralSettingsPage page(generalDeps());
    page.resize(900, 700);
    page.show();
    EXPECT_TRUE(page.accentChoice()->isEnabled());
    EXPECT_FALSE(page.accentNote()->isVisible());
    EXPECT_FALSE(page.varyAccentsRow()->isVisible());

    // Finds an entry by its stored id and not by its position, so the order of the palettes may
    // change. An id that is not in the list chooses nothing, and the checks that follow would time
    // out.
    const auto choose = [&](const QString& id) {
        const QList<ChoiceItem>& items = page.paletteChoice()->items();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].value.toString() == id)
                page.paletteChoice()->choose(i);
    };
    choose(QStringLiteral("seed"));
    QTRY_COMPARE_WITH_TIMEOUT(settings.colorPalette(), QStringLiteral("seed"), 2000);
    // With the "seed" palette the accent is still the user's choice, and the row for varying
    // accents appears as well.
    QTRY_VERIFY_WITH_TIMEOUT(page.varyAccentsRow()->isVisible(), 2000);
    EXPECT_TRUE(page.accentChoice()->isEnabled());

    QString own;
    // Looks for a palette that fixes its own accent instead of naming one here. The loop does not
    // stop at the first match, so the last one in the list is used.
    for (const ChoiceItem& item : page.paletteChoice()->items())
        if (item.value.toString() != QLatin1String("seed") && item.value.toString() != QLatin1String("default") &&
            !accentSchemeChoiceEnabled(item.value.toString()))
            own = item.value.toString();
    ASSERT_FALSE(own.isEmpty()) << "a palette with its own accent";
    choose(own);
    QTRY_COMPARE_WITH_TIMEOUT(settings.colorPalette(), own, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!page.accentChoice()->isEnabled(), 2000);
    // The note explains the disabled accent choice, so the two change together.
    EXPECT_TRUE(page.accentNote()->isVisible());
    EXPECT_FALSE(page.varyAccentsRow()->isVisible());
}

TEST_F(SettingsPagesTest, GeneralUiScaleRow)
{
    UiScaleController scale;
    GeneralSettingsPage page(generalDeps(&scale));
    EXPECT_EQ(page.scaleLabel()->text(), QStringLiteral("100%"));
    page.scaleSlider()->setValue(0);
    // Position 0 stands for 60% and position 28 for 200%. That is 1.4 over 28 positions, or 5%
    // each if they are evenly spaced.
    EXPECT_DOUBLE_EQ(scale.value(), 0.6);
    EXPECT_EQ(page.scaleLabel()->text(), QStringLiteral("60%"));
    page.scaleSlider()->setValue(28);
    EXPECT_DOUBLE_EQ(scale.value(), 2.0);
    qobject_cast<QToolButton*>(page.scaleResetButton())->click();
    EXPECT_DOUBLE_EQ(scale.value(), 1.0);
    EXPECT_EQ(page.scaleLabel()->text(), QStringLiteral("100%"));
    EXPECT_EQ(GeneralSettingsPage::scaleText(1.25), QStringLiteral("125%"));
}

TEST_F(SettingsPagesTest, NamingPresetAndLayoutNotes)
{
    // An id this program does not know, as a newer one could have stored it. The page must say so
    // and not show the description of some other preset.
    syncWait(TextPreference("naming_preset").store(*store, QStringLiteral("from_a_newer_version")));
    NamingSettingsPage page(&settings);
    page.resize(900, 700);
    page.show();
    EXPECT_EQ(page.presetDescription()->text(), QStringLiteral("Unknown preset."));

    const auto chooseMovie = [&](MovieFolderLayout layout) {
        const QList<ChoiceItem>& items = page.movieLayoutChoice()->items();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].value.toInt() == int(layout))
                page.movieLayoutChoice()->choose(i);
        // Two waits are needed: the settings change first, and the page redraws itself afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(settings.folderLayouts().movie, layout, 2000);
        // The page follows once the write has finished.
        QTRY_COMPARE_WITH_TIMEOUT(page.movieLayoutChoice()->selectedValue().toInt(), int(layout), 2000);
        // An entry's text has an example path after its first separator. The example line must end
        // with that same path, so the two cannot drift apart.
        EXPECT_TRUE(page.movieExample()->text().endsWith(
            page.movieLayoutChoice()->currentText().section(QStringLiteral("  \u00b7  "), 1)));
    };
    chooseMovie(MovieFolderLayout::genreTitle);
    QTRY_COMPARE_WITH_TIMEOUT(naming.regenerations, 1, 2000);
    // Genre is part of the path, so the genre note shows; the film still has its own folder, so
    // the other note stays hidden.
    EXPECT_TRUE(page.genreNote()->isVisible());
    EXPECT_FALSE(page.noFilmFolderNote()->isVisible());
    EXPECT_EQ(page.movieExample()->text(),
              QStringLiteral("Films go to: Movies / Genre / My Movie (2020) / My Movie (2020).mkv"));
    chooseMovie(MovieFolderLayout::genre);
    EXPECT_TRUE(page.genreNote()->isVisible());
    // This layout puts films straight into the genre folder, so the note about the missing film
    // folder joins the genre note.
    EXPECT_TRUE(page.noFilmFolderNote()->isVisible());
    EXPECT_FALSE(page.yearNote()->isVisible());
    // Movie and TV layouts are saved together as one value, so a movie change must carry the TV
    // half along untouched.
    EXPECT_EQ(settings.folderLayouts().tv, TvFolderLayout::inPlace) << "the other half unchanged";

    // A post-rename box stores its own key.
    QCheckBox* subtitles = page.postRenameBoxes().at(2);
    ASSERT_TRUE(subtitles->isChecked());
    subtitles->click();
    QTRY_COMPARE_WITH_TIMEOUT(BoolPreference("rename_subtitles_with_video").stored(*store), std::optional<bool>(false),
                              2000);
    // This fixture does not flush when it is torn down, so the write is finished here while the
    // folder still exists.
    syncWait(store->flush());
}

TEST_F(SettingsPagesTest, SecurityPrivacyStoresBothOptInsAtOnce)
{
    // Both callbacks do nothing, and the first one is a coroutine that finishes at once. The test
    // thus sees the opt-in flags and no real reporting.
    TelemetryService telemetry([](bool) -> QCoro::Task<> { co_return; }, [](bool) {});
    int opened = 0;
    SecurityPrivacyPage page({&telemetry, store.get(), {}, [&opened] {
                                  ++opened;
                                  return new QLabel(QStringLiteral("full security settings"));
                              }});
    page.resize(900, 700);
    page.show();
    EXPECT_FALSE(page.crashSwitch()->isChecked());
    page.crashSwitch()->click();
    QTRY_COMPARE_WITH_TIMEOUT(telemetry.crashOptIn(), true, 2000);
    EXPECT_EQ(BoolPreference("crash_reporting_opt_in").stored(*store), true);
    // The telemetry switch was not touched, but its key is stored as well, with the value false
    // and not left absent.
    EXPECT_EQ(BoolPreference("telemetry_opt_in").stored(*store), false);

    page.openSecurityButton()->click();
    ASSERT_NE(page.securitySettings(), nullptr);
    EXPECT_TRUE(page.securitySettings()->isVisible());
    // Closing just puts the screen away. Opening it again must reuse the widget, so the counter
    // stays at one.
    page.closeSecuritySettings();
    page.openSecurityButton()->click();
    EXPECT_EQ(opened, 1) << "the full screen is built once";
}

// The values a user changes on the General, Naming and Security & Privacy
// pages act at once and are what the next run starts from.
TEST_F(SettingsPagesTest, ChangesActAtOnceAndAreWhatTheNextRunReads)
{
    const auto chooseValue = [](ChoiceBox* box, const QString& value) {
        const QList<ChoiceItem>& items = box->items();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].value.toString() == value)
                box->choose(i);
    };
    TelemetryService telemetry([](bool) -> QCoro::Task<> { co_return; }, [](bool) {});
    // Loads the opt-ins from the still empty store, as the program does at start-up, before a page
    // shows them.
    syncWait(telemetry.init(*store));
    QString preset;
    {
        // The pages live in this block only, so nothing they hold can reach the second run below.
        GeneralSettingsPage general(generalDeps());
        NamingSettingsPage naming(&settings);
        SecurityPrivacyPage privacy({&telemetry, store.get(), {}, {}});
        // Picks the mode that is not active now. Choosing the current one would change nothing and
        // prove nothing.
        const QString darkOrLight =
            theme.choice().mode == Brightness::Light ? QStringLiteral("dark") : QStringLiteral("light");
        const Brightness wanted = darkOrLight == QLatin1String("light") ? Brightness::Light : Brightness::Dark;
        chooseValue(general.themeChoice(), darkOrLight);
        QTRY_COMPARE_WITH_TIMEOUT(theme.choice().mode, wanted, 2000);

        // Takes any preset other than the current one, without tying the test to a name; the last
        // such entry wins.
        for (const ChoiceItem& item : naming.presetChoice()->items())
            if (item.value.toString() != settings.namingPreset())
                preset = item.value.toString();
        ASSERT_FALSE(preset.isEmpty());
        chooseValue(naming.presetChoice(), preset);
        QTRY_COMPARE_WITH_TIMEOUT(settings.namingPreset(), preset, 2000);
        // The local page named naming hides the fixture's handler, so the handler has to be
        // reached through this.
        QTRY_COMPARE_WITH_TIMEOUT(this->naming.regenerations, 1, 2000);

        privacy.crashSwitch()->click();
        QTRY_COMPARE_WITH_TIMEOUT(telemetry.crashOptIn(), true, 2000);
    }
    const Brightness chosenMode = theme.choice().mode;
    // The second store reads the same file, so the writes must be on disk before it is loaded.
    syncWait(store->flush());

    // The next run: a store read from the same file and the holders start-up fills.
    std::unique_ptr<PreferencesStore> next = PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")));
    ThemeState nextTheme;
    CountingNaming nextNaming;
    AppSettings nextSettings(*next, nextNaming, {&nextTheme, nullptr, &secure});
    // The theme holder does not fill itself from the settings; start-up hands it the stored
    // choice, and this line does the same.
    nextTheme.setChoice(nextSettings.storedThemeChoice());
    TelemetryService nextTelemetry([](bool) -> QCoro::Task<> { co_return; }, [](bool) {});
    syncWait(nextTelemetry.init(*next));
    EXPECT_EQ(nextTheme.choice().mode, chosenMode);
    EXPECT_EQ(nextSettings.namingPreset(), preset);
    EXPECT_TRUE(nextTelemetry.crashOptIn());

    GeneralSettingsPage::Deps deps;
    deps.settings = &nextSettings;
    GeneralSettingsPage general(std::move(deps));
    NamingSettingsPage naming(&nextSettings);
    SecurityPrivacyPage privacy({&nextTelemetry, next.get(), {}, {}});
    // The new pages must show the stored values as well, not just the holders behind them.
    EXPECT_EQ(general.themeChoice()->selectedValue().toString(),
              chosenMode == Brightness::Light ? QStringLiteral("light") : QStringLiteral("dark"));
    EXPECT_EQ(naming.presetChoice()->selectedValue().toString(), preset);
    EXPECT_TRUE(privacy.crashSwitch()->isChecked());
    // Filling the choice boxes with stored values must not count as a change by the user;
    // otherwise each start would rebuild the names.
    EXPECT_EQ(nextNaming.regenerations, 0) << "reading the settings regenerates nothing";
}

}  // namespace
}  // namespace pel

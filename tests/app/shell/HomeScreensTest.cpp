// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/control/AppController.h"
#include "app/settings/AppSettings.h"
#include "app/settings/PreferencesStore.h"
#include "app/settings/ui/SettingsScreen.h"
#include "app/shell/FirstRunSetup.h"
#include "app/shell/HomeCardLayout.h"
#include "app/shell/ui/CustomizeDashboardDialog.h"
#include "app/shell/ui/HomeView.h"
#include "app/shell/ui/OnboardingScreen.h"
#include "core/settings/PreferenceKey.h"
#include "views/setup/ui/SetupChoiceCard.h"
#include "app/shell/ui/ProgramScreens.h"
#include "app/shell/ui/RetentionPrompt.h"
#include "app/shell/ui/ShellIcons.h"
#include "app/shell/ui/TermsAgreementScreen.h"
#include "views/docs/ui/MarkdownView.h"
#include "core/diag/TelemetryService.h"
#include "core/log/Log.h"
#include "core/theme/ThemeCatalog.h"
#include "core/theme/ThemeState.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/PageStack.h"
#include "core/ui/ToggleSwitch.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QSlider>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace pel::app {
namespace home_screens_test {

// Exercises the home screen, the dashboard editor, the first-run wizard and the terms screen as
// real widgets, mostly through clicks and key presses. entriesText writes a card layout as
// id:visible:order:size, so that whole layouts can be compared as strings. SetupFixture and
// HomeFixture own the stores and themes that the screens point to, so a screen has to go before
// its fixture. A click may start work that ends in a later turn of the event loop, which is why
// many checks wait or let queued work run first. The last test saves pictures and compares
// nothing.
QString entriesText(const QList<HomeCardEntry>& entries)
{
    QStringList out;
    for (const HomeCardEntry& e : entries)
        out << QStringLiteral("%1:%2:%3:%4").arg(e.id).arg(e.visible ? 1 : 0).arg(e.order).arg(e.size);
    return out.join(QLatin1Char(' '));
}

TEST(HomeCardLayoutRead, StoredLayoutsAreReadForgivingly)
{
    const QString defaults = QStringLiteral("sortbay:1:0:standard vestibra:1:1:standard track_record:1:2:standard");
    struct Case {
        std::optional<QString> stored;
        QString expected;
    };
    // Input of the wrong shape gives the whole default list: text that is no JSON, an object in
    // place of the array, a missing id, or a field of the wrong type. An unknown id is passed
    // over, and null counts as absent. A card missing from the list gets the number of entries
    // already there as its order: after sortbay at 5 and vestibra at 7, track_record gets 2 and so
    // sorts first.
    const QList<Case> cases = {
        {std::nullopt, defaults},
        {QStringLiteral(R"([{"id":"track_record","order":0},{"id":"sortbay","visible":false,"order":1}])"),
         QStringLiteral("track_record:1:0:standard sortbay:0:1:standard vestibra:1:2:standard")},
        {QStringLiteral(R"([{"id":"nothing","order":0}])"), defaults},
        {QStringLiteral(R"({"id":"sortbay"})"), defaults},
        {QStringLiteral(R"([{"id":"sortbay","order":"1"}])"), defaults},
        {QStringLiteral(R"([{"id":"sortbay","visible":"yes"}])"), defaults},
        {QStringLiteral(R"([{"order":1}])"), defaults},
        {QStringLiteral("not json"), defaults},
        {QStringLiteral(R"([{"id":"sortbay","order":5},{"id":"vestibra","order":7,"size":"large"}])"),
         QStringLiteral("track_record:1:2:standard sortbay:1:5:standard vestibra:1:7:large")},
        {QStringLiteral(R"([{"id":"sortbay","visible":null,"order":null,"size":null}])"),
         QStringLiteral("sortbay:1:0:standard vestibra:1:1:standard track_record:1:2:standard")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entriesText(decodeHomeCardLayout(c.stored)), c.expected)
            << c.stored.value_or(QStringLiteral("<none>")).toStdString();
    // Uses the case with gaps in the order and a large card, since a default layout would come
    // back the same even if the stored text were ignored.
    EXPECT_EQ(entriesText(decodeHomeCardLayout(encodeHomeCardLayout(decodeHomeCardLayout(cases[8].stored)))),
              cases[8].expected)
        << "the stored form reads back";
}

TEST(HomeGrid, ColumnsFocusStepsAndBadges)
{
    // The second column starts at exactly 640 pixels, so both sides of that border are checked.
    EXPECT_EQ(homeGridColumns(639), 1);
    EXPECT_EQ(homeGridColumns(640), 2);
    struct Step {
        int focus, dx, dy, columns, count, expected;
    };
    // The results follow focus + dx + dy * columns, and a target outside the cards leaves the
    // focus where it is. From card 1, "down" in two columns aims at 1 + 2 = 3, past the last index
    // 2, so 1 stays. With no cards at all the focus remains -1.
    const Step steps[] = {
        {-1, 1, 0, 2, 3, 0},  // no focus: the first card gets it
        {1, 0, 1, 2, 3, 1},   // "down" from the second card of three: nothing below
        {1, 1, 0, 2, 3, 2},   // "right" from the last column goes to the next row
        {0, 0, 1, 2, 3, 2},  {2, 0, -1, 2, 3, 0}, {0, -1, 0, 2, 3, 0}, {2, 1, 0, 1, 3, 2}, {-1, 0, 1, 2, 0, -1},
    };
    for (const Step& s : steps)
        EXPECT_EQ(homeFocusAfterStep(s.focus, s.dx, s.dy, s.columns, s.count), s.expected)
            << s.focus << " " << s.dx << "," << s.dy;
    // The badge has room for one digit, so 10 and 42 both read "9+", and 0 gives an empty text.
    // The tool tip below still tells the exact number.
    const std::pair<int, const char*> badges[] = {{0, ""}, {1, "1"}, {9, "9"}, {10, "9+"}, {42, "9+"}};
    for (const auto& [count, text] : badges)
        EXPECT_EQ(supportBadgeText(count), QString::fromLatin1(text)) << count;
    EXPECT_EQ(supportToolTip(0), QStringLiteral("Support & feature requests"));
    EXPECT_EQ(supportToolTip(10), QStringLiteral("Support — 10 case(s) have a new reply"));
}

class CountingNaming final : public NamingChangeHandler {
public:
    QCoro::Task<> regenerateNames() override
    {
        // Counted before the possible throw, so a failed attempt shows up in the number as well.
        ++regenerations;
        if (fail)
            throw PelError(QStringLiteral("The naming rules could not be saved"));
        co_return;
    }
    void invalidateComplianceCache() override { ++invalidations; }
    void clearComplianceReport() override {}
    int regenerations = 0;
    int invalidations = 0;
    bool fail = false;
};

// Peers that take every server and channel without a word.
OnboardingScreen::Peers quietPeers()
{
    // The peers are plain function members, so a test can take this set and replace just the one
    // it wants to observe.
    OnboardingScreen::Peers peers;
    peers.addServer = [](QString, QString, QString, QString) -> QCoro::Task<> { co_return; };
    peers.setChannel = [](UpdateChannel) -> QCoro::Task<> { co_return; };
    return peers;
}

// Walks the wizard to `step` as the user does: each page is built when first shown.
void walkTo(OnboardingScreen& screen, SetupStep step)
{
    // Also stops at the finish step, so a step that the current choices leave out ends in a failed
    // assertion and not in an endless loop. The assertion returns from this helper alone; the
    // calling test goes on.
    while (screen.currentStep() != step && screen.currentStep() != SetupStep::finish)
        screen.goNext();
    ASSERT_EQ(screen.currentStep(), step);
}

// The order of the members matters: the folder is made first and removed last, and `settings`,
// which refers to the store, the naming handler and the theme, is destroyed before them.
struct SetupFixture {
    test::TempDir dir;
    std::unique_ptr<PreferencesStore> store;
    ThemeState theme;
    CountingNaming naming;
    std::unique_ptr<AppSettings> settings;
    int onboardingChanges = 0;

    explicit SetupFixture(bool brokenStore = false)
    {
        QString path = dir.filePath(QStringLiteral("preferences.json"));
        // A regular file stands where the folder of the preferences should be, so nothing can be
        // written at this path. Loading still gives a store, and the failure comes with the first
        // write.
        if (brokenStore)
            path = dir.write(QStringLiteral("blocker"), "file") + QStringLiteral("/preferences.json");
        store = PreferencesStore::load(path);
        AppSettings::Links l;
        l.theme = &theme;
        settings = std::make_unique<AppSettings>(*store, naming, l);
    }
    FirstRunLinks links()
    {
        FirstRunLinks l;
        l.theme = &theme;
        // Counts the reports that onboarding has changed, so a test can tell a finished setup from
        // one that stopped halfway.
        l.onboardingChanged = [this] { ++onboardingChanges; };
        return l;
    }
};

// `layout` is built from the preferences and therefore has to stay below `prefs`. The controller
// gets no database, since these screens are tested on preferences and theme alone.
struct HomeFixture {
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    AppController controller{nullptr, nullptr};
    ThemeState theme;
    HomeCardLayout layout{*prefs};
    QStringList opened;
    QStringList shortcuts;
    int unseen = 0;

    std::unique_ptr<HomeView> make()
    {
        HomeView::Links l;
        l.controller = &controller;
        l.theme = &theme;
        l.layout = &layout;
        // Reads `unseen` when the view asks, so a test sets it before make().
        l.unseenSupportReplies = [this] { return unseen; };
        l.openTool = [this](const QString& id) { opened << id; };
        l.showKeyboardShortcuts = [this](std::optional<QString> section) {
            shortcuts << section.value_or(QStringLiteral("<none>"));
        };
        auto view = std::make_unique<HomeView>(std::move(l));
        // At 1000 pixels the home shows two columns, which the focus steps in the keyboard test
        // rely on.
        view->resize(1000, 700);
        view->show();
        return view;
    }
};

TEST(HomeViewScreen, KeyboardMovesTheFocusOverTheShownCardsAndEnterOpensThem)
{
    HomeFixture f;
    // Track Record first by layout order.
    test::await(f.layout.save({{QStringLiteral("sortbay"), true, 1, QStringLiteral("standard")},
                               {QStringLiteral("vestibra"), true, 2, QStringLiteral("standard")},
                               {QStringLiteral("track_record"), true, 0, QStringLiteral("standard")}}));
    auto view = f.make();
    ASSERT_EQ(view->cards().size(), 3);
    EXPECT_EQ(view->columns(), 2);
    // Nothing has the focus yet, so Enter falls back to the first shown card. That is
    // track_record, because the saved layout gives it order 0; in the default order it would be
    // sortbay.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(f.opened, QStringList{QStringLiteral("track_record")})
        << "Enter without focus opens the first shown card";
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->focusedCard(), 0) << "the first arrow only gives the focus";
    // This moves the focus from card 0 to card 1. "Down" would then need a card 3, and with three
    // cards there is none.
    QTest::keyClick(view.get(), Qt::Key_Right);
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->focusedCard(), 1) << "nothing below the second card";
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->focusedCard(), 2);
    EXPECT_TRUE(view->cards()[2]->isEmphasised());
    QTest::keyClick(view.get(), Qt::Key_Enter);
    EXPECT_EQ(f.opened.last(), QStringLiteral("vestibra"));
    QTest::keyClick(view.get(), Qt::Key_Question, Qt::ShiftModifier);
    EXPECT_EQ(f.shortcuts, QStringList{QStringLiteral("Dashboard")});
    // The click opens the card under the mouse, whatever card the keyboard focus is on.
    QTest::mouseClick(view->cards()[1], Qt::LeftButton);
    EXPECT_EQ(f.opened.last(), QStringLiteral("sortbay"));

    // Resizing the open view crosses the border at 640 in both directions, so the columns must be
    // worked out on each resize and not just when the view is built.
    view->resize(639, 700);
    EXPECT_EQ(view->columns(), 1);
    view->resize(640, 700);
    EXPECT_EQ(view->columns(), 2);
}

// The home tells the user when metadata lookups are failing: the strip the
// program gives sits in the home's body, above the tool cards.
TEST(HomeViewScreen, TheLookupStripSitsAboveTheCards)
{
    MemoryPreferences prefs;
    SetupFixture setup;
    ProgramScreenLinks links;
    links.preferences = &prefs;
    // The builder returns a widget without a parent; the home takes it into its own body, where
    // the search by object name finds it.
    links.lookupStateBanner = [] {
        auto* strip = new QLabel(QStringLiteral("Metadata lookups degraded"));
        strip->setObjectName(QStringLiteral("lookupStrip"));
        return strip;
    };
    // The screen builder hands over a new widget without a parent, so the test owns it and has to
    // delete it.
    std::unique_ptr<QWidget> home(programGateScreens(*setup.settings, links, {}).home());
    home->resize(1000, 700);
    home->show();
    auto* strip = home->findChild<QLabel*>(QStringLiteral("lookupStrip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    auto* homeView = qobject_cast<HomeView*>(home.get());
    ASSERT_TRUE(homeView && !homeView->cards().isEmpty());
    // The strip and the cards may have different parents, so their own y values cannot be
    // compared. Both corners are first mapped into the home.
    EXPECT_LT(strip->mapTo(home.get(), QPoint()).y(), homeView->cards().first()->mapTo(home.get(), QPoint()).y());
}

TEST(HomeViewScreen, CardsPushTheirScreensOverTheHome)
{
    MemoryPreferences prefs;
    SetupFixture setup;
    ProgramScreenLinks links;
    links.preferences = &prefs;
    int built = 0;
    // Screens are registered under the id of the tool card that opens them. The counter shows that
    // the screen is built when its card is clicked, and just once.
    links.screens.insert(QStringLiteral("vestibra"), [&built]() -> QWidget* {
        ++built;
        return new QLabel(QStringLiteral("storage"));
    });
    links.screens.insert(QStringLiteral("sortbay"), [] { return nullptr; });  // a builder that gave up
    QWidget window;
    auto* pages = new PageStack(&window);
    pages->setFirstPage(programGateScreens(*setup.settings, links, {}).home());
    auto* home = qobject_cast<HomeView*>(pages->firstPage());
    ASSERT_NE(home, nullptr);
    pages->resize(1000, 700);
    window.resize(1000, 700);
    window.show();
    // Collects the titles of the notice bars in the window, to show that a builder without a
    // result does not raise a message either.
    auto notices = [&] {
        QStringList titles;
        for (NoticeBar* bar : window.findChildren<NoticeBar*>())
            titles << bar->title();
        return titles;
    };

    ToolCard* storage = nullptr;
    ToolCard* sortbay = nullptr;
    // Looks the cards up by tool id, so the test does not depend on the order of the default
    // layout.
    for (ToolCard* card : home->cards()) {
        if (card->tool().id == QStringLiteral("vestibra"))
            storage = card;
        if (card->tool().id == QStringLiteral("sortbay"))
            sortbay = card;
    }
    ASSERT_TRUE(storage && sortbay);
    // A builder that gave no screen leaves the home where it is.
    QTest::mouseClick(sortbay, Qt::LeftButton);
    EXPECT_EQ(pages->depth(), 1);
    EXPECT_TRUE(notices().isEmpty());
    // Settings is the window's modal dialog, on General, not a page of the stack.
    SettingsScreenHost::install(&window, [](SettingsCategory, SettingsScreen&) { return nullptr; });
    home->links().openSettings();
    // Still one page: opening the settings must leave the stack alone, or closing the dialog would
    // leave an extra page behind.
    EXPECT_EQ(pages->depth(), 1);
    auto* settings = window.findChild<SettingsScreen*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->selected(), SettingsCategory::general);
    // Closed before the next click, since a modal dialog keeps input away from the window below
    // it.
    settings->reject();

    QTest::mouseClick(storage, Qt::LeftButton);
    EXPECT_EQ(built, 1);
    ASSERT_EQ(pages->depth(), 2);
    // The home stays in the stack but is hidden while a page lies on top. Closing that page shows
    // the same home again, without building a new one.
    EXPECT_FALSE(home->isVisible());
    EXPECT_TRUE(PageStack::closePageOf(pages->topPage()));
    EXPECT_EQ(pages->depth(), 1);
    EXPECT_TRUE(home->isVisible());
}

// Runs what the event loop has queued, a few turns deep.
void settle()
{
    // Several turns, because a resumed coroutine may itself queue the next step.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The future is a by-value parameter and so lives in the coroutine's own frame. A capturing lambda
// would tie it to the lambda object, which may be gone before the answer comes.
QCoro::Task<> untilAnswered(QFuture<void> answer)
{
    co_await answer;
}

TEST(HomeViewScreen, OneOriginalsPromptPerWindowWhicheverHomeAsks)
{
    HomeFixture f;
    // One flag for the whole window, shared by the homes that `make` builds. It has to outlive
    // each of them, because a prompt can still be open when its home is destroyed.
    const auto showing = std::make_shared<bool>(false);
    int checks = 0;
    QList<std::shared_ptr<QPromise<void>>> prompts;
    // Builds a home that always finds a pending prompt, so it is the shared flag and not an empty
    // check that holds back the second one.
    const auto make = [&] {
        HomeView::Links l;
        l.controller = &f.controller;
        l.theme = &f.theme;
        l.layout = &f.layout;
        l.unseenSupportReplies = [] { return 0; };
        l.pendingOriginalsPrompt = [&checks]() -> QCoro::Task<std::optional<QString>> {
            ++checks;
            co_return QStringLiteral("transcoder");
        };
        // Stands in for the prompt dialog: each call adds a promise, and finishing that promise
        // plays the user's answer.
        l.showOriginalsPrompt = [&prompts](QWidget*, QString) {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            prompts << promise;
            return untilAnswered(promise->future());
        };
        l.originalsPromptShowing = showing;
        auto view = std::make_unique<HomeView>(std::move(l));
        view->resize(1000, 700);
        view->show();
        return view;
    };

    auto first = make();
    // Had the flag been set only when the prompt appears, a second home shown before that turn
    // would have started a prompt of its own.
    EXPECT_TRUE(*showing) << "set at once, the prompt itself comes after the frame";
    EXPECT_TRUE(prompts.isEmpty());
    settle();
    ASSERT_EQ(prompts.size(), 1);

    // Another home of the same window, or the first shown again, asks nothing while it is open.
    auto second = make();
    first->hide();
    first->show();
    settle();
    EXPECT_EQ(prompts.size(), 1);
    // The flag is looked at before the check runs, so an open prompt also saves the lookup of
    // pending originals.
    EXPECT_EQ(checks, 1);

    // The answer travels through the awaiting coroutine, so the flag clears after some event loop
    // turns and not inside finish().
    prompts[0]->finish();
    settle();
    EXPECT_FALSE(*showing);
    // The view checks on being shown, so hiding and showing it again is enough to start a new
    // round.
    second->hide();
    second->show();
    settle();
    ASSERT_EQ(prompts.size(), 2) << "handled: the check runs again and may name a source";

    // The home closed while its prompt is open: the flag does not stay set.
    second.reset();
    prompts[1]->finish();
    settle();
    // The home that asked no longer exists here. Were the clearing tied to that home, the flag
    // would stay true and later homes could not ask at all.
    EXPECT_FALSE(*showing);
    // Closed before the prompt's turn came: nothing is asked and the flag clears.
    auto third = make();
    // The flag was set as soon as the home was shown, while its prompt was still queued.
    // Destroying the home now has to undo the first and drop the second, so the count stays at 2.
    third.reset();
    settle();
    EXPECT_FALSE(*showing);
    EXPECT_EQ(prompts.size(), 2);
}

TEST(HomeViewScreen, AllCardsHiddenShowsTheEmptyStateAndKeysDoNothing)
{
    HomeFixture f;
    QList<HomeCardEntry> hidden = defaultHomeCardLayout();
    for (HomeCardEntry& e : hidden)
        e.visible = false;
    test::await(f.layout.save(hidden));
    auto view = f.make();
    EXPECT_TRUE(view->emptyStateShown());
    QTest::keyClick(view.get(), Qt::Key_Right);
    QTest::keyClick(view.get(), Qt::Key_Return);
    // With nothing shown there is no index to move to, so the focus keeps its "none" value, and
    // Enter has no first card to fall back on.
    EXPECT_EQ(view->focusedCard(), -1);
    EXPECT_TRUE(f.opened.isEmpty());
    // Saved through the layout object while the view is open; the view updates without being built
    // again.
    test::await(f.layout.save(defaultHomeCardLayout()));
    EXPECT_FALSE(view->emptyStateShown()) << "the view follows the holder";
}

TEST(HomeViewScreen, TheChipSaysWhatIsOffOnceTheControllerIsReady)
{
    struct Case {
        std::optional<bool> online, tvdb;
        QString label;  // empty: no chip
    };
    // Two settings give one label, and being offline wins over the lookup setting. With neither
    // stored, online counts as on and the lookups as off, so a new installation reads "Lookups
    // off".
    const QList<Case> cases = {
        {true, true, {}},
        {true, false, QStringLiteral("Lookups off")},
        {std::nullopt, std::nullopt, QStringLiteral("Lookups off")},
        {false, true, QStringLiteral("Offline")},
        {false, false, QStringLiteral("Offline")},
    };
    for (const Case& c : cases) {
        // Each case gets a new fixture, because a controller that is ready and a stored preference
        // would carry over into the next one.
        HomeFixture f;
        if (c.online)
            f.prefs->values.insert(QStringLiteral("use_online_mode"), *c.online);
        if (c.tvdb)
            f.prefs->values.insert(QStringLiteral("use_tvdb"), *c.tvdb);
        auto view = f.make();
        EXPECT_FALSE(view->chipShown()) << "not before the controller is ready";
        // The preferences have to be in place before markReady(), as the chip is decided when the
        // controller becomes ready.
        f.controller.setPreferences(f.prefs);
        f.controller.markReady();
        EXPECT_EQ(view->chipShown(), !c.label.isEmpty()) << c.label.toStdString();
        if (!c.label.isEmpty()) {
            EXPECT_EQ(view->chipLabel(), c.label);
        }
    }
}

TEST(HomeViewScreen, SupportBadgeAndThemeButtonFollowTheirState)
{
    HomeFixture f;
    // Ten is the first number that the badge shortens, so the badge reads "9+" while the tool tip
    // says 10.
    f.unseen = 10;
    auto view = f.make();
    EXPECT_EQ(view->supportButton()->badge(), QStringLiteral("9+"));
    EXPECT_EQ(view->supportButton()->toolTip(), QStringLiteral("Support — 10 case(s) have a new reply"));
    // The tool tip names the mode that a press would switch to, not the current one. The theme
    // starts dark, so it offers light.
    EXPECT_EQ(view->themeButton()->toolTip(), QStringLiteral("Switch to light mode"));
    f.theme.setThemeMode(Brightness::Light);
    EXPECT_EQ(view->themeButton()->toolTip(), QStringLiteral("Switch to dark mode"));
}

TEST(CustomizeDashboard, TheWorkingCopyIsEditedAndOnlySaveStoresIt)
{
    MemoryPreferences prefs;
    HomeCardLayout layout(prefs);
    {
        CustomizeDashboardDialog dialog(layout);
        // The target is a gap between rows, counted before the entry is taken out. Moving row 0 to
        // gap 3 puts it behind the third row, at index 2, and the orders are numbered again from
        // 0.
        dialog.moveEntry(0, 3);
        EXPECT_EQ(entriesText(dialog.working()),
                  QStringLiteral("vestibra:1:0:standard track_record:1:1:standard sortbay:1:2:standard"));
        // Moving up needs no such shift: row 2 to gap 0 lands at index 0, which brings back the
        // starting order.
        dialog.moveEntry(2, 0);
        EXPECT_EQ(entriesText(dialog.working()),
                  QStringLiteral("sortbay:1:0:standard vestibra:1:1:standard track_record:1:2:standard"));
        dialog.setVisibleAt(1, false);
        QCoreApplication::processEvents();
        auto* size = dialog.rows()[1]->findChild<QComboBox*>(QStringLiteral("sizeBox"));
        ASSERT_TRUE(size);
        EXPECT_FALSE(size->isEnabled()) << "a hidden card's size cannot be picked";
        auto* visible = dialog.rows()[1]->findChild<ToggleSwitch*>(QStringLiteral("visibleSwitch"));
        visible->click();
        QCoreApplication::processEvents();
        // The row and its picker are looked up again after the event loop has turned, so the test
        // does not lean on widgets from before the switch was clicked.
        auto* picker = dialog.rows()[1]->findChild<QComboBox*>(QStringLiteral("sizeBox"));
        EXPECT_TRUE(picker->isEnabled());
        EXPECT_EQ(picker->currentText(), QStringLiteral("Standard"));
        // QComboBox sends activated() for a choice made by the user, not for setCurrentIndex, so
        // the signal is emitted by hand. Index 2 is the large size.
        picker->setCurrentIndex(2);
        emit picker->activated(2);
        EXPECT_EQ(dialog.working()[1].size, QStringLiteral("large")) << "the row's size picker edits the copy";
        // Resetting changes the working copy as well. Cancelling afterwards shows that not even
        // the defaults reach the store without Save.
        dialog.resetToDefaults();
        dialog.findChild<QPushButton*>(QStringLiteral("cancelLayout"))->click();
        EXPECT_FALSE(HomeCardLayout::kKey.isSet(prefs)) << "Cancel stores nothing";
    }
    CustomizeDashboardDialog dialog(layout);
    dialog.setVisibleAt(0, false);
    dialog.setSizeAt(2, QStringLiteral("large"));
    // The spy has to exist before the click, because the holder announces the new list during it.
    // The stored preference is checked after a further turn of the event loop.
    QSignalSpy changed(&layout, &HomeCardLayout::changed);
    dialog.findChild<QPushButton*>(QStringLiteral("saveLayout"))->click();
    EXPECT_EQ(changed.count(), 1) << "the holder has the new list at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(entriesText(decodeHomeCardLayout(HomeCardLayout::kKey.stored(prefs))),
              QStringLiteral("sortbay:0:0:standard vestibra:1:1:standard track_record:1:2:large"));
}

// Opened, not run in a nested loop: the call returns with the dialog showing,
// and the dialog deletes itself once closed.
TEST(CustomizeDashboard, OpensWithoutWaitingAndGoesOnceSaved)
{
    MemoryPreferences prefs;
    HomeCardLayout layout(prefs);
    QWidget window;
    window.show();
    // The dialog deletes itself, so it is watched through a QPointer, which turns null at that
    // moment. A plain pointer would be left dangling.
    QPointer<CustomizeDashboardDialog> dialog = showCustomizeDashboardDialog(&window, layout);
    ASSERT_TRUE(dialog);
    QTRY_VERIFY(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    dialog->setVisibleAt(0, false);
    dialog->findChild<QPushButton*>(QStringLiteral("saveLayout"))->click();
    QTRY_VERIFY(dialog.isNull());
    EXPECT_TRUE(HomeCardLayout::kKey.isSet(prefs));
}

// --- first-run setup ------------------------------------------------------------

TEST(FirstRunSetup, FinishingStoresEveryChoiceAndAppliesTheThemeAtOnce)
{
    SetupFixture f;
    // Stored beforehand and not among the choices below: the setup writes the TV folder layout and
    // must leave the one for films as it was.
    test::await(TextPreference("organize_movies").store(*f.store, QStringLiteral("titleFolder")));
    // Nearly all of these differ from the start values, so a choice that is not stored cannot go
    // unnoticed behind a default.
    FirstRunChoices c;
    c.theme = QStringLiteral("light");
    c.accentScheme = QStringLiteral("custom");
    // One preset id stands for several preferences: here it leads to the format Scene and the
    // platform Jellyfin.
    c.namingPresetId = QStringLiteral("jellyfin_dots");
    c.tvFolderOrganisation = QStringLiteral("Season");
    // Above the upper limit on purpose; 90 is what must be stored.
    c.trashRetentionDays = 120;
    c.onlineMode = false;
    test::await(applyFirstRunChoices(*f.settings, f.links(), c));
    const PreferencesAccess& s = *f.store;
    EXPECT_EQ(TextPreference("naming_preset").stored(s), QStringLiteral("jellyfin_dots"));
    EXPECT_EQ(TextPreference("format").stored(s), QStringLiteral("Scene"));
    EXPECT_EQ(TextPreference("platform").stored(s), QStringLiteral("Jellyfin"));
    EXPECT_EQ(TextPreference("organize_tv").stored(s), QStringLiteral("showSeason"));
    EXPECT_EQ(TextPreference("organize_movies").stored(s), QStringLiteral("titleFolder")) << "the film layout stays";
    // This is 0xFF0078D4 as a decimal number, the same colour that the theme reports below. It is
    // the fallback, as no colour was picked, and it does not fit a signed 32-bit integer.
    EXPECT_EQ(IntPreference("custom_accent").stored(s), std::optional<qint64>(4278221012LL));
    EXPECT_EQ(IntPreference("trash_retention_days").stored(s), std::optional<qint64>(90));
    EXPECT_EQ(BoolPreference("use_online_mode").stored(s), std::optional<bool>(false));
    EXPECT_EQ(TextPreference("installation_context").stored(s), QStringLiteral("single_machine"));
    EXPECT_EQ(BoolPreference("telemetry_opt_in").stored(s), std::optional<bool>(false));
    EXPECT_EQ(BoolPreference("trash_enabled").stored(s), std::optional<bool>(true));
    EXPECT_EQ(BoolPreference("onboarding_completed").stored(s), std::optional<bool>(true));
    EXPECT_EQ(f.theme.choice().mode, Brightness::Light);
    EXPECT_EQ(f.theme.choice().customAccent, std::optional<std::uint32_t>(0xFF0078D4u));
    // Several naming preferences change in this one call, but the names are regenerated once,
    // after them, and not for each key.
    EXPECT_EQ(f.naming.regenerations, 1);
    EXPECT_EQ(f.naming.invalidations, 1) << "format and platform changed";
    EXPECT_EQ(f.onboardingChanges, 1);

    // The range is 7 to 90 days with both ends allowed: 3 is raised to 7, 120 is lowered to 90,
    // and values in between stay.
    const std::pair<int, int> clamps[] = {{3, 7}, {7, 7}, {30, 30}, {90, 90}, {120, 90}};
    for (const auto& [given, stored] : clamps)
        EXPECT_EQ(clampTrashRetentionDays(given), stored) << given;
}

TEST(FirstRunSetup, TheOptInsAreStoredAndAppliedThroughTheTelemetryService)
{
    SetupFixture f;
    TelemetryService telemetry([](bool) -> QCoro::Task<> { co_return; }, [](bool) {});
    // The service reads its stored opt-ins first, so the change below is made on a running
    // service, as it would be during the first start.
    test::await(telemetry.init(*f.store));
    FirstRunLinks links = f.links();
    // Note the order: setOptIns takes the store between the two switches, while the link passes
    // the switches side by side.
    links.setOptIns = [&telemetry, &f](bool crash, bool usage) { return telemetry.setOptIns(crash, *f.store, usage); };
    FirstRunChoices c;
    // One of the two is switched on, so that mixing up crash reports and usage data would show in
    // the log line and in both stored keys.
    c.usageTelemetry = true;
    LogCapture log;
    test::await(applyFirstRunChoices(*f.settings, links, c));
    EXPECT_TRUE(log.contains(QStringLiteral("TelemetryService: preferences updated (crash=false, telemetry=true)")));
    EXPECT_TRUE(telemetry.telemetryOptIn()) << "the weekly check sees the choice without a restart";
    EXPECT_FALSE(telemetry.crashOptIn());
    EXPECT_EQ(BoolPreference("telemetry_opt_in").stored(*f.store), std::optional<bool>(true));
    EXPECT_EQ(BoolPreference("crash_reporting_opt_in").stored(*f.store), std::optional<bool>(false));
    EXPECT_EQ(BoolPreference("onboarding_completed").stored(*f.store), std::optional<bool>(true));
}

TEST(FirstRunSetup, OtherAccentsLeaveTheCustomColourAndAnUnknownPresetIsPlexStandard)
{
    SetupFixture f;
    FirstRunChoices c;
    c.namingPresetId = QStringLiteral("no_such_preset");
    test::await(applyFirstRunChoices(*f.settings, f.links(), c));
    // The colour is stored only together with the custom accent. Otherwise a fallback that the
    // user did not choose would end up in the preferences.
    EXPECT_FALSE(TextPreference("custom_accent").isSet(*f.store));
    EXPECT_EQ(TextPreference("naming_preset").stored(*f.store), QStringLiteral("plex_standard"));
    EXPECT_EQ(TextPreference("organize_tv").stored(*f.store), QStringLiteral("inPlace"));
    // Compare the 1 in the first setup test: the cache is dropped when format or platform really
    // change, not on each finish.
    EXPECT_EQ(f.naming.invalidations, 0) << "the stored naming was the default already";
}

TEST(FirstRunSetup, TheScreenFinishesOnceAndAFailureKeepsTheChoices)
{
    SetupFixture f;
    OnboardingScreen::Links l;
    l.firstRun = f.links();
    l.preferences = f.store.get();
    // Plays a start after an erase. The marker has to survive until the setup is finished and be
    // gone afterwards, so the notice does not come back.
    test::await(BoolPreference("pel_erased_after_wrong_attempts").store(*f.store, true));
    OnboardingScreen screen(*f.settings, l, quietPeers());
    screen.resize(900, 700);
    screen.show();
    EXPECT_EQ(screen.choices(), FirstRunChoices()) << "the page opens with every start value selected";
    auto* next = screen.findChild<QPushButton*>(QStringLiteral("setupNext"));
    while (screen.currentStep() != SetupStep::finish)
        next->click();
    EXPECT_EQ(next->text(), QStringLiteral("Get started"));
    next->click();
    // The second press comes before the event loop has turned. The screen has to take it as a
    // repeat, because a second run would regenerate the names again.
    next->click();
    QTRY_VERIFY(!screen.isBusy() && BoolPreference("onboarding_completed").stored(*f.store).value_or(false));
    EXPECT_EQ(f.naming.regenerations, 1) << "a double press applies once";
    EXPECT_FALSE(TextPreference("pel_erased_after_wrong_attempts").isSet(*f.store));

    SetupFixture failing;
    // The naming step throws from here on, so the setup breaks off after some choices may already
    // have been written.
    failing.naming.fail = true;
    OnboardingScreen::Links fl;
    fl.firstRun = failing.links();
    fl.preferences = failing.store.get();
    OnboardingScreen second(*failing.settings, fl, quietPeers());
    second.show();
    LogCapture log;
    // Awaited directly, without a click: finish() logs the failure and returns normally, so no
    // exception reaches the event loop.
    test::await(second.finish());
    // A screen left busy would ignore further presses, and the user could not try again.
    EXPECT_FALSE(second.isBusy());
    EXPECT_FALSE(TextPreference("onboarding_completed").isSet(*failing.store));
    EXPECT_TRUE(log.contains(QStringLiteral("[OnboardingScreen] finish failed: The naming rules could not be saved")));
    EXPECT_EQ(second.choices(), FirstRunChoices()) << "the choices stay for another try";
}

TEST(FirstRunSetup, AStoreThatCannotBeWrittenStopsBeforeTheSetupIsMarkedDone)
{
    SetupFixture f(true);
    LogCapture log;
    EXPECT_ANY_THROW(test::await(applyFirstRunChoices(*f.settings, f.links(), FirstRunChoices())));
    // The callback must not fire when the stores failed, since the program would then take the
    // setup for completed.
    EXPECT_EQ(f.onboardingChanges, 0);
}

TEST(FirstRunSetup, SwitchingToTheShownChannelWritesNothing)
{
    SetupFixture f;
    QList<UpdateChannel> handed;
    OnboardingScreen::Links l;
    l.firstRun = f.links();
    l.preferences = f.store.get();
    OnboardingScreen::Peers peers = quietPeers();
    peers.setChannel = [&handed](UpdateChannel c) -> QCoro::Task<> {
        handed.append(c);
        co_return;
    };
    OnboardingScreen screen(*f.settings, l, peers);
    // Stable is the channel shown when nothing is stored, so choosing it is no change: neither the
    // preference nor the updater is touched.
    test::await(screen.switchUpdateChannel(UpdateChannel::stable));
    EXPECT_FALSE(TextPreference("update_channel").isSet(*f.store));
    EXPECT_TRUE(handed.isEmpty());
    // A real change does both things, storing the channel and handing it to the updater peer once.
    test::await(screen.switchUpdateChannel(UpdateChannel::beta));
    EXPECT_EQ(TextPreference("update_channel").stored(*f.store), QStringLiteral("beta"));
    EXPECT_EQ(handed.size(), 1);
}

TEST(FirstRunSetup, TheWizardWalksItsPagesAndKeepsChoicesBothWays)
{
    SetupFixture f;
    OnboardingScreen::Links l;
    l.firstRun = f.links();
    l.preferences = f.store.get();
    OnboardingScreen screen(*f.settings, l, quietPeers());
    screen.resize(1280, 720);
    screen.show();
    auto* next = screen.nextButton();
    auto* back = screen.backButton();
    EXPECT_EQ(screen.counterText(), QStringLiteral("Step 1 of 11"));
    EXPECT_EQ(back->text(), QStringLiteral("Skip"));
    back->click();  // Skip on the welcome is Next
    EXPECT_EQ(screen.currentStep(), SetupStep::installPlace);
    EXPECT_EQ(back->text(), QStringLiteral("Back"));

    // Finds a card by its title among the pages built so far, and gives null if there is none. The
    // cast gives both returns the same type, which the lambda needs to deduce its own.
    auto card = [&screen](const QString& title) {
        for (SetupChoiceCard* c : screen.findChildren<SetupChoiceCard*>())
            if (c->title() == title)
                return c;
        return static_cast<SetupChoiceCard*>(nullptr);
    };
    auto* shareNote = card(QStringLiteral("On a desktop, with media on a network share"));
    shareNote->click();
    next->click();
    EXPECT_EQ(screen.currentStep(), SetupStep::searchMode);
    card(QStringLiteral("Offline"))->click();
    // Offline drops two pages, so 11 becomes 9 while the position stays 3. The counter has to
    // follow the click itself and not wait for the next page.
    EXPECT_EQ(screen.counterText(), QStringLiteral("Step 3 of 9")) << "the list shrinks at once";
    next->click();
    EXPECT_EQ(screen.currentStep(), SetupStep::platformNaming) << "the online pages are left out";
    EXPECT_EQ(screen.counterText(), QStringLiteral("Step 4 of 9"));
    back->click();
    EXPECT_EQ(screen.currentStep(), SetupStep::searchMode);
    back->click();
    EXPECT_TRUE(card(QStringLiteral("On a desktop, with media on a network share"))->isSelected())
        << "going back keeps the choice";
    // Picks the other place on the second visit; the expected choices below hold this later value
    // and not the first one.
    card(QStringLiteral("On the machine that hosts my media"))->click();
    next->click();
    // Going back online brings the two pages in again, so the next step is the online options
    // page, which was skipped a moment ago.
    card(QStringLiteral("Online"))->click();
    next->click();
    EXPECT_EQ(screen.currentStep(), SetupStep::onlineOptions);
    EXPECT_EQ(screen.counterText(), QStringLiteral("Step 4 of 11"));

    // Just the place of installation differs from the start values: the search mode went to
    // offline and back and must leave no trace.
    FirstRunChoices expected;
    expected.installationContext = QStringLiteral("single_machine");
    EXPECT_EQ(screen.choices(), expected);
    while (screen.currentStep() != SetupStep::finish)
        next->click();
    // Building a page fills its controls, and that must not count as a choice by the user.
    EXPECT_EQ(screen.choices(), expected) << "the pages built on the way show the start values";
    EXPECT_EQ(screen.counterText(), QStringLiteral("Step 11 of 11"));
    EXPECT_EQ(next->text(), QStringLiteral("Get started"));
    EXPECT_FALSE(TextPreference("onboarding_completed").isSet(*f.store)) << "nothing stored before the end";
}

TEST(FirstRunSetup, APageBuiltLaterShowsWhatWasChosenBeforeIt)
{
    SetupFixture f;
    // Stored before the screen exists, like a channel chosen earlier. The page has to show this
    // value and not the release default.
    test::await(TextPreference("update_channel").store(*f.store, QStringLiteral("beta")));
    OnboardingScreen::Links l;
    l.firstRun = f.links();
    l.preferences = f.store.get();
    OnboardingScreen screen(*f.settings, l, quietPeers());
    screen.resize(1280, 720);
    screen.show();
    // The stored channel is read while the update page is not built yet.
    test::drainPendingWork();
    // Shows that the channel was read with no update page there to receive it, so the value has to
    // be kept until that page is built.
    for (SetupChoiceCard* c : screen.findChildren<SetupChoiceCard*>())
        EXPECT_NE(c->title(), QStringLiteral("Beta")) << "the update page is built when it is reached";
    walkTo(screen, SetupStep::searchMode);
    // The offline choice is made on an earlier page, to see that the update page words its text
    // accordingly when it is built later.
    for (SetupChoiceCard* c : screen.findChildren<SetupChoiceCard*>())
        if (c->title() == QStringLiteral("Offline"))
            c->click();
    walkTo(screen, SetupStep::updates);
    const QList<SetupChoiceCard*> cards = screen.findChildren<SetupChoiceCard*>();
    // A card that is missing fails the test by name; returning false alone would pass the check
    // that expects the release card not to be selected.
    const auto selected = [&cards](const QString& title) {
        for (SetupChoiceCard* c : cards)
            if (c->title() == title)
                return c->isSelected();
        ADD_FAILURE() << title.toStdString() << " not found";
        return false;
    };
    EXPECT_TRUE(selected(QStringLiteral("Beta")));
    EXPECT_FALSE(selected(QStringLiteral("Release (recommended)")));
    QStringList texts;
    for (const QLabel* label : screen.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Pelorin updates itself even in offline mode: it checks for a new version each time it starts and tells you "
        "when one is ready; you choose when to install it. Offline mode stops lookups and sync, not updates.")));
    // The beta channel does not appear here because it is stored on its own and is no part of
    // FirstRunChoices. The search mode is the one difference.
    FirstRunChoices expected;
    expected.onlineMode = false;
    EXPECT_EQ(screen.choices(), expected);
}

// The welcome and the page after the shown one are made on idle turns; a
// press that comes first makes what it needs at once, and either way the
// pages end whole and in their places.
TEST(FirstRunSetup, NextWorksBeforeAndAfterThePagesAreMadeAhead)
{
    // Asks for visibility, not mere existence: a page made ahead is already there as a hidden
    // widget, and it must not count as shown.
    const auto visibleTitle = [](const QWidget& screen, const QString& title) {
        for (const SetupChoiceCard* c : screen.findChildren<SetupChoiceCard*>())
            if (c->title() == title && c->isVisible())
                return true;
        return false;
    };
    const auto welcomeShown = [](const QWidget& screen) {
        const auto* title = screen.findChild<QLabel*>(QStringLiteral("onboardingTitle"));
        return title && title->isVisible();
    };
    const QString singleMachine = QStringLiteral("On the machine that hosts my media");
    // Both orders have to end in the same state: in one the idle work builds the next page first,
    // in the other the press has to build it on the spot.
    for (const bool idleFirst : {false, true}) {
        SCOPED_TRACE(idleFirst ? "made ahead" : "pressed at once");
        SetupFixture f;
        OnboardingScreen::Links l;
        l.firstRun = f.links();
        OnboardingScreen screen(*f.settings, l, quietPeers());
        screen.resize(1280, 720);
        screen.show();
        EXPECT_EQ(screen.currentStep(), SetupStep::welcome);
        if (idleFirst) {
            // Lets the idle turns run, after which the welcome is complete and the cards of the
            // following page already exist.
            test::drainPendingWork();
            EXPECT_TRUE(welcomeShown(screen));
            EXPECT_FALSE(screen.findChildren<SetupChoiceCard*>().isEmpty()) << "the next page waits made";
        }
        screen.nextButton()->click();
        EXPECT_EQ(screen.currentStep(), SetupStep::installPlace);
        EXPECT_TRUE(visibleTitle(screen, singleMachine));
        EXPECT_EQ(screen.counterText(), setupStepCounter(SetupStep::installPlace, true));
        // Lets the page after this one be made while the current one is on screen; a new widget
        // could otherwise end up on top of it.
        test::drainPendingWork();
        EXPECT_TRUE(visibleTitle(screen, singleMachine)) << "a page made later does not cover the shown one";
        screen.backButton()->click();
        EXPECT_TRUE(welcomeShown(screen));
        EXPECT_FALSE(visibleTitle(screen, singleMachine));
        // Walks the remaining pages in either order of building, and the untouched choices show
        // that neither order changes a value.
        walkTo(screen, SetupStep::finish);
        EXPECT_EQ(screen.choices(), FirstRunChoices());
    }
}

TEST(FirstRunSetup, AChoiceCardChangesItsLookOverAShortAnimation)
{
    QWidget host;
    auto* card =
        new SetupChoiceCard(QStringLiteral("check"), QStringLiteral("Online"), QStringLiteral("Look up"), &host);
    // The card's parent has not been shown yet, so there is nobody to watch an animation, and a
    // fade would leave the card between two looks when the page opens.
    card->setSelected(true);
    EXPECT_EQ(card->selectedLook(), 1.0) << "a card not on screen takes its look at once";
    card->setSelected(false);
    EXPECT_EQ(card->selectedLook(), 0.0);

    host.resize(480, 120);
    card->resize(460, 100);
    host.show();
    card->setSelected(true);
    EXPECT_TRUE(card->isSelected()) << "the choice itself is there at once";
    // No event loop turn lies between the click state and this check, so the animation cannot have
    // reached its end.
    EXPECT_LT(card->selectedLook(), 1.0) << "the selected look fades in";
    QTRY_VERIFY_WITH_TIMEOUT(card->selectedLook() == 1.0, 5000);
    // Fading out is checked as well, since the look has to come back to exactly 0 and not stop
    // near it.
    card->setSelected(false);
    QTRY_VERIFY_WITH_TIMEOUT(card->selectedLook() == 0.0, 5000);
}

TEST(FirstRunSetup, TheAppearancePageRecoloursAtOnceAndHidesAccentsForOtherPalettes)
{
    SetupFixture f;
    OnboardingScreen::Links l;
    l.firstRun = f.links();
    l.preferences = f.store.get();
    // This screen is not shown, so the checks below use isHidden and isVisibleTo; isVisible would
    // be false for each widget here.
    OnboardingScreen screen(*f.settings, l, quietPeers());
    walkTo(screen, SetupStep::appearance);
    auto* theme = screen.findChild<QComboBox*>(QStringLiteral("setupTheme"));
    auto* palette = screen.findChild<QComboBox*>(QStringLiteral("setupPalette"));
    auto* accent = screen.findChild<QComboBox*>(QStringLiteral("setupAccent"));
    auto* contrast = screen.findChild<QLabel*>(QStringLiteral("setupContrast"));
    ASSERT_TRUE(theme && palette && accent && contrast);
    theme->setCurrentIndex(theme->findData(QStringLiteral("light")));
    // Setting the index in code does not send activated(), the signal for a choice by the user, so
    // it is emitted by hand for each of the three boxes.
    emit theme->activated(theme->currentIndex());
    EXPECT_EQ(f.theme.choice().mode, Brightness::Light) << "applied before finishing";
    // The theme is previewed at once but not stored, so leaving the setup halfway writes no theme
    // preference.
    EXPECT_FALSE(TextPreference("theme_mode").isSet(*f.store)) << "stored only when finishing";

    accent->setCurrentIndex(accent->findData(QStringLiteral("custom")));
    emit accent->activated(accent->currentIndex());
    EXPECT_EQ(f.theme.choice().accentSchemeId, QStringLiteral("custom"));
    EXPECT_EQ(f.theme.choice().customAccent, 0xFF0078D4u) << "the fallback until a colour is picked";
    EXPECT_FALSE(contrast->isHidden());
    EXPECT_TRUE(contrast->text().contains(QStringLiteral(":1.")));

    // Another palette brings its own colours, so the accent box goes away. Its value is kept, and
    // both ids are part of the choices read below.
    palette->setCurrentIndex(palette->findData(QStringLiteral("forest")));
    emit palette->activated(palette->currentIndex());
    // Accepts either way of hiding: the box itself, or a container around it, which isVisibleTo
    // takes into account.
    EXPECT_TRUE(accent->isHidden() || !accent->isVisibleTo(&screen));
    EXPECT_EQ(f.theme.choice().colorPaletteId, QStringLiteral("forest"));
    EXPECT_EQ(f.theme.choice().accentSchemeId, QStringLiteral("custom")) << "the accent keeps its value";
    const FirstRunChoices c = screen.choices();
    EXPECT_EQ(c.colorPalette, QStringLiteral("forest"));
    EXPECT_EQ(c.accentScheme, QStringLiteral("custom"));

    // The pages built before the change take the new colours: the finish
    // page's cards were left dark on a light window.
    walkTo(screen, SetupStep::finish);
    // Looks for the palette's fill colour in the style sheet of each door card. The check for an
    // empty list is needed because all_of is true when there is nothing to test.
    const auto doorsIn = [&screen](const AppPalette& p) {
        const QString fill = toQColor(p.controlFillColor()).name(QColor::HexArgb);
        const QList<QFrame*> doors = screen.findChildren<QFrame*>(QStringLiteral("setupDoor"));
        return !doors.isEmpty() &&
               std::all_of(doors.begin(), doors.end(), [&fill](QFrame* d) { return d->styleSheet().contains(fill); });
    };
    // Goes through both modes in turn, so at least one of the two is a change from the colours the
    // cards were built with.
    for (const Brightness b : {Brightness::Light, Brightness::Dark}) {
        const AppPalette p = buildAppPalette({}, b);
        KitTheme::current().apply(p, effectiveAccentSwatch({}));
        EXPECT_TRUE(doorsIn(p));
    }
}

TEST(FirstRunSetup, TrashAndDiagnosticsBoxesToggleFromTheirLabelsAndTheEraseNoticeGoesOnce)
{
    SetupFixture f;
    test::await(
        TextPreference("pel_erased_after_wrong_attempts").store(*f.store, QStringLiteral("2026-12-19T10:00:00Z")));
    OnboardingScreen::Links l;
    l.firstRun = f.links();
    l.preferences = f.store.get();
    OnboardingScreen screen(*f.settings, l, quietPeers());
    screen.resize(1280, 720);
    screen.show();
    auto* erase = screen.findChild<NoticeBar*>(QStringLiteral("setupEraseNotice"));
    ASSERT_TRUE(erase);
    EXPECT_EQ(erase->title(), QStringLiteral("PEL erased its data on this computer"));
    // Dismissing hides the notice and removes the stored marker together. With the marker left in
    // place, the notice would return on the next start.
    test::await(screen.dismissEraseNotice());
    EXPECT_TRUE(erase->isHidden());
    EXPECT_FALSE(TextPreference("pel_erased_after_wrong_attempts").isSet(*f.store));

    walkTo(screen, SetupStep::deleting);
    auto* trash = screen.findChild<QCheckBox*>(QStringLiteral("setupTrash"));
    auto* trashLabel = screen.findChild<QLabel*>(QStringLiteral("setupTrashLabel"));
    auto* slider = screen.findChild<QSlider*>(QStringLiteral("setupRetention"));
    auto* hint = screen.findChild<QLabel*>(QStringLiteral("setupTrashOffHint"));
    ASSERT_TRUE(trash && trashLabel && slider && hint);
    EXPECT_TRUE(trash->isChecked());
    // The slider has the same limits as clampTrashRetentionDays, 7 and 90, so a value picked here
    // is stored unchanged.
    EXPECT_EQ(slider->minimum(), 7);
    EXPECT_EQ(slider->maximum(), 90);
    EXPECT_EQ(slider->value(), 30);
    // The label is a widget beside the check box, so a click on it has to be passed on to the box.
    QTest::mouseClick(trashLabel, Qt::LeftButton);
    EXPECT_FALSE(trash->isChecked());
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("Turn on ")));
    EXPECT_FALSE(hint->isHidden());
    trash->click();
    EXPECT_TRUE(slider->isEnabled());
    // Switching the trash off disables the slider but must not reset it, so the 30 days are back
    // when it is switched on again.
    EXPECT_EQ(slider->value(), 30);

    auto* crash = screen.findChild<QCheckBox*>(QStringLiteral("setupCrashReports"));
    auto* usageLabel = screen.findChild<QLabel*>(QStringLiteral("setupUsageAnalyticsLabel"));
    ASSERT_TRUE(crash && usageLabel);
    EXPECT_FALSE(crash->isChecked());
    // The usage label must switch its own box and nothing else; crash reports stay off.
    QTest::mouseClick(usageLabel, Qt::LeftButton);
    EXPECT_TRUE(screen.choices().usageTelemetry);
    EXPECT_FALSE(screen.choices().crashReports);
}

TEST(FirstRunSetup, TheUpdatePageCardsSwitchTheChannelAtOnce)
{
    SetupFixture f;
    OnboardingScreen::Links l;
    l.firstRun = f.links();
    l.preferences = f.store.get();
    QList<UpdateChannel> handed;
    OnboardingScreen::Peers peers = quietPeers();
    peers.setChannel = [&handed](UpdateChannel c) -> QCoro::Task<> {
        handed.append(c);
        co_return;
    };
    OnboardingScreen screen(*f.settings, l, peers);
    screen.show();
    walkTo(screen, SetupStep::updates);
    SetupChoiceCard* beta = nullptr;
    SetupChoiceCard* release = nullptr;
    for (SetupChoiceCard* c : screen.findChildren<SetupChoiceCard*>()) {
        if (c->title() == QStringLiteral("Beta"))
            beta = c;
        if (c->title() == QStringLiteral("Release (recommended)"))
            release = c;
    }
    ASSERT_TRUE(beta && release);
    // Nothing is stored yet, so the release card is selected at first.
    EXPECT_TRUE(release->isSelected());
    beta->click();
    // The click starts a coroutine that stores the channel, so the test waits for the value.
    // Waiting here also ends the first switch before the second click.
    QTRY_COMPARE(TextPreference("update_channel").stored(*f.store), std::optional<QString>(QStringLiteral("beta")));
    EXPECT_TRUE(beta->isSelected());
    EXPECT_FALSE(release->isSelected());
    release->click();
    QTRY_COMPARE(TextPreference("update_channel").stored(*f.store), std::optional<QString>(QStringLiteral("stable")));
    // Both changes reach the updater peer, once each and in the order of the clicks.
    QTRY_COMPARE(handed, (QList<UpdateChannel>{UpdateChannel::beta, UpdateChannel::stable}));
}

TEST(FirstRunSetup, ConnectingAServerSaysHowItWentAndNeverLeavesTheSetup)
{
    SetupFixture f;
    QStringList added;
    OnboardingScreen::Links l;
    l.firstRun = f.links();
    l.preferences = f.store.get();
    OnboardingScreen::Peers peers = quietPeers();
    // Remembers the address it was given and rejects the same one the second time, which provides
    // both a success and a failure with identical input.
    peers.addServer = [&added](QString, QString, QString url, QString) -> QCoro::Task<> {
        if (added.contains(url))
            throw PelError(QStringLiteral("That server is already configured"));
        added << url;
        co_return;
    };
    // Takes the last bar found, because the notice of an earlier attempt may still be there when
    // the next one appears.
    auto notice = [](QWidget& screen) {
        const QList<NoticeBar*> bars = screen.findChildren<NoticeBar*>(QStringLiteral("serverConnectNotice"));
        return bars.isEmpty() ? QString() : bars.last()->title();
    };
    OnboardingScreen screen(*f.settings, l, peers);
    screen.resize(800, 500);
    screen.show();
    const QString url = QStringLiteral("http://127.0.0.2:8096");
    EXPECT_TRUE(test::await(screen.connectServer(QStringLiteral("jellyfin"), QStringLiteral("Den"), url, {})));
    EXPECT_EQ(notice(screen), QStringLiteral("Server connected"));
    // The error of the peer comes back as false and a notice, not as an exception, so the wizard
    // stays on its page.
    EXPECT_FALSE(test::await(screen.connectServer(QStringLiteral("jellyfin"), QStringLiteral("Den"), url, {})));
    EXPECT_EQ(notice(screen), QStringLiteral("Could not connect"));
    EXPECT_EQ(added.size(), 1);
}

TEST(TermsScreen, OpensOnTheLicenceAndKeepsOnlyTheLastChosenText)
{
    int agreed = 0, quit = 0;
    TermsAgreementScreen screen([&] { ++agreed; }, [&] { ++quit; });
    screen.resize(900, 600);
    screen.show();
    EXPECT_EQ(screen.selectedDocument(), TermsAgreementScreen::kLicence);
    // The text is loaded in the background, so the selected document is known before its text is.
    QTRY_VERIFY(screen.documentText().has_value());
    EXPECT_TRUE(screen.documentText()->contains(QStringLiteral("GPL-3.0-or-later")));
    // Three quick changes start loads whose answers may arrive late. Whatever their order, the
    // terms tab was pressed last, so an answer for the licence has to be dropped.
    screen.findChild<QPushButton*>(QStringLiteral("termsTab"))->click();
    screen.findChild<QPushButton*>(QStringLiteral("licenceTab"))->click();
    screen.findChild<QPushButton*>(QStringLiteral("termsTab"))->click();
    QTRY_VERIFY(screen.documentText().has_value());
    test::drainPendingWork();  // the loads of the earlier tabs answer too
    EXPECT_EQ(screen.selectedDocument(), TermsAgreementScreen::kTerms);
    EXPECT_TRUE(screen.documentText()->startsWith(QStringLiteral("# Terms of use")));
    // Drawn by the documentation's Markdown view: the heading without its marker.
    ASSERT_NE(screen.documentView(), nullptr);
    // The view holds the raw Markdown, equal to the loaded text. That it was drawn as a heading is
    // checked on the labels, where the "# " must be gone.
    EXPECT_EQ(screen.documentView()->document(), *screen.documentText());
    QStringList headings;
    for (const QLabel* l : screen.documentView()->findChildren<QLabel*>(QStringLiteral("markdownHeading")))
        headings << l->text();
    EXPECT_TRUE(headings.contains(QStringLiteral("Terms of use"))) << headings.join(u'|').toStdString();
    // Each button calls its own callback once. The screen closes nothing by itself here, so both
    // can be pressed in one test.
    screen.findChild<QPushButton*>(QStringLiteral("acceptTerms"))->click();
    screen.findChild<QPushButton*>(QStringLiteral("declineTerms"))->click();
    EXPECT_EQ(agreed, 1);
    EXPECT_EQ(quit, 1);
}

TEST(TermsScreen, TheLinkButtonsOpenTheTermsAndPrivacyPagesWhicheverDocumentIsShown)
{
    TermsAgreementScreen screen([] {}, [] {});
    QStringList opened;
    // Takes the place of opening a browser and answers true, as if the page had been opened.
    screen.setUrlLauncher([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    screen.resize(900, 600);
    screen.show();
    auto* online = screen.findChild<QPushButton*>(QStringLiteral("termsViewOnline"));
    auto* privacy = screen.findChild<QPushButton*>(QStringLiteral("termsPrivacyPolicy"));
    ASSERT_TRUE(online && privacy);
    EXPECT_EQ(online->text(), QStringLiteral("View online"));
    EXPECT_EQ(privacy->text(), QStringLiteral("Privacy policy"));
    online->click();
    screen.findChild<QPushButton*>(QStringLiteral("termsTab"))->click();
    // The same button is pressed with the licence and with the terms on show, and both times the
    // address of the terms page is expected.
    online->click();
    privacy->click();
    EXPECT_EQ(opened, (QStringList{TermsAgreementScreen::termsPageAddress(), TermsAgreementScreen::termsPageAddress(),
                                   TermsAgreementScreen::privacyPageAddress()}));
    // Lets the loads started by opening the screen and by the tab end while the screen still
    // exists.
    test::drainPendingWork();
}

TEST(TermsScreen, OnASmallWindowTheButtonsStayInsideAndReturnAgrees)
{
    int agreed = 0;
    TermsAgreementScreen screen([&] { ++agreed; }, [] {});
    screen.resize(800, 500);
    screen.show();
    // The text must be there first, since a long licence is what could push the buttons out of the
    // window.
    QTRY_VERIFY(screen.documentText().has_value());
    test::drainPendingWork();
    EXPECT_LE(screen.minimumSizeHint().height(), 500) << "the licence text scrolls, the window does not grow";
    auto* agree = screen.findChild<QPushButton*>(QStringLiteral("acceptTerms"));
    auto* quit = screen.findChild<QPushButton*>(QStringLiteral("declineTerms"));
    ASSERT_TRUE(agree && quit);
    for (QPushButton* b : {agree, quit}) {
        // Button positions are relative to their own parent, so the rectangle is mapped into the
        // screen before it is compared with the visible area.
        const QRect inWindow(b->mapTo(&screen, QPoint(0, 0)), b->size());
        EXPECT_TRUE(screen.rect().contains(inWindow)) << b->text().toStdString();
        EXPECT_TRUE(b->isVisible());
    }
    agree->setFocus();
    QTest::keyClick(agree, Qt::Key_Return);
    EXPECT_EQ(agreed, 1);
    // Qt reports the keypad key as Enter and the main one as Return, so each needs its own check.
    QTest::keyClick(agree, Qt::Key_Enter);
    EXPECT_EQ(agreed, 2);
}

// --- renders of the screens (looked at, never compared) ---------------------------

TEST(ShellScreenShots, RenderInBothThemesAndSizes)
{
    const QByteArray dir = qgetenv("PEL_SHOTS_DIR");
    // Without a target folder there is nothing to write, so a normal test run skips this one.
    if (dir.isEmpty())
        GTEST_SKIP() << "PEL_SHOTS_DIR not set";
    ThemeState theme;
    KitTheme kit;
    kit.install();
    // The kit follows the theme, so setThemeMode in the loop below recolours the widgets without
    // further calls.
    kit.follow(&theme);
    for (const Brightness mode : {Brightness::Dark, Brightness::Light}) {
        theme.setThemeMode(mode);
        const QString tag = mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const QSize size : {QSize(1280, 720), QSize(800, 500)}) {
            const QString suffix = QStringLiteral("%1-%2x%3.png").arg(tag).arg(size.width()).arg(size.height());
            // Resizes and lets the widget settle before grabbing it, so the layout for the new
            // size is in the picture. Size and theme go into the file name, which keeps the four
            // rounds apart.
            auto save = [&](QWidget& w, const QString& name) {
                w.resize(size);
                test::settleForShot(&w);
                w.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QLatin1Char('-') + suffix));
            };
            HomeFixture f;
            // Offline, three unseen replies and a focused card, so that the chip, the badge and
            // the focus frame can be looked at in one picture.
            f.prefs->values.insert(QStringLiteral("use_online_mode"), false);
            f.controller.setPreferences(f.prefs);
            f.controller.markReady();
            f.unseen = 3;
            auto home = f.make();
            QTest::keyClick(home.get(), Qt::Key_Right);
            save(*home, QStringLiteral("home"));
            SetupFixture s;
            OnboardingScreen::Links l;
            l.firstRun = s.links();
            OnboardingScreen setup(*s.settings, l, quietPeers());
            setup.resize(size);
            setup.show();
            for (int page = 0; page < kSetupStepCount; ++page) {
                // The page number is padded to two digits, 00, 01 and so on, so the files sort in
                // the order of the wizard.
                save(setup, QStringLiteral("setup-%1").arg(page, 2, 10, QLatin1Char('0')));
                // No click on the last page, where Next would finish the setup instead of moving
                // on.
                if (page + 1 < kSetupStepCount)
                    setup.nextButton()->click();
            }
            TermsAgreementScreen terms([] {}, [] {});
            terms.resize(size);
            test::settleForShot(&terms);
            // The text's lines are made over a few turns once it is read.
            QTRY_VERIFY(terms.documentText() && terms.documentView()->document() == *terms.documentText() &&
                        terms.documentView()->isComplete());
            save(terms, QStringLiteral("terms"));
            MemoryPreferences prefs;
            HomeCardLayout layout(prefs);
            CustomizeDashboardDialog dialog(layout);
            // One hidden card, so that the picture shows both kinds of row.
            dialog.setVisibleAt(1, false);
            test::settleForShot(&dialog);
            dialog.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("customize-") + suffix));
            RetentionPromptDialog retention(QStringLiteral("transcoder"));
            // One answer is preselected, so the picture shows how a chosen option looks.
            retention.select(RetentionChoice::thirtyDays);
            test::settleForShot(&retention);
            retention.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("retention-") + suffix));
        }
    }
}

}  // namespace home_screens_test
}  // namespace pel::app

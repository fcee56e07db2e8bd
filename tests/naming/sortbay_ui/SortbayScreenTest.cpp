// SPDX-License-Identifier: GPL-3.0-or-later
// The Sortbay screen offscreen: the frame, the list, the toolbar, the row
// menu, and the flows over a real database with real files.
#include "core/settings/PreferenceKey.h"
#include "core/ui/KeyboardShortcutsDialog.h"
#include "core/ui/ListFilterBar.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/StatusPreviews.h"
#include "naming/recipes/ui/CustomRenameDialog.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/ui/SortbayDialogs.h"
#include "naming/sortbay/SortbayHub.h"
#include "naming/sortbay/ui/SortbayList.h"
#include "naming/sortbay/ui/SortbayToolbar.h"
#include "tests/naming/sortbay_ui/SortbayUiSupport.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace pel;
using namespace pel::sortbay;
using namespace pel::sortbay_test;

namespace {

// Gives the row an item has in visibleItems(), so the answer depends on the current filter and
// sort and goes stale when either changes. An id that is filtered out or not queued gives -1; the
// callers here pass the result straight to openRowMenu, so their item must be shown at that
// moment.
int rowOf(const SortbayState& state, qint64 id)
{
    const QList<MediaItem>& shown = state.visibleItems();
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i].id == id)
            return i;
    return -1;
}

// Collects the titles of the notice bars up right now. A screen without an overlay and an overlay
// without bars both give an empty list, so a test that waits for a notice polls this rather than
// calling it once.
QStringList noticeTitles(QWidget* screen)
{
    QStringList out;
    if (NoticeOverlay* o = NoticeOverlay::of(screen))
        for (NoticeBar* b : o->bars())
            out.append(b->title());
    return out;
}

// Owns a screen made with the world's own links, already sized, shown and settled. It holds
// references into the ScreenWorld, so it must be declared after it and go first. Tests that swap a
// link or look at a half-made screen build SortbayScreen themselves.
struct Shown {
    std::unique_ptr<SortbayScreen> screen;
    Shown(ScreenWorld& w, QSize size = {1280, 720})
        : screen(std::make_unique<SortbayScreen>(w.links(), w.player, w.authorizer, w.exits))
    {
        // The size is set before the screen is shown, so the first layout already has the width
        // under test.
        screen->resize(size);
        screen->show();
        // The screen makes its parts over several event-loop turns, and list() and filterBar() are
        // null until then. Without this call the tests would dereference parts that do not exist
        // yet.
        settle();
    }
    SortbayScreen* operator->() const { return screen.get(); }
};

}  // namespace

// One card is taken through Skip, Help and the way to the pipelines, then a second screen reads
// what the first one stored. The inner block ends the first screen before the second is made over
// the same preferences.
TEST(SortbayScreen, WelcomeCardAfterTheFirstFrameAndItsActions)
{
    ScreenWorld w;
    {
        Shown s(w);
        EXPECT_TRUE(s->welcomeShown());
        auto* card = s->findChild<SortbayWelcomeCard*>();
        ASSERT_TRUE(card);
        EXPECT_EQ(s->body(), card);
        card->skipButton()->click();
        settle();
        EXPECT_FALSE(s->welcomeShown());
        // stored() tells a preference that was not written (nullopt) from one written as false, so
        // this proves that Skip wrote true.
        EXPECT_EQ(BoolPreference("sortbay_welcome_dismissed").stored(w.prefs), std::optional<bool>(true));
        EXPECT_EQ(s->body()->objectName(), QStringLiteral("smart-rename"));
        s->helpButton()->click();
        // No turn is run between the click and this check: the card was finished earlier, so Help
        // has to bring it back at once.
        EXPECT_TRUE(s->welcomeShown());
        EXPECT_EQ(w.exits.pipelinesViewsMade, 0) << "the Pipelines panel is made when first shown";
        card->openPipelinesButton()->click();
        settle();
        EXPECT_FALSE(s->welcomeShown());
        EXPECT_EQ(s->mode(), SortbayScreenMode::pipelines);
        // The selected state is a string property, "true", not a bool, hence the comparison as
        // text.
        EXPECT_EQ(s->modeSegment(SortbayScreenMode::pipelines)->property("pelSelected").toString(),
                  QStringLiteral("true"));
        // The pointer is kept so that the later check can tell the same panel shown again from a
        // new one that merely looks alike.
        QWidget* pipelines = s->body();
        s->body()->findChild<KitButton*>()->click();  // the pipelines view's way back
        EXPECT_EQ(s->mode(), SortbayScreenMode::smart);
        // Shown again, it is the same panel, with whatever it held.
        s->modeSegment(SortbayScreenMode::pipelines)->click();
        EXPECT_EQ(s->body(), pipelines);
        EXPECT_EQ(w.exits.pipelinesViewsMade, 1);
    }
    // Help reopened the card on the first screen, but that did not take back the stored dismissal,
    // so a new screen starts without it.
    Shown again(w);
    EXPECT_FALSE(again->welcomeShown());
}

// The welcome card is made hidden, a part per turn, while the screen shows
// what it showed; it is shown once whole. Hidden or closed between the turns,
// the screen is left as asked.
TEST(SortbayScreen, TheWelcomeCardIsMadeOverTurns)
{
    ScreenWorld w;
    // Counts how often the folder chooser is asked; the lambda captures it by reference, so both
    // must outlive the screens below.
    int asked = 0;
    SortbayScreenLinks links = w.links();
    // This chooser answers as a cancelled dialog does, with no folder, so clicking the card's
    // button must leave the card up.
    links.chooseFolder = [&](QWidget*) -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return std::nullopt;
    };
    // One event-loop turn at a time, until `done` holds.
    const auto turnsUntil = [](const std::function<bool()>& done) {
        // The condition is tested before each turn, so the loop stops at the first turn where it
        // holds; settle() could run past the in-between states this test is about. The cap of 1000
        // turns makes a condition that does not come true fail the test rather than hang it.
        for (int turn = 0; turn < 1000 && !done(); ++turn)
            QCoreApplication::processEvents();
        return done();
    };
    // Holds once the card exists and has at least one part. It does not rule out a finished card,
    // which is why isComplete() is checked separately afterwards.
    const auto halfMade = [](SortbayScreen* s) {
        return [s] {
            auto* card = s->findChild<SortbayWelcomeCard*>();
            return card && card->partsBuilt() > 0;
        };
    };
    {
        // Made directly rather than through Shown, whose settle() would finish the card before it
        // could be seen half made.
        SortbayScreen s(links, w.player, w.authorizer, w.exits);
        s.resize(1280, 720);
        s.show();
        ASSERT_TRUE(turnsUntil(halfMade(&s)));
        auto* card = s.findChild<SortbayWelcomeCard*>();
        // welcomeShown() already says what was asked for, while body() still gives the old view.
        // The two agree only after the card is whole and has been swapped in.
        EXPECT_TRUE(s.welcomeShown());
        EXPECT_FALSE(card->isComplete());
        EXPECT_FALSE(card->isVisible());
        EXPECT_NE(s.body(), card);
        // Whole but not yet shown, it is laid out already at the sizes it is shown at.
        ASSERT_TRUE(turnsUntil([&] { return card->isComplete(); }));
        EXPECT_FALSE(card->isVisible());
        // The tiles' rectangles are taken while the card is hidden and again once it is shown.
        // Equal lists mean that nothing jumps on the first visible frame; both come from the same
        // unchanged child order, so they line up index by index.
        QList<QRect> hidden;
        for (ChoiceCard* tile : card->findChildren<ChoiceCard*>())
            hidden.append(tile->geometry());
        // Being complete and becoming the body are separate steps, so this waits for the second
        // one by itself.
        ASSERT_TRUE(turnsUntil([&] { return s.body() == card; }));
        settle();
        QList<QRect> shown;
        for (ChoiceCard* tile : card->findChildren<ChoiceCard*>())
            shown.append(tile->geometry());
        EXPECT_EQ(hidden, shown);
        EXPECT_TRUE(card->isComplete());
        EXPECT_TRUE(card->isVisible());
        for (KitButton* b : {card->chooseFolderButton(), card->openPipelinesButton(), card->skipButton()})
            EXPECT_TRUE(b && b->isVisible());
        // The button made after the card joined the window is scaled as the rest.
        EXPECT_EQ(card->skipButton()->font().pointSizeF(), card->chooseFolderButton()->font().pointSizeF());
        // Both tiles share the row, as when the card is made at once.
        const QList<ChoiceCard*> tiles = card->findChildren<ChoiceCard*>();
        // An assertion rather than an expectation, since the next line indexes both tiles and
        // would read past the end of a shorter list.
        ASSERT_EQ(tiles.size(), 2);
        EXPECT_EQ(tiles[0]->width(), tiles[1]->width());
        card->chooseFolderButton()->click();
        settle();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(s.welcomeShown()) << "nothing was chosen";
    }
    {
        SortbayScreen s(links, w.player, w.authorizer, w.exits);
        s.resize(1280, 720);
        s.show();
        ASSERT_TRUE(turnsUntil(halfMade(&s)));
        // Dismissed while the card is half made. The work still to come must not put the card up
        // when it finishes.
        s.setWelcomeShown(false);
        settle();
        EXPECT_EQ(s.body()->objectName(), QStringLiteral("smart-rename")) << "the last turn does not bring it back";
        s.helpButton()->click();
        auto* card = s.findChild<SortbayWelcomeCard*>();
        // Checked straight after the click, without a turn in between: Help may not show a card
        // that still lacks parts.
        ASSERT_TRUE(card->isComplete());
        EXPECT_EQ(s.body(), card);
    }
    {
        // Held by a raw pointer because the moment of deletion is the point: the screen goes while
        // work for its card is still due, and settle() then runs the loop with the screen gone.
        auto* s = new SortbayScreen(links, w.player, w.authorizer, w.exits);
        s->resize(1280, 720);
        s->show();
        ASSERT_TRUE(turnsUntil(halfMade(s)));
        delete s;
        settle();  // no part is made for a screen that went
    }
}

// The screen is made over turns; what arrives before a part exists (a queue
// update, a search, a key) is shown once it does, and the Smart view is only
// ever shown whole. Hidden or closed between the turns, it is left as asked.
TEST(SortbayScreen, TheScreenIsMadeOverTurns)
{
    ScreenWorld w;
    // Stored and awaited before any screen is made, so that the Smart view and not the welcome
    // card becomes the body.
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    w.addItem("Show.S01E02.mkv", std::nullopt, "TV");
    w.reload();
    const auto turnsUntil = [](const std::function<bool()>& done) {
        for (int turn = 0; turn < 1000 && !done(); ++turn)
            QCoreApplication::processEvents();
        return done();
    };
    {
        SortbayScreen s(w.links(), w.player, w.authorizer, w.exits);
        s.resize(1280, 720);
        s.show();
        // No event has been processed since show(), so these checks see the screen as the
        // constructor and show() left it: an inspector, but no list and no filter bar.
        EXPECT_FALSE(s.isBuilt());
        EXPECT_TRUE(s.inspector()) << "the program offers the inspector's tips on the new screen";
        EXPECT_FALSE(s.list());
        EXPECT_FALSE(s.filterBar());
        // Before the list and the filter bar exist.
        w.addItem("film.mkv", std::nullopt);
        w.reload();
        SortbayFilter f = w.state.filter();
        // Of the two queued rows only "film.mkv" contains this text, which is where the row count
        // of 1 further down comes from. The search is set on the state, so the box can only learn
        // of it when it is made.
        f.search = QStringLiteral("film");
        w.state.setFilter(f);
        // Sent to the screen itself, as there is no list to take it. The key has no effect now,
        // and the checks below show that it is not replayed later either.
        QTest::keyClick(&s, Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(w.state.checkedIds()->isEmpty());
        bool halfShown = false;
        ASSERT_TRUE(turnsUntil([&] {
            // Latches when the Smart view is the body before the screen is built. The helper
            // evaluates this before each turn, so a half-made view shown for a single turn is
            // caught too.
            halfShown = halfShown || (s.body()->objectName() == QLatin1String("smart-rename") && !s.isBuilt());
            return s.body()->objectName() == QLatin1String("smart-rename");
        }));
        EXPECT_FALSE(halfShown);
        settle();
        EXPECT_EQ(s.filterBar()->searchBox()->text(), QStringLiteral("film"));
        // Two rows are queued and the list has one: the filter set before the list existed was
        // applied when it was made.
        EXPECT_EQ(s.list()->listModel()->rowCount(), 1);
        EXPECT_EQ(s.listBody(), s.list());
        EXPECT_TRUE(s.toolbar()->clearListAction()->isEnabled()) << "the toolbar follows the shown list";
        EXPECT_TRUE(s.titleLabel()->isVisible());
        EXPECT_EQ(s.modeSegment(SortbayScreenMode::smart)->property("pelSelected").toString(), QStringLiteral("true"));
        // The keys reach the list once it is there.
        s.list()->setFocus();
        QTest::keyClick(s.list(), Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A ticks the rows shown, so one id is ticked although two items are queued.
        EXPECT_EQ(w.state.checkedIds()->size(), 1);
        // The ticks and the filter live in the world's state and outlast this screen; left in
        // place they would carry over into the blocks below.
        w.state.clearCheckedIds();
        w.state.resetFilter();
    }
    {
        SortbayScreen s(w.links(), w.player, w.authorizer, w.exits);
        s.resize(1280, 720);
        s.show();
        // Exactly one turn, so the screen is hidden with its parts still being made.
        QCoreApplication::processEvents();
        s.hide();
        settle();
        // Hiding does not stop the work: the screen is finished in the background, and the
        // finished view stays hidden until show() is called again.
        EXPECT_TRUE(s.isBuilt());
        EXPECT_FALSE(s.list()->isVisible());
        s.show();
        settle();
        EXPECT_EQ(s.body()->objectName(), QStringLiteral("smart-rename"));
        EXPECT_TRUE(s.list()->isVisible());
    }
    {
        auto* s = new SortbayScreen(w.links(), w.player, w.authorizer, w.exits);
        s->resize(1280, 720);
        s->show();
        // One turn starts the work, and the delete then falls between two turns.
        QCoreApplication::processEvents();
        delete s;
        settle();  // no part is made for a screen that went
    }
}

// A screen opened on its Pipelines mode (from Settings) shows the panel at
// once; one opened on the Smart view makes it only when asked.
TEST(SortbayScreen, ThePipelinesPanelIsMadeWhenItsModeIsFirstShown)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    {
        // Given the Pipelines mode, the constructor makes the panel itself: the count is 1 with
        // neither show() nor a turn of the event loop.
        SortbayScreen screen(w.links(), w.player, w.authorizer, w.exits, SortbayScreenMode::pipelines);
        EXPECT_EQ(w.exits.pipelinesViewsMade, 1);
        ASSERT_TRUE(screen.body());
        EXPECT_TRUE(screen.body()->findChild<KitButton*>());
    }
    Shown s(w);
    EXPECT_EQ(s->body()->objectName(), QStringLiteral("smart-rename"));
    EXPECT_FALSE(s->findChild<SortbayWelcomeCard*>()) << "the card is made when first shown";
    // The count belongs to the world's exits and so runs across both screens. It stays at 1 while
    // this screen shows the Smart view and goes to 2 when the mode is switched, since a panel is
    // not shared between screens.
    EXPECT_EQ(w.exits.pipelinesViewsMade, 1);
    s->setMode(SortbayScreenMode::pipelines);
    EXPECT_EQ(w.exits.pipelinesViewsMade, 2);
    EXPECT_TRUE(s->body()->isVisible());
    EXPECT_NE(s->body()->objectName(), QStringLiteral("smart-rename"));
}

// The header's Track Record and Settings buttons and the episode picker lead
// through the screen's exits; a picked episode lands on the item.
TEST(SortbayScreen, TheHeaderAndTheEpisodePickerLeadThroughTheExits)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    Shown s(w);
    s->findChild<QToolButton*>(QStringLiteral("trackRecord"))->click();
    s->findChild<QToolButton*>(QStringLiteral("openSettings"))->click();
    EXPECT_EQ(w.exits.trackRecordOpens, 1);
    // One opening, with no category asked for; nullopt is the value recorded when the button opens
    // the settings in general.
    EXPECT_EQ(w.exits.settingsOpens, (QList<std::optional<SettingsCategory>>{std::nullopt}));

    const qint64 id = w.addItem("Show.S01E01.mkv", std::nullopt, "TV", "Review");
    MediaItem item = *w.item(id);
    item.tvdbId = 81189;
    await(w.database->putMediaItem(item));
    // No episode has been set on the exits yet, so they answer as a closed picker and the call
    // gives false.
    EXPECT_FALSE(await(s->pickEpisodeForItem(*w.item(id))));  // the picker was closed
    // Season 2, episode 5, deliberately different from the S01E01 in the file name, so the checks
    // at the end prove that the pick wins over what the name says.
    w.exits.episode = EpisodePick{2, 5, QStringLiteral("The Fifth"), QString()};
    EXPECT_TRUE(await(s->pickEpisodeForItem(*w.item(id))));
    // The id appears twice because the picker was opened both times, the closed one included.
    EXPECT_EQ(w.exits.pickedFor, (QList<qint64>{id, id}));
    // The pick ends with the item queued for a new match; its writes end
    // before the database goes.
    EXPECT_TRUE(settleUntil([&] { return w.item(id)->status == QLatin1String("Pending") && !w.actions->isBusy(); }));
    EXPECT_EQ(w.item(id)->episode, 5);
    EXPECT_EQ(w.item(id)->season, 2);
}

TEST(SortbayScreen, ChooseAFolderDismissesTheCardOnlyWhenAFolderIsChosen)
{
    ScreenWorld w;
    w.file("picked/One.2001.mkv", QByteArray(2048, 'a'));
    w.file("picked/Two.2002.mkv", QByteArray(2048, 'b'));
    // The chooser reads this by reference at each call: empty for the first click, a folder for
    // the second. Changing it between the clicks turns a cancel into a choice without a new
    // screen.
    std::optional<QString> answer;
    int asked = 0;
    SortbayScreenLinks links = w.links();
    links.chooseFolder = [&](QWidget*) -> QCoro::Task<std::optional<QString>> {
        ++asked;
        const std::optional<QString> given = answer;
        co_return given;
    };
    SortbayScreen s(links, w.player, w.authorizer, w.exits);
    s.resize(1280, 720);
    s.show();
    settle();
    auto* card = s.findChild<SortbayWelcomeCard*>();
    ASSERT_TRUE(card && s.welcomeShown());
    card->chooseFolderButton()->click();  // cancelled
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(s.welcomeShown());
    // Cancelling writes nothing at all; a stored false would fail this check as well.
    EXPECT_EQ(BoolPreference("sortbay_welcome_dismissed").stored(w.prefs), std::nullopt);
    answer = w.library + QStringLiteral("/picked");
    card->chooseFolderButton()->click();
    // Files are taken in asynchronously and no hub runs here to refresh the state, so the wait
    // reloads it from the table on each try. It ends at two or more, and the exact count is
    // checked after it.
    settleUntil([&] {
        w.reload();
        return w.state.queueItems().size() >= 2;
    });
    EXPECT_EQ(w.state.queueItems().size(), 2);
    EXPECT_FALSE(s.welcomeShown());
    EXPECT_EQ(BoolPreference("sortbay_welcome_dismissed").stored(w.prefs), std::optional<bool>(true));
    // On failure the titles are printed, since a bare "not empty" would not say which notice came
    // up.
    EXPECT_TRUE(noticeTitles(&s).isEmpty()) << noticeTitles(&s).join(u'|').toStdString();
}

// A picked folder the guard refuses leaves the queue empty; the user is told
// why instead of seeing nothing happen.
TEST(SortbayScreen, APickedFolderOutsideTheAllowedFoldersIsSaidNotAdded)
{
    ScreenWorld w;
    // A temporary folder of its own, outside the world's library, which the guard does not allow.
    // It is removed when the object is destroyed, so it is declared ahead of the screen that uses
    // it.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    QFile video(elsewhere.filePath(QStringLiteral("One.2001.mkv")));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    // A real file with a film's name and some content, so that the folder is turned down for where
    // it lies and not for being empty.
    video.write(QByteArray(2048, 'a'));
    video.close();
    SortbayScreenLinks links = w.links();
    links.chooseFolder = [&](QWidget*) -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(elsewhere.path());
    };
    SortbayScreen s(links, w.player, w.authorizer, w.exits);
    s.resize(1280, 720);
    s.show();
    settle();
    auto* card = s.findChild<SortbayWelcomeCard*>();
    ASSERT_TRUE(card);
    card->chooseFolderButton()->click();
    // The result of the wait is not used; the expectation after it makes the check and prints the
    // notices that did appear.
    settleUntil([&] { return noticeTitles(&s).contains(QStringLiteral("Not added")); });
    EXPECT_TRUE(noticeTitles(&s).contains(QStringLiteral("Not added"))) << noticeTitles(&s).join(u'|').toStdString();
    // Reloaded first, because a state that had not been refreshed would look empty even if a row
    // had been added.
    w.reload();
    EXPECT_TRUE(w.state.queueItems().isEmpty());
}

// The Sortbay says when lookups are failing, so that names made from the file
// names alone are not taken for looked-up ones.
TEST(SortbayScreen, TheLookupStripSitsInTheFrame)
{
    ScreenWorld w;
    SortbayScreenLinks links = w.links();
    // The link hands out a strip without a parent. Finding it below as a child of the screen shows
    // that the screen put it into its own widget tree.
    links.lookupStateBanner = [] {
        auto* strip = new QLabel(QStringLiteral("Metadata lookups degraded"));
        strip->setObjectName(QStringLiteral("lookupStrip"));
        return strip;
    };
    SortbayScreen s(links, w.player, w.authorizer, w.exits);
    s.resize(1280, 720);
    s.show();
    settle();
    auto* strip = s.findChild<QLabel*>(QStringLiteral("lookupStrip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    // The strip and the title may have different parents, so both positions are mapped to the
    // screen before they are compared. A smaller y means higher up.
    EXPECT_LT(strip->mapTo(&s, QPoint()).y(), s.titleLabel()->mapTo(&s, QPoint()).y());
}

// Three widths cover the two changes. At 900 the title is visible and the hint short, at 1000 the
// hint is the long one, at 790 the title is gone. The switch points lie somewhere between these
// widths; the test does not pin them down.
TEST(SortbayScreen, TitleAndSearchHintFollowTheWidth)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    Shown s(w, {900, 600});
    EXPECT_TRUE(s->titleLabel()->isVisible());
    EXPECT_EQ(s->filterBar()->searchBox()->placeholderText(), QStringLiteral("Search..."));
    s->resize(1000, 600);
    // The layout follows the resize through the event loop, so the test waits for the short hint
    // to go and then checks the exact new text.
    settleUntil([&] { return s->filterBar()->searchBox()->placeholderText() != QLatin1String("Search..."); });
    EXPECT_EQ(s->filterBar()->searchBox()->placeholderText(), QStringLiteral("Search original or proposed name..."));
    s->resize(790, 600);
    settleUntil([&] { return !s->titleLabel()->isVisible(); });
    EXPECT_FALSE(s->titleLabel()->isVisible());
}

TEST(SortbayScreen, SearchBoxAndFilterStayInStep)
{
    ScreenWorld w;
    w.addItem("Show.S01E02.mkv", std::nullopt, "TV");
    w.addItem("film.mkv", std::nullopt);
    w.reload();
    Shown s(w);
    // Typed in lower case, it still finds "Show.S01E02.mkv", so the search ignores case. The state
    // is checked without a turn in between: each key reaches the filter at once.
    QTest::keyClicks(s->filterBar()->searchBox(), QStringLiteral("s01"));
    EXPECT_EQ(w.state.filter().search, QStringLiteral("s01"));
    EXPECT_EQ(w.state.visibleItems().size(), 1);
    SortbayFilter f = w.state.filter();
    // The status is added on top of the search, and the item left by the search is not an error,
    // so nothing matches. The button then says 1: the status counts as a filter, the search text
    // does not.
    f.status = QStringLiteral("Error");
    w.state.setFilter(f);
    EXPECT_EQ(s->listBody()->findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(),
              QStringLiteral("Nothing matches the search or filters"));
    // "Filters (1)" is 11 characters long; whatever the button shows after it is left out of the
    // comparison.
    EXPECT_EQ(s->filterBar()->filtersButton()->text().left(11), QStringLiteral("Filters (1)"));
    // "Show everything" resets the filter and the box follows.
    KitButton* showAll = nullptr;
    // The button is picked by its text, as the empty body may hold others; the assertion after the
    // loop catches the case where none has it.
    for (KitButton* b : s->listBody()->findChildren<KitButton*>())
        if (b->text() == QLatin1String("Show everything"))
            showAll = b;
    ASSERT_TRUE(showAll);
    showAll->click();
    EXPECT_EQ(s->filterBar()->searchBox()->text(), QString());
    EXPECT_EQ(w.state.visibleItems().size(), 2);

    // A search survives leaving and reopening.
    QTest::keyClicks(s->filterBar()->searchBox(), QStringLiteral("film"));
    // The first screen is destroyed before the second is made. The search survives because it is
    // kept in the world's state, not in the box.
    s.screen.reset();
    Shown again(w);
    EXPECT_EQ(again->filterBar()->searchBox()->text(), QStringLiteral("film"));
    EXPECT_EQ(w.state.visibleItems().size(), 1);
}

TEST(SortbayScreen, HeaderBoxSortTitlesAndEmptyBodies)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    Shown s(w);
    // With nothing queued the empty body invites a drop; a queue emptied by filters has a
    // different title, as the search test shows.
    EXPECT_EQ(s->listBody()->findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(),
              QStringLiteral("Drag & Drop folders here..."));
    for (const char* f : {"a.mkv", "b.mkv", "c.mkv"})
        w.addItem(QString::fromLatin1(f), std::nullopt);
    w.reload();
    QCheckBox* box = s->listHeader()->selectAllBox();
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(box->toolTip(), QStringLiteral("Clear the selection"));
    // Afterwards some but not all of the three rows are ticked. The box shows the partial state,
    // and its tip offers to select all again rather than to clear.
    w.state.checkOneId(w.state.visibleItems()[0].id, true);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(box->toolTip(), QStringLiteral("Select all 3 items shown (Ctrl+A)"));
    // The first click makes status the sort column and the second turns its direction round, hence
    // descending with the down arrow. A click on another title starts that column ascending again.
    QTest::mouseClick(s->listHeader()->title(QStringLiteral("status")), Qt::LeftButton);
    QTest::mouseClick(s->listHeader()->title(QStringLiteral("status")), Qt::LeftButton);
    EXPECT_FALSE(w.state.filter().ascending);
    EXPECT_TRUE(s->listHeader()->title(QStringLiteral("status"))->text().endsWith(QStringLiteral("\u2193")));
    QTest::mouseClick(s->listHeader()->title(QStringLiteral("oldname")), Qt::LeftButton);
    EXPECT_EQ(w.state.filter().sortColumn, QStringLiteral("oldname"));
    EXPECT_TRUE(w.state.filter().ascending);
}

TEST(SortbayScreen, ToolbarStatesHintsAndRunning)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    // One row each of Ready, No Action and Error. None of them can be approved, so both approve
    // buttons start disabled even though the queue is not empty.
    const qint64 ready = w.addItem("r.mkv", QStringLiteral("R.mkv"), "Movie", "Ready");
    w.addItem("n.mkv", QStringLiteral("N.mkv"), "Movie", "No Action");
    w.addItem("e.mkv", std::nullopt, "Movie", "Error");
    w.reload();
    Shown s(w);
    SortbayToolbar* t = s->toolbar();
    EXPECT_FALSE(t->approveSelectedButton()->isEnabled());
    EXPECT_FALSE(t->approveAllButton()->isEnabled());
    EXPECT_EQ(t->hints().size(), 2);
    w.state.setCheckedIds(QSet<qint64>{ready});
    EXPECT_EQ(t->renameSelectedButton()->text(), QStringLiteral("Rename selected (1)"));
    // A ticked Ready row can be renamed but has nothing left to approve, so the two buttons for
    // the selection differ, and the first hint says why.
    EXPECT_TRUE(t->renameSelectedButton()->isEnabled());
    EXPECT_FALSE(t->approveSelectedButton()->isEnabled());
    EXPECT_TRUE(t->hints().first().startsWith(QStringLiteral("Nothing in the selection can be approved")));
    EXPECT_EQ(t->clearSelectionButton()->text(), QStringLiteral("Clear selection (1)"));
    // The count takes in the Ready row alone, 1 of the 3 queued.
    EXPECT_EQ(t->renameFilesButton()->toolTip(), QStringLiteral("Rename all Ready items. 1 file(s) will be renamed."));
    // Sets the running flag directly, without a rename, and the toolbar and the pill follow
    // without a turn of the loop. It is reset further down before the remaining checks.
    w.service->state().setRenameRunning(true);
    EXPECT_EQ(t->renameFilesButton()->text(), QStringLiteral("Renaming…"));
    EXPECT_FALSE(t->renameFilesButton()->isEnabled());
    EXPECT_FALSE(t->renameSelectedButton()->isEnabled());
    EXPECT_EQ(t->renameFilesButton()->toolTip(), QStringLiteral("Renaming in progress…"));
    EXPECT_TRUE(s->renamingPill()->isVisible());
    // Enter does nothing while a run is on.
    s->list()->setFocus();
    // No answer is announced, so a dialog opened by Enter would show up in `seen`, which has to
    // stay empty.
    DialogAnswers answers;
    QTest::keyClick(s->list(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(answers.seen.isEmpty());
    w.service->state().setRenameRunning(false);
    SortbayFilter f = w.state.filter();
    // A search that matches no row empties the shown list, and with it goes the action that clears
    // that list.
    f.search = QStringLiteral("zzz");
    w.state.setFilter(f);
    EXPECT_FALSE(t->clearListAction()->isEnabled());
}

TEST(SortbayScreen, ModelTesterAndTenThousandRowsWithoutRowWidgets)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    Shown s(w);
    // Attached while the model is still empty, so that it watches each change made below. In Fatal
    // mode an inconsistent model signal ends the test on the spot.
    QAbstractItemModelTester tester(s->list()->listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<MediaItem> rows;
    for (int i = 0; i < 10000; ++i) {
        MediaItem m;
        m.id = i + 1;
        m.fileName = QStringLiteral("Show.S01E%1.mkv").arg(i);
        m.originalPath = QStringLiteral("/lib/") + m.fileName;
        // Statuses are mixed: i = 0, 3, 6 and so on are Pending, the rest Ready, so the rows do
        // not all look the same to the list.
        m.status = i % 3 ? QStringLiteral("Ready") : QStringLiteral("Pending");
        m.newName = QStringLiteral("Show - S01E%1.mkv").arg(i);
        rows.append(m);
    }
    // The baseline for the widget count. Ten thousand rows may add fewer than 20 widgets to it,
    // which a list with a widget per row would exceed by far.
    const int widgetsBefore = int(s->findChildren<QWidget*>().size());
    w.state.setQueueRows(rows);
    settleUntil([&] { return s->list()->listModel()->rowCount() == 10000; });
    EXPECT_EQ(s->list()->listModel()->rowCount(), 10000);
    EXPECT_LT(int(s->findChildren<QWidget*>().size()) - widgetsBefore, 20);
    // A reload keeps the top row by its id; the same ids in the same order only change data.
    s->list()->scrollTo(s->list()->listModel()->index(5000, 0), QAbstractItemView::PositionAtTop);
    // The id at the top is read back from the pixel rather than worked out from row 5000, as the
    // sort decides which item stands there.
    const qint64 top = s->list()->listModel()->item(s->list()->indexAt(QPoint(10, 2)).row()).id;
    // Dropping the first 100 of the rows shifts the others, so keeping the scroll value alone
    // could show a different item. The same pixel must still hold the same id.
    QList<MediaItem> fewer = rows.mid(100);
    w.state.setQueueRows(fewer);
    settle();
    EXPECT_EQ(s->list()->listModel()->item(s->list()->indexAt(QPoint(10, 2)).row()).id, top);
    // The spy is attached after the change of ids, which may reset the model. It then sees just
    // the update below, where a single status differs and a reset would be needless.
    QSignalSpy resets(s->list()->listModel(), &QAbstractItemModel::modelReset);
    fewer[7].status = QStringLiteral("Review");
    w.state.setQueueRows(fewer);
    EXPECT_EQ(resets.count(), 0);
    // Ctrl+A with everything shown ticks all of it.
    s->list()->setFocus();
    QTest::keyClick(s->list(), Qt::Key_A, Qt::ControlModifier);
    // All 9900 remaining rows are ticked, including the many that are scrolled out of view.
    EXPECT_EQ(w.state.checkedIds()->size(), fewer.size());
    QTest::keyClick(s->list(), Qt::Key_Escape);
    EXPECT_TRUE(w.state.checkedIds()->isEmpty());
}

TEST(SortbayScreen, DragWithAutoScrollOverTheView)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    // Forty rows are meant to be more than the view can hold. The numbers are padded to two
    // digits, f00 to f39, so that order by name is also order by number.
    for (int i = 0; i < 40; ++i)
        w.addItem(QStringLiteral("f%1.mkv").arg(i, 2, 10, QLatin1Char('0')), std::nullopt);
    w.reload();
    Shown s(w);
    QWidget* vp = s->list()->viewport();
    const int h = s->list()->rowDelegate()->rowHeight();
    // Half a row height down is the middle of the first row, so the drag starts there.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(200, h / 2));
    // Built by hand to carry exactly what a drag sends: no button changes, but the left one is
    // held. The position is 10 pixels above the lower edge, close enough to set off the automatic
    // scrolling.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, vp->height() - 10),
                     vp->mapToGlobal(QPointF(200, vp->height() - 10)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    EXPECT_TRUE(s->list()->dragSelection().dragging());
    const int before = s->list()->verticalScrollBar()->value();
    // No further mouse event is sent, so any movement of the scroll bar comes from the drag's own
    // timer.
    settleUntil([&] { return s->list()->verticalScrollBar()->value() > before; });
    EXPECT_GT(s->list()->verticalScrollBar()->value(), before);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(200, vp->height() - 10));
    // The release has to stop the timer, or the list would go on scrolling without a button held.
    EXPECT_FALSE(s->list()->dragSelection().timer().isActive());
    // How many rows were covered depends on row height and scrolling time, so just a lower bound
    // is checked.
    EXPECT_GT(w.state.checkedIds()->size(), 3);
}

TEST(SortbayScreen, RowMenuEntriesAndCopy)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    const qint64 a = w.addItem("a.mkv", std::nullopt);
    const qint64 b = w.addItem("b.mkv", std::nullopt);
    const qint64 c = w.addItem("Show.S01E01.mkv", QStringLiteral("Show - S01E01.mkv"), "TV", "Review");
    {
        // The stored tvdbId is what the "TVDB ID" copy entry shows further down, so it is written
        // before the reload that brings the row into the state.
        MediaItem m = *w.item(c);
        m.tvdbId = 81189;
        await(w.database->putMediaItem(m));
    }
    const qint64 d = w.addItem("d.mkv", QStringLiteral("D.mkv"), "Movie", "Conflict");
    w.reload();
    Shown s(w);
    w.state.setCheckedIds(QSet<qint64>{a, b});
    // A right-click on an unticked row ticks it alone.
    s->openRowMenu(rowOf(w.state, c), QPoint(100, 100));
    EXPECT_EQ(*w.state.checkedIds(), QSet<qint64>{c});
    // Turns a menu into a list of texts, with "-" for a separator, so that entries, order and
    // grouping are checked in one comparison.
    auto labels = [](QMenu* menu) {
        QStringList out;
        for (QAction* act : menu->actions())
            out.append(act->isSeparator() ? QStringLiteral("-") : act->text());
        return out;
    };
    QMenu* menu = s->lastRowMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(labels(menu),
              (QStringList{"Preview", "Fix match…", "Rename…", "Custom rename…", "Pick episode…", "Compare with…",
                           "Open containing folder", "Copy", "Rescan selected", "-", "Remove selected from list"}));
    QMenu* copy = menu->findChild<QMenu*>(QStringLiteral("copyMenu"));
    // The submenu is not opened on screen, so the signal that announces its opening is sent by
    // hand before its entries are read.
    emit copy->aboutToShow();
    EXPECT_EQ(labels(copy), (QStringList{"Filename", "Full path", "Proposed name", "TVDB ID (81189)"}));
    copy->actions().last()->trigger();
    // The copy ends after trigger() has returned, so the clipboard is polled and then compared,
    // which gives a readable failure.
    settleUntil([&] { return QApplication::clipboard()->text() == QLatin1String("81189"); });
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("81189"));
    EXPECT_TRUE(noticeTitles(s.screen.get()).contains(QStringLiteral("Copied TVDB ID")));
    menu->close();

    // An already ticked row keeps the ticks; conflict rows compare with the existing file.
    w.state.setCheckedIds(QSet<qint64>{a, b, d});
    s->openRowMenu(rowOf(w.state, d), QPoint(100, 100));
    EXPECT_EQ(w.state.checkedIds()->size(), 3);
    EXPECT_TRUE(labels(s->lastRowMenu()).contains(QStringLiteral("Compare with existing file")));
    // This row is a film without a tvdbId, unlike the episode above, and gets no episode entry.
    EXPECT_FALSE(labels(s->lastRowMenu()).contains(QStringLiteral("Pick episode…")));
    s->lastRowMenu()->close();

    // "Fix match…" opens the inspector request on the row alone.
    s->openRowMenu(rowOf(w.state, a), QPoint(100, 100));
    // Index 1 is "Fix match…", as in the list checked above. Row a is one of the three ticked
    // rows, so opening the menu keeps them all; it is the action that narrows the ticks to this
    // row.
    s->lastRowMenu()->actions()[1]->trigger();
    settleUntil([&] { return w.state.inspectorTabRequest().has_value(); });
    ASSERT_TRUE(w.state.inspectorTabRequest());
    EXPECT_EQ(w.state.inspectorTabRequest()->tab, InspectorTab::match);
    EXPECT_EQ(*w.state.checkedIds(), QSet<qint64>{a});
    s->lastRowMenu()->close();

    // Text selected on screen is offered first, and copied as it is.
    QLineEdit* search = s->filterBar()->searchBox();
    // The text is chosen to match c, so that the row is still shown, and rowOf still finds it, if
    // the filter follows the box.
    search->setText(QStringLiteral("Show"));
    search->selectAll();
    s->openRowMenu(rowOf(w.state, c), QPoint(100, 100));
    EXPECT_EQ(labels(s->lastRowMenu()).mid(0, 3), (QStringList{"Copy selected text", "-", "Preview"}));
    s->lastRowMenu()->actions()[0]->trigger();
    settleUntil([&] { return QApplication::clipboard()->text() == QLatin1String("Show"); });
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Show"));
    s->lastRowMenu()->close();
    search->deselect();
    // With the selection gone the extra entry and its separator are gone too, so "Preview" is
    // first again.
    s->openRowMenu(rowOf(w.state, c), QPoint(100, 100));
    EXPECT_EQ(labels(s->lastRowMenu()).first(), QStringLiteral("Preview"));
}

TEST(SortbayScreen, CustomRenameNamesRenamesAndGivesWaitingItemsTheirProposalBack)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    w.file("a.mkv");
    w.file("b.mkv");
    w.file("Show.S01E02.mkv");
    const qint64 a = w.addItem("a.mkv", QStringLiteral("Alpha (2001).mkv"), "Movie", "Ready");
    const qint64 b = w.addItem("b.mkv", QStringLiteral("Beta (2002).mkv"), "Movie", "Review");
    const qint64 c = w.addItem("Show.S01E02.mkv", QStringLiteral("Show - S01E02.mkv"), "TV", "Ready");
    const qint64 d = w.addItem("d.mkv", QStringLiteral("D.mkv"), "Movie", "Ready");
    w.reload();
    // One entry per dialog opened: the cancelled call, the one turned down at the confirmation and
    // the confirmed one make 3. The last check relies on that total.
    QList<QList<recipes::RecipeRow>> asked;
    std::optional<QHash<qint64, QString>> answer;
    auto links = w.links();
    links.customRenameDialog =
        [&](QWidget*, QList<recipes::RecipeRow> rows) -> QCoro::Task<std::optional<QHash<qint64, QString>>> {
        asked.append(rows);
        const std::optional<QHash<qint64, QString>> given = answer;
        co_return given;
    };
    SortbayScreen screen(links, w.player, w.authorizer, w.exits);
    screen.resize(1280, 720);
    screen.show();
    settle();
    auto names = [](const QList<recipes::RecipeRow>& rows) {
        QStringList out;
        for (const recipes::RecipeRow& r : rows)
            out.append(QFileInfo(r.path).fileName());
        return out;
    };

    // The entry sits after "Rename…" and asks with the shown ticks in list order.
    w.state.setCheckedIds(QSet<qint64>{c, a, b});
    screen.openRowMenu(rowOf(w.state, a), QPoint(100, 100));
    QList<QAction*> entries = screen.lastRowMenu()->actions();
    // The text is asserted before the entry is triggered by its index, so a changed menu stops the
    // test instead of starting some other action.
    ASSERT_EQ(entries[3]->text(), QStringLiteral("Custom rename…"));
    entries[3]->trigger();
    settleUntil([&] { return !asked.isEmpty(); });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(names(asked[0]), (QStringList{"a.mkv", "b.mkv", "Show.S01E02.mkv"}));
    EXPECT_EQ(asked[0][0].id, a);
    // Cancelled: nothing changes.
    EXPECT_EQ(w.item(a)->newName, QStringLiteral("Alpha (2001).mkv"));
    EXPECT_FALSE(w.item(a)->customNameApplied);

    // The confirmation turned down: the "Ready" items get their proposal back,
    // the one still waiting for approval keeps the name it was given.
    answer = QHash<qint64, QString>{{a, QStringLiteral("  First.mkv ")}, {b, QStringLiteral("Second.mkv")}};
    DialogAnswers answers;
    answers.expect(QStringLiteral("Rename files"), DialogAnswers::Close);
    await(screen.customRename());
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(w.item(a)->newName, QStringLiteral("Alpha (2001).mkv"));
    EXPECT_FALSE(w.item(a)->customNameApplied);
    EXPECT_EQ(w.item(b)->newName, QStringLiteral("Second.mkv"));
    EXPECT_TRUE(w.item(b)->customNameApplied);
    EXPECT_EQ(w.item(d)->newName, QStringLiteral("D.mkv"));

    // Confirmed: the files get the names as given, an episode too.
    answer = QHash<qint64, QString>{{a, QStringLiteral("First.mkv")}, {c, QStringLiteral("Third.mkv")}};
    answers.expect(QStringLiteral("Rename files"), DialogAnswers::Primary);
    await(screen.customRename());
    EXPECT_TRUE(answers.done());
    const QStringList disk = w.disk();
    EXPECT_TRUE(disk.contains(QStringLiteral("First.mkv"))) << disk.join(u',').toStdString();
    EXPECT_TRUE(disk.contains(QStringLiteral("Third.mkv"))) << disk.join(u',').toStdString();
    EXPECT_TRUE(disk.contains(QStringLiteral("b.mkv")));
    // A renamed item leaves the queue. Of the four rows a and c are gone, which leaves b and d,
    // the 2 counted below.
    EXPECT_FALSE(w.item(a));
    EXPECT_FALSE(w.item(c));
    EXPECT_EQ(w.state.visibleItems().size(), 2);

    // Nothing ticked: nothing is asked.
    w.state.clearCheckedIds();
    await(screen.customRename());
    EXPECT_EQ(asked.size(), 3);
}

TEST(SortbayScreen, CustomRenameOpensTheRecipeDialog)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    const qint64 a = w.addItem("a.mkv", QStringLiteral("Alpha.mkv"), "Movie", "Ready");
    w.reload();
    Shown s(w);
    w.state.setCheckedIds(QSet<qint64>{a});
    bool ended = false;
    // Not awaited: the call stays open until the dialog closes, and it is this test that has to
    // close it. The flag tells when the call has ended.
    QCoro::connect(s->customRename(), s.screen.get(), [&] { ended = true; });
    recipes::CustomRenameDialog* dialog = nullptr;
    // The dialog is a window of its own and opens some turns later, so the visible top-level
    // windows are searched until it appears.
    settleUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<recipes::CustomRenameDialog*>(top); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Custom rename"));
    dialog->cancelButton()->click();
    settleUntil([&] { return ended; });
    EXPECT_TRUE(ended);
    EXPECT_EQ(w.item(a)->newName, QStringLiteral("Alpha.mkv"));
}

TEST(SortbayScreen, RemoveAndClearAskFirst)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    const qint64 a = w.addItem("a.mkv", std::nullopt);
    w.addItem("b.mkv", std::nullopt);
    w.reload();
    Shown s(w);
    // Runs before any answer is set up. With nothing ticked the call has to return by itself, as
    // nobody would close a dialog here.
    await(s->confirmAndRemoveSelection());  // nothing ticked: nothing asked
    w.state.setCheckedIds(QSet<qint64>{a});
    DialogAnswers answers;
    QString text;
    // Closing the dialog counts as no, so the item must still be there; the same question is then
    // answered with the primary button.
    answers.expect(QStringLiteral("Remove from Sortbay?"), DialogAnswers::Close);
    await(s->confirmAndRemoveSelection());
    EXPECT_TRUE(w.item(a));
    answers.expect(QStringLiteral("Remove from Sortbay?"), DialogAnswers::Primary);
    await(s->confirmAndRemoveSelection());
    EXPECT_FALSE(w.item(a));
    answers.expect(QStringLiteral("Clear list?"), DialogAnswers::Primary);
    await(s->confirmAndClearList());
    // Read from the database rather than from the state, so the rows are proven gone from the
    // table.
    EXPECT_TRUE(await(readQueueRows(*w.database)).isEmpty());
    EXPECT_EQ(answers.seen.size(), 3);
}

TEST(SortbayScreen, ApproveRenameAndResultOverRealFiles)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    w.file("a.mkv");
    w.file("b.mkv");
    w.file("c.mkv");
    // Takes the name that c is to get. With other content under that name, c must end as a
    // conflict instead of overwriting it.
    w.file("Taken.mkv", "other");
    const qint64 a = w.addItem("a.mkv", QStringLiteral("Alpha (2001).mkv"), "Movie", "Review");
    const qint64 b = w.addItem("b.mkv", QStringLiteral("Beta (2002).mkv"), "Movie", "Unsure");
    const qint64 c = w.addItem("c.mkv", QStringLiteral("Taken.mkv"), "Movie", "Ready");
    const qint64 n = w.addItem("n.mkv", QStringLiteral("n.mkv"), "Movie", "No Action");
    // Failures of earlier runs stay in the queue; they are not this run's.
    w.addItem("old1.mkv", QStringLiteral("Old (1999).mkv"), "Movie", "Error");
    w.addItem("old2.mkv", QStringLiteral("Old (1998).mkv"), "Movie", "Conflict");
    w.reload();
    Shown s(w);
    // Review and Unsure need approving before they can be renamed, while c is Ready already. One
    // call has to bring all three to the rename.
    w.state.setCheckedIds(QSet<qint64>{a, b, c});
    DialogAnswers answers;
    QStringList issueLines;
    answers.expect(QStringLiteral("Rename files"), DialogAnswers::Primary, [](ContentDialog* d) {
        EXPECT_FALSE(alsoRemoveBox(d));  // a rename of given ids offers no removal
    });
    // The 1 stands for c alone. The two rows that failed earlier are still queued, and counting
    // them would give 3 and a title this answer does not expect.
    answers.expect(renameIssuesTitle(1), DialogAnswers::Close, [&](ContentDialog* d) {
        // A label's tooltip is taken in preference to its text where it has one, and the text is
        // used for the others.
        for (QLabel* l : d->findChildren<QLabel*>())
            issueLines.append(l->toolTip().isEmpty() ? l->text() : l->toolTip());
    });
    await(s->approveAndRenameSelection());
    EXPECT_TRUE(answers.done());
    const QStringList disk = w.disk();
    EXPECT_TRUE(disk.contains(QStringLiteral("Alpha (2001).mkv")));
    EXPECT_TRUE(disk.contains(QStringLiteral("Beta (2002).mkv")));
    EXPECT_TRUE(disk.contains(QStringLiteral("c.mkv")));
    EXPECT_EQ(w.item(c)->status, QStringLiteral("Conflict"));
    EXPECT_FALSE(w.item(a));
    EXPECT_FALSE(w.item(b));
    EXPECT_TRUE(w.item(n));
    // One record for each of the two files that moved; the conflict leaves none.
    EXPECT_EQ(w.entries().size(), 2);
    EXPECT_TRUE(issueLines.join(u'|').contains(QStringLiteral("c.mkv\n")));
    EXPECT_FALSE(issueLines.join(u'|').contains(QStringLiteral("old1.mkv")));
    EXPECT_TRUE(issueLines.contains(QStringLiteral("2 file(s) renamed successfully. 1 file(s) had issues:")))
        << issueLines.join(u'|').toStdString();
    // The notice counts what the run set out to do, 3 files, whereas the result tells how it
    // ended: 2 renamed and 1 with issues.
    EXPECT_TRUE(noticeTitles(s.screen.get()).contains(QStringLiteral("Renaming 3 files")));
    // Six rows were queued and two were renamed away, which leaves c, n and the two old failures.
    EXPECT_EQ(w.state.visibleItems().size(), 4);
}

TEST(SortbayScreen, RenameFilesRemovesOnlyShownAlreadyNamedRows)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    w.file("a.mkv");
    w.addItem("a.mkv", QStringLiteral("Alpha.mkv"), "Movie", "Ready");
    const qint64 shownDone = w.addItem("n1.mkv", QStringLiteral("n1.mkv"), "Movie", "No Action");
    const qint64 hiddenDone = w.addItem("x2.mkv", QStringLiteral("x2.mkv"), "TV", "No Action");
    const qint64 pending = w.addItem("p.mkv", QStringLiteral("P.mkv"), "Movie", "Pending");
    const qint64 hiddenPending = w.addItem("q.mkv", QStringLiteral("Q.mkv"), "TV", "Review");
    w.reload();
    SortbayFilter f = w.state.filter();
    // Hides the two TV rows. One row without action and one that can be approved are on each side
    // of the filter, so an action reaching past the shown rows would change a hidden one.
    f.kind = QStringLiteral("Movie");
    w.state.setFilter(f);
    Shown s(w);
    DialogAnswers answers;
    answers.expect(QStringLiteral("Rename files"), DialogAnswers::Close, [](ContentDialog* d) {
        ASSERT_TRUE(alsoRemoveBox(d));
        // Two rows have nothing to rename, n1 and x2, but the label counts 1, because x2 is
        // hidden.
        EXPECT_EQ(alsoRemoveBox(d)->text(), alsoRemoveLabel(1));
        EXPECT_TRUE(alsoRemoveBox(d)->isChecked());
    });
    // nullopt means no particular ids. This form offers to remove finished rows, unlike a rename
    // of a given selection, whose dialog has no such box.
    await(s->runSortbayRename(std::nullopt));  // cancelled: nothing changes
    EXPECT_TRUE(w.item(shownDone));
    answers.expect(QStringLiteral("Rename files"), DialogAnswers::Primary);
    await(s->runSortbayRename(std::nullopt));
    // The box is ticked by default and this answer leaves it alone, so accepting the dialog
    // removes the shown row as well.
    EXPECT_FALSE(w.item(shownDone));
    EXPECT_TRUE(w.item(hiddenDone));
    EXPECT_TRUE(w.disk().contains(QStringLiteral("Alpha.mkv")));

    // Approve all approves the shown approvable rows only, as its count says.
    w.reload();
    // Of the Pending and the Review row the filter shows just the Pending one, hence 1.
    EXPECT_EQ(s->toolbar()->approveAllButton()->text(), QStringLiteral("Approve all (1)"));
    await(s->approveAllWithNotice());
    // The new status and the notice need not come in the same turn, so the wait asks for both.
    settleUntil([&] {
        return w.item(pending)->status == QLatin1String("Ready") &&
               noticeTitles(s.screen.get()).contains(QStringLiteral("Approved"));
    });
    EXPECT_EQ(w.item(pending)->status, QStringLiteral("Ready"));
    EXPECT_EQ(w.item(hiddenPending)->status, QStringLiteral("Review"));
    EXPECT_TRUE(noticeTitles(s.screen.get()).contains(QStringLiteral("Approved")));

    // "Rename selected" with nothing that becomes Ready.
    const qint64 err = w.addItem("e.mkv", std::nullopt, "Movie", "Error");
    w.reload();
    w.state.setCheckedIds(QSet<qint64>{err});
    await(s->approveAndRenameSelection());
    EXPECT_TRUE(noticeTitles(s.screen.get()).contains(QStringLiteral("Nothing to rename")));
}

TEST(SortbayScreen, ARenameStopsBeforeAnythingMovesWhenTheChosenNamesCannotBeRead)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    w.file("a.mkv");
    w.addItem("a.mkv", QStringLiteral("Alpha.mkv"), "Movie", "Ready");
    bool readable = false;
    // The lambda reads the flag by reference at each run, so changing it later lets the same
    // screen and the same item through.
    w.chosenNamesReadable = [&readable]() -> QCoro::Task<bool> { co_return readable; };
    w.reload();
    Shown s(w);
    DialogAnswers answers;
    answers.expect(QStringLiteral("Rename files"), DialogAnswers::Primary);
    // The names are checked after the user has confirmed, so even the run that is stopped needs an
    // answer to its dialog.
    await(s->runSortbayRename(std::nullopt));
    EXPECT_TRUE(w.disk().contains(QStringLiteral("a.mkv")));
    EXPECT_FALSE(w.disk().contains(QStringLiteral("Alpha.mkv")));
    settleUntil([&] { return noticeTitles(s.screen.get()).contains(QStringLiteral("Nothing was renamed")); });
    EXPECT_TRUE(noticeTitles(s.screen.get()).contains(QStringLiteral("Nothing was renamed")));
    // The stop comes before the notice that announces a start; otherwise the user would read of a
    // rename that did not take place.
    EXPECT_FALSE(noticeTitles(s.screen.get()).contains(QStringLiteral("Renaming 1 file")));

    // With nothing else changed, the second run succeeds, which shows that the stopped one left
    // the item and its file ready for another try.
    readable = true;
    answers.expect(QStringLiteral("Rename files"), DialogAnswers::Primary);
    await(s->runSortbayRename(std::nullopt));
    EXPECT_TRUE(w.disk().contains(QStringLiteral("Alpha.mkv")));
}

TEST(SortbayScreen, AnItemBeingEnrichedShowsItsStepInItsStatus)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    const qint64 busy = w.addItem("a.mkv", std::nullopt, "Movie", "Processing...");
    const qint64 ready = w.addItem("b.mkv", QStringLiteral("B.mkv"), "Movie", "Ready");
    w.reload();
    Shown s(w);
    SortbayListModel* model = s->list()->listModel();
    QueueProgressNotifier& progress = w.queue->itemProgress();
    // Two steps are reported for the busy item and the later one must be shown. The Ready item
    // gets a step too, to prove that its status decides whether a step is displayed.
    progress.setItemProgress(busy, QStringLiteral("a.mkv"), QStringLiteral("Starting..."));
    progress.setItemProgress(busy, QStringLiteral("a.mkv"), QStringLiteral("API pass..."));
    progress.setItemProgress(ready, QStringLiteral("b.mkv"), QStringLiteral("Content analysis..."));
    settleUntil([&] { return model->progressText(model->rowOf(busy)).has_value(); });
    EXPECT_EQ(model->progressText(model->rowOf(busy)), std::optional<QString>(QStringLiteral("API pass...")));
    EXPECT_EQ(model->progressText(model->rowOf(ready)), std::nullopt) << "only an item still being processed";
}

TEST(SortbayScreen, CompareAndDeleteWithTheTrashOff)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    // With the trash switched off, deleting is for good, and the question asked has its own
    // wording.
    await(BoolPreference("trash_enabled").store(w.prefs, false));
    const QString pathA = w.file("Some.Film.2019.1080p.mkv");
    const QString pathB = w.file("Some Film (2019).mp4");
    const qint64 a = w.addItem("Some.Film.2019.1080p.mkv", std::nullopt);
    const qint64 b = w.addItem("Some Film (2019).mp4", std::nullopt);
    w.reload();
    Shown s(w);
    // Cancelling at any step changes nothing.
    w.player.answer = std::nullopt;
    await(s->compareAndDelete(*w.item(a), *w.item(b)));
    w.player.answer = QStringLiteral("delete_b");
    DialogAnswers answers;
    answers.expect(QStringLiteral("Delete file permanently?"), DialogAnswers::Close);
    await(s->compareAndDelete(*w.item(a), *w.item(b)));
    w.authorizer.allow = false;
    answers.expect(QStringLiteral("Delete file permanently?"), DialogAnswers::Primary);
    await(s->compareAndDelete(*w.item(a), *w.item(b)));
    EXPECT_TRUE(QFile::exists(pathB));
    EXPECT_TRUE(w.item(b));
    // A single prompt for three tries: the first two ended before authorization was asked for, so
    // the user is not asked to prove anything for a deletion already given up.
    EXPECT_EQ(w.authorizer.prompts,
              QStringList{QStringLiteral("Enter your PIN or password to delete Some Film (2019).mp4.")});

    w.authorizer.allow = true;
    answers.expect(QStringLiteral("Delete file permanently?"), DialogAnswers::Primary);
    // "delete_b" is about the second item passed, so b's file and row go while a's file stays.
    await(s->compareAndDelete(*w.item(a), *w.item(b)));
    EXPECT_FALSE(QFile::exists(pathB));
    EXPECT_TRUE(QFile::exists(pathA));
    EXPECT_FALSE(w.item(b));
    // One record in the history and one in the audit, so the stopped tries left none behind.
    ASSERT_EQ(w.entries().size(), 1);
    EXPECT_EQ(w.entries()[0].changeType, QStringLiteral("delete"));
    EXPECT_EQ(w.audit.entries.size(), 1);
    EXPECT_TRUE(noticeTitles(s.screen.get()).contains(QStringLiteral("Deleted Some Film (2019).mp4")));
    // This comparison offers deleting; the one for a clash, in the next test, records false here.
    EXPECT_TRUE(w.player.offers.last());
}

TEST(SortbayScreen, ComparePickerAndTheTrashThatIsNotThere)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    const QString pathB = w.file("Some Film (2019).mp4");
    const qint64 a = w.addItem("Some.Film.2019.1080p.mkv", std::nullopt);
    w.addItem("Some Film (2019).mp4", std::nullopt);
    w.addItem("Other.mkv", std::nullopt);
    w.addItem("Show.S01E01.mkv", std::nullopt, "TV");
    w.reload();
    Shown s(w);
    QStringList lines;
    w.player.answer = QStringLiteral("delete_b");
    // The picker lists the film's relative first, then picking it compares; the
    // trash (on by default) is not available, so the file stays.
    QTimer pick;
    // compareWithOtherFile waits for the picker, so the test cannot act after the call. The timer
    // fires inside the event loop that runs meanwhile and answers the picker from there.
    QObject::connect(&pick, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* picker = qobject_cast<CompareFilePicker*>(top); picker && picker->isVisible()) {
                // Stopped before the row is picked, so that a later tick does not pick again while
                // the picker closes.
                pick.stop();
                // The lines are read before the pick, as picking ends the picker.
                lines = picker->shownLines();
                // Row 0 is the heading "#Related files", so row 1 is the first file, the mp4 of
                // the same film.
                picker->pickRow(1);
                return;
            }
    });
    pick.start(10);
    DialogAnswers answers;
    answers.expect(QStringLiteral("Move file to the trash?"), DialogAnswers::Primary);
    await(s->compareWithOtherFile(*w.item(a)));
    // The item itself is not offered, and neither is the queued TV episode.
    EXPECT_EQ(lines, (QStringList{"#Related files", "Some Film (2019).mp4", "#Other files", "Other.mkv"}));
    EXPECT_TRUE(QFile::exists(pathB));
    EXPECT_EQ(w.state.queueItems().size(), 4);

    // A clash whose target is gone says so.
    MediaItem clash = *w.item(a);
    clash.status = QStringLiteral("Conflict");
    clash.newName = QStringLiteral("Gone.mkv");
    await(s->showClashComparison(clash));
    EXPECT_TRUE(noticeTitles(s.screen.get()).contains(QStringLiteral("File not found")));
    clash.newName = QStringLiteral("Some Film (2019).mp4");
    await(s->showClashComparison(clash));
    EXPECT_FALSE(w.player.offers.last());
    // The second side of the comparison is the file that already has the wanted name.
    EXPECT_EQ(w.player.compares.last().second.path, pathB);
}

TEST(SortbayScreen, DroppedFilesAreAddedWithTheirNotice)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    const QString one = w.file("drop/One.2001.mkv", QByteArray(2048, 'a'));
    const QString two = w.file("drop/Two.2002.mkv", QByteArray(2048, 'b'));
    // Dropped along with the two films but not taken in, which is why three paths give two rows.
    const QString text = w.file("drop/notes.txt", "x");
    Shown s(w);
    await(s->addDroppedPaths({one, two, text}));
    const QStringList titles = noticeTitles(s.screen.get());
    EXPECT_TRUE(titles.contains(QStringLiteral("Files processed"))) << titles.join(u'|').toStdString();
    w.reload();
    EXPECT_EQ(w.state.queueItems().size(), 2);
    // Set directly, since a real intake would pass too fast to look at. The bar appears and goes
    // with the number, without a turn of the loop.
    w.state.setItemsBeingAdded(12);
    EXPECT_TRUE(s->addingBar()->isVisible());
    EXPECT_EQ(s->addingBar()->findChild<NoticeBar*>()->title(), QStringLiteral("Adding 12 items"));
    w.state.setItemsBeingAdded(0);
    EXPECT_FALSE(s->addingBar()->isVisible());
}

TEST(SortbayScreen, DroppedFoldersShowTheAddingPanelUntilTheyAreTakenIn)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    w.addItem("already.mkv", std::nullopt);
    w.reload();
    // The second folder is listed only when the test lets it.
    auto release = std::make_shared<std::promise<void>>();
    IntakeEnvironment env = defaultIntakeEnvironment();
    // Wraps the default lister: a folder ending in "slow" waits first, then both are listed as
    // usual. The wait blocks the thread it runs on, so listing has to happen off the test's own
    // thread for the checks below to be reached.
    env.lister = [list = env.lister, released = release->get_future().share()](
                     const QString& folder, const std::function<bool(const IntakeListingEntry&)>& sink) {
        if (folder.endsWith(QStringLiteral("slow")))
            released.wait();
        list(folder, sink);
    };
    // A queue of its own, since the one in the world does not have this lister. It is handed to
    // the screen through the links and declared before it, so it outlives it.
    SortbayQueue queue(*w.database, w.guard, w.analyser, w.noContent, w.lookups, w.placement, w.silent, env);
    for (int i = 1; i <= 3; ++i) {
        // Each of the six files is filled with its own letter, so no two have the same content.
        w.file(QStringLiteral("in/quick/Film.200%1.mkv").arg(i), QByteArray(1024, char('a' + i)));
        w.file(QStringLiteral("in/slow/Show.S01E0%1.mkv").arg(i), QByteArray(1024, char('k' + i)));
    }
    const QString quick = w.library + QStringLiteral("/in/quick");
    const QString slow = w.library + QStringLiteral("/in/slow");
    SortbayScreenLinks links = w.links();
    links.queue = &queue;
    SortbayScreen s(links, w.player, w.authorizer, w.exits);
    s.resize(1280, 720);
    s.show();
    settle();
    bool done = false;
    // Not awaited, because it cannot end before the slow folder is let go, and that happens
    // further down.
    QCoro::connect(s.addDroppedPaths({quick, slow}), &s, [&done] { done = true; });
    // Once the quick folder has its count, the panel shows both kinds of line together: 3 files
    // added for this one, still scanning for the other.
    settleUntil([&] { return queue.addedCountsByPath().value(quick).has_value(); });
    settle();
    // The panel stands in for the list although the queue has a row.
    auto* panel = s.listBody()->findChild<QFrame*>(QStringLiteral("sortbayAddingPanel"));
    ASSERT_TRUE(panel);
    QStringList texts;
    for (QLabel* l : panel->findChildren<QLabel*>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Adding files from 2 folder(s)…"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("3 files added")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Scanning…")));
    EXPECT_TRUE(s.addingPill()->parentWidget()->isVisible());
    EXPECT_EQ(s.addingPill()->text(), QStringLiteral("Adding 2 folder(s)…"));
    // Lets the slow folder through. The checks above need it waiting, so the order matters.
    release->set_value();
    settleUntil([&] { return done; }, 20000);
    EXPECT_TRUE(done);
    w.reload();
    // The row from the start plus three files from each folder, 1 + 3 + 3.
    EXPECT_EQ(w.state.queueItems().size(), 7);
    EXPECT_EQ(s.listBody(), s.list());
    EXPECT_FALSE(s.addingPill()->parentWidget()->isVisible());
    // More files than dropped paths: the panel told the counts, no notice follows.
    EXPECT_TRUE(noticeTitles(&s).isEmpty()) << noticeTitles(&s).join(u'|').toStdString();
    // The queue still works on the new items after they are added, using the world's database and
    // lookups. It is given time to go idle before both are destroyed.
    settleUntil([&] { return !queue.isBusy() && !queue.enrichmentRunning(); }, 30000);
}

TEST(SortbayScreen, HubFeedsTheListFromTheTableAndOpensScreens)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    w.addItem("a.mkv", std::nullopt);
    SortbayHubServices hs;
    hs.database = w.database.get();
    hs.queue = w.queue.get();
    hs.run = w.service.get();
    hs.preferences = &w.prefs;
    hs.guard = &w.guard;
    hs.audit = &w.audit;
    SortbayHub hub(hs, w.trash);
    hub.start();
    // Waits for the first load rather than for a row, as an empty state could otherwise mean
    // either no rows or not read yet.
    settleUntil([&] { return hub.state().rowsLoaded(); });
    EXPECT_EQ(hub.state().queueItems().size(), 1);
    // Added to the table without a reload, so the row can reach the state only if the hub notices
    // the change itself.
    w.addItem("b.mkv", std::nullopt);
    settleUntil([&] { return hub.state().queueItems().size() >= 2; }, 20000);
    EXPECT_EQ(hub.state().queueItems().size(), 2);
    // The links come from the hub instead of the world, which ties the screen to the hub's state
    // and the two rows it loaded.
    SortbayScreen screen(sortbayScreenLinks(hub), w.player, w.authorizer, w.exits);
    screen.resize(1000, 600);
    screen.show();
    // list() is null until the screen has made it, so it is tested before the model is asked.
    settleUntil([&] { return screen.list() && screen.list()->listModel()->rowCount() == 2; });
    ASSERT_TRUE(screen.list());
    EXPECT_EQ(screen.list()->listModel()->rowCount(), 2);
}

TEST(SortbayScreen, OpenContainingFolderAndTheShortcutsKey)
{
    ScreenWorld w;
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    const qint64 a = w.addItem("a.mkv", std::nullopt);
    w.reload();
    QStringList asked;
    bool opens = true;
    SortbayScreenLinks links = w.links();
    // Records the path and answers as the flag says, in place of opening a real file manager.
    links.revealInFileManager = [&](QString path) -> QCoro::Task<bool> {
        asked << path;
        co_return opens;
    };
    SortbayScreen s(links, w.player, w.authorizer, w.exits);
    s.resize(1280, 720);
    s.show();
    settle();
    const MediaItem item = *w.item(a);
    // The try that succeeds comes first: a notice from a failed one could still be up and would
    // spoil the check that success shows none.
    for (bool answer : {true, false}) {
        opens = answer;
        s.openRowMenu(rowOf(w.state, a), QPoint(100, 100));
        for (QAction* act : s.lastRowMenu()->actions())
            if (act->text() == QLatin1String("Open containing folder"))
                act->trigger();
        settle();
        EXPECT_EQ(noticeTitles(&s).contains(QStringLiteral("Folder no longer exists")), !answer);
    }
    // Both tries passed the file's own full path, not that of its folder.
    EXPECT_EQ(asked, (QStringList{item.originalPath, item.originalPath}));

    // "?" on the list opens the shortcuts list on the Sortbay's group.
    s.list()->setFocus();
    QTest::keyClick(s.list(), Qt::Key_Question, Qt::ShiftModifier);
    // The dialog appears after the key has been handled, and it is searched for under the screen's
    // window, not under the list that had the focus.
    settleUntil([&] { return s.window()->findChild<KeyboardShortcutsDialog*>() != nullptr; });
    KeyboardShortcutsDialog* sheet = s.window()->findChild<KeyboardShortcutsDialog*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->currentScreen(), QStringLiteral("Sortbay"));
    sheet->close();
}

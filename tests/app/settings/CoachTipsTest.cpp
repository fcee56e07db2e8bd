// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/CoachTips.h"
#include "app/settings/PreferencesStore.h"
#include "app/settings/ui/CoachTipLayer.h"
#include "app/shell/ui/HomeView.h"
#include "core/ui/CoachTipAnchor.h"
#include "core/ui/KitControls.h"

#include "tests/support/TestSupport.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the coach tips from the inside out: first the catalogue and the plain queue and pacing
// functions, then the controller under a fixed clock, then real windows in which cards appear,
// move and are dismissed. An offered tip passes through the queue to become the current one if
// pacing allows, and a card shows it until it is dismissed. The stored state is read
// asynchronously, so window tests poll for their results. A test that owns a state holder must let
// its pending writes end before the store is destroyed.
QStringList ids(const QList<CoachTipDefinition>& tips)
{
    QStringList out;
    for (const CoachTipDefinition& t : tips)
        out.append(t.id);
    return out;
}

// The list order for a trigger matters: when two tips share a trigger, the first is the one the
// window tests below expect to see.
TEST(CoachTips, CatalogueByTrigger)
{
    EXPECT_EQ(coachTipCatalogue().size(), 12);
    EXPECT_EQ(ids(coachTipsForTrigger(CoachTipTrigger::trackRecordOpened)),
              (QStringList{"track-record.revert", "track-record.search"}));
    EXPECT_EQ(ids(coachTipsForTrigger(CoachTipTrigger::firstTipDismissed)), QStringList{"coach.toggle"});
    // This flag lets the tip appear straight after the first dismissal, when the limit of one tip
    // per run is already used up.
    EXPECT_TRUE(coachTipById("coach.toggle")->bypassesPacing);
    EXPECT_FALSE(coachTipById("no.such.tip"));
}

// The launch tip shows over the home screen: it names what home offers, its
// cards, and no tabs it does not have.
TEST(CoachTips, TheLaunchTipNamesTheHomeCards)
{
    // The id speaks of tabs, but it is only a key; the checks below concern the title and body the
    // user reads.
    const std::optional<CoachTipDefinition> tip = coachTipById(QStringLiteral("welcome.swap-tabs"));
    ASSERT_TRUE(tip);
    // Reads the titles from the home screen's own list, so adding or renaming a card there means
    // changing the tip's text too.
    for (const app::HomeTool& tool : app::homeTools())
        EXPECT_TRUE(tip->body.contains(tool.title)) << tool.title.toStdString();
    // This is a plain substring search that ignores case, so a word such as "table" in the body
    // would fail as well.
    EXPECT_FALSE(tip->body.contains(QLatin1String("tab"), Qt::CaseInsensitive)) << tip->body.toStdString();
    EXPECT_FALSE(tip->title.contains(QLatin1String("tab"), Qt::CaseInsensitive));
}

// A newly offered tip overtakes queued tips of lower priority only; tips of equal priority stay in
// the order they were offered.
TEST(CoachTips, QueueOrdersByPriorityAndKeepsOfferOrderWithinOne)
{
    struct Case {
        QStringList queued;
        QStringList offered;
        QStringList result;
    };
    // In the first row sortbay.intro is offered later but goes ahead of library.scan-shortcut. In
    // the third, coach.toggle passes both queued tips. In the fourth, support.contact stays
    // behind.
    const Case cases[] = {
        {{"library.scan-shortcut"}, {"sortbay.intro"}, {"sortbay.intro", "library.scan-shortcut"}},
        {{}, {"track-record.revert", "track-record.search"}, {"track-record.revert", "track-record.search"}},
        {{"sortbay.intro", "library.scan-shortcut"},
         {"coach.toggle"},
         {"coach.toggle", "sortbay.intro", "library.scan-shortcut"}},
        {{"sortbay.intro"}, {"support.contact"}, {"sortbay.intro", "support.contact"}},
        // An id the catalogue does not know is never overtaken.
        {{"gone.tip"}, {"coach.toggle"}, {"gone.tip", "coach.toggle"}},
    };
    for (const Case& c : cases) {
        QList<CoachTipDefinition> offered;
        // The function takes whole definitions for the offered tips but bare ids for the queue.
        // Offered ids must therefore exist in the catalogue, while a queued id may be unknown.
        for (const QString& id : c.offered)
            offered.append(*coachTipById(id));
        EXPECT_EQ(queueCoachTips(c.queued, offered), c.result) << c.offered.join(u',').toStdString();
    }
}

// Two independent limits apply, and both must allow the tip: none shown yet in this run, and at
// least 24 hours since the last one.
TEST(CoachTips, PacingAllowsOneTipPerRunAndOneADay)
{
    const QDateTime now = QDateTime::fromString("2026-03-10T12:00:00.000Z", Qt::ISODateWithMs);
    struct Case {
        std::optional<QString> lastShownAt;
        int shownThisRun;
        bool allowed;
    };
    // The limit is inclusive: noon the day before is exactly 24 hours and passes, while one second
    // later leaves 23:59:59 and is refused. The second row shows that the run limit holds even
    // without a last time.
    const Case cases[] = {
        {std::nullopt, 0, true},
        {std::nullopt, 1, false},
        {"2026-03-09T12:00:00.000Z", 0, true},
        {"2026-03-09T12:00:01.000Z", 0, false},
        {"2026-03-11T12:00:00.000Z", 0, false},  // a time ahead keeps tips back
    };
    for (const Case& c : cases) {
        CoachTipState state;
        state.lastShownAt = c.lastShownAt;
        state.shownThisRun = c.shownThisRun;
        EXPECT_EQ(coachTipPacingAllows(state, now), c.allowed) << c.lastShownAt.value_or("none").toStdString();
    }
}

// The store is declared before the holder and the holder before the controller, because each
// refers to the one before it and destruction runs the other way round.
struct ControllerFixture {
    test::TempDir dir;
    std::unique_ptr<PreferencesStore> store = PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")));
    CoachTipStateHolder holder{*store};
    QDateTime now = QDateTime::fromString("2026-03-10T12:00:00.000Z", Qt::ISODateWithMs);
    // The clock reads the member at each call, so time stands still unless a test changes now.
    CoachTipController controller{holder, [this] { return now; }};

    ControllerFixture()
    {
        // The holder reads its stored state asynchronously. Waiting here, for up to two seconds,
        // means that tests start from a loaded state.
        const QFuture<QObject*> ready = holder.ready();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ready.isFinished(); }, 2000));
    }
    // The controller leaves some writes running; they end before the store goes.
    ~ControllerFixture() { settleWrites(holder); }
    // Replaces the state with itself, so its content stays the same, waits for that to finish and
    // then drains the work still queued. Static, so that tests with their own holder can call it
    // too.
    static void settleWrites(CoachTipStateHolder& holder)
    {
        test::await(holder.replace(holder.state(), false));
        test::drainPendingWork();
    }
};

// Follows one run through the controller: offer, show, queue behind the run limit, dismiss, and
// finally read the stored state back.
TEST(CoachTips, AFreshRunShowsOneTipQueuesTheRestAndTheFirstDismissalBypassesPacing)
{
    ControllerFixture f;
    test::await(f.controller.offerTips(CoachTipTrigger::appLaunch));
    EXPECT_EQ(f.holder.currentTip(), std::optional<QString>("welcome.swap-tabs"));
    f.controller.markShown("welcome.swap-tabs");
    // The count has now reached the value the pacing table refuses, so later tips have to wait in
    // the queue.
    EXPECT_EQ(f.holder.state().shownThisRun, 1);

    test::await(f.controller.offerTips(CoachTipTrigger::sortbayOpened));
    EXPECT_EQ(f.holder.state().queuedIds, QStringList{"sortbay.intro"}) << "one tip per run";
    EXPECT_EQ(f.holder.currentTip(), std::optional<QString>("welcome.swap-tabs"));

    // The first dismissal triggers coach.toggle, which goes ahead of the queued sortbay.intro
    // because it bypasses pacing.
    test::await(f.controller.dismiss("welcome.swap-tabs"));
    EXPECT_EQ(f.holder.currentTip(), std::optional<QString>("coach.toggle"))
        << "the first dismissal's tip shows at once";
    EXPECT_EQ(f.holder.state().queuedIds, QStringList{"sortbay.intro"});
    test::await(f.controller.dismiss("coach.toggle"));
    EXPECT_FALSE(f.holder.currentTip()) << "pacing holds the queued tip back";
    EXPECT_EQ(f.holder.state().shownIds, (QStringList{"welcome.swap-tabs", "coach.toggle"}));

    // Offering what is dismissed, queued or current changes nothing.
    int changes = 0;
    // Counts the holder's change signal, which catches an update even if it left the state looking
    // the same.
    QObject::connect(&f.holder, &CoachTipStateHolder::changed, [&] { ++changes; });
    test::await(f.controller.offerTips(CoachTipTrigger::appLaunch));
    test::await(f.controller.offerTips(CoachTipTrigger::sortbayOpened));
    // coach.toggle is already among the dismissed ids, so bypassing pacing does not let it appear
    // a second time.
    test::await(f.controller.offerTips(CoachTipTrigger::firstTipDismissed));
    EXPECT_EQ(changes, 0);

    // The stored state reads back as it was left.
    QTRY_VERIFY(CoachTipState::kPreferenceKey.stored(*f.store).has_value());
    const CoachTipState stored = CoachTipState::fromJsonText(*CoachTipState::kPreferenceKey.stored(*f.store));
    EXPECT_EQ(stored.shownIds, f.holder.state().shownIds);
    // The fixed clock's time, stored as UTC text with milliseconds, the same form the pacing
    // function is given above.
    EXPECT_EQ(stored.lastShownAt, std::optional<QString>("2026-03-10T12:00:00.000Z"));
}

TEST(CoachTips, SwitchedOffOffersNothing)
{
    ControllerFixture f;
    // The state is a value: copy it, change the copy and hand the whole of it back to the holder.
    CoachTipState off = f.holder.state();
    off.globallyEnabled = false;
    test::await(f.holder.replace(off, true));
    test::await(f.controller.offerTips(CoachTipTrigger::appLaunch));
    // The tips are not queued for later either, so switching the feature on again does not release
    // a backlog from this run.
    EXPECT_TRUE(f.holder.state().queuedIds.isEmpty());
    EXPECT_FALSE(f.holder.currentTip());
}

TEST(CoachTips, TheLaunchTipShowsOverTheWindowUntilDismissed)
{
    test::TempDir dir;
    auto store = PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")));
    CoachTipStateHolder holder(*store);
    QWidget window;
    window.resize(1000, 700);
    // Offers are made for this child widget, but the card is looked for under the whole window,
    // because that is where it is placed.
    auto* view = new QWidget(&window);
    window.show();
    offerLaunchCoachTips(view, &holder);
    // Looks the card up afresh at every use, since it may be hidden, moved or replaced between two
    // steps. A card that exists but is hidden counts as none.
    auto card = [&window]() -> CoachTipCard* {
        CoachTipCard* shown = window.findChild<CoachTipCard*>();
        return shown && shown->isVisible() ? shown : nullptr;
    };
    QTRY_VERIFY(card() != nullptr);
    EXPECT_EQ(card()->title(), QStringLiteral("Open features from their cards"));
    // Checks the right-hand margin of 24: the card's last pixel column is 1000 - 24 - 1 = 975. The
    // position goes through global coordinates, so it does not depend on which widget is the
    // card's parent.
    EXPECT_EQ(window.mapFromGlobal(card()->mapToGlobal(QPoint(card()->width() - 1, 0))).x(), 1000 - 24 - 1);
    EXPECT_EQ(window.mapFromGlobal(card()->mapToGlobal(QPoint(0, 0))).y(), 24);
    // The count may follow slightly after the card becomes visible, so it is polled.
    QTRY_COMPARE(holder.state().shownThisRun, 1);
    card()->gotItButton()->click();
    // The first dismissal brings coach.toggle at once, in the same way as in the controller test
    // above.
    QTRY_VERIFY(card() && card()->title() == QStringLiteral("Tips can be turned off"));
    card()->gotItButton()->click();
    QTRY_VERIFY(card() == nullptr);
    EXPECT_EQ(holder.state().shownIds, (QStringList{"welcome.swap-tabs", "coach.toggle"}));
    ControllerFixture::settleWrites(holder);
}

// What's new opens over the first home frame with the launch tip: the tip
// goes over the dialog, can be dismissed there, and comes back over the
// window when the dialog closes.
TEST(CoachTips, ATipStaysAboveAnOpenDialogAndTakesClicksThere)
{
    test::TempDir dir;
    auto store = PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")));
    CoachTipStateHolder holder(*store);
    QWidget window;
    window.resize(1000, 700);
    auto* view = new QWidget(&window);
    window.show();
    offerLaunchCoachTips(view, &holder);
    auto card = [&window]() -> CoachTipCard* {
        CoachTipCard* shown = window.findChild<CoachTipCard*>();
        return shown && shown->isVisible() ? shown : nullptr;
    };
    QTRY_VERIFY(card() != nullptr);
    auto* dialog = new QDialog(&window);
    dialog->resize(400, 300);
    // open() makes the dialog window-modal, which blocks input to the window below. A card left
    // there could not be dismissed.
    dialog->open();
    QTRY_VERIFY(card() && card()->parentWidget() == dialog);
    // The card is a window of its own, although the dialog is its parent: an ordinary child would
    // be clipped to the dialog's 400 by 300 area.
    EXPECT_TRUE(card()->isWindow());
    {
        // Lives only inside this block, so its destruction at the closing brace is what sends the
        // card back to the first dialog.
        QDialog second(dialog);
        second.open();
        // Over the topmost dialog.
        QTRY_VERIFY(card() && card()->parentWidget() == &second);
    }
    // Back over the dialog below.
    QTRY_VERIFY(card() && card()->parentWidget() == dialog);
    // Sends a mouse press and release to the button, because this test is about the card taking
    // clicks above a dialog.
    QTest::mouseClick(card()->gotItButton(), Qt::LeftButton);
    QTRY_VERIFY(card() && card()->title() == QStringLiteral("Tips can be turned off"));
    EXPECT_EQ(card()->parentWidget(), dialog);
    // Qt deletes a widget's children along with it, and the card's parent is this dialog, so the
    // tip has to be back under the window afterwards.
    delete dialog;
    // The dialog's end does not take the tip with it.
    QTRY_VERIFY(card() && card()->parentWidget() == &window);
    QTest::mouseClick(card()->gotItButton(), Qt::LeftButton);
    QTRY_VERIFY(card() == nullptr);
    ControllerFixture::settleWrites(holder);
}

// A screen offers its trigger's tips over its window's one layer, and a
// screen already gone or hidden by the time the state is read offers none.
TEST(CoachTips, AShownScreenOffersItsTriggersTipsAndAHiddenOneNothing)
{
    test::TempDir dir;
    auto store = PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")));
    CoachTipStateHolder holder(*store);
    QWidget window;
    window.resize(1000, 700);
    auto* hidden = new QWidget(&window);
    // Hidden explicitly, because showing the window would otherwise show this child too.
    hidden->hide();
    auto* screen = new QWidget(&window);
    window.show();
    offerCoachTips(hidden, &holder, CoachTipTrigger::trackRecordOpened);
    QTRY_VERIFY(holder.ready().isFinished());
    // Lets the offer resume after the state has been read. Without this step the missing card
    // would prove nothing, as the offer might not have run yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.findChild<CoachTipCard*>(), nullptr);
    // The hidden screen's tips were not queued either, so they cannot turn up later on another
    // screen.
    EXPECT_TRUE(holder.state().queuedIds.isEmpty());

    // The same trigger from a visible screen now shows its first tip, so the earlier offer did not
    // use it up.
    offerCoachTips(screen, &holder, CoachTipTrigger::trackRecordOpened);
    QTRY_VERIFY(window.findChild<CoachTipCard*>() && window.findChild<CoachTipCard*>()->isVisible());
    EXPECT_EQ(window.findChild<CoachTipCard*>()->title(), QStringLiteral("Every operation is reversible"));
    ControllerFixture::settleWrites(holder);
}

// A tip whose screen marks its control stands next to it: the Track Record's
// Undo button near the bottom of an 800 high window puts the card above it.
TEST(CoachTips, AnAnchoredTipStandsNextToTheControlItsScreenMarks)
{
    test::TempDir dir;
    auto store = PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")));
    CoachTipStateHolder holder(*store);
    QWidget window;
    window.resize(1000, 800);
    auto* screen = new QWidget(&window);
    screen->setGeometry(0, 0, 1000, 800);
    auto* undo = new QPushButton(QStringLiteral("Undo"), screen);
    undo->setGeometry(500, 600, 100, 100);
    // The anchor is matched by tip id, so this text has to equal the catalogue's id for the tip.
    CoachTipAnchor::attach(undo, QStringLiteral("track-record.revert"));
    window.show();
    // Positions are compared through global coordinates, so wait until the window is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    offerCoachTips(screen, &holder, CoachTipTrigger::trackRecordOpened);
    auto card = [&window]() -> CoachTipCard* {
        CoachTipCard* shown = window.findChild<CoachTipCard*>();
        return shown && shown->isVisible() ? shown : nullptr;
    };
    QTRY_VERIFY(card() != nullptr);
    EXPECT_EQ(card()->title(), QStringLiteral("Every operation is reversible"));
    // The card is centred on the button: the button's middle is 500 + 50 = 550, less half the
    // card's width of 320, which gives 390. Its top at 432 leaves 168 pixels above the button's
    // top at 600 for the card's height and the gap.
    QTRY_COMPARE(window.mapFromGlobal(card()->mapToGlobal(QPoint(0, 0))), QPoint(550 - 160, 432));
    EXPECT_EQ(card()->width(), 320);
    ControllerFixture::settleWrites(holder);
}

// The opening hook waits for the screen's first frame: a screen that is never
// shown offers nothing, and one shown later offers its tips then.
TEST(CoachTips, AScreenOffersItsTipsOnlyAfterItsFirstFrame)
{
    test::TempDir dir;
    auto store = PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")));
    CoachTipStateHolder holder(*store);
    QWidget window;
    window.resize(1000, 700);
    auto* screen = new QWidget(&window);
    screen->hide();
    window.show();
    // Called while the screen is still hidden: the offer is only armed here and waits for the
    // first paint.
    offerCoachTipsAfterFirstFrame(screen, &holder, CoachTipTrigger::trackRecordOpened);
    QTRY_VERIFY(holder.ready().isFinished());
    // The state is loaded and pending events have run, so the missing card below comes from the
    // missing frame and not from an unfinished read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.findChild<CoachTipCard*>(), nullptr);
    EXPECT_TRUE(holder.state().queuedIds.isEmpty());

    // Gives the screen a definite area to paint, since the paint is what starts the offer.
    screen->resize(400, 300);
    screen->show();
    QTRY_VERIFY(window.findChild<CoachTipCard*>() && window.findChild<CoachTipCard*>()->isVisible());
    EXPECT_EQ(window.findChild<CoachTipCard*>()->title(), QStringLiteral("Every operation is reversible"));
    // Offered once: a later repaint offers nothing more.
    const QStringList queued = holder.state().queuedIds;
    // repaint() paints at once, and the events processed next would carry out any second offer
    // before the queue is compared.
    screen->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(holder.state().queuedIds, queued);
    ControllerFixture::settleWrites(holder);
}

}  // namespace
}  // namespace pel

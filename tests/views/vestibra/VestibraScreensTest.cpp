// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "views/vestibra/ui/VestibraScreen.h"
#include "views/roots/ui/LibraryRootAdding.h"
#include "views/roots/ui/VestibraLook.h"
#include "views/vestibra/ui/VestibraStorageScreen.h"

#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/state/ui/ProgressDialogRunner.h"
#include "database/services/LibraryBackupService.h"
#include "core/theme/AppPalette.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AppNotice.h"
#include "core/ui/CoachTipAnchor.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/BackgroundJobGate.h"
#include "library/probe/ScanExclusions.h"
#include "tests/database/access/DbTestHelpers.h"
#include "servers/health/ServerConnectionService.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/LibrarySlotRecorder.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "core/ui/NavigationPane.h"
#include "library/metadata/MetadataProxyClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

namespace pel {
namespace {

// The library tabs' quick actions, which these cases do not run.
test::LibrarySlotRecorder& tabActions()
{
    // One recorder serves every test in the process that asks for storage links. It is a function
    // static, so it is made on the first call and outlives the screens that the tests build from
    // its links.
    static test::LibrarySlotRecorder recorder;
    return recorder;
}

// The library setup page stands in as a plain page: these cases are about the rest of the screen.
QWidget* standInSetupPage(QWidget* parent)
{
    // Passed as the page factory to VestibraStorageScreen. The widget belongs to the given parent,
    // so no test deletes it.
    return new QWidget(parent);
}

using pel::syncWait;

// Titles of every NoticeBar found at any depth under the window, hidden ones included. Notices
// pile up during a test, so callers ask whether a title is contained and do not compare the whole
// list.
QStringList shownNotices(QWidget* window)
{
    QStringList out;
    for (NoticeBar* bar : window->findChildren<NoticeBar*>())
        out << bar->title();
    return out;
}

// The opening's upkeep of a page whose test is not about it: it never starts.
LibraryBrowserOpenServices idleOpenPasses(BackgroundJobGate& gate)
{
    // Both delays are pushed a day out, far past any test's run. The gate is still the caller's
    // and has to outlive the page that receives these services.
    LibraryBrowserOpenServices passes(gate);
    passes.startDelay = std::chrono::hours(24);
    passes.healthInterval = std::chrono::hours(24);
    return passes;
}

// The backups of a page whose test does not back up.
class NoBackups final : public db::LibraryBackupService {
public:
    QCoro::Task<QString> backUp(QString, BackupTrigger) override
    {
        // The co_return after the throw is never reached, but it makes the function a coroutine.
        // The error is therefore kept in the returned task and surfaces where that task is
        // awaited, not at the call itself.
        throw PelError(QStringLiteral("this test makes no backups"));
        co_return QString();
    }
};

// Base for the screen tests. It holds a real test database, a scan controller and in-memory
// preferences, and leaves the page to each test, so a test can alter appData, backups or
// exportLibrary before calling page(). Members are destroyed in reverse order of declaration: the
// controller goes before the scans it points to, and the database goes last.
struct ScreenFixture : ::testing::Test {
    void SetUp() override
    {
        // The app opens its database before any page exists. Left to the page's
        // first read, the key read could still be waiting out a retry when the
        // test ends, and would then read from the store this fixture freed.
        syncWait(database->allLibraryRoots());
        // The theme is one object for the whole process, so it is set again for each test and does
        // not depend on which test ran before.
        KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
        // The storage screen's chosen entry lasts for the run; each test starts afresh.
        VestibraStorageScreen::setPaneIndex(4);
        source = std::make_shared<test::FixedAllowedRoots>();
        // The source has to be in place before loadAllowedRoots() runs, since that call is what
        // fills the guard. The wait makes the roots known before any test starts.
        guard.setRootsSource(source);
        syncWait(guard.loadAllowedRoots());
        ScanServices s;
        s.database = &*database;
        s.guard = &guard;
        s.quality = std::make_shared<QualityAnalysisService>([]() -> std::optional<QString> { return std::nullopt; });
        s.appDataFolder = database.dir.filePath(QStringLiteral("app"));
        // Made before the controller, which receives scans.get(). The pointer is not owning, so
        // this object must stay alive as long as the controller does.
        scans = std::make_unique<LibraryScanController>(std::move(s), metadata);
        VtbServices v;
        v.database = &*database;
        v.scans = scans.get();
        v.guard = &guard;
        controller = std::make_unique<VtbController>(std::move(v));
    }
    void TearDown() override
    {
        // The window goes first because the page inside it was given references to this fixture's
        // services. A test that never made a window leaves nullptr here, and deleting that does
        // nothing.
        delete window;
        // Background work reports back through the event loop, so events are pumped until both
        // checks say idle; only then may the members be destroyed. There is no time limit: a job
        // that never ends would hang here and not fail.
        while (scans->hasBackgroundWork() || scans->busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // A plain member and not a constant, so a test that needs a real folder on disk can replace
    // it. The change only counts if it is made before page(), which copies it into the links.
    QString appData = QStringLiteral("/home/u/.local/share/pel");
    // Builds a page in a shown window and returns once it has loaded, or records a failure after
    // 10 seconds. The order matters: extra runs first, and services() is called after it, so extra
    // can change the links and also the fixture's backups and exportLibrary. The chosen value is
    // what the folder chooser will answer, with nullopt for a cancelled chooser.
    VestibraScreen* page(std::optional<QString> chosen = std::nullopt,
                         const std::function<void(VestibraScreenLinks&)>& extra = {})
    {
        VestibraScreenLinks l;
        l.controller = controller.get();
        l.appDataFolder = appData;
        l.chooseFolder = [chosen](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return chosen; };
        if (extra)
            extra(l);
        // The previous window is not deleted here. A test that opens several pages in a loop
        // deletes the window and resets it to nullptr at the end of each round.
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        auto* screen = new VestibraScreen(l, services(), window);
        layout->addWidget(screen);
        window->resize(1280, 720);
        window->show();
        // EXPECT and not ASSERT, because the gtest ASSERT macros return without a value and this
        // function has to return the screen.
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->isLoaded(); }, 10000));
        return screen;
    }

    // An unsaved root for setRoots() or for storing. Tests that store one pass id 0 and read the
    // new id from the same object after upsertLibraryRoot().
    db::LibraryRoot root(qint64 id, const QString& path, const QString& type = QStringLiteral("TV"))
    {
        db::LibraryRoot r;
        r.id = id;
        r.path = path;
        r.type = type;
        return r;
    }

    // Put together afresh on each call from the current members. A test that points backups at its
    // own service must do so before the page is made, since a page keeps what it was given.
    VestibraScreenServices services()
    {
        return {serverConnections, *backups, prefs, idleOpenPasses(passGate), exportLibrary};
    }

    // Declared first so that it is destroyed last: the connection service, the scans and the
    // controller below all work on this database.
    dbtest::StartupDatabase database;
    servers::ServerConnectionService serverConnections{*database, database.store};
    NoBackups noBackups;
    // A pointer beside the object, so a test can put its own service in place for one page while
    // the others keep the one that throws.
    db::LibraryBackupService* backups = &noBackups;
    // Empty unless a test sets it. The export test fills it from within page()'s extra step.
    std::function<QCoro::Task<>(QString path)> exportLibrary;
    PathAccessGuard guard;
    std::shared_ptr<test::FixedAllowedRoots> source;
    // Asked nothing: these scans keep online lookups off.
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    std::unique_ptr<LibraryScanController> scans;
    std::unique_ptr<VtbController> controller;
    MemoryPreferences prefs;
    BackgroundJobGate passGate;
    // Owned by the fixture by hand: TearDown() deletes it, and with it the page, which is its
    // child.
    QWidget* window = nullptr;
};

// The inputs shrink with a small window; the page's own texts shrink with them.
TEST_F(ScreenFixture, TheLabelsFollowTheScaleOfTheWindow)
{
    // designPoints is the size before scaling. The expected size on screen is whatever
    // uiScaleOf(label).fontSize() makes of it at the current window size.
    struct Case {
        const char* text;
        double designPoints;
    };
    const Case cases[] = {
        {"Vestibra settings", 16},
        {"Library roots", 18},
        {"Add folders containing your media. Files are auto-discovered on scan.", 13},
        {"Scan exclusions", 18},
        {"Media server", 18},
        {"Connect to Plex or Jellyfin for metadata and artwork.", 13},
        {"Subtitles", 18},
        {"Backups", 18},
        {"Frequency: ", 11},
    };
    page();
    // Sizes measured in the 1280 pass, kept by text. The second pass compares against them, so the
    // large window has to come first in the loop.
    QMap<QString, double> large;
    for (const QSize size : {QSize(1280, 720), QSize(800, 500)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        for (const Case& c : cases) {
            const QString text = QString::fromUtf8(c.text);
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(size.width()));
            QLabel* label = nullptr;
            // Labels are found by their exact text, as they carry no object name here. If two
            // share a text, the last one found is measured.
            for (QLabel* candidate : window->findChildren<QLabel*>())
                if (candidate->text() == text)
                    label = candidate;
            ASSERT_TRUE(label);
            // Retried, since the new font may only arrive some event turns after the resize.
            QTRY_COMPARE(label->font().pointSizeF(), uiScaleOf(label).fontSize(c.designPoints));
            // The match with the scale above would also hold if the scale never changed. Demanding
            // a strictly smaller font at 800 wide shows that the scale really moved.
            if (size.width() == 1280)
                large.insert(text, label->font().pointSizeF());
            else
                EXPECT_LT(label->font().pointSizeF(), large.value(text));
        }
        // The check box is found by object name, as it is not a QLabel. Its design size is 10
        // points.
        auto* same = window->findChild<QCheckBox*>(QStringLiteral("sameMachineBox"));
        ASSERT_TRUE(same);
        QTRY_COMPARE(same->font().pointSizeF(), uiScaleOf(same).fontSize(10));
    }
}

// Checks the dialog's first choice, its title, its answer after a choice, and that its wrapped
// texts get enough height once shown.
TEST_F(ScreenFixture, KindDialogOpensOnTheGuess)
{
    struct Case {
        const char* path;
        const char* checked;
    };
    // The guess comes from the path: "TV Shows" gives TV and "DCIM" gives Home. A folder that
    // hints at neither, such as "Downloads/Stuff", falls back to Media.
    const Case cases[] = {{"/m/Downloads/Stuff", "Media"}, {"/m/TV Shows", "TV"}, {"/m/DCIM", "Home"}};
    for (const Case& c : cases) {
        LibraryRootKindDialog dialog(QString::fromUtf8(c.path));
        EXPECT_EQ(dialog.chosenKind(), QString::fromUtf8(c.checked)) << c.path;
    }
    LibraryRootKindDialog dialog(QStringLiteral("/m/Shows"));
    // The trailing slash must not leave the name empty: "/m/Shows/" still gives "Shows" in the
    // title.
    EXPECT_EQ(LibraryRootKindDialog::titleFor(QStringLiteral("/m/Shows/")), QStringLiteral("What is in \"Shows\"?"));
    dialog.choose(QStringLiteral("Movie"));
    EXPECT_EQ(dialog.chosenKind(), QStringLiteral("Movie"));

    // Shown, the dialog is tall enough for its wrapped texts at the width it
    // was held to: none is cut to fewer lines than it needs.
    dialog.show();
    // Label sizes only mean something once the dialog is on screen and laid out, hence the wait
    // and the extra round of events before measuring.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::processEvents();
    EXPECT_LE(dialog.width(), dialog.maximumWidth());
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        // Only wrapped, visible labels are measured. For these the needed height depends on the
        // width they ended up with, which is what heightForWidth() answers.
        if (label->wordWrap() && label->isVisible()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().left(40).toStdString();
        }
    }
    dialog.hide();
}

TEST_F(ScreenFixture, RootListStatesAndCounts)
{
    VestibraScreen* screen = page();
    ASSERT_TRUE(screen->isLoaded());
    // An explicit empty list, so the result does not rest on what the page read from the database.
    // With no roots there is nothing to scan or count, so the button and the count are hidden and
    // the empty state takes their place.
    screen->setRoots({});
    EXPECT_TRUE(screen->emptyState()->isVisible());
    EXPECT_FALSE(screen->scanAllButton()->isVisible());
    EXPECT_FALSE(screen->countLabel()->isVisible());
    // The rescan tip points at this button.
    ASSERT_NE(CoachTipAnchor::registered(QStringLiteral("library.scan-shortcut")), nullptr);
    // The anchor has to lead to this very button, although the button is hidden at this moment.
    EXPECT_EQ(CoachTipAnchor::registered(QStringLiteral("library.scan-shortcut"))->control(), screen->scanAllButton());
    screen->setRoots({root(1, QStringLiteral("/media/tv"))});
    // One folder takes the singular. The two-folder list below takes the plural, so both forms are
    // covered.
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("1 folder managed"));
    EXPECT_FALSE(screen->emptyState()->isVisible());
    screen->setRoots(
        {root(1, QStringLiteral("/media/tv")), root(2, QStringLiteral("/media/all"), QStringLiteral("All"))});
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("2 folders managed"));
    QWidget* mixed = screen->rootRow(2);
    ASSERT_NE(mixed, nullptr);
    // The stored type is "All" while the chooser shows "Mixed": the text on screen is not the
    // value in the database.
    EXPECT_EQ(mixed->findChild<ChoiceBox*>(QStringLiteral("kindChooser"))->currentText(), QStringLiteral("Mixed"));
    // root() leaves lastScan unset, and the row says so in words and not with an empty label.
    EXPECT_EQ(mixed->findChild<QLabel*>(QStringLiteral("lastScan"))->text(), QStringLiteral("Not scanned"));
}

// A page's label keeps its heights for widths it was asked before; each
// answer stays what a plain label gives as the text, font and width change.
TEST_F(ScreenFixture, APageLabelsHeightFollowsItsTextFontAndWidth)
{
    // Made without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<QLabel> label(vestibraLabel(QStringLiteral("Short"), 13, TextTone::Secondary));
    QLabel plain;
    plain.setWordWrap(true);
    const QString longText =
        QStringLiteral("Files and folders matching these are skipped by library scans; ").repeated(6);
    struct Step {
        QString text;
        double points;
        int width;
    };
    // The steps go back to earlier widths on purpose. The long text is asked at 300, at 120, then
    // at 300 again, where a kept height may be used. The fifth step keeps text and width but goes
    // from 13 to 18 points, so a height kept for the old font would be wrong. The last step
    // changes the text back and the width too.
    const Step steps[] = {{QStringLiteral("Short"), 13, 300},
                          {longText, 13, 300},
                          {longText, 13, 120},
                          {longText, 13, 300},
                          {longText, 18, 300},
                          {QStringLiteral("Short"), 18, 120}};
    for (const Step& step : steps) {
        label->setText(step.text);
        // Starts from the label's own font and changes only the size. The plain label then gets
        // the same family and weight, so any difference in height comes from the label's own
        // reckoning.
        QFont f = label->font();
        f.setPointSizeF(step.points);
        label->setFont(f);
        plain.setText(step.text);
        plain.setFont(f);
        EXPECT_EQ(label->heightForWidth(step.width), plain.heightForWidth(step.width))
            << step.text.left(10).toStdString() << " " << step.points << " " << step.width;
    }
}

// A long list is made over several turns, in its order, each row with its
// scan state; a list that replaces it before the end is made alone.
// A page made before it has a window (the storage screen makes it so) and
// placed afterwards keeps each row's status tone.
TEST_F(ScreenFixture, ARootsStatusKeepsItsToneWhenThePageIsPlacedInAWindowLater)
{
    db::LibraryRoot scanning = root(0, QStringLiteral("/media/Films"), QStringLiteral("Movies"));
    db::LibraryRoot done = root(0, QStringLiteral("/media/TV Shows"));
    // Stored before the page exists, so the page finds both roots on its first read. The call also
    // fills in the ids used below.
    syncWait(database->upsertLibraryRoot(scanning));
    syncWait(database->upsertLibraryRoot(done));
    // The scan state is set before the page as well. The rows therefore take their tone when they
    // are made, not from a later change.
    controller->scanState()->markRootFinished(done.id, 12);
    controller->scanState()->markRootScanning(scanning.id);
    controller->scanState()->reportProgress(scanning.id, 40, QStringLiteral("/media/Films/x.mkv"), 40);
    VestibraScreenLinks l;
    l.controller = controller.get();
    l.appDataFolder = appData;
    // No parent and no window yet: the rows are made while the page stands alone. This is the case
    // under test, so page() is not used.
    auto* screen = new VestibraScreen(l, services());
    // Waits for the row as well as for loading, since the lookups below use the row without a null
    // check.
    ASSERT_TRUE(QTest::qWaitFor([screen, &done] { return screen->isLoaded() && screen->rootRow(done.id); }, 10000));
    window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    // Adding the page to the window's layout makes it a child of the window, so TearDown() deletes
    // it along with the window.
    layout->addWidget(screen);
    window->resize(1280, 720);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    // QLabel draws its text in the WindowText colour, so the palette tells the tone without
    // rendering anything.
    const auto toneOf = [screen](qint64 id) {
        return screen->rootRow(id)
            ->findChild<QLabel*>(QStringLiteral("scanStatus"))
            ->palette()
            .color(QPalette::WindowText);
    };
    // The expected colour is read from a new label of the same tone, not written out as a number,
    // so the test holds for any palette the theme is given.
    const auto colourOf = [](TextTone tone) {
        std::unique_ptr<QLabel> fresh(vestibraLabel(QString(), 10, tone, true));
        return fresh->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(screen->rowStatusText(scanning.id), QStringLiteral("40 found"));
    // The running scan must show the accent and the finished one the secondary tone. A page that
    // lost its tones on being placed would fail at least one of the two.
    EXPECT_EQ(toneOf(scanning.id), colourOf(TextTone::Accent));
    EXPECT_EQ(toneOf(done.id), colourOf(TextTone::Secondary));
}

TEST_F(ScreenFixture, ALongRootListIsMadeInOrderOverSeveralTurns)
{
    // Ids in the order of storing. They are used to find a given row; the order on screen is
    // compared with screen->roots(), so the test does not assume how the table read sorts.
    QList<qint64> stored;
    for (int i = 1; i <= 60; ++i) {
        db::LibraryRoot r = root(0, QStringLiteral("/media/root %1").arg(i));
        syncWait(database->upsertLibraryRoot(r));
        stored << r.id;
    }
    // A finished state on one root, to show that a row made on a late turn still picks up its scan
    // state.
    controller->scanState()->markRootFinished(stored.last(), 3);
    VestibraScreen* screen = page();
    // Reads the order from the rows' positions, not from the list. It first activates the layouts
    // from the first row up to the screen, so the positions are current even when no event has run
    // since the last setRoots().
    const auto shownOrder = [screen] {
        if (QWidget* row = screen->rootRow(screen->roots().value(0).id))
            for (QWidget* w = row->parentWidget(); w && w != screen; w = w->parentWidget())
                if (w->layout())
                    w->layout()->activate();
        // Positions are mapped to the screen, so rows compare rightly whatever containers lie
        // between them and the page.
        const auto top = [screen](qint64 id) { return screen->rootRow(id)->mapTo(screen, QPoint()).y(); };
        QList<qint64> ids;
        for (QWidget* row : screen->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^rootRow_")))) {
            // The id is the part of the object name after the underscore: "rootRow_12" gives 12.
            const qint64 id = row->objectName().section(u'_', 1).toLongLong();
            // A replaced row can stay in the widget tree until its deferred deletion runs. Only
            // the row the screen itself returns for an id is counted.
            if (screen->rootRow(id) == row)
                ids << id;
        }
        std::sort(ids.begin(), ids.end(), [&top](qint64 a, qint64 b) { return top(a) < top(b); });
        return ids;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->rootRow(stored.last()); }, 20000));
    QCoreApplication::processEvents();
    QList<qint64> listed;
    for (const db::LibraryRoot& r : screen->roots())
        listed << r.id;
    EXPECT_EQ(listed.size(), 60);
    EXPECT_EQ(shownOrder(), listed);
    EXPECT_EQ(screen->rowStatusText(stored.last()), QStringLiteral("3 new"));

    // Set by hand: no event runs between the two lists.
    QSignalSpy rebuilt(screen, &VestibraScreen::rebuilt);
    // A copy, because the next calls replace the list it came from.
    const QList<db::LibraryRoot> many = screen->roots();
    // Makes only the first part of the 60 rows before it returns. The last row is still missing
    // and rebuilt has not been sent, which proves that the following call interrupts an unfinished
    // build.
    screen->setRoots(many);
    EXPECT_EQ(screen->rootRow(many.last().id), nullptr) << "the rest comes on later turns";
    EXPECT_EQ(rebuilt.count(), 0);
    // Three rows fit into one go, so rebuilt comes before setRoots() returns. It must be the only
    // one: the 50 ms watch below would catch a second signal from the abandoned list of 60.
    screen->setRoots(many.mid(0, 3));
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_STAYS_TRUE_FOR(rebuilt.count() == 1, 50);
    // Runs the pending deleteLater() calls at once, so that leftovers of the longer list are gone
    // before the order is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownOrder(), listed.mid(0, 3));
    EXPECT_EQ(screen->rootRow(many.last().id), nullptr);
}

// The page opens in parts, one a turn: the top, then its rows, then the
// sections under them. A list replaced between those turns is the one shown,
// alone and in its order; a page closed between them leaves nothing to run.
TEST_F(ScreenFixture, APageChangedOrClosedWhileItOpensKeepsToItsLatestList)
{
    // Lists every row in the widget tree, whether or not the screen still knows it, so a row left
    // over from a replaced list would show up. The ids are sorted, so this tells which rows exist
    // and not their order.
    const auto madeRows = [](QWidget* screen) {
        QList<qint64> ids;
        for (QWidget* row : screen->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^rootRow_"))))
            ids << row->objectName().section(u'_', 1).toLongLong();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // No controller: the lists are set by hand, with no table read racing them.
    VestibraScreenLinks l;
    l.appDataFolder = appData;
    window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    auto* screen = new VestibraScreen(l, services(), window);
    layout->addWidget(screen);
    window->resize(1280, 720);
    window->show();
    // Called before any event has run, so not even the top of the page exists. The page has to
    // hold the list until it reaches its rows.
    screen->setRoots({root(1, QStringLiteral("/media/a")), root(2, QStringLiteral("/media/b")),
                      root(3, QStringLiteral("/media/c"))});
    EXPECT_EQ(screen->addFolderButton(), nullptr) << "the top is made on a later turn";
    // Takes one turn at a time and stops as soon as the top exists. A longer wait could run on
    // into the rows and miss the moment between the two parts. After 50 turns it gives up and the
    // assertion below fails.
    for (int turn = 0; turn < 50 && !screen->addFolderButton(); ++turn)
        QCoreApplication::processEvents();
    ASSERT_NE(screen->addFolderButton(), nullptr);
    EXPECT_EQ(screen->rootRow(1), nullptr) << "the rows follow the top on turns of their own";
    EXPECT_FALSE(screen->isLoaded());

    // Replaces the list while no row of the first has been made. Id 9 stands before id 4 on
    // purpose: the order on screen must follow the list and not the ids.
    screen->setRoots({root(9, QStringLiteral("/media/z")), root(4, QStringLiteral("/media/d"))});
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->isLoaded(); }, 10000));
    // Clears widgets waiting to be deleted, so madeRows() sees just what the page kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(madeRows(screen), (QList<qint64>{4, 9}));
    ASSERT_TRUE(screen->rootRow(9) && screen->rootRow(4));
    EXPECT_TRUE(screen->rootRow(9)->isVisible());
    // A smaller y lies higher on the page, so 9 stands above 4, as in the list that was set.
    EXPECT_LT(screen->rootRow(9)->mapTo(screen, QPoint()).y(), screen->rootRow(4)->mapTo(screen, QPoint()).y());
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("2 folders managed"));

    // Closed right after it was made, and closed with only its top made.
    for (int turnsFirst : {0, 1, 2, 3}) {
        // A second page beside the loaded one, stopped after 0, 1, 2 or 3 turns, so that deletion
        // meets different stages of the opening.
        auto* closing = new VestibraScreen(l, services(), window);
        layout->addWidget(closing);
        closing->setRoots({root(5, QStringLiteral("/media/e"))});
        for (int turn = 0; turn < turnsFirst; ++turn)
            QCoreApplication::processEvents();
        // Deleted directly and not with deleteLater(), so any turn it had queued would find it
        // gone. The first page is then watched for 30 ms: it must stay loaded and keep exactly
        // rows 4 and 9.
        delete closing;
        // Nothing of it runs on the later turns it had asked for.
        EXPECT_STAYS_TRUE_FOR(screen->isLoaded() && madeRows(screen) == (QList<qint64>{4, 9}), 30);
    }
}

TEST_F(ScreenFixture, RowsFollowTheSharedScanState)
{
    VestibraScreen* screen = page();
    screen->setRoots({root(1, QStringLiteral("/media/tv")), root(2, QStringLiteral("/media/films"))});
    // The store is shared between the controller and the page. The test changes it directly and
    // reads the page straight afterwards, with no events in between, so the rows have to follow at
    // once.
    ScanStateStore& state = *controller->scanState();
    state.markRootScanning(1);
    // The row shows the second argument, 7, as "7 found". The last argument, 3, does not appear
    // while the scan runs.
    state.reportProgress(1, 7, QStringLiteral("/media/tv/a.mkv"), 3);
    EXPECT_EQ(screen->rowStatusText(1), QStringLiteral("7 found"));
    // One running root is enough to block the button for all of them, although root 2 is idle.
    EXPECT_FALSE(screen->scanAllButton()->isEnabled());
    EXPECT_EQ(screen->scanAllButton()->text(), QStringLiteral("Scanning..."));
    state.markRootFinished(1, 3);
    // With an error text the row shows that text in place of a count. Root 2 was never marked as
    // scanning; finishing it is accepted all the same.
    state.markRootFinished(2, 0, QStringLiteral("Folder not found"));
    EXPECT_EQ(screen->rowStatusText(1), QStringLiteral("3 new"));
    EXPECT_EQ(screen->rowStatusText(2), QStringLiteral("Folder not found"));
    // The button comes back once no root is scanning, even though one of them ended with an error.
    EXPECT_TRUE(screen->scanAllButton()->isEnabled());
}

TEST_F(ScreenFixture, AddingAListedFolderSaysSoWithoutAsking)
{
    VestibraScreen* screen = page(QStringLiteral("/media/tv"));
    // The root is set on the page alone and is not in the database. Choosing the same path must
    // end with a notice that names the folder by its last part, "tv".
    screen->setRoots({root(1, QStringLiteral("/media/tv"))});
    syncWait(screen->addRootFromLibrarySettings());
    EXPECT_TRUE(shownNotices(window).contains(QStringLiteral("Folder already managed: tv")));
    EXPECT_EQ(window->findChild<LibraryRootKindDialog*>(), nullptr);
}

TEST_F(ScreenFixture, AddingARefusedFolderWritesNothing)
{
    VestibraScreen* screen = page(QStringLiteral("/usr"));
    // The dialog opens inside the call below, which blocks in its own event loop. The answer
    // therefore has to be queued beforehand and runs from that loop 50 ms later.
    QTimer::singleShot(50, [this] {
        auto* dialog = window->findChild<LibraryRootKindDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->choose(QStringLiteral("Movie"));
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Add folder"))
                b->click();
    });
    syncWait(screen->addRootFromLibrarySettings());
    // The refusal comes after the kind was chosen and confirmed, so the dialog's answer alone
    // stores nothing. The empty table below confirms it.
    EXPECT_TRUE(shownNotices(window).contains(QStringLiteral("That folder was not added")));
    EXPECT_TRUE(syncWait(database->allLibraryRoots()).isEmpty());
}

TEST_F(ScreenFixture, FormChecksBeforeAnythingIsStored)
{
    VestibraScreen* screen = page();
    // Name and token are given but the address is left out, so the form itself turns the save
    // down.
    screen->serverNameBox()->setText(QStringLiteral("Den"));
    screen->serverTokenBox()->setText(QStringLiteral("t"));
    EXPECT_FALSE(syncWait(screen->saveServerFromForm()));
    EXPECT_TRUE(shownNotices(window).contains(QStringLiteral("URL and token are required")));

    // A folder of blanks counts as none. With a schedule of 168 hours chosen, a folder is
    // required, and the preference must stay unset and not hold the blanks.
    screen->backupFolderBox()->setText(QStringLiteral("  "));
    screen->setBackupFrequency(168);
    syncWait(screen->saveBackupSettings());
    EXPECT_TRUE(shownNotices(window).contains(QStringLiteral("Choose a backup folder first")));
    EXPECT_FALSE(TextPreference("vtb_backup_folder").isSet(prefs));

    // An interval from an earlier schedule. It has to survive turning the schedule off, so that
    // only the enabled flag changes.
    syncWait(IntPreference("backup_schedule_interval_hours").store(prefs, qint64(48)));
    // No frequency means no schedule, so the blank folder box is now accepted and stored as an
    // empty text. The 48 hours stay as they were.
    screen->setBackupFrequency(std::nullopt);
    syncWait(screen->saveBackupSettings());
    EXPECT_EQ(TextPreference("vtb_backup_folder").stored(prefs), QString());
    EXPECT_EQ(BoolPreference("backup_schedule_enabled").stored(prefs), false);
    EXPECT_EQ(IntPreference("backup_schedule_interval_hours").stored(prefs), 48);
    // 168 hours gets its own wording as a week, while 12 is spelled out in hours.
    EXPECT_EQ(backupScheduleLabel(168), QStringLiteral("Weekly (7 days)"));
    EXPECT_EQ(backupScheduleLabel(12), QStringLiteral("Every 12 hours"));
}

// Export database now: asks for the PIN, then a file, and shares the one-at-a-time
// gate with the other backup actions.
TEST_F(ScreenFixture, ExportDatabaseNowWritesTheChosenFileOnlyWhenAllowedAndFree)
{
    // One way through the export for each case. "written" tells whether the writer was called, not
    // whether it succeeded: in "the write fails" the path is noted before the error is thrown, so
    // it is true there.
    struct Case {
        const char* name;
        bool pinGiven;
        std::optional<QString> chosen;
        std::optional<BackupActivity> running;
        bool fails;
        QString notice;  // empty: none
        bool written;
    };
    const Case cases[] = {
        {"PIN refused", false, QStringLiteral("/x/lib.json.gz"), {}, false, {}, false},
        {"chooser cancelled", true, std::nullopt, {}, false, {}, false},
        {"a backup is running", true, QStringLiteral("/x/lib.json.gz"), BackupActivity::backup, false,
         QStringLiteral("Wait a moment"), false},
        {"the write fails",
         true,
         QStringLiteral("/x/lib.json.gz"),
         {},
         true,
         QStringLiteral("Could not export the library"),
         true},
        {"exported", true, QStringLiteral("/x/lib.json.gz"), {}, false, QStringLiteral("Library exported"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList written;
        QString suggested;
        // A new gate for each case, so an activity started in one round cannot block the next.
        auto gate = std::make_shared<BackupActivityGuard>();
        VestibraScreen* screen = page(std::nullopt, [&](VestibraScreenLinks& l) {
            // The PIN prompt is told in words what it guards, and that wording is part of what the
            // user sees, so it is checked here.
            l.requirePinFor = [&c](QWidget*, QString action, QString, bool) -> QCoro::Task<bool> {
                EXPECT_EQ(action, QStringLiteral("export the library unencrypted"));
                co_return c.pinGiven;
            };
            l.chooseSaveFile = [&](QWidget*, QString, QString name) -> QCoro::Task<std::optional<QString>> {
                suggested = name;
                co_return c.chosen;
            };
            exportLibrary = [&](QString path) -> QCoro::Task<> {
                written << path;
                if (c.fails)
                    throw PelError(QStringLiteral("disk full"));
                co_return;
            };
            l.backupGuard = gate;
        });
        // The gate is taken once the page is open and before the export starts, as a backup
        // already under way would do.
        if (c.running)
            gate->tryStart(*c.running);
        syncWait(screen->exportDatabaseNow());
        EXPECT_EQ(written.isEmpty(), !c.written);
        // The chooser comes after the PIN, so a name is suggested in every case where the PIN was
        // given. This includes the case with a running backup: the file is asked for before the
        // gate turns the export down.
        if (c.pinGiven) {
            EXPECT_TRUE(suggested.startsWith(QStringLiteral("pel-library-")) &&
                        suggested.endsWith(QStringLiteral(".json.gz")))
                << suggested.toStdString();
        }
        if (!c.notice.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(shownNotices(window).contains(c.notice), 5000);
        }
        // For the case with a running backup the gate must still show that backup: a refused
        // export must not release what it never took. In the other cases it must be free again,
        // also after an error.
        EXPECT_EQ(gate->running(), c.running) << "the export gives the gate back";
        // The page's links hold references to this round's locals, so the page has to go before
        // they do. The reset keeps TearDown() from deleting the window twice.
        delete window;
        window = nullptr;
    }
}

// "Back up now" runs under its progress dialog and audits the backup it made;
// a failed audit leaves the backup standing.
TEST_F(ScreenFixture, BackUpNowShowsItsProgressAndAuditsTheBackup)
{
    // Looks for the progress dialog from inside the backup itself, the one moment when the dialog
    // has to be up, and then reports a made-up backup path without writing anything.
    class Backups final : public db::LibraryBackupService {
    public:
        QCoro::Task<QString> backUp(QString folder, BackupTrigger) override
        {
            // All widgets of the application are searched, since the service knows nothing of the
            // page's window. If no dialog is up, shownMessage stays empty and the test's
            // comparison fails.
            for (QWidget* w : QApplication::allWidgets())
                if (auto* dialog = qobject_cast<ProgressDialog*>(w))
                    shownMessage = dialog->message();
            co_return folder + QStringLiteral("/pel-backup-1");
        }
        QString shownMessage;
    };
    for (const bool auditFails : {false, true}) {
        SCOPED_TRACE(auditFails);
        Backups backups;
        QStringList audited;
        VestibraScreen* screen = page(std::nullopt, [&](VestibraScreenLinks& l) {
            // The fixture's member is named in full because the local object has the same name.
            // page() calls services() after this step, so the page gets this service.
            ScreenFixture::backups = &backups;
            l.auditBackup = [&](QString backup, QString folder) -> QCoro::Task<> {
                // Noted before the error is thrown, so both rounds expect the same single entry:
                // the backup's path, a blank, then the folder it was made in.
                audited << backup + u' ' + folder;
                if (auditFails)
                    throw PelError(QStringLiteral("audit log is full"));
                co_return;
            };
        });
        // The folder box offers the data folder's "backup".
        const QString folder = appData + QStringLiteral("/backup");
        // Opened before the backup, so that it is listening when the audit's error is logged. The
        // message must appear in the failing round and be absent in the other.
        LogCapture log;
        syncWait(screen->backUpLibraryNow());
        EXPECT_EQ(backups.shownMessage, QStringLiteral("Backing up the library…"));
        EXPECT_EQ(audited, QStringList{folder + QStringLiteral("/pel-backup-1 ") + folder});
        EXPECT_EQ(log.contains(QStringLiteral("VtbController: audit of the backup failed: audit log is full")),
                  auditFails);
        // Expected in both rounds: the failed audit goes to the log, while the user is still told
        // that the backup was saved.
        QTRY_VERIFY_WITH_TIMEOUT(shownNotices(window).contains(QStringLiteral("Backup saved")), 5000);
        // The page refers to this round's backups and audited objects, so it is deleted before
        // they go out of scope.
        delete window;
        window = nullptr;
    }
}

// The folder offered by default is made when the user keeps it, so no storage
// check reports it missing; a folder of the user's own is never made.
TEST_F(ScreenFixture, SavingTheOfferedBackupFolderMakesIt)
{
    test::TempDir data;
    // Replaced before page(), because the offered backup folder is worked out from the data
    // folder. A real temporary folder is needed here, as the test looks at what is made on disk.
    appData = data.filePath(QStringLiteral("pel"));
    QDir().mkpath(appData);
    VestibraScreen* screen = page();
    const QString offered = appData + QStringLiteral("/backup");
    ASSERT_EQ(screen->backupFolderBox()->text(), offered);
    // Offering the folder in the box must not create it; only the save below may do that.
    ASSERT_FALSE(QFileInfo::exists(offered));
    screen->setBackupFrequency(168);
    syncWait(screen->saveBackupSettings());
    EXPECT_TRUE(QFileInfo(offered).isDir());
    EXPECT_EQ(TextPreference("vtb_backup_folder").stored(prefs), offered);

    // Neither "drive" nor "backups" exists. The path is stored as typed, and the check on "drive"
    // shows that not even the parent was made.
    const QString own = data.filePath(QStringLiteral("drive/backups"));
    screen->backupFolderBox()->setText(own);
    syncWait(screen->saveBackupSettings());
    EXPECT_EQ(TextPreference("vtb_backup_folder").stored(prefs), own);
    EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("drive")))) << "the user's folder is left as it is";
}

// Presses a button of the next dialog of this type once it shows.
template <class Dialog>
void answerNextDialog(QWidget* window, const QString& button)
{
    // Has to be called before the blocking call that opens the dialog, since the timer fires in
    // that call's event loop. Window and button are captured by value, because this function has
    // returned by then.
    QTimer::singleShot(50, [window, button] {
        auto* dialog = window->findChild<Dialog*>();
        ASSERT_NE(dialog, nullptr);
        for (QPushButton* b : dialog->template findChildren<QPushButton*>())
            if (b->text() == button) {
                // The click can close the dialog, so the loop over its buttons ends right here.
                b->click();
                return;
            }
        // Reached when the dialog is up but has no button of that text, so a renamed button is
        // reported by name.
        ADD_FAILURE() << "no button " << button.toStdString();
    });
}

// Adds what saving a server needs: a controller that can reach the test keyring, and a connection
// service with short timeouts and its own clock. Tests open their page with serverPage(), as the
// base's page() would use the other connection service.
struct ServerFixture : ScreenFixture {
    void SetUp() override
    {
        ScreenFixture::SetUp();
        servers::ServerTimeouts t;
        t.connect = std::chrono::milliseconds(500);
        t.receive = std::chrono::milliseconds(500);
        service.setTimeouts(t);
        // Each reading moves the clock on by one millisecond, so two times taken in one test are
        // never equal and later calls get later times.
        service.setClock([this] { return QDateTime::fromMSecsSinceEpoch(clock++); });
        VtbServices v;
        v.database = &*database;
        v.scans = scans.get();
        v.guard = &guard;
        v.secure = &database.store;
        // Takes the place of the base fixture's controller, which had no keyring. No page exists
        // yet, so nothing still points to the old one.
        controller = std::make_unique<VtbController>(std::move(v));
    }
    // Uses page() for its window and layout, then throws that screen away and puts in one that
    // works with this fixture's service. The base window stays, so notices and dialogs are still
    // found under it.
    VestibraScreen* serverPage()
    {
        VestibraScreen* screen = page();
        delete screen;
        VestibraScreenLinks l;
        l.controller = controller.get();
        auto* shown = new VestibraScreen(
            l, VestibraScreenServices{service, *backups, prefs, idleOpenPasses(passGate), {}}, window);
        window->layout()->addWidget(shown);
        EXPECT_TRUE(QTest::qWaitFor([shown] { return shown->isLoaded(); }, 10000));
        return shown;
    }
    // Through the page's form, as a user fills it in.
    void fill(VestibraScreen* screen, const QString& type, const QString& name, const QString& url,
              const QString& token)
    {
        // The type is picked by its stored value, not by the text shown. A value that is not in
        // the list leaves the choice as it was.
        ChoiceBox* types = screen->serverTypeBox();
        for (int i = 0; i < types->items().size(); ++i)
            if (types->items()[i].value == type)
                types->choose(i);
        screen->serverNameBox()->setText(name);
        screen->serverUrlBox()->setText(url);
        screen->serverTokenBox()->setText(token);
    }
    bool submit(VestibraScreen* screen) { return syncWait(screen->saveServerFromForm()); }
    QList<db::ServerConnectionRow> rows() { return syncWait(database->allServerConnections()); }
    // Server tokens in the keyring (the database key lives there too).
    QStringList tokenKeys()
    {
        QStringList out;
        for (const QString& key : database.store.entries().keys())
            if (key.startsWith(QLatin1String("vtb_server_")))
                out << key;
        return out;
    }

    // Separate from the base's serverConnections, though both work on the same database and
    // keyring. Timeouts and clock are set on this one only.
    servers::ServerConnectionService service{*database, database.store};
    qint64 clock = 1700000000000;
};

TEST_F(ServerFixture, SaveServerStoresTheTokenOnlyInTheKeyringAndRefusalsWriteNothing)
{
    test::FakeMediaServer plex(test::FakeMediaServer::Kind::plex);
    plex.token = QStringLiteral("plex-secret-token");
    VestibraScreen* screen = serverPage();
    // The form opens on Plex, with its token help and a hidden token field.
    EXPECT_EQ(screen->serverType(), QStringLiteral("plex"));
    EXPECT_EQ(screen->serverTypeBox()->items().size(), 2);
    EXPECT_EQ(screen->serverTokenBox()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(screen->serverTokenBox()->placeholderText(), QStringLiteral("Plex token"));
    EXPECT_EQ(screen->saveServerButton()->text(), QStringLiteral("Save server"));
    EXPECT_FALSE(screen->plexTokenCard()->isHidden());
    // Empty texts switch the type and clear the boxes, so what follows shows the effect of the
    // type alone.
    fill(screen, QStringLiteral("jellyfin"), {}, {}, {});
    EXPECT_EQ(screen->serverTypeBox()->currentText(), QStringLiteral("Jellyfin"));
    EXPECT_EQ(screen->serverTokenBox()->placeholderText(), QStringLiteral("Jellyfin API key"));
    EXPECT_TRUE(screen->plexTokenCard()->isHidden());
    fill(screen, QStringLiteral("plex"), {}, {}, {});
    EXPECT_FALSE(screen->plexTokenCard()->isHidden());

    struct Refusal {
        QString url, token, notice;
    };
    // The four stop at different points. The wrong token is turned down by the server, the ftp
    // address and the blank token by the save's own checks, and the empty token already by the
    // form.
    const Refusal refusals[] = {
        {plex.baseUrl(), QStringLiteral("wrong"), QStringLiteral("Connection failed")},
        {QStringLiteral("ftp://127.0.0.2/"), QStringLiteral("t"), QStringLiteral("Invalid server")},
        // Blanks pass the form and are refused by the save.
        {plex.baseUrl(), QStringLiteral("   "), QStringLiteral("Invalid server")},
        {plex.baseUrl(), QString(), QStringLiteral("URL and token are required")},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.notice.toStdString() + " " + r.url.toStdString());
        fill(screen, QStringLiteral("plex"), QStringLiteral("Den"), r.url, r.token);
        EXPECT_FALSE(submit(screen));
        EXPECT_TRUE(shownNotices(window).contains(r.notice));
        // Both stores are looked at after each refusal: a token left in the keyring without a row
        // would be found by nothing later on.
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_TRUE(tokenKeys().isEmpty());
        // The inputs keep their contents.
        EXPECT_EQ(screen->serverTokenBox()->text(), r.token);
        EXPECT_EQ(screen->serverUrlBox()->text(), r.url);
        EXPECT_EQ(screen->serverNameBox()->text(), QStringLiteral("Den"));
    }
    // The failure notices carry "Dismiss", which takes them away.
    QList<NoticeBar*> bars = window->findChildren<NoticeBar*>(QStringLiteral("serverNotice"));
    ASSERT_FALSE(bars.isEmpty());
    // The last bar belongs to the latest refusal. Its action must be an IconButton, and the bar's
    // own close button stays hidden beside it.
    auto* dismiss = qobject_cast<IconButton*>(bars.last()->action());
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->toolTip(), QStringLiteral("Dismiss"));
    EXPECT_TRUE(bars.last()->closeButton()->isHidden()) << "one way to close it, not two";

    // A name that cleans to nothing takes the type's name; the three inputs
    // empty after the save, the type and "Same machine as server" stay.
    screen->sameMachineBox()->setChecked(true);
    // The name is made of zero-width spaces and a tab, so it is not empty as typed but has nothing
    // visible in it. It ends up as "PLEX Server".
    fill(screen, QStringLiteral("plex"), QString::fromUtf8("\u200b\t\u200b"), plex.baseUrl(), plex.token);
    EXPECT_TRUE(submit(screen));
    EXPECT_TRUE(shownNotices(window).contains(QStringLiteral("Server saved")));
    EXPECT_TRUE(screen->serverUrlBox()->text().isEmpty());
    EXPECT_TRUE(screen->serverTokenBox()->text().isEmpty());
    EXPECT_TRUE(screen->serverNameBox()->text().isEmpty());
    EXPECT_EQ(screen->serverType(), QStringLiteral("plex"));
    EXPECT_FALSE(screen->plexTokenCard()->isHidden());
    EXPECT_TRUE(screen->sameMachineBox()->isChecked());
    const QList<db::ServerConnectionRow> saved = rows();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].name, QStringLiteral("PLEX Server"));
    EXPECT_TRUE(saved[0].isLocal);
    EXPECT_EQ(saved[0].url, plex.baseUrl());
    // The row holds only the key under which the keyring keeps the token; the token itself is
    // looked up there.
    ASSERT_TRUE(saved[0].tokenKey.has_value());
    EXPECT_EQ(database.store.entries().value(*saved[0].tokenKey), plex.token);
    // No column of any stored row holds the token.
    const db::QueryResult all = syncWait(database->select(QStringLiteral("SELECT * FROM server_connections")));
    // Goes through the raw columns and not the row type, so a column that the type does not show
    // would be noticed as well.
    for (const db::Value& v : all.rows[0])
        EXPECT_FALSE(v.isText() && v.text().contains(plex.token));
    QTRY_VERIFY(screen->serverRow(saved[0].id) != nullptr);

    // The same server again is refused before it is tried.
    const qsizetype asked = plex.http().requests().size();
    // The added "/web" does not make it another server, and neither does the new name: the address
    // is still recognised as the one already saved.
    fill(screen, QStringLiteral("plex"), QStringLiteral("Again"), plex.baseUrl() + QStringLiteral("/web"), plex.token);
    EXPECT_FALSE(submit(screen));
    EXPECT_TRUE(shownNotices(window).contains(QStringLiteral("Already added")));
    EXPECT_EQ(plex.http().requests().size(), asked);
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(ServerFixture, AJellyfinServerIsSavedThroughTheSaveButtonUnderItsCleanedName)
{
    test::FakeMediaServer jellyfin(test::FakeMediaServer::Kind::jellyfin);
    jellyfin.token = QStringLiteral("jf-key");
    VestibraScreen* screen = serverPage();
    // 150 characters with a line break in them: cleaned, then cut to 100.
    const QString longName = QStringLiteral("Living\nroom ") + QString(140, QLatin1Char('x'));
    fill(screen, QStringLiteral("jellyfin"), longName, jellyfin.baseUrl(), jellyfin.token);
    // The click returns before the save is done, unlike submit(), so the row is waited for.
    screen->saveServerButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(rows().size(), 1, 5000);
    const db::ServerConnectionRow row = rows().first();
    EXPECT_EQ(row.serverType, QStringLiteral("jellyfin"));
    EXPECT_EQ(row.name, (QStringLiteral("Living room ") + QString(140, QLatin1Char('x'))).left(100));
    EXPECT_FALSE(row.isLocal);
    QTRY_VERIFY(screen->serverRow(row.id) != nullptr);
    // The row is stored before the form is emptied, so this has to be waited for separately.
    QTRY_VERIFY(screen->serverTokenBox()->text().isEmpty());
    EXPECT_EQ(screen->serverType(), QStringLiteral("jellyfin"));
    EXPECT_EQ(screen->serverTypeBox()->currentText(), QStringLiteral("Jellyfin"));
    EXPECT_TRUE(screen->plexTokenCard()->isHidden());
    // The row: the name, then the type in capitals and the address.
    auto* detail = screen->serverRow(row.id)->findChild<ElidedTextLabel*>(QStringLiteral("serverDetail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), QStringLiteral("JELLYFIN — ") + jellyfin.baseUrl());
}

TEST_F(ServerFixture, AFailedInsertTakesTheStoredTokenBackOut)
{
    test::FakeMediaServer jellyfin(test::FakeMediaServer::Kind::jellyfin);
    jellyfin.token = QStringLiteral("jf-key");
    // Makes every insert into the table fail after the server itself has accepted the token. This
    // reaches the step where a token may already be in the keyring without a row to own it.
    syncWait(
        database->execute(QStringLiteral("CREATE TEMP TRIGGER refuse_servers BEFORE INSERT ON server_connections BEGIN "
                                         "SELECT RAISE(ABORT, 'full'); END")));
    VestibraScreen* screen = serverPage();
    fill(screen, QStringLiteral("jellyfin"), QStringLiteral("Den"), jellyfin.baseUrl(), jellyfin.token);
    EXPECT_TRUE(screen->plexTokenCard()->isHidden());
    submit(screen);
    EXPECT_TRUE(shownNotices(window).contains(QStringLiteral("Connection failed")));
    EXPECT_TRUE(rows().isEmpty());
    // The keyring must hold no server token after the failure, while the form keeps its text so
    // the user can try again without retyping.
    EXPECT_TRUE(tokenKeys().isEmpty());
    EXPECT_EQ(screen->serverType(), QStringLiteral("jellyfin"));
    EXPECT_EQ(screen->serverTokenBox()->text(), jellyfin.token);
}

TEST_F(ServerFixture, SavedConnectionRowsAndTheirRemoval)
{
    // Stores a connection past the form and without any server answering: first the token, then
    // the row that names its key. The returned row carries the id that the store gave it.
    auto save = [this](const QString& type, const QString& name, const QString& url) {
        db::ServerConnectionRow row;
        row.serverType = type;
        row.name = name;
        row.url = url;
        row.tokenKey = QStringLiteral("vtb_server_") + name;
        syncWait(database.store.write(*row.tokenKey, QStringLiteral("secret")));
        syncWait(database->upsertServerConnection(row));
        return row;
    };
    const db::ServerConnectionRow den =
        save(QStringLiteral("plex"), QStringLiteral("Den"), QStringLiteral("http://127.0.0.2:32400"));
    const db::ServerConnectionRow attic =
        save(QStringLiteral("jellyfin"), QStringLiteral("Attic"), QStringLiteral("http://127.0.0.2:8096"));
    VestibraScreen* screen = serverPage();
    // The saved rows are read from the database after the page is made, so the first one is waited
    // for before it is used without a null check.
    QTRY_VERIFY(screen->serverRow(attic.id) != nullptr);
    QWidget* row = screen->serverRow(attic.id);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("serverName"))->text(), QStringLiteral("Attic"));
    EXPECT_EQ(row->findChild<ElidedTextLabel*>(QStringLiteral("serverDetail"))->text(),
              QStringLiteral("JELLYFIN — http://127.0.0.2:8096"));
    EXPECT_EQ(row->findChild<IconButton*>(QStringLiteral("removeServerButton"))->toolTip(),
              QStringLiteral("Remove connection"));

    // Cancel keeps it; Remove takes the row and its token.
    answerNextDialog<ContentDialog>(window, QStringLiteral("Cancel"));
    syncWait(screen->confirmRemoveServer(attic));
    EXPECT_EQ(rows().size(), 2);
    QStringList asked;
    // Fires at 20 ms, before the answer at 50 ms closes the dialog, so the question can be read
    // while it is still up.
    QTimer::singleShot(20, [this, &asked] {
        if (auto* d = window->findChild<ContentDialog*>())
            for (QLabel* label : d->findChildren<QLabel*>())
                asked << label->text();
    });
    answerNextDialog<ContentDialog>(window, QStringLiteral("Remove"));
    syncWait(screen->confirmRemoveServer(attic));
    EXPECT_TRUE(asked.contains(QStringLiteral("Remove \"Attic\" (http://127.0.0.2:8096)?")))
        << asked.join(u'|').toStdString();
    EXPECT_EQ(rows().size(), 1);
    // The token goes together with the row; otherwise the keyring would keep a secret that nothing
    // refers to.
    EXPECT_FALSE(database.store.entries().contains(*attic.tokenKey));
    QTRY_VERIFY(screen->serverRow(attic.id) == nullptr);
    // The other connection must be untouched by the removal.
    EXPECT_NE(screen->serverRow(den.id), nullptr);
}

TEST_F(ServerFixture, ARefusedPinRemovesNothing)
{
    db::ServerConnectionRow row;
    row.serverType = QStringLiteral("plex");
    row.name = QStringLiteral("Den");
    row.url = QStringLiteral("http://127.0.0.2:32400");
    syncWait(database->upsertServerConnection(row));
    VestibraScreenLinks l;
    l.controller = controller.get();
    QString askedFor;
    // Starts as true, so the false found later can only have come from the prompt's own argument.
    bool askedAsDelete = true;
    // Answers every request with a refusal and notes what was asked. Removing a connection is
    // announced as an action that is not a delete.
    l.requirePinFor = [&](QWidget*, QString action, QString, bool isDelete) -> QCoro::Task<bool> {
        askedFor = action;
        askedAsDelete = isDelete;
        co_return false;
    };
    window = new QWidget;
    auto* screen = new VestibraScreen(l, services(), window);
    // The page is neither shown nor loaded at this point. The call needs only the row handed to
    // it, and a refused PIN ends it before any dialog has to be answered.
    syncWait(screen->confirmRemoveServer(row));
    EXPECT_EQ(askedFor, QStringLiteral("remove the media server \"Den\""));
    EXPECT_FALSE(askedAsDelete);
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(ScreenFixture, ScanExclusionsAreAddedOnceAndRemovedThroughTheDialog)
{
    // The last value is the time of adding in milliseconds. With 0 the row shows only the kind and
    // the source and leaves the date out.
    const ScanExclusionEntry undated{QStringLiteral("/srv/Old/"), ScanExclusionKind::folder,
                                     ScanExclusionSource::removeAndIgnore, 0};
    // Midday UTC, so the shown date is the same in every time zone.
    const ScanExclusionEntry dated{QStringLiteral("sample"), ScanExclusionKind::pattern, ScanExclusionSource::typed,
                                   1699964000000};
    // Written straight into the preferences before the page opens, oldest first, which is the
    // order of the stored list.
    prefs.values.insert(kScanExclusionEntriesKey.name(), encodeScanExclusionEntries({undated, dated}));
    VestibraScreen* screen = page();
    ASSERT_TRUE(screen->isLoaded());
    // The page shows the newest first, so the two come out the other way round.
    EXPECT_EQ(screen->exclusions(), (QList<ScanExclusionEntry>{dated, undated}));
    auto detail = [screen](const ScanExclusionEntry& e) {
        QWidget* row = screen->exclusionRow(e);
        auto* label =
            row ? row->findChild<QLabel*>(QStringLiteral("scan-exclusion-detail:") + exclusionIdentityKey(e)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    };
    EXPECT_EQ(detail(undated), QStringLiteral("Folder from Remove and ignore"));
    EXPECT_EQ(detail(dated), QStringLiteral("Typed pattern · Added Nov 14, 2023"));
    EXPECT_EQ(screen->exclusionRow(dated)->findChild<IconButton*>()->toolTip(), QStringLiteral("Remove exclusion"));

    // The blanks around the name are taken off before it is stored: the entry's value is
    // "Downloads".
    screen->exclusionInput()->setText(QStringLiteral(" Downloads "));
    screen->addExclusionButton()->click();
    QTRY_VERIFY(shownNotices(window).contains(QStringLiteral("Exclusion added")));
    EXPECT_TRUE(screen->exclusionInput()->text().isEmpty());
    ASSERT_EQ(screen->exclusions().size(), 3);
    const ScanExclusionEntry typed = screen->exclusions().first();
    EXPECT_EQ(typed.value, QStringLiteral("Downloads"));
    // The date is that of the test run, so only the fixed opening of 22 characters is compared.
    EXPECT_EQ(detail(typed).left(22), QStringLiteral("Typed pattern · Added "));

    // Keys of typed entries ignore case.
    screen->exclusionInput()->setText(QStringLiteral("downloads"));
    syncWait(screen->addTypedExclusion());
    EXPECT_TRUE(shownNotices(window).contains(QStringLiteral("Already on the list")));
    // A refused entry stays in the box so it can be corrected; an accepted one, as above, empties
    // it.
    EXPECT_EQ(screen->exclusionInput()->text(), QStringLiteral("downloads"));
    EXPECT_EQ(screen->exclusions().size(), 3);

    answerNextDialog<ContentDialog>(window, QStringLiteral("Cancel"));
    syncWait(screen->confirmRemoveExclusion(typed));
    EXPECT_EQ(screen->exclusions().size(), 3);
    QStringList asked;
    // Reads the dialog's texts at 20 ms, ahead of the answer at 50 ms.
    QTimer::singleShot(20, [this, &asked] {
        if (auto* d = window->findChild<ContentDialog*>())
            for (QLabel* label : d->findChildren<QLabel*>())
                asked << label->text();
    });
    answerNextDialog<ContentDialog>(window, QStringLiteral("Remove"));
    syncWait(screen->confirmRemoveExclusion(typed));
    EXPECT_TRUE(asked.contains(QStringLiteral("Remove exclusion?"))) << asked.join(u'|').toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral(
        "\"Downloads\" comes off the exclusions list. Files and folders matching it are scanned again.")))
        << asked.join(u'|').toStdString();
    EXPECT_TRUE(shownNotices(window).contains(QStringLiteral("Exclusion removed")));
    EXPECT_EQ(screen->exclusions(), (QList<ScanExclusionEntry>{dated, undated}));
    EXPECT_EQ(screen->exclusionRow(typed), nullptr);
    // Checked in the preferences as well as on the page. The stored list is back to what it was at
    // the start, in its own order, oldest first.
    EXPECT_EQ(decodeScanExclusionEntries(kScanExclusionEntriesKey.stored(prefs).value_or(QString())),
              (QList<ScanExclusionEntry>{undated, dated}));
}

// The page starts the browser's upkeep once, after its first frame; the
// clean-up's notices reach the page through the given sink.
TEST_F(ScreenFixture, OpeningThePageHandsTheUpkeepToTheGate)
{
    BackgroundJobGate gate;
    // A paused gate only collects jobs, so their labels can be counted without any of them
    // running.
    gate.setPaused(true);
    LibraryBrowserOpenServices passes(gate);
    passes.refreshServerHealth = []() -> QCoro::Task<> { co_return; };
    // Short enough to wait for, unlike idleOpenPasses(), which would keep the jobs from ever being
    // queued.
    passes.startDelay = std::chrono::milliseconds(20);
    passes.uncaughtError = [](const QString&, const QString&) {};
    QList<int> noticed;
    VestibraScreenLinks l;
    l.controller = controller.get();
    l.cleanupNotice = [&noticed](QWidget*, CleanupNoticeKind, int count) { noticed << count; };
    window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    auto* screen = new VestibraScreen(
        l, VestibraScreenServices{serverConnections, *backups, prefs, passes, exportLibrary}, window);
    layout->addWidget(screen);
    // Making the page must not start anything; the passes exist only after the window is shown.
    EXPECT_EQ(screen->openPasses(), nullptr);
    window->show();
    ASSERT_NE(screen->openPasses(), nullptr);
    // Waits for at least nine labels. The exact count is checked separately, so a tenth job would
    // fail the test and not be waited past.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gate.waitingLabels().size() >= 9; }, 10000));
    EXPECT_EQ(gate.waitingLabels().first(), QStringLiteral("Scheduled purge"));
    EXPECT_EQ(gate.waitingLabels().size(), 9);
    // Hiding and showing the window is not a new opening, so the queue must not grow even after
    // the pending work has run.
    window->hide();
    window->show();
    test::drainPendingWork();
    EXPECT_EQ(gate.waitingLabels().size(), 9);  // once per opening of the page
    // Lets the queued jobs through and works them off, so they do not outlast the gate, which is
    // local to this test.
    gate.setPaused(false);
    test::drainPendingWork();
}

TEST_F(ScreenFixture, StorageFrameStates)
{
    struct Case {
        std::optional<bool> onboarded;
        bool withRoots;
        VestibraStorageScreen::State state;
    };
    // Unknown onboarding with no list yet means loading. A known answer decides between setup and
    // empty when there are no roots. In the last case onboarding is not completed, but one root is
    // enough to show the full screen.
    const Case cases[] = {
        {std::nullopt, false, VestibraStorageScreen::State::loading},
        {false, false, VestibraStorageScreen::State::setup},
        {true, false, VestibraStorageScreen::State::empty},
        {false, true, VestibraStorageScreen::State::full},
    };
    for (const Case& c : cases) {
        // Starts from the recorder's links and sets only the onboarding answer, so the four cases
        // differ in nothing else but the roots.
        VestibraStorageLinks l = tabActions().storageLinks();
        const std::optional<bool> onboarded = c.onboarded;
        l.onboardingCompleted = [onboarded] { return onboarded; };
        VestibraStorageScreen screen(l, standInSetupPage);
        if (c.withRoots)
            screen.setRoots({root(1, QStringLiteral("/media/tv"))});
        else if (c.onboarded)
            screen.setRoots({});
        EXPECT_EQ(screen.state(), c.state);
    }
}

TEST_F(ScreenFixture, TheSubtitleManagerIsMadeWhenItsEntryIsFirstChosen)
{
    VestibraStorageLinks l = tabActions().storageLinks();
    l.onboardingCompleted = [] { return std::optional<bool>(true); };
    int made = 0;
    // Counts how often the page is made and gives it a name by which it can be found in the
    // screen.
    l.makeSubtitleManagerPage = [&made](QWidget* parent) {
        ++made;
        auto* page = new QWidget(parent);
        page->setObjectName(QStringLiteral("subtitle-manager-stand"));
        return page;
    };
    VestibraStorageScreen screen(l, standInSetupPage);
    screen.setRoots({root(1, QStringLiteral("/media/tv"))});
    auto* navigation = screen.findChild<NavigationPane*>(QStringLiteral("vtb-navigation"));
    ASSERT_NE(navigation, nullptr);
    ASSERT_TRUE(navigation->keys().contains(QStringLiteral("subtitles")));
    EXPECT_EQ(made, 0);
    navigation->setCurrentKey(QStringLiteral("subtitles"));
    // The signal is sent by hand, as a choice by the user would send it. The page must appear on
    // that signal and not when the screen is built.
    emit navigation->currentChanged(QStringLiteral("subtitles"));
    EXPECT_EQ(made, 1);
    EXPECT_NE(screen.findChild<QWidget*>(QStringLiteral("subtitle-manager-stand")), nullptr);
    // Without a factory for the page the entry is left out of the pane, so there is no entry that
    // leads nowhere.
    VestibraStorageScreen without(tabActions().storageLinks(), standInSetupPage);
    EXPECT_FALSE(without.findChild<NavigationPane*>(QStringLiteral("vtb-navigation"))->keys().contains("subtitles"));
}

TEST_F(ScreenFixture, MissingEpisodesSitsAfterNeedsReviewAndIsMadeWhenFirstChosen)
{
    VestibraStorageLinks l = tabActions().storageLinks();
    l.onboardingCompleted = [] { return std::optional<bool>(true); };
    const auto stand = [](QWidget* parent) { return new QWidget(parent); };
    // The neighbours need pages too, as an entry without a factory is not listed and the order
    // could not be checked.
    l.makeNeedsReviewPage = stand;
    l.makeDuplicatesPage = stand;
    int made = 0;
    l.makeMissingEpisodesPage = [&made](QWidget* parent) {
        ++made;
        auto* page = new QWidget(parent);
        page->setObjectName(QStringLiteral("missing-episodes-stand"));
        return page;
    };
    VestibraStorageScreen screen(l, standInSetupPage);
    screen.setRoots({root(1, QStringLiteral("/media/tv"))});
    auto* navigation = screen.findChild<NavigationPane*>(QStringLiteral("vtb-navigation"));
    ASSERT_NE(navigation, nullptr);
    const QStringList keys = navigation->keys();
    const qsizetype at = keys.indexOf(QStringLiteral("missing_episodes"));
    // Also makes sure that an entry stands before this one, so at - 1 below is a valid index.
    ASSERT_GE(at, 1);
    EXPECT_EQ(keys.at(at - 1), QStringLiteral("review"));
    EXPECT_EQ(keys.at(at + 1), QStringLiteral("duplicates"));
    EXPECT_EQ(made, 0);
    navigation->setCurrentKey(QStringLiteral("missing_episodes"));
    emit navigation->currentChanged(QStringLiteral("missing_episodes"));
    // Sent twice on purpose: choosing the entry again must show the page that exists and not make
    // a second one.
    emit navigation->currentChanged(QStringLiteral("missing_episodes"));
    EXPECT_EQ(made, 1);
    EXPECT_NE(screen.findChild<QWidget*>(QStringLiteral("missing-episodes-stand")), nullptr);
}

TEST_F(ScreenFixture, PagesNamedByTheDashboardOpenWhenTheBuildHasThem)
{
    VestibraStorageLinks l = tabActions().storageLinks();
    l.onboardingCompleted = [] { return std::optional<bool>(true); };
    // Builds a factory that names its page. Only the pointer is captured, which is fine for the
    // string literals passed here, as they live for the whole run.
    const auto stand = [](const char* name) {
        return [name](QWidget* parent) {
            auto* page = new QWidget(parent);
            page->setObjectName(QString::fromLatin1(name));
            return page;
        };
    };
    l.makeSubtitleManagerPage = stand("subtitles-stand");
    l.makeMatchCheckerPage = stand("match-checker-stand");
    l.makeMaintenancePage = stand("maintenance-stand");
    VestibraStorageScreen screen(l, standInSetupPage);
    screen.setRoots({root(1, QStringLiteral("/media/tv"))});
    auto* navigation = screen.findChild<NavigationPane*>(QStringLiteral("vtb-navigation"));
    ASSERT_NE(navigation, nullptr);
    // The dashboard's names on the left, the pane's keys on the right. The TV tab comes last and
    // gets no factory here; its key is also the one expected to remain at the end.
    const struct {
        const char* name;
        const char* key;
    } cases[] = {{"Subtitles", "subtitles"},
                 {"Match Checker", "match_checker"},
                 {"Maintenance", "maintenance"},
                 {"TV Shows", "tv"}};
    for (const auto& c : cases) {
        // Called by name and not through the pane, so showPage() has to move the pane's mark as
        // well.
        screen.showPage(QString::fromLatin1(c.name));
        EXPECT_EQ(navigation->currentKey(), QString::fromLatin1(c.key)) << c.name;
    }
    EXPECT_NE(screen.findChild<QWidget*>(QStringLiteral("subtitles-stand")), nullptr);
    // A tab this build has no page for leaves the current one.
    screen.showPage(QStringLiteral("Playlists"));
    EXPECT_EQ(navigation->currentKey(), QStringLiteral("tv"));
}

TEST(RenderShots, VestibraScreens)
{
    // Not a check but a way to get pictures of the screens: without the variable it is skipped, so
    // a normal run writes no files.
    const QString dir = qEnvironmentVariable("PEL_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set PEL_SHOTS_DIR to render the screens";
    QDir().mkpath(dir);
    dbtest::StartupDatabase database;
    // No roots source is set, since nothing here scans. The scan states seen in the pictures are
    // put in by hand.
    PathAccessGuard guard;
    ScanServices s;
    s.database = &*database;
    s.guard = &guard;
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    LibraryScanController scans(std::move(s), metadata);
    VtbServices v;
    v.database = &*database;
    v.scans = &scans;
    VtbController controller(std::move(v));
    MemoryPreferences prefs;
    servers::ServerConnectionService connections{*database, database.store};
    NoBackups noBackups;
    BackgroundJobGate passGate;
    // Shared by all pages of the run. It uses the service that throws on a backup, as no picture
    // needs one.
    const VestibraScreenServices pageServices{connections, noBackups, prefs, idleOpenPasses(passGate), {}};
    db::LibraryRoot a;
    a.path = QStringLiteral("/media/TV Shows");
    a.type = QStringLiteral("TV");
    // A fixed time, so the pictures do not change from one run to the next.
    a.lastScan = QDateTime(QDate(2024, 3, 7), QTime(9, 5));
    db::LibraryRoot b;
    b.path = QStringLiteral("/media/Films");
    b.type = QStringLiteral("Movie");
    for (const auto& [type, name, url] :
         {std::tuple{"plex", "Living room", "http://192.168.1.10:32400"},
          std::tuple{"jellyfin", "Attic", "https://media.home.example:8920/jellyfin"}}) {
        db::ServerConnectionRow server;
        server.serverType = QString::fromLatin1(type);
        server.name = QString::fromLatin1(name);
        server.url = QString::fromLatin1(url);
        syncWait(database->upsertServerConnection(server));
    }
    for (Brightness mode : {Brightness::Light, Brightness::Dark}) {
        ThemeChoice choice;
        choice.mode = mode;
        KitTheme::current().apply(buildAppPalette(choice, mode), effectiveAccentSwatch(choice));
        const QString theme = mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (QSize size : {QSize(1280, 720), QSize(800, 500)}) {
            // The ending of each file name: "vestibra_settings" in the dark theme at the large
            // size is saved as "vestibra_settings_dark_1280x720.png".
            const QString suffix = QStringLiteral("%1_%2x%3.png").arg(theme).arg(size.width()).arg(size.height());
            // Puts the content under a UiScaleScope in a window of the wanted size, waits until it
            // has settled and saves a grab of it. The optional prepare step runs only after the
            // first settling, because scrolling to a widget needs a finished layout; the window
            // then settles once more.
            auto shoot = [&](QWidget* content, const QString& name,
                             const std::function<void()>& prepare = std::function<void()>()) {
                QWidget window;
                auto* scope = new UiScaleScope(&window);
                scope->setContent(content);
                auto* l = new QVBoxLayout(&window);
                l->setContentsMargins(0, 0, 0, 0);
                l->addWidget(scope);
                window.setAutoFillBackground(true);
                window.resize(size);
                window.show();
                test::settleForShot(&window);
                if (prepare) {
                    prepare();
                    test::settleForShot(&window);
                }
                window.grab().save(QDir(dir).filePath(name + QStringLiteral("_") + suffix));
            };
            VestibraScreenLinks pl;
            pl.controller = &controller;
            pl.appDataFolder = QStringLiteral("/home/u/.local/share/pel");
            // The settings page makes its sections over a few turns.
            const auto loadedPage = [&pl, &pageServices] {
                auto* made = new VestibraScreen(pl, pageServices);
                EXPECT_TRUE(QTest::qWaitFor([made] { return made->isLoaded(); }, 10000));
                return made;
            };
            // The database lives through all four rounds, so the roots of the round before are
            // removed first. Without this only the very first "empty" picture would be empty.
            syncWait(database->execute(QStringLiteral("DELETE FROM library_roots")));
            shoot(loadedPage(), QStringLiteral("vestibra_settings_empty"));
            VestibraStorageLinks sl = tabActions().storageLinks();
            sl.controller = &controller;
            sl.onboardingCompleted = [] { return std::optional<bool>(true); };
            shoot(new VestibraStorageScreen(sl, standInSetupPage), QStringLiteral("vestibra_storage_empty"));
            // The rows with the old ids were deleted above. With id 0 both are stored as new
            // roots, and the calls below use the ids they then receive.
            a.id = 0;
            b.id = 0;
            syncWait(database->upsertLibraryRoot(a));
            syncWait(database->upsertLibraryRoot(b));
            // One finished and one running root, so that a single picture shows both kinds of
            // status.
            controller.scanState()->markRootFinished(a.id, 12);
            controller.scanState()->markRootScanning(b.id);
            controller.scanState()->reportProgress(b.id, 40, QStringLiteral("/media/Films/x.mkv"), 40);
            shoot(loadedPage(), QStringLiteral("vestibra_settings"));
            auto* serverSection = loadedPage();
            // The form is filled once the page is on screen, and then the page is scrolled until
            // the token help can be seen.
            shoot(serverSection, QStringLiteral("vestibra_media_server"), [serverSection] {
                serverSection->serverNameBox()->setText(QStringLiteral("Living room"));
                serverSection->serverUrlBox()->setText(QStringLiteral("http://192.168.1.10:32400"));
                serverSection->serverTokenBox()->setText(QStringLiteral("token"));
                if (auto* scroll = serverSection->findChild<QScrollArea*>())
                    scroll->ensureWidgetVisible(serverSection->plexTokenCard(), 0, 0);
            });
            // The saved connections under the form.
            auto* savedSection = loadedPage();
            shoot(savedSection, QStringLiteral("vestibra_media_server_saved"), [savedSection] {
                // Scrolls to the last saved connection, so that the list under the form is in the
                // picture. With no rows or no scroll area the page is taken as it stands.
                const QList<QWidget*> rows = savedSection->findChildren<QWidget*>(QStringLiteral("serverRow"));
                auto* scroll = savedSection->findChild<QScrollArea*>();
                if (scroll && !rows.isEmpty())
                    scroll->ensureWidgetVisible(rows.last(), 0, 0);
            });
            controller.scanState()->markRootFinished(b.id, 0);
            // Every page of the pane, each a stand-in, and badges to read.
            const auto standIn = [](QWidget* parent) -> QWidget* {
                return new EmptyStateView(QStringLiteral("info"), QStringLiteral("Page"), QString(), nullptr, parent);
            };
            // Goes over pointers to the links' factories and gives each the same page, so the pane
            // lists these entries. The picture of the empty storage screen was taken before this,
            // with the recorder's own links.
            for (auto* make :
                 {&sl.makeHomeMediaPage, &sl.makeNeedsReviewPage, &sl.makeDashboardPage, &sl.makeMissingEpisodesPage,
                  &sl.makeMatchCheckerPage, &sl.makeDuplicatesPage, &sl.makeOrganizationPage,
                  &sl.makeSubtitleManagerPage, &sl.makePlaylistsPage, &sl.makeShrinkConvertPage, &sl.makeCleanupPage,
                  &sl.makeAudioQualityPage, &sl.makeServersPage, &sl.makeMaintenancePage})
                *make = standIn;
            // Makes a follower that reports its number at once and never again, so the badges are
            // there when the picture is taken.
            const auto counted = [](int n) { return [n](QObject*, std::function<void(int)> onCount) { onCount(n); }; };
            sl.followIntegrityProblems = counted(1200);
            sl.followNeedsReviewCount = counted(14);
            sl.followMatchIssueCount = counted(3);
            sl.followAudioFlaggedCount = counted(2);
            sl.followFailedJobs = counted(1);
            // The chosen entry outlives a screen, and this test has no fixture to reset it, so
            // each round sets it before the screen is made.
            VestibraStorageScreen::setPaneIndex(4);
            shoot(new VestibraStorageScreen(sl, standInSetupPage), QStringLiteral("vestibra_storage"));
            shoot(new LibraryRootKindDialog(QStringLiteral("/media/Downloads/Stuff")), QStringLiteral("kind_dialog"));
        }
    }
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RenderShots.h"
#include "views/settings/ui/LibraryRootsPage.h"

#include "core/guard/PathAccessGuard.h"
#include "core/settings/PreferencesAccess.h"
#include "core/theme/AppPalette.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/UiScaleScope.h"
#include "library/scan/LibraryScanController.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/vestibra/VtbController.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"
#include "views/setup/ui/VestibraSetupScreen.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace pel {
namespace {

using pel::syncWait;

// Drives the library folders page through its states and through adding, scanning and removing
// roots, with real controllers over a test database. The fixture builds the guard, the scans and
// the controller in that order, and each test passes the page links whose callbacks answer the
// folder chooser and the PIN question. Since the page's actions block in syncWait until done, the
// button press for a coming dialog is queued beforehand. Results are read from notice titles,
// named child widgets and the database. A last test saves pictures of the page on request.
QStringList noticeTitles(QWidget* window)
{
    QStringList out;
    for (NoticeBar* bar : window->findChildren<NoticeBar*>())
        out << bar->title();
    return out;
}

// The watchfolder manager stands in as an empty dialog: these cases are about the roots.
QDialog* standInWatchfolders(QWidget* parent)
{
    return new QDialog(parent);
}

// Presses a button of the next content dialog once it shows.
void pressInNextDialog(QWidget* window, const QString& button)
{
    // Call this just before the action that opens the dialog: the press fires 50 ms later, from
    // the event loop that runs while the action is awaited. A dialog that is not there by then
    // fails the test. With the window as context, the press is dropped if the window is deleted
    // first.
    QTimer::singleShot(50, [window, button] {
        for (QDialog* dialog : window->findChildren<QDialog*>())
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == button) {
                    // Stop at the first match, because the click may close the dialog and leave
                    // the lists being walked with dangling pointers.
                    b->click();
                    return;
                }
        ADD_FAILURE() << "no button " << button.toStdString();
    });
}

// Holds one set of services per test. The controllers get raw pointers to the database, the guard
// and the scans, so those are built first and must live longer.
struct RootsPageFixture : ::testing::Test {
    void SetUp() override
    {
        KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
        source = std::make_shared<test::FixedAllowedRoots>();
        guard.setRootsSource(source);
        // The guard takes the roots the source holds at this moment; a test that adds to the
        // source later may have to load them again.
        syncWait(guard.loadAllowedRoots());
        ScanServices s;
        s.database = &*database;
        s.guard = &guard;
        scans = std::make_unique<LibraryScanController>(std::move(s), metadata);
        VtbServices v;
        v.database = &*database;
        v.scans = scans.get();
        v.guard = &guard;
        controller = std::make_unique<VtbController>(std::move(v));
    }
    void TearDown() override
    {
        // The window goes first, so that no page is left using the controllers while the scans run
        // out. In a test that made no window this deletes null, which does nothing.
        delete window;
        // Adding a folder starts a scan that can outlast the test body. Events are processed until
        // it ends, because it still works on the database and the guard that are destroyed next.
        while (scans->hasBackgroundWork() || scans->busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Keeps the window in the fixture, where the notice and dialog helpers look and where TearDown
    // deletes it. Call it once per window: a second call overwrites the pointer without deleting
    // the first.
    LibraryRootsPage* page(LibraryRootsPageLinks l)
    {
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        auto* shown = new LibraryRootsPage(std::move(l), standInWatchfolders, window);
        layout->addWidget(shown);
        window->resize(1000, 700);
        window->show();
        return shown;
    }
    // Builds the row in memory only; nothing is stored in the database.
    db::LibraryRoot root(qint64 id, const QString& path, const QString& type, std::optional<QDateTime> scanned = {})
    {
        db::LibraryRoot r;
        r.id = id;
        r.path = path;
        r.type = type;
        r.lastScan = scanned;
        return r;
    }

    // The order of these members matters: destruction runs from the bottom up, so the controller
    // goes before the scans, and the scans before the guard and the database they point to.
    dbtest::StartupDatabase database;
    PathAccessGuard guard;
    std::shared_ptr<test::FixedAllowedRoots> source;
    // Asked nothing: these scans keep online lookups off.
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    std::unique_ptr<LibraryScanController> scans;
    std::unique_ptr<VtbController> controller;
    // Owned by the fixture. A test that deletes it early must assign a new window or null, or
    // TearDown deletes it twice.
    QWidget* window = nullptr;
};

// Takes one page from loading to failed, empty and filled, as each state has to replace the one
// before.
TEST_F(RootsPageFixture, ListStatesBadgesAndScanLines)
{
    LibraryRootsPage* shown = page({});
    EXPECT_NE(shown->listArea()->findChild<ProgressRing*>(QStringLiteral("rootsLoading")), nullptr);
    shown->showFailure(QStringLiteral("disk I/O error"));
    // Delivers pending deleteLater() calls, which otherwise wait for an event loop. Widgets of the
    // previous state could still be found by name until then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown->listArea()->findChild<QLabel*>(QStringLiteral("rootsFailure"))->text(),
              QStringLiteral("Could not load your library folders: disk I/O error"));
    // A failed load must not block adding a folder.
    EXPECT_TRUE(shown->addButton()->isEnabled());
    shown->setRoots({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* empty = shown->listArea()->findChild<QWidget*>(QStringLiteral("rootsEmpty"));
    ASSERT_NE(empty, nullptr);
    QStringList texts;
    for (QLabel* l : empty->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No library roots configured yet."))) << texts.join(u'|').toStdString();

    // The 33 seconds are there to be dropped: 14:05:33 has to show as "14:05".
    const QDateTime scanned(QDate(2025, 3, 1), QTime(14, 5, 33));
    struct Case {
        QString type, badge, scanLine;
        std::optional<QDateTime> lastScan;
    };
    // "All" reads as "Mixed", and a type the page has no wording for, here "Comics", is shown as
    // it is stored.
    const Case cases[] = {
        {QStringLiteral("TV"), QStringLiteral("TV shows"), QStringLiteral("last scan: 2025-03-01 14:05"), scanned},
        {QStringLiteral("Movie"), QStringLiteral("Movies"), QStringLiteral("never scanned"), std::nullopt},
        {QStringLiteral("Home"), QStringLiteral("Home media"), QStringLiteral("never scanned"), std::nullopt},
        {QStringLiteral("All"), QStringLiteral("Mixed"), QStringLiteral("never scanned"), std::nullopt},
        {QStringLiteral("Comics"), QStringLiteral("Comics"), QStringLiteral("never scanned"), std::nullopt},
    };
    QList<db::LibraryRoot> roots;
    // The size is taken before the append, so ids run from 1 to 5 and roots[i] stays in step with
    // cases[i]. The first row is id 1 at /media/TV.
    for (const Case& c : cases)
        roots << root(roots.size() + 1, QStringLiteral("/media/") + c.type, c.type, c.lastScan);
    shown->setRoots(roots);
    for (qsizetype i = 0; i < roots.size(); ++i) {
        QWidget* row = shown->rootRow(roots[i].id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("kindBadge"))->text(), cases[i].badge);
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("scanLine"))->text(), cases[i].scanLine);
        EXPECT_EQ(row->findChild<IconButton*>(QStringLiteral("removeRootButton"))->toolTip(),
                  QStringLiteral("Remove this root"));
    }
}

TEST_F(RootsPageFixture, AddingAsksForAFolderAndAKindAndSaysWhatCameOfIt)
{
    test::TempDir tree;
    const QString share = tree.filePath(QStringLiteral("share"));
    QDir().mkpath(share);
    source->roots << share;
    std::optional<QString> chosen;
    LibraryRootsPageLinks l;
    l.controller = controller.get();
    // Captures the variable by reference, so each step below sets the chooser's next answer by
    // assigning it; nullopt stands for a cancelled chooser.
    l.chooseFolder = [&chosen](QWidget*, QString title) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(title, QStringLiteral("Choose a library root"));
        co_return chosen;
    };
    // Only the share counts as a network path, which ties the network notice to that folder.
    l.isNetworkPath = [share](const QString& path) { return path == share; };
    LibraryRootsPage* shown = page(l);

    // No press is queued, as a cancelled chooser has to end the action before the kind dialog
    // opens.
    syncWait(shown->addLibraryRootFromSettings());  // cancelled chooser
    EXPECT_TRUE(noticeTitles(window).isEmpty());

    // This folder was not put among the allowed roots. The refusal comes after the kind dialog, so
    // the press is needed here too, and the database must stay empty.
    chosen = QStringLiteral("/usr");
    pressInNextDialog(window, QStringLiteral("Add folder"));
    syncWait(shown->addLibraryRootFromSettings());
    EXPECT_TRUE(noticeTitles(window).contains(QStringLiteral("That folder was not added")));
    EXPECT_TRUE(syncWait(database->allLibraryRoots()).isEmpty());

    chosen = share;
    pressInNextDialog(window, QStringLiteral("Add folder"));
    syncWait(shown->addLibraryRootFromSettings());
    // The network notice is a warning and not a refusal: the root is stored all the same.
    EXPECT_TRUE(noticeTitles(window).contains(QStringLiteral("This folder is on a network share")));
    ASSERT_EQ(syncWait(database->allLibraryRoots()).size(), 1);
    // The row can appear after the action has returned, so this keeps processing events until the
    // page has one for the stored id.
    QTRY_VERIFY(shown->rootRow(syncWait(database->allLibraryRoots())[0].id) != nullptr);
}

// The first scan of a folder just added says what it left out, from the
// Library page and from setup (whose screen has gone on by then: the notice
// shows over the window).
TEST_F(RootsPageFixture, TheFirstScanOfAnAddedFolderSaysItSkippedNamesThatAreNotValidText)
{
    test::TempDir tree;
    const QString films = tree.filePath(QStringLiteral("Films"));
    QDir().mkpath(films);
    source->roots << films;
    // SetUp loaded the roots before this folder was listed, so the guard has to read them again.
    syncWait(guard.loadAllowedRoots());
    tree.write(QStringLiteral("Films/Good.Film.2001.mkv"), "x");
    // A Latin-1 name from an old share.
    const QByteArray bad = QFile::encodeName(films) + "/Caf\xe9.2001.mkv";
    // Created through the system call because the name cannot pass through QString unchanged: byte
    // E9 opens a multi-byte UTF-8 sequence, and the dot after it cannot continue one.
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Removed by the same raw bytes, also when an assertion leaves the test early. Being declared
    // after the temporary folder, the guard runs before that folder is cleaned up.
    const auto cleanUp = qScopeGuard([&] { ::unlink(bad.constData()); });
    // One valid film and one unreadable name give "1 new item" and "1 file". The title is compared
    // as a prefix, so what follows the colon is left open.
    const QString told = QStringLiteral(
        "Films: 1 new item found. 1 file was skipped because its name is not valid "
        "UTF-8 text: ");
    // Reads the fixture's window at each call, so the same check serves the second window below.
    auto skippedNotice = [&] {
        for (const QString& title : noticeTitles(window))
            if (title.startsWith(told))
                return true;
        return false;
    };

    LibraryRootsPageLinks l;
    l.controller = controller.get();
    l.chooseFolder = [films](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return films; };
    l.isNetworkPath = [](const QString&) { return false; };
    LibraryRootsPage* shown = page(l);
    pressInNextDialog(window, QStringLiteral("Add folder"));
    syncWait(shown->addLibraryRootFromSettings());
    // The scan goes on after the folder has been added, hence the wait of up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(skippedNotice(), 10000);
    ASSERT_EQ(syncWait(database->allLibraryRoots()).size(), 1);
    // Let the first scan finish before its root is removed.
    while (scans->busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The setup half expects "1 new item found" again, so the film from the first scan must no
    // longer be in the database.
    syncWait(controller->removeLibraryRoot(syncWait(database->allLibraryRoots())[0].id, true));
    // The first notice goes with this window; left alive, it could satisfy the second check.
    delete window;

    window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    VestibraSetupLinks setupLinks;
    setupLinks.controller = controller.get();
    MemoryPreferences prefs;
    setupLinks.appDataFolder = tree.filePath(QStringLiteral("data"));
    setupLinks.chooseFolder = l.chooseFolder;
    // Answers the kind at once without a dialog, so no press is queued for the setup screen.
    setupLinks.pickKind = [](QWidget*, QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("Movie");
    };
    auto* setup = new VestibraSetupScreen(setupLinks, prefs, VestibraSetupPeers{}, window);
    layout->addWidget(setup);
    window->resize(1000, 700);
    window->show();
    syncWait(setup->addFolder());
    ASSERT_EQ(setup->state().folders.size(), 1);
    syncWait(setup->finish());
    delete setup;  // setup has gone on; the window stays
    QTRY_VERIFY_WITH_TIMEOUT(skippedNotice(), 10000);
}

// Tries to remove a folder four ways: PIN refused, dialog cancelled, entries kept and entries
// cleared. The first two must leave both roots stored.
TEST_F(RootsPageFixture, RemovingKeepsOrClearsCachedEntriesBehindThePin)
{
    db::LibraryRoot kept;
    kept.path = QStringLiteral("/media/kept");
    kept.type = QStringLiteral("TV");
    syncWait(database->upsertLibraryRoot(kept));
    db::LibraryRoot cleared = kept;
    // The copy must not carry over an id from the first row, or it might not be stored as a root
    // of its own; the counts of 2 below rely on that.
    cleared.id = 0;
    cleared.path = QStringLiteral("/media/cleared");
    syncWait(database->upsertLibraryRoot(cleared));
    // One episode under each root, so the final counts show whose entries were cleared.
    for (const QString& path : {QStringLiteral("/media/kept/a.mkv"), QStringLiteral("/media/cleared/b.mkv")}) {
        auto row = test::videoRow<db::LibraryEpisode>(path);
        syncWait(database->upsertLibraryEpisode(row));
    }
    bool allow = false;
    QStringList asked;
    LibraryRootsPageLinks l;
    l.controller = controller.get();
    // The answer is read through a reference at each request, and the request is recorded as
    // "action|refusal", with "|delete" added for a deletion.
    l.requirePinFor = [&](QWidget*, QString action, QString refusal, bool isDelete) -> QCoro::Task<bool> {
        asked << action + QLatin1Char('|') + refusal + (isDelete ? QStringLiteral("|delete") : QString());
        co_return allow;
    };
    LibraryRootsPage* shown = page(l);

    // With the PIN refused no dialog may open, so no press is queued. The exact list compared next
    // also proves that the page asked once.
    syncWait(shown->removeLibraryRootFromSettings(kept));
    EXPECT_EQ(asked, QStringList{QStringLiteral("remove a library folder|Nothing was removed|delete")});
    EXPECT_EQ(syncWait(database->allLibraryRoots()).size(), 2);

    allow = true;
    pressInNextDialog(window, QStringLiteral("Cancel"));
    syncWait(shown->removeLibraryRootFromSettings(kept));
    EXPECT_EQ(syncWait(database->allLibraryRoots()).size(), 2);

    pressInNextDialog(window, QStringLiteral("Keep cached data"));
    syncWait(shown->removeLibraryRootFromSettings(kept));
    EXPECT_TRUE(noticeTitles(window).contains(QStringLiteral("Folder removed — cached items kept")));
    // The mark for a removal in progress must be gone afterwards, or the row would stay in its
    // removing state.
    EXPECT_FALSE(shown->isRemoving(kept.id));

    pressInNextDialog(window, QStringLiteral("Remove cached data"));
    syncWait(shown->removeLibraryRootFromSettings(cleared));
    EXPECT_TRUE(noticeTitles(window).contains(QStringLiteral("Folder removed — 1 cached item cleared")));
    EXPECT_TRUE(syncWait(database->allLibraryRoots()).isEmpty());
    // Two episodes were stored and one was cleared with its root, so the one under the kept root
    // remains although that root is gone as well.
    EXPECT_EQ(syncWait(database->select(QStringLiteral("SELECT file_path FROM library_episodes"))).rows.size(), 1u);
}

TEST_F(RootsPageFixture, ARowBeingRemovedShowsItAndTheOthersKeepTheirButtons)
{
    LibraryRootsPageLinks l;
    l.controller = controller.get();
    l.requirePinFor = [](QWidget*, QString, QString, bool) -> QCoro::Task<bool> { co_return true; };
    LibraryRootsPage* shown = page(l);
    // These rows exist on the page and not in the database, so the test looks at what the rows
    // show and not at stored data.
    shown->setRoots({root(1, QStringLiteral("/media/a"), QStringLiteral("TV")),
                     root(2, QStringLiteral("/media/b"), QStringLiteral("TV"))});
    bool seen = false;
    pressInNextDialog(window, QStringLiteral("Keep cached data"));
    // While the removal is on its way the row says so, and the other keeps its button.
    QTimer watch;
    // Samples the page while syncWait runs the event loop. Once the expected picture has been seen
    // the flag stays set, so later ticks cannot undo it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seen || !shown->isRemoving(1))
            return;
        // Looked up again on each tick, since the page may have replaced the row in the meantime.
        QWidget* removing = shown->rootRow(1);
        seen = removing && removing->findChild<QWidget*>(QStringLiteral("removingState")) != nullptr &&
               removing->findChild<IconButton*>(QStringLiteral("removeRootButton")) == nullptr &&
               shown->rootRow(2)->findChild<IconButton*>(QStringLiteral("removeRootButton")) != nullptr;
    });
    // An interval of zero fires on each pass of the event loop, which gives the best chance of
    // catching a short removal.
    watch.start(0);
    syncWait(shown->removeLibraryRootFromSettings(root(1, QStringLiteral("/media/a"), QStringLiteral("TV"))));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(shown->isRemoving(1));
}

TEST_F(RootsPageFixture, ManageWatchfoldersOpensTheGivenDialogOverThePage)
{
    window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    QWidget* askedFor = nullptr;
    auto* shown = new LibraryRootsPage(
        {},
        [&askedFor](QWidget* parent) {
            askedFor = parent;
            return new QDialog(parent);
        },
        window);
    layout->addWidget(shown);
    window->show();
    shown->findChild<KitButton*>(QStringLiteral("manageWatchfoldersButton"))->click();
    // The dialog's parent is the page itself, which is why it can be found among the page's
    // children below.
    EXPECT_EQ(askedFor, shown);
    auto* dialog = shown->findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Closed, it goes.
    QPointer<QDialog> first(dialog);
    dialog->close();
    // A deferred deletion needs this push, as no event loop runs here. The QPointer then reads
    // null, which shows the dialog was destroyed and not just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

// Saves four pictures, light and dark, each with and without roots, and is skipped unless
// PEL_SHOTS_DIR names a folder. The light page without roots becomes
// library_roots_page_empty_light.png.
TEST(RenderShots, LibraryRootsPage)
{
    const QString dir = qEnvironmentVariable("PEL_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set PEL_SHOTS_DIR to render the page";
    QDir().mkpath(dir);
    for (Brightness mode : {Brightness::Light, Brightness::Dark}) {
        ThemeChoice choice;
        choice.mode = mode;
        // The theme is shared by the whole process, so it is set before the widgets of each
        // picture are made.
        KitTheme::current().apply(buildAppPalette(choice, mode), effectiveAccentSwatch(choice));
        for (bool empty : {true, false}) {
            QWidget window;
            auto* scope = new UiScaleScope(&window);
            auto* shown = new LibraryRootsPage({}, standInWatchfolders);
            scope->setContent(shown);
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(scope);
            if (empty) {
                shown->setRoots({});
            } else {
                db::LibraryRoot a;
                a.id = 1;
                a.path = QStringLiteral("/media/TV Shows");
                a.type = QStringLiteral("TV");
                a.lastScan = QDateTime(QDate(2025, 3, 1), QTime(14, 5));
                // Has no last scan, so one picture shows both a dated line and "never scanned".
                db::LibraryRoot b;
                b.id = 2;
                b.path = QStringLiteral("/media/Family");
                b.type = QStringLiteral("Home");
                shown->setRoots({a, b});
            }
            window.setAutoFillBackground(true);
            window.resize(1000, 720);
            window.show();
            test::settleForShot(&window);
            window.grab().save(QDir(dir).filePath(
                QStringLiteral("library_roots_page_%1_%2.png")
                    .arg(empty ? QStringLiteral("empty") : QStringLiteral("roots"),
                         mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        }
    }
}

}  // namespace
}  // namespace pel

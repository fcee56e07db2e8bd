// SPDX-License-Identifier: GPL-3.0-or-later
// The Needs review tab over a real library database and decisions file.
#include "tests/views/review/ReviewWorld.h"

#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/ManualWatchClock.h"
#include "tests/support/TestSupport.h"
#include "views/review/ReviewQueueWatch.h"
#include "views/review/ui/FixMatchDialog.h"
#include "views/review/ui/NeedsReviewTab.h"
#include "views/library/LibraryTexts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>

#include <QListView>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace pel;
using namespace pel::views;
using namespace pel::reviewtest;

namespace {

// A review world with its own decisions folder and a watch on the queue. The order of the members
// matters: the watch holds a pointer to the store, and the store asks for the folder's path, so
// being declared last the watch is destroyed first.
struct TabWorld : ReviewWorld {
    QTemporaryDir dataDir;
    ReviewDismissalStore store{[this] { return dataDir.path(); }};
    std::unique_ptr<ReviewQueueWatch> watch;

    // A second call replaces the watch with a new one over the same database and store, which is
    // how a test checks that decisions outlast a watch.
    void startWatch()
    {
        watch = std::make_unique<ReviewQueueWatch>(database(), &store);
        watch->start();
    }
    // The count alone is not enough: it can already have the wanted value, 0 above all, while a
    // read is still going on. So the queue must also have stopped loading.
    bool waitForCount(int n)
    {
        return QTest::qWaitFor([&] { return watch->count() == n && !watch->queue().loading; }, 5000);
    }
    // Hands out the bare pointer to the watch, so startWatch has to come first; before that the
    // tab would be given a null queue.
    NeedsReviewLinks tabLinks()
    {
        NeedsReviewLinks l;
        l.queue = watch.get();
        l.fixMatch = links();
        return l;
    }
};

QString factOfNeedsReviewTab(const MatchReviewPanel& panel, const QString& key)
{
    for (const auto& [k, v] : panel.facts())
        if (k == key)
            return v;
    return QStringLiteral("<none>");
}

// The fix-match dialog the tab has open, once it shows; null after 5 s.
// The previous one must be gone first: a new dialog may reuse its address.
FixMatchDialog* openDialog(QWidget& tab, QPointer<FixMatchDialog> previous = nullptr)
{
    FixMatchDialog* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // The guarded pointer turns null once the old dialog is deleted. Until then the search
            // does not even start, so the old dialog cannot be returned as the new one.
            if (previous)
                return false;
            // A dialog that has its outcome may still be a child of the tab for a while, so it is
            // passed over.
            for (FixMatchDialog* d : tab.findChildren<FixMatchDialog*>())
                if (d->isVisible() && !d->outcome())
                    found = d;
            return found != nullptr;
        },
        5000);
    // Its first search (queued as it opens) must answer while the test's service still exists.
    QCoreApplication::processEvents();
    // A dialog whose search does not end within 5 s counts as none, so the caller's check for null
    // fails instead of the test going on with a busy dialog.
    if (found && !QTest::qWaitFor([&] { return !found->searching(); }, 5000))
        return nullptr;
    return found;
}

QLabel* labelNamed(QWidget& tab, const char* name)
{
    return tab.findChild<QLabel*>(QString::fromLatin1(name));
}

}  // namespace

TEST(NeedsReviewTab, ALowConfidenceMatchIsListedAndLooksRightTakesItOutUntilUndone)
{
    // Two rows, one of which belongs in the queue. The episode has its number and 95 % confidence
    // and stays out; the film, which is shown with 40 % below, needs a look. A count of 1
    // therefore checks both.
    TabWorld w;
    w.addEpisode(QStringLiteral("/tv/Sure/Season 1/Sure.S01E01.mkv"), QStringLiteral("Sure"), 1, 1, 5,
                 QStringLiteral("Matched"), 95);
    const db::LibraryMovie unsure = w.addMovie(QStringLiteral("/films/Unsure (1999)/Unsure.1999.mkv"),
                                               QStringLiteral("Unsure"), QStringLiteral("1999"));
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(1));
    NeedsReviewTab tab(w.tabLinks());
    // The tab is built after the watch has finished its first read, so its rows can be checked
    // without another wait.
    ASSERT_EQ(tab.model()->rowCount(), 1);
    EXPECT_EQ(tab.viewChoice()->itemText(0), QStringLiteral("Everything (1)"));
    EXPECT_EQ(tab.viewModel().items[0].decisionText, QStringLiteral("Needs verification · 40%"));
    tab.openItem(unsure.filePath);
    ASSERT_NE(tab.panel(), nullptr);
    EXPECT_EQ(factOfNeedsReviewTab(*tab.panel(), QStringLiteral("What PEL has/Match")),
              QStringLiteral("Needs verification (40% sure)"));
    EXPECT_EQ(factOfNeedsReviewTab(*tab.panel(), QStringLiteral("What PEL has/Year")), QStringLiteral("1999"));

    tab.decide(tab.viewModel().items, DismissalOutcome::accepted, true);
    // The decision takes the item out by way of the watch, so the count is awaited before the
    // rows, the empty text and the panel are looked at.
    ASSERT_TRUE(w.waitForCount(0));
    EXPECT_EQ(tab.model()->rowCount(), 0);
    EXPECT_EQ(tab.emptyText()->text(), QStringLiteral("Everything PEL added, it was sure about."));
    EXPECT_EQ(tab.panel(), nullptr) << "the panel closes with its item";
    // Taking an item out of the queue is a note in the decisions file. The film's own row still
    // says that the match was made automatically.
    EXPECT_EQ(w.movieRow(unsure.id).matchSource, QStringLiteral("auto")) << "a decision changes no row";

    // Undo from the notice puts it back.
    auto* undo = tab.findChild<KitButton*>(QStringLiteral("review-undo"));
    // The notice may hang on the tab or on the window that holds it, so both are searched before
    // the button counts as missing.
    if (!undo)
        undo = tab.window()->findChild<KitButton*>(QStringLiteral("review-undo"));
    ASSERT_NE(undo, nullptr);
    undo->click();
    ASSERT_TRUE(w.waitForCount(1));
    EXPECT_EQ(tab.model()->rowCount(), 1);

    // The decisions live in the file: a new watch still leaves out what is decided.
    tab.decide(tab.viewModel().items, DismissalOutcome::ignored, false);
    ASSERT_TRUE(w.waitForCount(0));
    // A new watch has nothing in memory from the old one, so the item can stay out only because
    // the decision was read back from the store.
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(0));
}

TEST(NeedsReviewTab, ThePanelExplainsAnEpisodeAndItsMedia)
{
    TabWorld w;
    // No show name and no episode number, so the panel has to explain both gaps in words. The
    // media fields are added to the returned row, which is then written again before the watch
    // starts.
    db::LibraryEpisode e = w.addEpisode(QStringLiteral("/tv/Folder Show/Season 1/e01.mkv"), QString(), 1, std::nullopt);
    e.isHdr = true;
    e.bitrateKbps = 12500;
    e.frameRate = 25;
    e.audioCodec = QStringLiteral("aac");
    e.audioChannels = 6;
    await(w.database().upsertLibraryEpisode(e));
    db::LibraryEpisode slow =
        w.addEpisode(QStringLiteral("/tv/Other/Season 1/x.mkv"), QStringLiteral("Other"), 1, std::nullopt);
    // Below 1000 kbps the number is shown as it is, so this gives "950 kbps", while 12500 above is
    // divided by 1000 and gives "12.5 Mbps".
    slow.bitrateKbps = 950;
    await(w.database().upsertLibraryEpisode(slow));
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(2));
    NeedsReviewTab tab(w.tabLinks());
    tab.openItem(e.filePath);
    ASSERT_NE(tab.panel(), nullptr);
    const MatchReviewPanel& p = *tab.panel();
    EXPECT_EQ(factOfNeedsReviewTab(p, QStringLiteral("What PEL has/Show")),
              QStringLiteral("None — the name gave no show"));
    // Checks only that the fact is there: an item without a show still has to be listed under
    // something.
    EXPECT_NE(factOfNeedsReviewTab(p, QStringLiteral("What PEL has/Listed under")), QStringLiteral("<none>"));
    EXPECT_EQ(factOfNeedsReviewTab(p, QStringLiteral("What PEL has/Episode")),
              QStringLiteral("Not read from the name"));
    EXPECT_EQ(factOfNeedsReviewTab(p, QStringLiteral("Media/HDR")), QStringLiteral("HDR"));
    EXPECT_EQ(factOfNeedsReviewTab(p, QStringLiteral("Media/Bitrate")), QStringLiteral("12.5 Mbps"));
    // The rate is written with three decimals, even when it is a whole number.
    EXPECT_EQ(factOfNeedsReviewTab(p, QStringLiteral("Media/Frame rate")), QStringLiteral("25.000 fps"));
    EXPECT_EQ(factOfNeedsReviewTab(p, QStringLiteral("Media/Audio")), QStringLiteral("aac, 6 channels"));
    EXPECT_TRUE(p.findChild<KitButton*>(QStringLiteral("review-fix")));
    // Opening another item may replace the panel, so from here on it is asked for again instead of
    // using the reference from above.
    tab.openItem(slow.filePath);
    ASSERT_NE(tab.panel(), nullptr);
    EXPECT_EQ(factOfNeedsReviewTab(*tab.panel(), QStringLiteral("Media/Bitrate")), QStringLiteral("950 kbps"));
    tab.closePanel();
    EXPECT_EQ(tab.panel(), nullptr);
    // The day has no leading zero, and a missing date becomes a dash rather than an empty text.
    EXPECT_EQ(formatShortDate(QDateTime(QDate(2024, 3, 5), QTime(10, 0))), QStringLiteral("Mar 5, 2024"));
    EXPECT_EQ(formatShortDate(std::nullopt), QStringLiteral("—"));
}

TEST(NeedsReviewTab, ASearchThatHidesEverythingOffersToShowEverything)
{
    TabWorld w;
    w.addEpisode(QStringLiteral("/tv/A/Season 1/a.mkv"), QStringLiteral("A"), 1, std::nullopt);
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(1));
    NeedsReviewTab tab(w.tabLinks());
    // The filter takes effect within this call, so the row count is checked without a wait.
    tab.searchBox()->setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(tab.model()->rowCount(), 0);
    // An empty list has two texts. This one says that the filters hide the items; the one for a
    // queue with nothing in it says that PEL was sure about everything.
    EXPECT_EQ(tab.emptyText()->text(), QStringLiteral("Nothing here matches the search and filters."));
    auto* everything = tab.findChild<KitButton*>(QStringLiteral("review-show-everything"));
    ASSERT_NE(everything, nullptr);
    // Showing everything has to empty the search box as well, or the box would still name a filter
    // that no longer applies.
    everything->click();
    EXPECT_EQ(tab.model()->rowCount(), 1);
    EXPECT_TRUE(tab.searchBox()->text().isEmpty());
}

TEST(NeedsReviewTab, AFixRunKeepsOnlyTheSkippedAndUnreachedItemsSelected)
{
    // These matches have 95 % confidence, but the missing episode number is enough to list them.
    // Three shows with one file each give three separate items for the run.
    TabWorld w;
    for (const char* show : {"A", "B", "C"})
        w.addEpisode(QStringLiteral("/tv/%1/Season 1/x.mkv").arg(QLatin1String(show)), QString::fromLatin1(show), 1,
                     std::nullopt, 5, QStringLiteral("Matched"), 95);
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(3));
    NeedsReviewTab tab(w.tabLinks());
    tab.show();
    EXPECT_EQ(labelNamed(tab, "review-subline")->text(), QStringLiteral("3 items to review"));
    EXPECT_TRUE(labelNamed(tab, "review-showing-line")->text().startsWith(QStringLiteral("Showing all 3")));
    tab.findChild<ComboBox*>(QStringLiteral("review-group-by"))->setCurrentIndex(1);  // one row per file
    ASSERT_EQ(tab.model()->rowCount(), 3);
    tab.selectAll();
    ASSERT_EQ(tab.selectedItems().size(), 3);

    tab.fixItems(tab.selectedItems());
    // The bulk button serves as the sign of a run: it is disabled as soon as the run starts and
    // enabled again when the run is over. The check comes right after fixItems, before the first
    // dialog is even looked for.
    auto* bulkFix = tab.findChild<KitButton*>(QStringLiteral("review-bulk-fix"));
    ASSERT_NE(bulkFix, nullptr);
    EXPECT_FALSE(bulkFix->isEnabled()) << "one run at a time";
    FixMatchDialog* first = openDialog(tab);
    ASSERT_NE(first, nullptr);
    first->confirmButton()->click();  // the first is settled
    // The dialog before is passed along, so the helper waits until it is gone and cannot return it
    // a second time.
    FixMatchDialog* second = openDialog(tab, first);
    ASSERT_NE(second, nullptr);
    second->skipButton()->click();
    FixMatchDialog* third = openDialog(tab, second);
    ASSERT_NE(third, nullptr);
    third->closeButton()->click();  // Stop: the third is not reached
    // The selection is settled at the end of the run, so reading it before this wait could still
    // give all three items.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bulkFix->isEnabled(); }, 5000));

    // The confirmed A has left the selection. B was skipped and C was closed without an answer,
    // and both stay, in the order in which the tab lists them.
    QStringList kept;
    for (const ReviewItem& i : tab.selectedItems())
        kept << i.path;
    EXPECT_EQ(kept, (QStringList{QStringLiteral("/tv/B/Season 1/x.mkv"), QStringLiteral("/tv/C/Season 1/x.mkv")}));
}

TEST(NeedsReviewTab, AFixFromThePanelThatChangesNothingKeepsThePanelOnItsItem)
{
    TabWorld w;
    // The two films are listed in order, so this one is the first item of the view model. The
    // calls to fixOne below rely on that when they take item 0 for the one in the panel.
    const db::LibraryMovie a =
        w.addMovie(QStringLiteral("/films/A (2001)/A.mkv"), QStringLiteral("A"), QStringLiteral("2001"));
    w.addMovie(QStringLiteral("/films/B (2002)/B.mkv"), QStringLiteral("B"), QStringLiteral("2002"));
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(2));
    NeedsReviewTab tab(w.tabLinks());
    tab.show();
    tab.openItem(a.filePath);
    tab.fixOne(tab.viewModel().items[0], false);
    FixMatchDialog* dialog = openDialog(tab);
    ASSERT_NE(dialog, nullptr);
    auto* bulkFix = tab.findChild<KitButton*>(QStringLiteral("review-bulk-fix"));
    ASSERT_NE(bulkFix, nullptr);
    EXPECT_FALSE(bulkFix->isEnabled());
    // Taken before the click, while the dialog still exists, so that the second openDialog can
    // tell when this one has been deleted.
    const QPointer<FixMatchDialog> closed(dialog);
    dialog->closeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bulkFix->isEnabled(); }, 5000)) << "the fix has ended";
    ASSERT_NE(tab.panel(), nullptr);
    EXPECT_EQ(tab.panel()->path(), a.filePath) << "nothing changed, so the panel stays";

    // The same item once more, this time with an answer that settles it. The other film is still
    // in the queue, so the panel has somewhere to go.
    tab.fixOne(tab.viewModel().items[0], false);
    dialog = openDialog(tab, closed);
    ASSERT_NE(dialog, nullptr);
    dialog->confirmButton()->click();
    // The panel may be missing for a moment while it moves from one item to the next, so the
    // condition checks for null before it reads the path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.panel() && tab.panel()->path() != a.filePath; }, 5000))
        << "a confirmed match moves the panel on to the next item";
}

TEST(NeedsReviewTab, SendingToTheSortbaySaysWhyFilesWereLeftOut)
{
    TabWorld w;
    w.addMovie(QStringLiteral("/films/A (2001)/A.mkv"), QStringLiteral("A"), QStringLiteral("2001"));
    w.addMovie(QStringLiteral("/films/B (2002)/B.mkv"), QStringLiteral("B"), QStringLiteral("2002"));
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(2));
    NeedsReviewLinks links = w.tabLinks();
    // Stands in for a Sortbay that takes one of the two files. The skips below account for the
    // other, so the numbers agree: 1 added and 1 already queued make 2 sent.
    links.sendToSortbay = [](QStringList) -> QCoro::Task<int> { co_return 1; };
    links.sortbaySkips = [] {
        SortbayAddSkips s;
        s.alreadyQueued = 1;
        return s;
    };
    NeedsReviewTab tab(links);
    tab.show();
    tab.sendItemsToSortbay(tab.viewModel().items);
    QString text;
    // Looks for the notice by its title first and then for the label with the details, as a bar
    // holds several labels. It is called repeatedly, because the notice appears only after the
    // send has finished.
    const auto sentText = [&] {
        for (NoticeBar* bar : tab.window()->findChildren<NoticeBar*>())
            if (bar->title() == QStringLiteral("Sent 2 items to the Sortbay."))
                for (QLabel* l : bar->findChildren<QLabel*>())
                    if (l->text().startsWith(QStringLiteral("They left")))
                        text = l->text();
        return !text.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(sentText(), 5000);
    // The title counts the items handed over, which is 2. The one that was not added is explained
    // here and does not lower that number.
    EXPECT_EQ(text, QStringLiteral("They left this queue. The Sortbay looks them up and rebuilds their names. 1 not "
                                   "added: 1 was already in the Sortbay."));
    // The file that was already in the Sortbay leaves the queue too, although it was not added
    // again.
    EXPECT_TRUE(w.waitForCount(0)) << "both were recorded as right";
}

TEST(NeedsReviewTab, TheSelectionIsASetOfPathsThatFoldingAndFilteringKeep)
{
    TabWorld w;
    QStringList episodes;
    // Three files of one show, without episode numbers. They form one group and the film stands
    // alone, so four items make two rows while the group is folded.
    for (int i = 1; i <= 3; ++i) {
        episodes << QStringLiteral("/tv/A/Season 1/x%1.mkv").arg(i);
        w.addEpisode(episodes.back(), QStringLiteral("A"), 1, std::nullopt);
    }
    const QString film =
        w.addMovie(QStringLiteral("/films/F (2001)/F.mkv"), QStringLiteral("F"), QStringLiteral("2001")).filePath;
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(4));
    NeedsReviewTab tab(w.tabLinks());
    // The mouse clicks below need rows with real positions, so the tab is given a size and shown
    // before any geometry is read.
    tab.resize(900, 600);
    tab.show();
    ASSERT_EQ(tab.model()->rowCount(), 2) << "the show's group is folded";
    const QSet<QString> group(episodes.begin(), episodes.end());

    // The group's box selects its items, folded or not, through a real click.
    const QModelIndex header = tab.model()->index(0);
    // Works out where the check box lies from the row's rectangle and entry, so the click lands on
    // the box without a fixed position in the test.
    const ReviewRowGeometry g = ReviewRowGeometry::of(tab.list()->visualRect(header), tab.model()->entry(0));
    QTest::mouseClick(tab.list()->viewport(), Qt::LeftButton, {}, g.box.center());
    EXPECT_EQ(tab.selection(), group);
    EXPECT_EQ(tab.model()->groupCheck(*tab.model()->entry(0).group), Qt::Checked);
    EXPECT_EQ(tab.model()->rowCount(), 2) << "the box does not unfold";
    // The group's key is its kind and the show's name in lower case, so "A" becomes "tv|a". All of
    // the group is selected at this point, so the press takes all of it out.
    tab.toggleGroupBox(QStringLiteral("tv|a"));
    EXPECT_TRUE(tab.selection().isEmpty()) << "a second press unselects all of them";

    // A click elsewhere on the header unfolds it.
    QTest::mouseClick(tab.list()->viewport(), Qt::LeftButton, {}, g.box.center() + QPoint(200, 0));
    // The header, its three episodes and the film.
    ASSERT_EQ(tab.model()->rowCount(), 5);

    // The last argument is the time of the click in milliseconds. These clicks are a second apart,
    // so none of them pairs up into a double click. The plain click also sets the anchor from
    // which the Shift click reaches.
    tab.clickRow(episodes[0], Qt::NoModifier, 1000);
    tab.clickRow(episodes[2], Qt::ShiftModifier, 2000);
    EXPECT_EQ(tab.selection(), group) << "Shift adds the range from the anchor";
    // Ctrl changes just the one row. With the middle episode out, the group has two of its three
    // items selected and its box is partly checked.
    tab.clickRow(episodes[1], Qt::ControlModifier, 3000);
    EXPECT_EQ(tab.selection(), (QSet<QString>{episodes[0], episodes[2]}));
    EXPECT_EQ(tab.model()->groupCheck(*tab.model()->entry(0).group), Qt::PartiallyChecked);
    EXPECT_EQ(tab.panel(), nullptr) << "single clicks open nothing";

    tab.clickRow(film, Qt::NoModifier, 5000);
    tab.clickRow(film, Qt::NoModifier, 5400);
    EXPECT_EQ(tab.panel(), nullptr) << "400 ms apart is two clicks";
    // Only 200 ms after the click at 5400, so these two make a double click. The time counts from
    // the click just before, not from the first one at 5000, which is 600 ms back.
    tab.clickRow(film, Qt::NoModifier, 5600);
    ASSERT_NE(tab.panel(), nullptr) << "a double click opens the item";
    EXPECT_EQ(tab.selection(), QSet<QString>{film});

    // A search that hides the film keeps it selected but not acted on.
    tab.searchBox()->setText(QStringLiteral("x2"));
    // The two calls differ on purpose: selectedItems gives what is both selected and shown, which
    // the actions work on, while selection gives every selected path.
    EXPECT_TRUE(tab.selectedItems().isEmpty());
    EXPECT_EQ(tab.selection(), QSet<QString>{film});
    // Select all works as a switch over the shown items: it adds them while some are missing and
    // takes them out once all are selected. In both directions the hidden film is left alone.
    tab.selectAll();
    EXPECT_EQ(tab.selection(), (QSet<QString>{film, episodes[1]})) << "select all covers what the filters show";
    tab.selectAll();
    EXPECT_EQ(tab.selection(), QSet<QString>{film}) << "and a second time unselects it";
}

TEST(NeedsReviewTab, TheSelectAllBoxCountsOnlyWhatTheFiltersShow)
{
    TabWorld w;
    const QString a = QStringLiteral("/tv/A/Season 1/a1.mkv");
    const QString b = QStringLiteral("/tv/A/Season 1/a2.mkv");
    w.addEpisode(a, QStringLiteral("A"), 1, std::nullopt);
    w.addEpisode(b, QStringLiteral("A"), 1, std::nullopt);
    const QString film =
        w.addMovie(QStringLiteral("/films/F (2001)/F.mkv"), QStringLiteral("F"), QStringLiteral("2001")).filePath;
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(3));
    NeedsReviewTab tab(w.tabLinks());
    tab.resize(900, 600);
    tab.show();
    QCheckBox* box = tab.selectAllBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Select all"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Select every item the filters show (Ctrl+A)"));
    // Stands for the row of bulk actions: the cases read from its visibility whether there is
    // something to act on.
    auto* clear = tab.findChild<KitButton*>(QStringLiteral("review-bulk-clear"));
    ASSERT_NE(clear, nullptr);

    struct Case {
        const char* what;
        QSet<QString> selection;
        QString search;
        Qt::CheckState state;
        bool enabled;
        bool actionsShown;
    };
    // The search "F" shows the film and hides both episodes. With the first episode and the film
    // selected, all that is shown is selected, so the box is checked although the second episode
    // is not. With just the episode selected, nothing shown is, so the box is empty and the
    // actions are hidden.
    const QList<Case> cases = {
        {"nothing selected", {}, {}, Qt::Unchecked, true, false},
        {"one of three", {a}, {}, Qt::PartiallyChecked, true, true},
        {"every shown item", {a, b, film}, {}, Qt::Checked, true, true},
        {"all the search shows, with a hidden one", {a, film}, QStringLiteral("F"), Qt::Checked, true, true},
        {"only a hidden path", {a}, QStringLiteral("F"), Qt::Unchecked, true, false},
        {"a search that shows nothing", {a}, QStringLiteral("nothing like it"), Qt::Unchecked, false, false},
    };
    for (const Case& c : cases) {
        // The selection outlives a change of search, so it has to be emptied or it would run on
        // into the next case.
        tab.clearSelection();
        tab.searchBox()->setText(c.search);
        // Ctrl adds each path to those before it. The row is named by its path, so even one that
        // the search hides can be selected this way.
        for (const QString& p : c.selection)
            tab.clickRow(p, Qt::ControlModifier, 0);
        EXPECT_EQ(box->checkState(), c.state) << c.what;
        EXPECT_EQ(box->isEnabled(), c.enabled) << c.what;
        // Asks whether the button would show if the tab did, so only the state inside the tab
        // counts.
        EXPECT_EQ(clear->isVisibleTo(&tab), c.actionsShown) << c.what;
    }

    // A real click on the box: from some to all, then to none.
    tab.searchBox()->setText({});
    tab.clearSelection();
    tab.clickRow(a, Qt::ControlModifier, 0);
    // QCheckBox takes clicks on its indicator and text only. The centre of a wide box can lie
    // beyond them, so the click goes near the left edge.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    // From partly checked the box goes to all, not to none. The next click finds everything
    // selected and clears it.
    EXPECT_EQ(tab.selection(), (QSet<QString>{a, b, film}));
    EXPECT_EQ(box->checkState(), Qt::Checked);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_TRUE(tab.selection().isEmpty());
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
}

// Each rebuild reads every library row, so changes are taken at most every
// 5 s when quiet and every 20 s while scans or background work run.
TEST(ReviewQueueWatchSpacing, RowChangesAreTakenFiveSecondsApartWhenQuietAndTwentyWhenBusy)
{
    TabWorld w;
    w.addEpisode(QStringLiteral("/tv/A/Season 1/a.mkv"), QStringLiteral("A"), 1, std::nullopt);
    // The spacing is measured with a clock that the test moves by hand, so 20 s pass at once. The
    // watch and the test share it.
    auto clock = std::make_shared<test::ManualWatchClock>();
    bool busy = false;
    // The watch asks this callback whether work is going on, and it reads the flag above, so the
    // test can change the answer while the watch is running.
    ReviewQueueWatch watch(
        w.database(), &w.store, [&busy] { return busy; }, nullptr, clock);
    watch.start();
    // The first read has to be over, because the spacing is measured from the last one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.count() == 1 && !watch.queue().loading; }, 5000));
    struct Step {
        bool busy;
        std::chrono::milliseconds spacing;
    };
    const Step steps[] = {{false, std::chrono::milliseconds(5000)}, {true, std::chrono::milliseconds(20000)}};
    int shows = 1;
    for (const Step& step : steps) {
        // Set before the row is added, so the change meets the state whose spacing is expected
        // below.
        busy = step.busy;
        // A change right after the last read waits out the spacing.
        w.addEpisode(QStringLiteral("/tv/S%1/Season 1/x.mkv").arg(shows), QStringLiteral("S%1").arg(shows), 1,
                     std::nullopt);
        ++shows;
        test::drainPendingWork();
        // The due time is counted from now and not from the clock's start: the clock stands at
        // 5000 ms when the busy step begins, yet 20000 is expected and not 25000.
        EXPECT_EQ(clock->nextDue(), std::optional(step.spacing)) << (step.busy ? "busy" : "quiet");
        // One millisecond short, so 4999 and then 19999. The new row must not be counted yet: in
        // the first step there are 2 shows in the database but the watch still says 1.
        clock->advance(step.spacing - std::chrono::milliseconds(1));
        test::drainPendingWork();
        EXPECT_EQ(watch.count(), shows - 1) << "taken before the spacing passed";
        clock->advance(std::chrono::milliseconds(1));
        // The manual clock covers only the spacing. The read it sets off takes real time, so the
        // count is awaited, and that also finishes the read before the next step adds its row.
        EXPECT_TRUE(QTest::qWaitFor([&] { return watch.count() == shows; }, 10000));
    }
}

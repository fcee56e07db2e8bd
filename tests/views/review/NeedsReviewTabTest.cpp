// SPDX-License-Identifier: GPL-3.0-or-later
// The Needs review tab over a real library database and decisions file.
#include "tests/views/review/ReviewWorld.h"

#include "core/ui/KitControls.h"
#include "views/review/ReviewQueueWatch.h"
#include "views/review/ui/FixMatchDialog.h"
#include "views/review/ui/NeedsReviewTab.h"

#include <QItemSelectionModel>
#include <QPointer>

#include <QListView>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace pel;
using namespace pel::views;
using namespace pel::reviewtest;

namespace {

struct TabWorld : ReviewWorld {
    QTemporaryDir dataDir;
    ReviewDismissalStore store{[this] { return dataDir.path(); }};
    std::unique_ptr<ReviewQueueWatch> watch;

    void startWatch()
    {
        watch = std::make_unique<ReviewQueueWatch>(database(), &store);
        watch->start();
    }
    bool waitForCount(int n)
    {
        return QTest::qWaitFor([&] { return watch->count() == n && !watch->queue().loading; }, 5000);
    }
    NeedsReviewLinks tabLinks()
    {
        NeedsReviewLinks l;
        l.queue = watch.get();
        l.fixMatch = links();
        return l;
    }
};

QString factOf(const MatchReviewPanel& panel, const QString& key)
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
            if (previous)
                return false;
            for (FixMatchDialog* d : tab.findChildren<FixMatchDialog*>())
                if (d->isVisible() && !d->outcome())
                    found = d;
            return found != nullptr;
        },
        5000);
    return found;
}

QLabel* labelNamed(QWidget& tab, const char* name)
{
    return tab.findChild<QLabel*>(QString::fromLatin1(name));
}

}  // namespace

TEST(NeedsReviewTab, ALowConfidenceMatchIsListedAndLooksRightTakesItOutUntilUndone)
{
    TabWorld w;
    w.addEpisode(QStringLiteral("/tv/Sure/Season 1/Sure.S01E01.mkv"), QStringLiteral("Sure"), 1, 1, 5,
                 QStringLiteral("Matched"), 95);
    const db::LibraryMovie unsure = w.addMovie(QStringLiteral("/films/Unsure (1999)/Unsure.1999.mkv"),
                                               QStringLiteral("Unsure"), QStringLiteral("1999"));
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(1));
    NeedsReviewTab tab(w.tabLinks());
    ASSERT_EQ(tab.model()->rowCount(), 1);
    EXPECT_EQ(tab.viewChoice()->itemText(0), QStringLiteral("Everything (1)"));
    EXPECT_EQ(tab.viewModel().items[0].decisionText, QStringLiteral("Needs verification · 40%"));
    tab.openItem(unsure.filePath);
    ASSERT_NE(tab.panel(), nullptr);
    EXPECT_EQ(factOf(*tab.panel(), QStringLiteral("What PEL has/Match")),
              QStringLiteral("Needs verification (40% sure)"));
    EXPECT_EQ(factOf(*tab.panel(), QStringLiteral("What PEL has/Year")), QStringLiteral("1999"));

    tab.decide(tab.viewModel().items, DismissalOutcome::accepted, true);
    ASSERT_TRUE(w.waitForCount(0));
    EXPECT_EQ(tab.model()->rowCount(), 0);
    EXPECT_EQ(tab.emptyText()->text(), QStringLiteral("Everything PEL added, it was sure about."));
    EXPECT_EQ(tab.panel(), nullptr) << "the panel closes with its item";
    EXPECT_EQ(w.movieRow(unsure.id).matchSource, QStringLiteral("auto")) << "a decision changes no row";

    // Undo from the notice puts it back.
    auto* undo = tab.findChild<KitButton*>(QStringLiteral("review-undo"));
    if (!undo)
        undo = tab.window()->findChild<KitButton*>(QStringLiteral("review-undo"));
    ASSERT_NE(undo, nullptr);
    undo->click();
    ASSERT_TRUE(w.waitForCount(1));
    EXPECT_EQ(tab.model()->rowCount(), 1);

    // The decisions live in the file: a new watch still leaves out what is decided.
    tab.decide(tab.viewModel().items, DismissalOutcome::ignored, false);
    ASSERT_TRUE(w.waitForCount(0));
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(0));
}

TEST(NeedsReviewTab, ThePanelExplainsAnEpisodeAndItsMedia)
{
    TabWorld w;
    db::LibraryEpisode e = w.addEpisode(QStringLiteral("/tv/Folder Show/Season 1/e01.mkv"), QString(), 1, std::nullopt);
    e.isHdr = true;
    e.bitrateKbps = 12500;
    e.frameRate = 25;
    e.audioCodec = QStringLiteral("aac");
    e.audioChannels = 6;
    await(w.database().upsertLibraryEpisode(e));
    db::LibraryEpisode slow =
        w.addEpisode(QStringLiteral("/tv/Other/Season 1/x.mkv"), QStringLiteral("Other"), 1, std::nullopt);
    slow.bitrateKbps = 950;
    await(w.database().upsertLibraryEpisode(slow));
    w.startWatch();
    ASSERT_TRUE(w.waitForCount(2));
    NeedsReviewTab tab(w.tabLinks());
    tab.openItem(e.filePath);
    ASSERT_NE(tab.panel(), nullptr);
    const MatchReviewPanel& p = *tab.panel();
    EXPECT_EQ(factOf(p, QStringLiteral("What PEL has/Show")), QStringLiteral("None — the name gave no show"));
    EXPECT_NE(factOf(p, QStringLiteral("What PEL has/Listed under")), QStringLiteral("<none>"));
    EXPECT_EQ(factOf(p, QStringLiteral("What PEL has/Episode")), QStringLiteral("Not read from the name"));
    EXPECT_EQ(factOf(p, QStringLiteral("Media/HDR")), QStringLiteral("HDR"));
    EXPECT_EQ(factOf(p, QStringLiteral("Media/Bitrate")), QStringLiteral("12.5 Mbps"));
    EXPECT_EQ(factOf(p, QStringLiteral("Media/Frame rate")), QStringLiteral("25.000 fps"));
    EXPECT_EQ(factOf(p, QStringLiteral("Media/Audio")), QStringLiteral("aac, 6 channels"));
    EXPECT_TRUE(p.findChild<KitButton*>(QStringLiteral("review-fix")));
    tab.openItem(slow.filePath);
    ASSERT_NE(tab.panel(), nullptr);
    EXPECT_EQ(factOf(*tab.panel(), QStringLiteral("Media/Bitrate")), QStringLiteral("950 kbps"));
    tab.closePanel();
    EXPECT_EQ(tab.panel(), nullptr);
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
    tab.searchBox()->setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(tab.model()->rowCount(), 0);
    EXPECT_EQ(tab.emptyText()->text(), QStringLiteral("Nothing here matches the search and filters."));
    auto* everything = tab.findChild<KitButton*>(QStringLiteral("review-show-everything"));
    ASSERT_NE(everything, nullptr);
    everything->click();
    EXPECT_EQ(tab.model()->rowCount(), 1);
    EXPECT_TRUE(tab.searchBox()->text().isEmpty());
}

TEST(NeedsReviewTab, AFixRunKeepsOnlyTheSkippedAndUnreachedItemsSelected)
{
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
    tab.list()->selectAll();
    ASSERT_EQ(tab.selectedItems().size(), 3);

    tab.fixItems(tab.selectedItems());
    auto* bulkFix = tab.findChild<KitButton*>(QStringLiteral("review-bulk-fix"));
    ASSERT_NE(bulkFix, nullptr);
    EXPECT_FALSE(bulkFix->isEnabled()) << "one run at a time";
    FixMatchDialog* first = openDialog(tab);
    ASSERT_NE(first, nullptr);
    first->confirmButton()->click();  // the first is settled
    FixMatchDialog* second = openDialog(tab, first);
    ASSERT_NE(second, nullptr);
    second->skipButton()->click();
    FixMatchDialog* third = openDialog(tab, second);
    ASSERT_NE(third, nullptr);
    third->closeButton()->click();  // Stop: the third is not reached
    ASSERT_TRUE(QTest::qWaitFor([&] { return bulkFix->isEnabled(); }, 5000));

    QStringList kept;
    for (const ReviewItem& i : tab.selectedItems())
        kept << i.path;
    EXPECT_EQ(kept, (QStringList{QStringLiteral("/tv/B/Season 1/x.mkv"), QStringLiteral("/tv/C/Season 1/x.mkv")}));
}

TEST(NeedsReviewTab, AFixFromThePanelThatChangesNothingKeepsThePanelOnItsItem)
{
    TabWorld w;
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
    const QPointer<FixMatchDialog> closed(dialog);
    dialog->closeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bulkFix->isEnabled(); }, 5000)) << "the fix has ended";
    ASSERT_NE(tab.panel(), nullptr);
    EXPECT_EQ(tab.panel()->path(), a.filePath) << "nothing changed, so the panel stays";

    tab.fixOne(tab.viewModel().items[0], false);
    dialog = openDialog(tab, closed);
    ASSERT_NE(dialog, nullptr);
    dialog->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.panel() && tab.panel()->path() != a.filePath; }, 5000))
        << "a confirmed match moves the panel on to the next item";
}

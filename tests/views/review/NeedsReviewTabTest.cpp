// SPDX-License-Identifier: GPL-3.0-or-later
// The Needs review tab over a real library database and decisions file.
#include "tests/views/review/ReviewWorld.h"

#include "core/ui/KitControls.h"
#include "views/review/ReviewQueueWatch.h"
#include "views/review/ui/NeedsReviewTab.h"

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
    EXPECT_EQ(tab.emptyText()->text(), QStringLiteral("Nothing needs review"));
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

// SPDX-License-Identifier: GPL-3.0-or-later
// The Library Explorer panel: its chart and legend over the live lists of a
// real library database, the settings, and saved views kept across panels.

#include "views/explorer/ui/LibraryExplorerPanel.h"

#include "core/theme/AppPalette.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"
#include "views/explorer/ui/FileTableDialog.h"
#include "views/library/ui/ItemDetailsPane.h"
#include "views/charts/ui/BarChartCard.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

// Runs a LibraryExplorerPanel on rows from two sources, a real library database that it watches
// and lists handed over with setRows, and checks the chart, legend, saved views and file tables
// that follow. Rows are grouped into buckets, and a bucket's key opens a FileTableDialog on its
// files. Saved views live in the fixture's temporary directory, so panels made in the same test
// share them. They are read in the background, so tests on saved views wait for viewsRead first;
// saving is a coroutine that syncWait runs to its end.
db::LibraryEpisode episodeLibraryExplorerPanel(const QString& show, const QString& resolution)
{
    db::LibraryEpisode e;
    e.showName = show;
    e.fileName = show + QStringLiteral(".S01E01.mkv");
    // The resolution is part of the path, as in /tv/Lost/1080p-Lost.S01E01.mkv, so one show can
    // appear in two resolutions without sharing a path. One arg call with all three values
    // replaces them in a single pass, so a percent sign in a name is left alone.
    e.filePath = QStringLiteral("/tv/%1/%2-%3").arg(show, resolution, e.fileName);
    e.extension = QStringLiteral("mkv");
    e.resolution = resolution;
    e.fileSize = 1073741824;
    e.integrityStatus = QStringLiteral("Unknown");
    e.qualityVerdict = QStringLiteral("unknown");
    return e;
}

db::LibraryMovie filmLibraryExplorerPanel(const QString& title, const QString& resolution)
{
    db::LibraryMovie f;
    f.title = title;
    f.fileName = title + QStringLiteral(".mp4");
    f.filePath = QStringLiteral("/movies/") + f.fileName;
    f.extension = QStringLiteral("mp4");
    f.resolution = resolution;
    f.integrityStatus = QStringLiteral("Unknown");
    f.qualityVerdict = QStringLiteral("unknown");
    return f;
}

// Gives each test a fresh directory and answers the questions that would otherwise wait for a
// user. The name callback holds a pointer to the fixture, so a panel must be gone before the
// fixture is, as panels local to a test body are.
struct PanelFixture : ::testing::Test {
    void SetUp() override
    {
        KitTheme::current().apply(buildAppPalette({}, Brightness::Light), effectiveAccentSwatch({}));
    }
    test::TempDir data;
    QStringList answers;  // what the name dialog gives, in turn
    LibraryExplorerLinks links()
    {
        LibraryExplorerLinks l;
        l.appDataDirectory = data.path();
        l.askName = [this](QWidget*, QString, QString, QString) -> QCoro::Task<std::optional<QString>> {
            // An empty list answers with no name at all. A filled one is used up from the front,
            // so a test sets it before each call that asks.
            if (answers.isEmpty())
                co_return std::nullopt;
            co_return answers.takeFirst();
        };
        l.confirmDelete = [](QWidget*, QString) -> QCoro::Task<bool> { co_return true; };
        return l;
    }
};

TEST_F(PanelFixture, ChartsTheLibraryDatabaseAndFollowsItsChanges)
{
    dbtest::StartupDatabase database;
    LibraryExplorerLinks l = links();
    // The panel is declared after the database and so is destroyed first, which matters because it
    // watches the database through this pointer.
    l.database = &*database;
    l.waits = db::TableWatchWaits(std::chrono::milliseconds(50), std::chrono::milliseconds(20));
    LibraryExplorerPanel panel(l);
    panel.resize(1000, 700);
    panel.show();
    EXPECT_EQ(panel.chartArea(), panel.emptyLabel());
    EXPECT_EQ(panel.totalLabel()->text(), QStringLiteral("0 total"));

    db::LibraryEpisode e = episodeLibraryExplorerPanel("Lost", "1080p");
    syncWait(database->upsertLibraryEpisode(e));
    db::LibraryMovie f = filmLibraryExplorerPanel("Heat", "4K");
    syncWait(database->upsertLibraryMovie(f));
    // The two writes may reach the panel in separate updates, so the wait is for both buckets and
    // not for the first change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.buckets().size() == 2; }, 5000));
    EXPECT_EQ(panel.chartArea(), panel.barChart());
    EXPECT_EQ(panel.barChart()->shownItems().size(), 2);
    EXPECT_EQ(panel.legendTexts(), (QStringList{"1080p 1", "4K 1"}));
    EXPECT_EQ(panel.totalLabel()->text(), QStringLiteral("2 total"));

    // Settings narrow and reshape it at once.
    panel.setContentFilter(QStringLiteral("tv"));
    EXPECT_EQ(panel.legendTexts(), QStringList{"1080p 1"});
    panel.setMetric(QStringLiteral("totalSize"));
    EXPECT_EQ(panel.legendTexts(), QStringList{"1080p 1.0 GB"});
    panel.setChartType(QStringLiteral("pie"));
    EXPECT_NE(panel.chartArea(), panel.barChart());
    // The typed text reaches the query and the chart without a wait. With no row left the panel
    // falls back to the empty label, even though pie is still the chosen chart.
    QTest::keyClicks(panel.filterBox(), QStringLiteral("nothing"));
    EXPECT_EQ(panel.query().searchQuery, QStringLiteral("nothing"));
    EXPECT_EQ(panel.chartArea(), panel.emptyLabel());
    EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("explorer-legend"))->isVisible());
}

TEST_F(PanelFixture, SavedViewsAreChosenChangedAndFoundAgain)
{
    {
        // The block ends this panel's life before the next one is made, so what that one finds has
        // to come from the directory.
        LibraryExplorerPanel panel(links());
        panel.resize(1000, 700);
        panel.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.viewsRead(); }, 5000));
        EXPECT_FALSE(panel.savedViewsBox()->isVisible()) << "no views yet";
        EXPECT_FALSE(panel.renameButton()->isVisible());
        panel.setRows({episodeLibraryExplorerPanel("Lost", "1080p"), episodeLibraryExplorerPanel("Dark", "4K")}, {});

        panel.setGroupBy(QStringLiteral("showName"));
        panel.setChartType(QStringLiteral("pie"));
        answers = {QStringLiteral("  Shows  ")};
        syncWait(panel.saveView());
        EXPECT_EQ(panel.selectedViewName().value_or(QString()), QStringLiteral("Shows"));
        EXPECT_EQ(panel.saveButton()->toolTip(), QStringLiteral("Save over \"Shows\""));
        EXPECT_TRUE(panel.savedViewsBox()->isVisible());
        EXPECT_TRUE(panel.renameButton()->isVisible());

        // A change of any setting leaves the view as it was and clears the choice.
        panel.setChartType(QStringLiteral("bar"));
        EXPECT_FALSE(panel.selectedViewName());
        EXPECT_EQ(panel.saveButton()->toolTip(), QStringLiteral("Save these settings as a view you can come back to"));
        // The chart type is bar by now, so getting pie back shows that the earlier change did not
        // touch the saved view.
        syncWait(panel.chooseView(QStringLiteral("Shows")));
        EXPECT_EQ(panel.chartType(), QStringLiteral("pie"));
        EXPECT_EQ(panel.query().groupBy, QStringLiteral("showName"));
        EXPECT_EQ(panel.findChild<QComboBox*>(QStringLiteral("explorer-group-by"))->currentData().toString(),
                  QStringLiteral("showName"));

        // Saving under another spelling replaces it and selects the new one.
        answers = {QStringLiteral("SHOWS")};
        syncWait(panel.saveView());
        EXPECT_EQ(panel.savedViews().size(), 1);
        EXPECT_EQ(panel.selectedViewName().value_or(QString()), QStringLiteral("SHOWS"));
        answers = {QStringLiteral("By show")};
        syncWait(panel.renameView());
        EXPECT_EQ(panel.selectedViewName().value_or(QString()), QStringLiteral("By show"));
        // A second view is saved and, being the chosen one, is the view that deleteView removes.
        // By show is left for the later panel to find.
        panel.setGroupBy(QStringLiteral("extension"));
        answers = {QStringLiteral("Kinds")};
        syncWait(panel.saveView());
        syncWait(panel.deleteView());
        EXPECT_FALSE(panel.selectedViewName());
        EXPECT_EQ(panel.query().groupBy, QStringLiteral("extension")) << "the chart stays";
    }
    // A panel made later (after a restart) finds the view again.
    LibraryExplorerPanel again(links());
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.viewsRead(); }, 5000));
    ASSERT_EQ(again.savedViews().size(), 1);
    EXPECT_EQ(again.savedViews().first().name, QStringLiteral("By show"));
    EXPECT_EQ(again.savedViewsBox()->itemText(0), QStringLiteral("By show"));
}

// One bucket fills the pie: a whole disc, with no edge drawn from its centre
// up to the top. The delete question's confirm button is in the danger colours.
TEST_F(PanelFixture, APieOfOneBucketIsAWholeDiscAndDeleteAsksInTheDangerColours)
{
    LibraryExplorerLinks l = links();
    l.confirmDelete = nullptr;  // the panel's own question
    LibraryExplorerPanel panel(l);
    panel.resize(1000, 700);
    panel.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.viewsRead(); }, 5000));
    panel.setRows({episodeLibraryExplorerPanel("Lost", "1080p")}, {});
    panel.setChartType(QStringLiteral("pie"));
    auto* pie = panel.findChild<QWidget*>(QStringLiteral("explorer-pie"));
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(panel.chartArea(), pie);
    // The grabbed image is in device pixels while widget positions are logical, so both
    // coordinates are multiplied by the ratio below; otherwise a high-density screen would be
    // sampled in the wrong place.
    const QImage shot = pie->grab().toImage();
    const QColor slice = explorerPaletteColour(0);
    const int cx = pie->width() / 2;
    const int cy = pie->height() / 2;
    // The points go straight up from the centre, where the start and end edges of a full slice
    // would meet. A line drawn there would differ from the first palette colour.
    for (const int y : {cy - 60, cy - 30, cy - 10}) {
        const QColor seen = shot.pixelColor(int(cx * shot.devicePixelRatio()), int(y * shot.devicePixelRatio()));
        EXPECT_EQ(seen.name(), slice.name()) << "above the centre at " << y;
    }

    answers = {QStringLiteral("Shows")};
    syncWait(panel.saveView());
    ASSERT_TRUE(panel.selectedViewName());
    // The click returns while the question is still open, so the test waits for the modal dialog
    // and then works on it from outside.
    panel.deleteButton()->click();
    ContentDialog* ask = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&ask] { return (ask = qobject_cast<ContentDialog*>(QApplication::activeModalWidget())) != nullptr; }, 5000));
    EXPECT_EQ(ask->primaryButton()->text(), QStringLiteral("Delete"));
    EXPECT_TRUE(ask->primaryButton()->styleSheet().contains(destructiveColor(false).name()));
    ask->reject();
}

TEST_F(PanelFixture, AHundredAndFirstViewIsRefusedWithANotice)
{
    // A separate store on the same directory fills it to the limit of 100. This has to finish
    // before the panel is made, since the panel reads the views on its own.
    ExplorerViewsStore store(data.path());
    QList<ExplorerView> full;
    for (int i = 0; i < 100; ++i) {
        ExplorerView v;
        v.name = QStringLiteral("V%1").arg(i);
        v.groupBy = QStringLiteral("resolution");
        full << v;
    }
    syncWait(store.writeAll(full));
    LibraryExplorerPanel panel(links());
    panel.resize(1000, 700);
    panel.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.viewsRead(); }, 5000));
    answers = {QStringLiteral("One more")};
    syncWait(panel.saveView());
    EXPECT_FALSE(panel.selectedViewName());
    EXPECT_EQ(panel.savedViews().size(), 100);
    NoticeOverlay* overlay = ScreenNotices(&panel).overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->bars().size(), 1);
    EXPECT_EQ(overlay->bars().first()->title(), QStringLiteral("View not saved"));
    EXPECT_EQ(overlay->bars().first()->severity(), NoticeSeverity::Warning);
}

}  // namespace
}  // namespace pel::views

namespace pel::views {
namespace {

TEST_F(PanelFixture, ABucketOpensTheFileTableWhoseRowsShowTheirTracks)
{
    LibraryExplorerPanel panel(links());
    QList<db::LibraryEpisode> episodes;
    // Each of the 22 shows has its own resolution, r0 to r21. Lost adds a second file to r0 and
    // Heat brings 4K, which makes 24 files in 23 groups, with r0 the largest and so the first
    // bucket.
    for (int i = 0; i < 22; ++i)
        episodes << episodeLibraryExplorerPanel(QStringLiteral("Show%1").arg(i, 2, 10, QLatin1Char('0')),
                                                QStringLiteral("r%1").arg(i));
    episodes << episodeLibraryExplorerPanel(QStringLiteral("Lost"), QStringLiteral("r0"));
    MediaTrack audio;
    audio.index = 1;
    audio.kind = QStringLiteral("audio");
    audio.codec = QStringLiteral("aac");
    audio.language = QStringLiteral("eng");
    TrackInventory tracks;
    tracks.tracks = {audio};
    episodes.last().tracksJson = tracks.toJson();
    panel.setRows(episodes, {filmLibraryExplorerPanel(QStringLiteral("Heat"), QStringLiteral("4K"))});
    panel.resize(1000, 700);
    panel.show();
    ASSERT_EQ(panel.buckets().size(), kMaxExplorerBuckets);

    FileTableDialog* all = panel.openFiles();
    EXPECT_EQ(all->tableModel()->rowCount(), 24);
    all->close();

    FileTableDialog* first = panel.openFiles(panel.buckets().first().key);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Resolution: r0"));
    ASSERT_EQ(first->tableModel()->rowCount(), 2);
    // Of the two r0 files only Lost has tracks. It sorts before Show00, so it is in row 0, where
    // the click lands.
    first->sortBy(QStringLiteral("showName"));
    EXPECT_EQ(first->tableModel()->entryAt(0).showName, QStringLiteral("Lost"));
    QTest::mouseClick(first->table()->viewport(), Qt::LeftButton, {},
                      first->table()->visualRect(first->tableModel()->index(0, 0)).center());
    ASSERT_FALSE(first->detailsPane()->isHidden());
    // The stored codes come out as AAC and English, and the absence of subtitles gets a line of
    // its own instead of being left out.
    EXPECT_EQ(first->detailsPane()->trackTexts(),
              (QStringList{QStringLiteral("A1 · AAC · English"), QStringLiteral("No subtitle track inside the file")}));
    QTest::mouseClick(first->detailsPane()->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(first->detailsPane()->isHidden());
    first->close();

    // The folded bucket lists the files of every group not shown on its own.
    FileTableDialog* other = panel.openFiles(panel.buckets().last().key);
    // Of the 24 files, r0 holds 2 and 18 further buckets hold one each, so the folded bucket has
    // the last 4. That makes 1 + 18 + 1 = 20 buckets.
    EXPECT_EQ(other->tableModel()->rowCount(), 24 - 2 - 18);
    other->close();
}

}  // namespace
}  // namespace pel::views

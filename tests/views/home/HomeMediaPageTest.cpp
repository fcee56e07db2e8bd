// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/home/ui/ConvertPhotosDialog.h"
#include "views/home/ui/HomeMediaPage.h"
#include "views/home/ui/PictureDialogs.h"

#include "core/types/PreferencesAccess.h"
#include "media/pictures/ThumbnailService.h"
#include "core/ui/KitControls.h"
#include "tests/support/TestSupport.h"
#include "views/home/HomeMediaViewSettings.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::home {
namespace {

db::LibraryMediaItem mediaRow(qint64 id, const QString& path, const QString& kind = QStringLiteral("Image"))
{
    db::LibraryMediaItem row;
    row.id = id;
    row.filePath = path;
    row.fileName = path.section(u'/', -1);
    const qsizetype dot = row.fileName.lastIndexOf(u'.');
    row.extension = dot < 0 ? QString() : row.fileName.mid(dot);
    row.mediaType = kind;
    return row;
}

QString writePicture(const test::TempDir& dir, const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(image.save(path));
    return path;
}

struct PageFixture : ::testing::Test {
    MemoryPreferences prefs;
    HomeMediaViewSettings settings{&prefs};
    std::unique_ptr<HomeMediaPage> page;
    void SetUp() override
    {
        HomeMediaLinks links;
        links.settings = &settings;
        links.sendToSortbay = [this](QStringList paths) -> QCoro::Task<> {
            sent << paths;
            co_return;
        };
        page = std::make_unique<HomeMediaPage>(links);
        page->resize(1100, 700);
    }
    QStringList sent;
};

TEST_F(PageFixture, TabsCountEveryKindAndMissingShowsOnlyWhenItCan)
{
    db::LibraryMediaItem video = mediaRow(1, QStringLiteral("/v/a/clip.mp4"), QStringLiteral("HomeVideo"));
    db::LibraryMediaItem photo = mediaRow(2, QStringLiteral("/p/b.jpg"));
    photo.isMissing = true;
    page->setRows({video, photo});
    EXPECT_EQ(page->kindTab(QStringLiteral("Image"))->text(), QStringLiteral("Photos (1)"));
    EXPECT_EQ(page->kindTab(QStringLiteral("Music"))->text(), QStringLiteral("Music (0)"));
    EXPECT_EQ(page->kindTab(QStringLiteral("HomeVideo"))->text(), QStringLiteral("Home videos (1)"));
    EXPECT_TRUE(page->missingToggle()->isHidden());
    EXPECT_EQ(page->shownLine()->text(), QStringLiteral("Showing 1 home video in 1 folder"));
    page->chooseKind(QStringLiteral("Image"));
    EXPECT_FALSE(page->missingToggle()->isHidden());
    EXPECT_EQ(page->missingToggle()->text(), QStringLiteral("Missing (1)"));
    page->setMissingOnly(true);
    page->setRows({video});
    // Kept so that it can always be turned off.
    EXPECT_FALSE(page->missingToggle()->isHidden());
    EXPECT_EQ(page->emptyText()->text(), QStringLiteral("No photos in the library yet."));
    page->chooseKind(QStringLiteral("Music"));
    EXPECT_FALSE(page->missingOnly());
    EXPECT_EQ(page->emptyText()->text(), QStringLiteral("No music in the library yet."));
    page->chooseKind(QStringLiteral("HomeVideo"));
    page->setRows({});
    EXPECT_EQ(page->body(), page->homeVideosEmpty());
}

TEST_F(PageFixture, FoldingCollapseAndExpandFollowTheTitledGroups)
{
    page->setRows({mediaRow(1, QStringLiteral("/v/a/1.mp4"), QStringLiteral("HomeVideo")),
                   mediaRow(2, QStringLiteral("/v/a/2.mp4"), QStringLiteral("HomeVideo")),
                   mediaRow(3, QStringLiteral("/v/b/3.mp4"), QStringLiteral("HomeVideo"))});
    ASSERT_EQ(page->grouping(), HomeMediaGroup::folder);
    EXPECT_FALSE(page->gallery());
    EXPECT_EQ(page->listView()->lines()->rowCount(), 5);
    EXPECT_TRUE(page->collapseButton()->isEnabled());
    EXPECT_FALSE(page->expandButton()->isEnabled());
    page->toggleFold(QStringLiteral("/v/a"));
    EXPECT_EQ(page->listView()->lines()->rowCount(), 3);
    EXPECT_TRUE(page->expandButton()->isEnabled());
    page->collapseAll();
    EXPECT_EQ(page->listView()->lines()->rowCount(), 2);
    EXPECT_FALSE(page->collapseButton()->isEnabled());
    page->expandAll();
    EXPECT_EQ(page->listView()->lines()->rowCount(), 5);
    page->chooseGrouping(HomeMediaGroup::none);
    EXPECT_TRUE(page->collapseButton()->isHidden());
    EXPECT_EQ(page->listView()->lines()->rowCount(), 3);
    page->toggleView();
    EXPECT_TRUE(page->gallery());
    EXPECT_EQ(page->viewButton()->text(), QStringLiteral("List"));
}

TEST_F(PageFixture, TheDetailsPanelFollowsTheFilter)
{
    db::LibraryMediaItem photo = mediaRow(7, QStringLiteral("/p/beach.jpg"));
    photo.fileSize = 2048;
    photo.addedAt = QDateTime(QDate(2022, 5, 1), QTime(9, 0));
    page->setRows({photo, mediaRow(8, QStringLiteral("/p/city.jpg"))});
    page->chooseKind(QStringLiteral("Image"));
    page->openDetails(photo);
    ASSERT_FALSE(page->detailsPanel()->parentWidget()->isHidden());
    QStringList labels;
    for (const auto& [label, value] : page->detailsPanel()->fields())
        labels << label;
    EXPECT_EQ(labels, (QStringList{"Type", "File", "Folder", "Path", "Size", "Added"}));
    // Opening another file's details keeps the laid-out lines.
    QSignalSpy resets(page->galleryView()->lines(), &QAbstractItemModel::modelReset);
    page->openDetails(mediaRow(8, QStringLiteral("/p/city.jpg")));
    EXPECT_EQ(resets.count(), 0);
    page->openDetails(photo);
    page->setSearch(QStringLiteral("city"));
    EXPECT_TRUE(page->detailsPanel()->parentWidget()->isHidden());
    page->setSearch(QString());
    EXPECT_FALSE(page->detailsPanel()->parentWidget()->isHidden());
    db::LibraryMediaItem missing = photo;
    missing.isMissing = true;
    missing.mediaType = QStringLiteral("HomeVideo");
    const auto fields = homeMediaDetailFields(missing);
    EXPECT_EQ(fields[0].second, QStringLiteral("Home video"));
    EXPECT_EQ(fields[4].first, QStringLiteral("Status"));
}

TEST_F(PageFixture, CompareNeedsExactlyTwoPhotosAndSortbayTakesThePicksInOrder)
{
    page->setRows({mediaRow(1, QStringLiteral("/p/a.jpg")), mediaRow(2, QStringLiteral("/p/b.jpg")),
                   mediaRow(3, QStringLiteral("/p/c.jpg"))});
    page->chooseKind(QStringLiteral("Image"));
    page->chooseSort(HomeMediaSort::name);
    page->selection().toggle(QStringLiteral("/p/c.jpg"));
    EXPECT_FALSE(page->compareButton()->isEnabled());
    EXPECT_EQ(page->compareHint()->text(), QStringLiteral("Select one more photo to compare"));
    page->selection().toggle(QStringLiteral("/p/a.jpg"));
    EXPECT_TRUE(page->compareButton()->isEnabled());
    page->selection().toggle(QStringLiteral("/p/b.jpg"));
    EXPECT_EQ(page->compareHint()->text(), QStringLiteral("Select just two photos to compare"));
    page->setSearch(QStringLiteral("a.jpg"));
    EXPECT_EQ(page->selection().pickedInView(), 1);
    page->setSearch(QString());
    page->sendToSortbay({QStringLiteral("/p/a.jpg")});
    test::drainPendingWork();
    EXPECT_EQ(sent, (QStringList{"/p/a.jpg"}));
}

TEST(PictureViewer, StepsWrapAndResetTheZoom)
{
    test::TempDir dir;
    const QString a = writePicture(dir, QStringLiteral("a.png"), {40, 30}, Qt::red);
    const QString b = writePicture(dir, QStringLiteral("b.png"), {40, 30}, Qt::blue);
    PictureViewerDialog viewer({}, {a, b}, {{a, QStringLiteral("First")}}, 5);
    EXPECT_EQ(viewer.currentIndex(), 1);
    EXPECT_EQ(viewer.positionLabel()->text(), QStringLiteral("2 of 2"));
    viewer.transform()->zoomAt(2, {});
    viewer.step(+1);
    EXPECT_EQ(viewer.currentIndex(), 0);
    EXPECT_TRUE(viewer.transform()->isIdentity());
    EXPECT_EQ(viewer.currentTitle(), QStringLiteral("First"));
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &left);
    EXPECT_EQ(viewer.currentIndex(), 1);
    EXPECT_EQ(viewer.currentTitle(), QStringLiteral("b.png"));
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &other);
    EXPECT_FALSE(other.isAccepted());
    QTRY_VERIFY_WITH_TIMEOUT(viewer.picture()->isLoaded(), 5000);

    PictureViewerDialog single({}, {a}, {}, 0);
    EXPECT_TRUE(single.positionLabel()->isHidden());
    EXPECT_TRUE(single.nextButton()->isHidden());
    single.step(1);
    EXPECT_EQ(single.currentIndex(), 0);
}

TEST(PictureViewer, AMissingPictureSaysItCannotBeFound)
{
    ZoomedPicture picture({}, nullptr);
    picture.setPicture(QStringLiteral("/nowhere/gone.jpg"), QStringLiteral("Image"));
    QTRY_VERIFY_WITH_TIMEOUT(picture.problem().has_value(), 5000);
    EXPECT_EQ(picture.problem(), pictureProblemText(false));
}

TEST(PhotoCompare, PanesShareOneZoomAndReadDimensionsOnlyWhenUnknown)
{
    test::TempDir dir;
    db::LibraryMediaItem a = mediaRow(1, writePicture(dir, QStringLiteral("a.png"), {64, 48}, Qt::red));
    a.resolution = QStringLiteral("4032 × 3024");
    db::LibraryMediaItem b = mediaRow(2, writePicture(dir, QStringLiteral("b.png"), {64, 48}, Qt::blue));
    b.addedAt = QDateTime::currentDateTime();
    PhotoCompareDialog dialog(a, b, {});
    EXPECT_EQ(dialog.pane(0)->dimensionsText(), QStringLiteral("4032 × 3024"));
    EXPECT_EQ(dialog.pane(1)->factText(QStringLiteral("Date taken")), QStringLiteral("Not recorded"));
    EXPECT_EQ(dialog.pane(1)->factText(QStringLiteral("File size")), QStringLiteral("Not known"));
    dialog.transform()->zoomAt(2, {});
    EXPECT_EQ(dialog.transform()->scale(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.pane(1)->dimensionsText(), QStringLiteral("64 × 48"), 5000);
    dialog.pane(1)->removeButton()->click();
    ASSERT_TRUE(dialog.chosen());
    EXPECT_EQ(dialog.chosen()->id, 2);
}

TEST(ConvertDialog, ConvertIsEnabledOnlyForStartableChoices)
{
    ConvertPhotosDialog one(nullptr, {QStringLiteral("/p/a.png")},
                            {{QStringLiteral("JPEG note"), true}, {QStringLiteral("GIF note"), false}});
    EXPECT_EQ(one.convertButton()->text(), QStringLiteral("Convert"));
    EXPECT_TRUE(one.convertButton()->isEnabled());
    EXPECT_EQ(one.shownNotes(), (QStringList{"JPEG note", "GIF note"}));
    one.selectPreset(QStringLiteral("web_webp"));
    EXPECT_EQ(one.shownNotes(), (QStringList{"GIF note"}));
    one.selectPreset(QStringLiteral("custom"));
    EXPECT_FALSE(one.customPanel()->isHidden());
    one.choices().longEdgeField = QStringLiteral("20001");
    one.refresh();
    EXPECT_FALSE(one.convertButton()->isEnabled());
    EXPECT_EQ(one.messageLabel()->text(), QStringLiteral("Type a long edge between 8 and 20000 pixels."));
    one.selectPreset(QStringLiteral("shrink"));
    EXPECT_TRUE(one.whereButton(ConvertPhotosChoices::Where::inPlace)->isChecked());
    ConvertPhotosDialog two(nullptr, {QStringLiteral("/p/a.png"), QStringLiteral("/p/b.png")}, {});
    EXPECT_EQ(two.convertButton()->text(), QStringLiteral("Convert 2 photos"));
    EXPECT_EQ(two.windowTitle(), QStringLiteral("Convert 2 photos"));
}

}  // namespace
}  // namespace pel::home

namespace pel::home {
namespace {

TEST(HomeMediaThumbsTest, TilesLoadOffTheInterfaceThreadAndLetGoWhenNotPainted)
{
    test::TempDir dir;
    const QString path = writePicture(dir, QStringLiteral("pics/a.jpg"), {800, 600}, Qt::green);
    ThumbnailService::Setup setup;
    const QString appData = dir.filePath(QStringLiteral("data"));
    setup.appDataDirectory = [appData] { return std::optional<QString>(appData); };
    setup.hasSpace = [](QString) -> QCoro::Task<bool> { co_return true; };
    ThumbnailService service(setup);
    HomeMediaThumbs thumbs({&service, nullptr, nullptr});
    QObject view;
    const db::LibraryMediaItem file = mediaRow(1, path);
    QSignalSpy ready(&thumbs, &HomeMediaThumbs::imageReady);
    QSignalSpy made(&service, &ThumbnailService::thumbnailDone);
    EXPECT_TRUE(thumbs.image(&view, file, 96).isNull());
    EXPECT_TRUE(service.isTileWanted(path));
    // Asked again while it loads: one load only.
    thumbs.image(&view, file, 96);
    EXPECT_EQ(thumbs.loadsStarted(), 1);
    if (ready.isEmpty()) {
        ASSERT_TRUE(ready.wait(5000));
    }
    const QImage image = thumbs.image(&view, file, 96);
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(std::max(image.width(), image.height()), 96);
    // Decoded from the picture itself, so a cached thumbnail is made for next time.
    if (made.isEmpty()) {
        ASSERT_TRUE(made.wait(10000));
    }
    thumbs.endFrame(&view);
    EXPECT_TRUE(service.isTileWanted(path));
    {
        // The viewer's stand-in takes the tile's picture without holding the tile.
        ZoomedPicture picture(PictureSources{nullptr, &thumbs}, nullptr);
        picture.setPicture(path, QStringLiteral("Image"));
    }
    thumbs.endFrame(&view);  // a paint that did not show it
    EXPECT_FALSE(service.isTileWanted(path));
}

}  // namespace
}  // namespace pel::home

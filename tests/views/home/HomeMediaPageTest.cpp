// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/home/ui/ConvertPhotosDialog.h"
#include "views/home/ui/HomeMediaPage.h"
#include "views/home/ui/PictureDialogs.h"

#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "media/analysis/HoverFrames.h"
#include "media/pictures/PictureRenders.h"
#include "media/pictures/ThumbnailService.h"
#include "core/ui/KitControls.h"
#include "tests/support/TestSupport.h"
#include "views/tiles/MediaTiles.h"
#include "views/home/HomeMediaViewSettings.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::home {
namespace {

// Drives the home-media page, its picture and conversion dialogs and the thumbnail holder as real
// widgets and objects. The page tests share a fixture whose links write down what the page hands
// out, so a test sets rows, acts as a user would, and reads widget states or those lists. The
// picture tests write real files first, because loading happens in the background and its result
// arrives through the event loop; they wait for a state or a signal before they look. The
// thumbnail and gallery tests also follow which files are held at the service, which depends on
// what each paint asked for.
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

QString writePictureHomeMediaPage(const test::TempDir& dir, const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    // The name may contain a folder, such as album/p00.png, and saving does not create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An expectation, because a gtest assertion returns without a value and so cannot be used in a
    // function that returns a path.
    EXPECT_TRUE(image.save(path));
    return path;
}

// The page works on the settings and the settings on the preferences, so they are declared in that
// order and the page is destroyed before both. SetUp builds a new page for each test with links
// that append paths to the lists below; nothing outside the test is touched. The page is not shown
// here, so tests ask isHidden(), which tells what the page decided. isVisible() would be false for
// each child of a window that is not shown.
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
        links.fixAsShowOrMovie = [this](QWidget*, QList<db::LibraryMediaItem> rows) {
            for (const db::LibraryMediaItem& row : rows)
                fixed << row.filePath;
        };
        links.putBack = [](QWidget*, QList<qint64>) -> QCoro::Task<> { co_return; };
        links.preview = [](QWidget*, QString, QString) {};
        links.organise = [this](QWidget*, QList<db::LibraryMediaItem> rows) {
            for (const db::LibraryMediaItem& row : rows)
                organised << row.filePath;
        };
        page = std::make_unique<HomeMediaPage>(links);
        page->resize(1100, 700);
    }
    QStringList sent;
    QStringList organised;
    QStringList fixed;
};

QStringList entryTexts(QMenu* menu)
{
    QStringList out;
    // Separators become "-", so comparing the list checks where they stand as well as the entries.
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST_F(PageFixture, MenusOfferTheHomeVideoActionsOnlyForVideosAndFolderEntriesCountTheFiles)
{
    const db::LibraryMediaItem video = mediaRow(1, QStringLiteral("/v/a/clip.mp4"), QStringLiteral("HomeVideo"));
    const db::LibraryMediaItem second = mediaRow(2, QStringLiteral("/v/a/other.mp4"), QStringLiteral("HomeVideo"));
    page->setRows({video, second, mediaRow(3, QStringLiteral("/p/b.jpg"))});
    // The caller owns the menu it gets, so it is held in a unique_ptr and freed when the test
    // ends.
    std::unique_ptr<QMenu> videoMenu(page->fileMenu(video));
    EXPECT_EQ(entryTexts(videoMenu.get()),
              (QStringList{"Preview", "Open folder", "Send to Sortbay", "This is a TV show / movie…",
                           "Put back in TV Shows / Movies", "Remove or delete…", "-", "Copy path"}));
    // The three other kinds get the short menu, without the entries for playing, sorting or
    // turning a file into a show or movie.
    for (const QString& kind : {QStringLiteral("Image"), QStringLiteral("Music"), QStringLiteral("Other")}) {
        std::unique_ptr<QMenu> menu(page->fileMenu(mediaRow(9, QStringLiteral("/x/f.bin"), kind)));
        EXPECT_EQ(entryTexts(menu.get()), (QStringList{"Open folder", "Remove or delete…", "-", "Copy path"}))
            << kind.toStdString();
    }
    for (QAction* a : videoMenu->actions())
        if (a->text() == QStringLiteral("This is a TV show / movie…"))
            a->trigger();
    EXPECT_EQ(fixed, (QStringList{"/v/a/clip.mp4"}));
    ASSERT_FALSE(page->sections().isEmpty());
    // Home videos are shown first and grouped by folder, so the first section is /v/a with two
    // files. The (2) in the entries is that number; the photo does not count.
    std::unique_ptr<QMenu> folder(page->folderMenu(page->sections().first()));
    EXPECT_EQ(entryTexts(folder.get()),
              (QStringList{"This is a TV show / movie… (2)", "Put back in TV Shows / Movies (2)", "Open folder",
                           "Send all to Sortbay (2)"}));
    // Emptied so that the two paths below come from the folder entry alone and not from the
    // earlier trigger.
    fixed.clear();
    folder->actions().first()->trigger();
    EXPECT_EQ(fixed.size(), 2);
}

TEST_F(PageFixture, TabsCountEveryKindAndMissingShowsOnlyWhenItCan)
{
    db::LibraryMediaItem video = mediaRow(1, QStringLiteral("/v/a/clip.mp4"), QStringLiteral("HomeVideo"));
    db::LibraryMediaItem photo = mediaRow(2, QStringLiteral("/p/b.jpg"));
    photo.isMissing = true;
    page->setRows({video, photo});
    // The tab counts the photo although it is missing.
    EXPECT_EQ(page->kindTab(QStringLiteral("Image"))->text(), QStringLiteral("Photos (1)"));
    EXPECT_EQ(page->kindTab(QStringLiteral("Music"))->text(), QStringLiteral("Music (0)"));
    EXPECT_EQ(page->kindTab(QStringLiteral("HomeVideo"))->text(), QStringLiteral("Home videos (1)"));
    // The missing photo belongs to another tab; the toggle goes by the kind being shown, and no
    // home video is missing.
    EXPECT_TRUE(page->missingToggle()->isHidden());
    EXPECT_EQ(page->shownLine()->text(), QStringLiteral("Showing 1 home video in 1 folder"));
    page->chooseKind(QStringLiteral("Image"));
    EXPECT_FALSE(page->missingToggle()->isHidden());
    EXPECT_EQ(page->missingToggle()->text(), QStringLiteral("Missing (1)"));
    page->setMissingOnly(true);
    page->setRows({video});
    // Kept so that it can always be turned off.
    EXPECT_FALSE(page->missingToggle()->isHidden());
    // No photos are left at all, so the text for an empty library is used even though the missing
    // filter is still on.
    EXPECT_EQ(page->emptyText()->text(), QStringLiteral("No photos in the library yet."));
    page->chooseKind(QStringLiteral("Music"));
    // Choosing another kind turns the missing filter off; otherwise a tab without missing files
    // would look empty.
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
    // Headers are lines too: two folders and three files make five. Folding /v/a hides its two
    // files and leaves three lines, and collapsing everything leaves the two headers.
    EXPECT_EQ(page->listView()->lines()->rowCount(), 5);
    // Each button is enabled just while it has something to do: nothing is folded yet, so
    // expanding is off.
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
    // Without groups there are no headers, so three files make three lines and there is nothing to
    // collapse.
    EXPECT_EQ(page->listView()->lines()->rowCount(), 3);
    page->toggleView();
    EXPECT_TRUE(page->gallery());
    // The button names the view it leads to, not the one on screen.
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
    // The panel sits in a container, and it is the container that is shown and hidden.
    ASSERT_FALSE(page->detailsPanel()->parentWidget()->isHidden());
    QStringList labels;
    for (const auto& [label, value] : page->detailsPanel()->fields())
        labels << label;
    // Fields without a value are left out: no date taken is set, so that line is absent, and a
    // file that is not missing has no Status.
    EXPECT_EQ(labels, (QStringList{"Type", "File", "Folder", "Path", "Size", "Added"}));
    // Opening another file's details keeps the laid-out lines.
    QSignalSpy resets(page->galleryView()->lines(), &QAbstractItemModel::modelReset);
    page->openDetails(mediaRow(8, QStringLiteral("/p/city.jpg")));
    EXPECT_EQ(resets.count(), 0);
    page->openDetails(photo);
    // The page remembers which file is open. A search that leaves it out hides the panel, and
    // clearing the search brings the panel back without another openDetails().
    page->setSearch(QStringLiteral("city"));
    EXPECT_TRUE(page->detailsPanel()->parentWidget()->isHidden());
    page->setSearch(QString());
    EXPECT_FALSE(page->detailsPanel()->parentWidget()->isHidden());
    db::LibraryMediaItem missing = photo;
    missing.isMissing = true;
    missing.mediaType = QStringLiteral("HomeVideo");
    const auto fields = homeMediaDetailFields(missing);
    EXPECT_EQ(fields[0].second, QStringLiteral("Home video"));
    // Status comes straight after Type, File, Folder and Path, at index 4, where a present file
    // has its size.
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
    // The hint says what stands in the way: one pick asks for one more, three picks ask for just
    // two. With exactly two the button is enabled.
    EXPECT_EQ(page->compareHint()->text(), QStringLiteral("Select one more photo to compare"));
    page->selection().toggle(QStringLiteral("/p/a.jpg"));
    EXPECT_TRUE(page->compareButton()->isEnabled());
    page->selection().toggle(QStringLiteral("/p/b.jpg"));
    EXPECT_EQ(page->compareHint()->text(), QStringLiteral("Select just two photos to compare"));
    // The search leaves one of the three picks in view, and the count follows the view.
    page->setSearch(QStringLiteral("a.jpg"));
    EXPECT_EQ(page->selection().pickedInView(), 1);
    page->setSearch(QString());
    page->sendToSortbay({QStringLiteral("/p/a.jpg")});
    // Sending is a coroutine, so pending work is run before the list is read.
    test::drainPendingWork();
    EXPECT_EQ(sent, (QStringList{"/p/a.jpg"}));
}

// In a narrow window the selection bar's actions wrap; no text is cut.
TEST_F(PageFixture, TheSelectionBarWrapsRatherThanCutItsTexts)
{
    page->setRows({mediaRow(1, QStringLiteral("/p/a.jpg")), mediaRow(2, QStringLiteral("/p/b.jpg"))});
    page->chooseKind(QStringLiteral("Image"));
    // The same page at a wide and a narrow size, with the selection made anew each time so the bar
    // is laid out at that width.
    for (const int width : {1100, 640}) {
        page->resize(width, 500);
        page->show();
        page->selection().clear();
        page->selection().toggle(QStringLiteral("/p/a.jpg"));
        // Resizing and showing take effect through events; without this the widths read below
        // could be the old ones.
        QApplication::processEvents();
        QLabel* hint = page->compareHint();
        ASSERT_TRUE(hint->isVisible()) << width;
        // A label narrower than its size hint would cut its text, so the real width is compared
        // with the width the text asks for.
        EXPECT_GE(hint->width(), hint->sizeHint().width()) << width;
        // The label's position is relative to its parent, so it is carried over to page
        // coordinates before the right edge is compared.
        const QRect inPage(hint->mapTo(page.get(), QPoint(0, 0)), hint->size());
        EXPECT_LE(inPage.right(), page->width()) << width;
        for (QPushButton* button : page->selectionRow()->findChildren<QPushButton*>()) {
            // Buttons hidden for this kind may never have been given a real size, so they are
            // passed over.
            if (button->isVisible()) {
                EXPECT_GE(button->width(), button->minimumSizeHint().width())
                    << width << " " << button->text().toStdString();
            }
        }
    }
}

TEST_F(PageFixture, OrganizeTakesThePicksInPageOrderKeepsThemAndIsNotOfferedForPhotos)
{
    page->setRows({mediaRow(1, QStringLiteral("/v/b.mp4"), QStringLiteral("HomeVideo")),
                   mediaRow(2, QStringLiteral("/v/a.mp4"), QStringLiteral("HomeVideo")),
                   mediaRow(3, QStringLiteral("/v/c.mp4"), QStringLiteral("HomeVideo")),
                   mediaRow(4, QStringLiteral("/p/a.jpg"))});
    page->chooseSort(HomeMediaSort::name);
    // Picked b first and a second, against the order on the page, so the result below shows that
    // the page order is used and not the order of picking.
    page->selection().toggle(QStringLiteral("/v/b.mp4"));
    page->selection().toggle(QStringLiteral("/v/a.mp4"));
    ASSERT_NE(page->organiseButton(), nullptr);
    EXPECT_FALSE(page->organiseButton()->isHidden());
    EXPECT_EQ(page->organiseButton()->toolTip(),
              QStringLiteral("Move the selected files into folders by a layout you pick. Names stay as they are."));
    page->organiseButton()->click();
    EXPECT_EQ(organised, (QStringList{"/v/a.mp4", "/v/b.mp4"}));
    // Starting to organise leaves the picks as they were, so the user can go on with the same
    // files.
    EXPECT_EQ(page->selection().pickedInView(), 2);
    page->chooseKind(QStringLiteral("Image"));
    page->selection().toggle(QStringLiteral("/p/a.jpg"));
    // Hidden for photos even though one is picked; it comes back for music.
    EXPECT_TRUE(page->organiseButton()->isHidden());
    page->chooseKind(QStringLiteral("Music"));
    EXPECT_FALSE(page->organiseButton()->isHidden());
}

TEST(PictureViewer, StepsWrapAndResetTheZoom)
{
    test::TempDir dir;
    const QString a = writePictureHomeMediaPage(dir, QStringLiteral("a.png"), {40, 30}, Qt::red);
    const QString b = writePictureHomeMediaPage(dir, QStringLiteral("b.png"), {40, 30}, Qt::blue);
    // The start index 5 is past the end and becomes the last one, 1. Titles come from the map, and
    // a picture without an entry there is called by its file name.
    PictureViewerDialog viewer({}, {a, b}, {{a, QStringLiteral("First")}}, 5);
    EXPECT_EQ(viewer.currentIndex(), 1);
    EXPECT_EQ(viewer.positionLabel()->text(), QStringLiteral("2 of 2"));
    viewer.transform()->zoomAt(2, {});
    // From the last picture the step wraps round to the first, and the zoom of the picture before
    // is dropped.
    viewer.step(+1);
    EXPECT_EQ(viewer.currentIndex(), 0);
    EXPECT_TRUE(viewer.transform()->isIdentity());
    EXPECT_EQ(viewer.currentTitle(), QStringLiteral("First"));
    // From index 0 the left key wraps back to index 1.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &left);
    EXPECT_EQ(viewer.currentIndex(), 1);
    EXPECT_EQ(viewer.currentTitle(), QStringLiteral("b.png"));
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &other);
    // A key the viewer has no use for is left unaccepted, so it can go on to others.
    EXPECT_FALSE(other.isAccepted());
    QTRY_VERIFY_WITH_TIMEOUT(viewer.picture()->isLoaded(), 5000);

    PictureViewerDialog single({}, {a}, {}, 0);
    EXPECT_TRUE(single.positionLabel()->isHidden());
    EXPECT_TRUE(single.nextButton()->isHidden());
    // With one picture a step wraps onto itself, so the position label and the next button have
    // nothing to offer and are hidden.
    single.step(1);
    EXPECT_EQ(single.currentIndex(), 0);
}

TEST(PictureViewer, TheZoomScalesTheSharedPictureAboutItsCentre)
{
    test::TempDir dir;
    const QString a = writePictureHomeMediaPage(dir, QStringLiteral("a.png"), {40, 30}, Qt::red);
    ZoomTransform zoom;
    ZoomedPicture picture({}, &zoom);
    picture.resize(200, 200);
    picture.setPicture(a);
    QTRY_VERIFY_WITH_TIMEOUT(picture.isLoaded(), 5000);
    const auto redAt = [&](QPoint at) { return picture.grab().toImage().pixelColor(at) == QColor(Qt::red); };
    // The 40 by 30 picture is centred in 200 by 200 at its own size, so it covers x from 80 to 120
    // and the point at 130 is outside it.
    EXPECT_TRUE(redAt({100, 100}));
    EXPECT_FALSE(redAt({130, 100})) << "a small picture is not enlarged to fit";
    zoom.zoomAt(2, {});
    // Doubled about the centre, the picture covers x from 60 to 140, which takes in 130.
    EXPECT_TRUE(redAt({130, 100}));
    // Moving by -60 shifts that range to 0 to 80, so 130 is bare again and 60 is covered. The zoom
    // is a separate object, and each grab paints with its current state.
    zoom.pan({-60, 0});
    EXPECT_FALSE(redAt({130, 100}));
    EXPECT_TRUE(redAt({60, 100}));
}

TEST(PictureViewer, AMissingPictureSaysItCannotBeFound)
{
    // Works without a zoom object. The problem is reported some time after setPicture(), so the
    // test waits for it.
    ZoomedPicture picture({}, nullptr);
    picture.setPicture(QStringLiteral("/nowhere/gone.jpg"));
    QTRY_VERIFY_WITH_TIMEOUT(picture.problem().has_value(), 5000);
    EXPECT_EQ(picture.problem(), views::pictureProblemMessage(false));
}

TEST(PhotoCompare, PanesShareOneZoomAndReadDimensionsOnlyWhenUnknown)
{
    test::TempDir dir;
    db::LibraryMediaItem a = mediaRow(1, writePictureHomeMediaPage(dir, QStringLiteral("a.png"), {64, 48}, Qt::red));
    // Differs from the file's real 64 by 48 on purpose: the pane must show the recorded text and
    // not measure the file.
    a.resolution = QStringLiteral("4032 × 3024");
    db::LibraryMediaItem b = mediaRow(2, writePictureHomeMediaPage(dir, QStringLiteral("b.png"), {64, 48}, Qt::blue));
    b.addedAt = QDateTime::currentDateTime();
    PhotoCompareDialog dialog(a, b, {});
    EXPECT_EQ(dialog.pane(0)->dimensionsText(), QStringLiteral("4032 × 3024"));
    // The date added is set on this row but is not shown as the date taken, unlike when the page
    // sorts by date.
    EXPECT_EQ(dialog.pane(1)->factText(QStringLiteral("Date taken")), QStringLiteral("Not recorded"));
    EXPECT_EQ(dialog.pane(1)->factText(QStringLiteral("File size")), QStringLiteral("Not known"));
    dialog.transform()->zoomAt(2, {});
    EXPECT_EQ(dialog.transform()->scale(), 2);
    // No resolution is recorded for this row, so it is read from the file in the background and
    // appears later.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.pane(1)->dimensionsText(), QStringLiteral("64 × 48"), 5000);
    // The dialog answers with the photo to remove, so pressing the button in the second pane gives
    // the second row.
    dialog.pane(1)->removeButton()->click();
    ASSERT_TRUE(dialog.chosen());
    EXPECT_EQ(dialog.chosen()->id, 2);
}

TEST(ConvertDialog, ConvertIsEnabledOnlyForStartableChoices)
{
    // Each note carries a flag. The one flagged true is shown with the first preset and goes away
    // with web_webp, while the other stays for both.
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
    // The choices were changed behind the dialog's back, so it has to be told to bring its button
    // and message up to date.
    one.refresh();
    EXPECT_FALSE(one.convertButton()->isEnabled());
    EXPECT_EQ(one.messageLabel()->text(), QStringLiteral("Type a long edge between 8 and 20000 pixels."));
    // Leaving custom also leaves the bad long edge behind, and the radio button for the
    // destination follows the preset.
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
    // Big enough on disk that a cached thumbnail is worth making.
    QImage busy(1000, 750, QImage::Format_RGB32);
    for (int y = 0; y < busy.height(); ++y)
        for (int x = 0; x < busy.width(); ++x) {
            // A fixed scramble of the position: the same pixels every run, and no run-length to squeeze.
            const quint32 h = (quint32(x) * 2654435761u) ^ (quint32(y) * 40503u + 0x9E3779B9u) * 2246822519u;
            // Takes the three lowest bytes of the scramble as red, green and blue. The arithmetic
            // is unsigned, so overflow wraps and is well defined.
            busy.setPixel(x, y, qRgb(int(h & 255), int((h >> 8) & 255), int((h >> 16) & 255)));
        }
    const QString path = dir.filePath(QStringLiteral("pics/a.png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(busy.save(path));
    // A precondition for the last part of the test: it waits for a cached thumbnail, and a small
    // file would not get one.
    ASSERT_GT(QFileInfo(path).size(), 256 * 1024);
    ThumbnailService::Setup setup;
    const QString appData = dir.filePath(QStringLiteral("data"));
    setup.appDataDirectory = [appData] { return std::optional<QString>(appData); };
    // Always reports enough space, so the state of the disk cannot decide whether a thumbnail is
    // made.
    setup.hasSpace = [](QString) -> QCoro::Task<bool> { co_return true; };
    ThumbnailService service(setup);
    HomeMediaThumbs thumbs({&service, nullptr, nullptr});
    // Plain object that serves as the identity of a view: holding and letting go are counted per
    // view.
    QObject view;
    const db::LibraryMediaItem file = mediaRow(1, path);
    QSignalSpy ready(&thumbs, &HomeMediaThumbs::imageReady);
    QSignalSpy made(&service, &ThumbnailService::thumbnailDone);
    // The first request returns an empty image, starts the load and marks the file as wanted at
    // the service.
    EXPECT_TRUE(thumbs.image(&view, file, 96).isNull());
    EXPECT_TRUE(service.isTileWanted(path));
    // Asked again while it loads: one load only.
    thumbs.image(&view, file, 96);
    EXPECT_EQ(thumbs.loadsStarted(), 1);
    // The signal may already have come. wait() looks at new signals alone and would then run into
    // its timeout.
    if (ready.isEmpty()) {
        ASSERT_TRUE(ready.wait(5000));
    }
    const QImage image = thumbs.image(&view, file, 96);
    ASSERT_FALSE(image.isNull());
    // The shorter side is brought to 96 and the longer one may be larger: 1000 by 750 becomes 128
    // by 96.
    EXPECT_EQ(std::min(image.width(), image.height()), 96);  // cut to cover its square
    // Decoded from the picture itself, so a cached thumbnail is made for next time.
    if (made.isEmpty()) {
        ASSERT_TRUE(made.wait(10000));
    }
    // Ends a frame in which the file was asked for, so it stays held. The next frame asks for
    // nothing, and then it is let go.
    thumbs.endFrame(&view);
    EXPECT_TRUE(service.isTileWanted(path));
    thumbs.endFrame(&view);  // a paint that did not show it
    EXPECT_FALSE(service.isTileWanted(path));
}

}  // namespace
}  // namespace pel::home

namespace pel::home {
namespace {

TEST(HomeMediaThumbsTest, AVideoUnderThePointerFlipsThroughItsStills)
{
    test::TempDir dir;
    BackgroundJobGate gate;
    RenderServices services;
    services.appDataDirectory = [&dir] { return std::optional<QString>(dir.filePath(QStringLiteral("data"))); };
    services.gate = &gate;
    services.ffmpeg = [] { return std::optional<QString>(test::ffmpegPath()); };
    services.ffprobe = [] { return std::optional<QString>(test::ffprobePath()); };
    VideoThumbnailService videos(services);
    // Uses the video service by reference, so it is declared after it and destroyed before it.
    HoverFrameRuns runs(videos, [] { return std::optional<QString>(test::ffmpegPath()); });
    test::MediaSpec spec;
    spec.seconds = 2;
    spec.size = QStringLiteral("64x48");
    const QString video = test::makeMedia(dir.filePath(QStringLiteral("clip.mkv")), spec);
    ASSERT_FALSE(video.isEmpty());

    // Without the object that makes the stills there is nothing to flip through, and a request
    // returns an empty image.
    HomeMediaThumbs without({nullptr, nullptr, &videos, nullptr});
    EXPECT_TRUE(without.hoverFrame(video, 0).isNull());

    HomeMediaThumbs thumbs({nullptr, nullptr, &videos, &runs});
    QSignalSpy ready(&thumbs, &HomeMediaThumbs::imageReady);
    EXPECT_TRUE(thumbs.hoverFrame(video, 0).isNull());
    EXPECT_TRUE(thumbs.hoverFrame(video, 1).isNull());  // asked once, still making
    // Two requests for different stills of one video share a single run, which makes all of them.
    EXPECT_EQ(runs.runsUnderWay(), 1);
    ASSERT_TRUE(ready.wait(30000));
    EXPECT_EQ(ready.first().first().toString(), video);
    const QImage first = thumbs.hoverFrame(video, 0);
    ASSERT_FALSE(first.isNull());
    // The step is taken round the four stills, so 4 is 0 again and gives the same picture.
    EXPECT_EQ(thumbs.hoverFrame(video, 4), first);  // four stills, in turn
    // Compared by cache key because the stills of a plain test clip may look alike; the key tells
    // two images apart whatever their pixels.
    EXPECT_NE(thumbs.hoverFrame(video, 1).cacheKey(), first.cacheKey());
}

}  // namespace
}  // namespace pel::home

// A shape painted once and copied lands on the same pixels as painting it in place,
// wherever the area sits and at either pixel ratio; the copy is kept for the next paint.
TEST(HomeMediaThumbsTest, WhatIsPaintedOnceMatchesPaintingInPlace)
{
    pel::home::HomeMediaThumbs thumbs({nullptr, nullptr, nullptr});
    struct Case {
        QRect tile;
        qreal dpr;
        qreal penWidth;
    };
    // Even and odd positions and sizes, both pixel ratios and two pen widths, since rounding goes
    // wrong most easily where these meet.
    const QList<Case> cases{
        {QRect(10, 12, 60, 80), 1.0, 1},
        {QRect(37, 5, 61, 79), 1.0, 2},
        {QRect(3, 41, 50, 50), 2.0, 1},
        {QRect(21, 9, 44, 70), 2.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2 ratio %3 pen %4")
                         .arg(c.tile.x())
                         .arg(c.tile.y())
                         .arg(c.dpr)
                         .arg(c.penWidth)
                         .toStdString());
        QPainterPath frame;
        // Moved in by half a pixel, so a pen of width 1 runs along pixel centres and fills one row
        // instead of two half-covered ones.
        frame.addRoundedRect(QRectF(c.tile).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const QPen pen(QColor(200, 40, 90), c.penWidth);
        // Names the size and the pen but not the place or the pixel ratio. The four sizes differ,
        // so no case can be given the copy of another.
        const QString key = QStringLiteral("frame %1x%2 %3").arg(c.tile.width()).arg(c.tile.height()).arg(c.penWidth);
        const auto draw = [&](QPainter& p) {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(frame);
        };
        const auto canvas = [&c] {
            // The image is made in device pixels, 240 by 280 at ratio 2, and the ratio is set on
            // it so that painting goes on in the same logical coordinates.
            QImage image(QSize(120, 140) * c.dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.dpr);
            image.fill(QColor(30, 120, 60));
            return image;
        };
        QImage direct = canvas();
        {
            // The inner block ends the painter before the image is read further down; the second
            // painting below does the same.
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p);
        }
        QImage copied = canvas();
        // The pen reaches past the tile: at width 2 it goes 1 out from a line that lies 0.5
        // inside, so 0.5 over the edge. The margin of 2 keeps that and the smoothing from being
        // cut off in the copy.
        const QRect around = c.tile.adjusted(-2, -2, 2, 2);
        QPixmap once;
        QPainter::RenderHints hints;
        {
            QPainter p(&copied);
            p.setRenderHint(QPainter::Antialiasing);
            // Passed on so that the copy is painted with the same smoothing as the direct
            // painting, and kept for the second request.
            hints = p.renderHints();
            once = thumbs.drawnOnce(key, around, c.dpr, hints, draw);
            p.drawPixmap(around.topLeft(), once);
        }
        int worst = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                const QRgb a = direct.pixel(x, y);
                const QRgb b = copied.pixel(x, y);
                // Keeps the largest difference in any colour channel over the whole image, so a
                // change outside the tile would be found as well.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        // Blending a finished copy rounds once more than painting in place, so a difference of 2
        // in 255 is allowed.
        EXPECT_LE(worst, 2);
        EXPECT_NE(direct, canvas());  // the frame was drawn at all
        // Asked again under the same key: the kept copy, not a new paint.
        bool paintedAgain = false;
        const QPixmap again = thumbs.drawnOnce(key, around, c.dpr, hints, [&](QPainter&) { paintedAgain = true; });
        EXPECT_FALSE(paintedAgain);
        EXPECT_EQ(again.cacheKey(), once.cacheKey());
    }
}

namespace pel::home {
namespace {

// A picture that arrives shows in its tile on screen without a paint of the
// whole gallery; a paint of part of the gallery keeps every file still shown
// held at the thumbnail service, and the files scrolled away let go.
TEST(HomeMediaGalleryTest, ArrivedPicturesShowInTheirTilesAndShownFilesStayHeld)
{
    test::TempDir dir;
    ThumbnailService::Setup setup;
    const QString appData = dir.filePath(QStringLiteral("data"));
    setup.appDataDirectory = [appData] { return std::optional<QString>(appData); };
    setup.hasSpace = [](QString) -> QCoro::Task<bool> { co_return true; };
    ThumbnailService service(setup);
    QList<db::LibraryMediaItem> rows;
    QHash<QString, QColor> colours;
    for (int i = 0; i < 60; ++i) {
        // Hues from 0 to 354 in steps of 6 give each of the 60 files its own colour, so the colour
        // in a tile tells which picture is in it.
        const QColor colour = QColor::fromHsv(i * 6, 200, 210);
        const QString path = writePictureHomeMediaPage(
            dir, QStringLiteral("album/p%1.png").arg(i, 2, 10, QLatin1Char('0')), QSize(40, 30), colour);
        colours.insert(path, colour);
        rows << mediaRow(i + 1, path);
    }
    MemoryPreferences prefs;
    HomeMediaViewSettings settings(&prefs);
    HomeMediaLinks links;
    links.settings = &settings;
    links.thumbs = {&service, nullptr, nullptr};
    HomeMediaPage page(links);
    page.resize(1100, 700);
    page.show();
    // A window that is not exposed is not painted, and without a paint no tile would ask for its
    // picture.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.chooseKind(QStringLiteral("Image"));
    page.setRows(rows);
    if (!page.gallery())
        page.toggleView();
    HomeMediaFileView* view = page.galleryView();
    QWidget* viewport = view->viewport();
    // Works out afresh which files touch the viewport at the current scroll position, so it can be
    // used before and after scrolling.
    const auto shownNow = [&] {
        QStringList shown;
        for (const db::LibraryMediaItem& row : rows)
            if (view->fileRect(row.filePath).intersects(viewport->rect()))
                shown << row.filePath;
        return shown;
    };
    // Has to come before the wait for no pending loads, which would also be met before the first
    // load began.
    QTRY_VERIFY(page.thumbs().loadsStarted() > 0);
    QTRY_COMPARE(page.thumbs().pendingLoads(), 0);
    // Lets the repaint of the last arrived tiles happen before the screen is read.
    QCoreApplication::processEvents();
    const QStringList shown = shownNow();
    ASSERT_GE(shown.size(), 10);
    // Some files must be off screen, or the scrolling further down would prove nothing.
    ASSERT_LT(shown.size(), rows.size());

    // What the window holds now, painted only as the pictures came in.
    const QImage screen = page.screen()->grabWindow(page.winId()).toImage();
    // Grabbing the window reads what is already on it. Grabbing the widget would paint it again
    // and hide a tile that was never updated.
    for (const QString& path : {shown.first(), shown.last()}) {
        SCOPED_TRACE(path.toStdString());
        const QRect tile = view->fileRect(path);
        // Goes down by half the width and not half the height, which is the middle of a square as
        // wide as the tile at its top.
        const QPoint centre(tile.left() + tile.width() / 2, tile.top() + tile.width() / 2);
        // The grab covers the whole page, so the point is carried over from the viewport to page
        // coordinates.
        const QColor seen = screen.pixelColor(viewport->mapTo(&page, centre));
        // An exact match is possible because each picture is one plain colour, which scaling
        // leaves as it is.
        EXPECT_EQ(seen.rgb(), colours.value(path).rgb());
    }

    for (const QString& path : shown)
        EXPECT_TRUE(service.isTileWanted(path)) << path.toStdString();
    // A paint of one tile, as a flip-book tick or an arrival makes.
    viewport->repaint(view->fileRect(shown.first()));
    // The small paint asked for one tile alone. The others must stay held, since a partial paint
    // says nothing about what it did not reach.
    for (const QString& path : shown)
        EXPECT_TRUE(service.isTileWanted(path)) << path.toStdString();

    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    // Paints the whole viewport at once, so the holds already match the new position when they are
    // checked.
    viewport->repaint();
    const QStringList after = shownNow();
    // Checks both directions: files still in view stay held, and files scrolled away are let go.
    for (const QString& path : shown)
        EXPECT_EQ(service.isTileWanted(path), after.contains(path)) << path.toStdString();
    // Runs what is still pending while the service and the folder it works in exist.
    test::drainPendingWork();
}

}  // namespace
}  // namespace pel::home

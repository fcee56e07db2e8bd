// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Home media page (gallery, list with details), the picture
// viewer, photo compare and the Convert photos dialog to PNG for a person to
// look at (PEL_SHOTS_DIR); compares nothing.

#include "views/home/ui/ConvertPhotosDialog.h"
#include "views/home/ui/HomeMediaPage.h"
#include "views/home/ui/PictureDialogs.h"

#include "core/settings/PreferencesAccess.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"
#include "views/tiles/ui/MediaTileViews.h"
#include "views/home/HomeMediaViewSettings.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::home {
namespace {

// Returns 14 photo rows with ids 1 to 14, each backed by a real JPEG under dir, followed by one
// video row with no file written for it. The test relies on this order: it picks photos by index
// and takes the video with rows.last().
QList<db::LibraryMediaItem> samplePhotos(const test::TempDir& dir)
{
    QList<db::LibraryMediaItem> out;
    const QStringList folders = {"Holiday 2021", "Garden", "Birthday party with a rather long folder name"};
    for (int i = 0; i < 14; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(1000 + i);
        const QString path = dir.filePath(folders[i % 3] + u'/' + name);
        // QImage::save does not create folders, so the photo's folder has to exist before the save
        // below.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(320, 240, QImage::Format_RGB32);
        // The modulo keeps the hue within 0 to 359 while neighbouring photos stay easy to tell
        // apart: i = 9 gives 333, i = 10 gives 370 and wraps to 10.
        image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
        QPainter p(&image);
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Sans"), 40));
        p.drawText(image.rect(), Qt::AlignCenter, QString::number(i + 1));
        // Painting has to finish before the image is saved and before it goes out of scope.
        p.end();
        image.save(path);
        db::LibraryMediaItem row;
        row.id = i + 1;
        row.filePath = path;
        row.fileName = name;
        row.extension = QStringLiteral(".jpg");
        row.mediaType = QStringLiteral("Image");
        row.fileSize = 150000 + i * 9000;
        // Dates spread over 2019 to 2022 so that grouping by year gives several groups. The day
        // never passes 14, so it is valid in every month: i = 13 gives 14 February 2020.
        row.dateTaken = QDateTime(QDate(2019 + i % 4, 1 + i % 12, 1 + i), QTime(10, 0));
        // Only IMG_1005.jpg is flagged missing. Its file is still written, so the flag alone marks
        // it.
        row.isMissing = i == 5;
        row.description = QStringLiteral("In a Home media folder.");
        out << row;
    }
    db::LibraryMediaItem video;
    video.id = 100;
    video.filePath = dir.filePath(QStringLiteral("Videos/Beach day.mp4"));
    video.fileName = QStringLiteral("Beach day.mp4");
    video.extension = QStringLiteral(".mp4");
    video.mediaType = QStringLiteral("HomeVideo");
    video.duration = QStringLiteral("0:42");
    video.resolution = QStringLiteral("1080p");
    out << video;
    return out;
}

TEST(RenderShots, HomeMediaPage)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    test::TempDir dir;
    const QList<db::LibraryMediaItem> rows = samplePhotos(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // Preferences and settings are built anew for each frame and declared before the window,
        // so they outlive the page that reaches them through links.
        MemoryPreferences prefs;
        HomeMediaViewSettings settings(&prefs);
        HomeMediaLinks links;
        links.settings = &settings;
        // The actions are stubs that finish at once, so nothing a shot triggers can move or delete
        // the sample files.
        links.sendToSortbay = [](QStringList) -> QCoro::Task<> { co_return; };
        links.organise = [](QWidget*, QList<db::LibraryMediaItem>) {};
        links.removeOrDelete = [](QWidget*, QList<qint64>, QString, QString, QString) -> QCoro::Task<bool> {
            co_return false;
        };
        auto* page = new HomeMediaPage(links);
        page->setRows(rows);
        page->chooseKind(QStringLiteral("Image"));
        page->chooseGrouping(HomeMediaGroup::year);
        std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
        // Lets the tiles' pictures arrive.
        test::settleForShot(window.get());
        // Runs the event loop until no thumbnail is pending. On a timeout the macro returns from
        // the lambda, so the later shots of this frame are not taken.
        QTRY_VERIFY_WITH_TIMEOUT(page->thumbs().pendingLoads() == 0, 5000);
        test::saveShot(window.get(), QStringLiteral("home_gallery"), frame);
        // One photo picked: the bar says what Compare needs.
        page->selection().toggle(rows[0].filePath);
        test::saveShot(window.get(), QStringLiteral("home_gallery_one_selected"), frame);
        // The selection must be empty here, because toggling rows[0] a second time below would
        // drop it instead of picking it.
        page->selection().clear();
        page->toggleView();
        page->chooseGrouping(HomeMediaGroup::folder);
        page->selection().toggle(rows[0].filePath);
        // Indexes 0 and 3 both give folder 0 (i % 3), so the two picked photos share the "Holiday
        // 2021" group.
        page->selection().toggle(rows[3].filePath);
        page->openDetails(rows[0]);
        test::settleForShot(window.get());
        QTRY_VERIFY_WITH_TIMEOUT(page->thumbs().pendingLoads() == 0, 5000);
        // The preview's pictures are waited for separately from the thumbnails, and there may be
        // no preview at all. A failed decode also ends the wait.
        if (views::PicturePreview* preview = page->detailsPanel()->preview())
            for (auto* picture : preview->findChildren<views::DecodedPictureView*>())
                QTRY_VERIFY_WITH_TIMEOUT(picture->loaded() || picture->failed(), 5000);
        test::saveShot(window.get(), QStringLiteral("home_list_details"), frame);
        page->chooseKind(QStringLiteral("HomeVideo"));
        // Picked, so the selection row shows its actions with Organize….
        page->selection().toggle(rows.last().filePath);
        test::saveShot(window.get(), QStringLiteral("home_videos"), frame);
        // No sample row has this media type, which is what brings up the empty page.
        page->chooseKind(QStringLiteral("Music"));
        test::saveShot(window.get(), QStringLiteral("home_music_empty"), frame);

        // This stack dialog is declared after the window and so destroyed before it. A Qt parent
        // that went first would delete its child too, and the dialog would be destroyed twice.
        PictureViewerDialog viewer({}, {rows[0].filePath, rows[1].filePath}, {}, 0, window.get());
        viewer.resize(int(frame.size.width() * 0.92), int(frame.size.height() * 0.92));
        viewer.show();
        QTRY_VERIFY_WITH_TIMEOUT(viewer.picture()->isLoaded(), 5000);
        test::saveShot(&viewer, QStringLiteral("home_viewer"), frame);
        viewer.close();

        PhotoCompareDialog compare(rows[0], rows[1], {}, window.get());
        compare.resize(int(frame.size.width() * 0.94), int(frame.size.height() * 0.94));
        compare.show();
        // Each pane loads its own picture, so both must be ready before the shot.
        QTRY_VERIFY_WITH_TIMEOUT(compare.pane(0)->picture()->isLoaded() && compare.pane(1)->picture()->isLoaded(),
                                 5000);
        test::saveShot(&compare, QStringLiteral("home_compare"), frame);
        compare.close();

        ConvertPhotosDialog convert(nullptr, {rows[0].filePath, rows[1].filePath},
                                    {{QStringLiteral("An animated GIF converts its first frame."), false}}, {},
                                    window.get());
        convert.selectPreset(QStringLiteral("custom"));
        // At most 720 wide, with a 40 pixel allowance on small frames: a 1280 wide frame gives
        // 720, a 600 wide one 560.
        convert.resize(std::min(720, frame.size.width() - 40), frame.size.height() - 40);
        convert.show();
        test::saveShot(&convert, QStringLiteral("home_convert"), frame);
        convert.close();
    });
}

}  // namespace
}  // namespace pel::home

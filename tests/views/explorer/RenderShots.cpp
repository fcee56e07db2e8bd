// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Library Explorer with bars, a pie and its empty state to PNG for
// a person to look at (PEL_SHOTS_DIR); compares nothing.

#include "views/explorer/ui/LibraryExplorerPanel.h"

#include "media/pictures/ThumbnailService.h"
#include "views/explorer/ui/FileDrillControls.h"
#include "views/explorer/ui/FileTableDialog.h"
#include "views/tiles/ui/MediaTileViews.h"
#include "views/library/ui/ItemDetailsPane.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "core/ui/UiScaleScope.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"
#include "views/charts/ui/BarChartCard.h"

#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

// Builds widgets on made-up data, brings them to a settled state and saves pictures of them for
// each frame that forEachShotFrame hands over. The episode rows below feed the explorer panel and
// the file table, while the tile test writes its own pictures to disk and the send dialog needs
// nothing but paths. Widgets load, lay out and animate through the event loop, so each test waits
// for exposure or for loading, settles, and then saves. The widgets of one frame are gone before
// the next frame builds its own.
QList<db::LibraryEpisode> sampleEpisodes()
{
    const QStringList shows = {"Lost", "Severance", "The Expanse", "Dark", "Fargo", "Chernobyl"};
    const QStringList resolutions = {"1080p", "720p", "4K", "1080p", "480p", "1080p"};
    QList<db::LibraryEpisode> out;
    // Show s gets 12 - s episodes, so the groups differ in size: 12, 11, 10, 9, 8 and 7, which
    // makes 57 rows. By resolution, 1080p collects Lost, Dark and Chernobyl, 12 + 9 + 7 = 28 rows.
    for (int s = 0; s < shows.size(); ++s)
        for (int e = 0; e < 12 - s; ++e) {
            db::LibraryEpisode r;
            r.showName = shows[s];
            r.fileName = QStringLiteral("%1.S01E%2.mkv").arg(shows[s]).arg(e + 1);
            r.filePath = QStringLiteral("/tv/") + r.fileName;
            r.extension = QStringLiteral("mkv");
            r.resolution = resolutions[s];
            r.videoCodec = s % 2 ? QStringLiteral("hevc") : QStringLiteral("h264");
            // Sizes grow by show from 700 MiB to 700 + 5 * 150 = 1450 MiB, so the shows differ by
            // size as well as by count.
            r.fileSize = qint64(700 + s * 150) * 1048576;
            r.integrityStatus = QStringLiteral("ok");
            r.qualityVerdict = QStringLiteral("good");
            out << r;
        }
    return out;
}

TEST(RenderShots, LibraryExplorer)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Q_UNUSED(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // A fresh data folder for each frame, so nothing the panel stores there in one frame can
        // change how the next one looks.
        test::TempDir data;
        LibraryExplorerLinks links;
        links.appDataDirectory = data.path();
        LibraryExplorerPanel panel(links);
        panel.setAutoFillBackground(true);
        panel.resize(frame.size);
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        // The views are read after the panel is shown; the rows wait for that, so the pictures are
        // taken of a panel that has finished starting up.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel.viewsRead(); }, 5000));
        panel.setRows(sampleEpisodes(), {});
        // The bars grow in when they change; the picture shows them grown.
        if (auto* growing = panel.barChart()->findChild<QVariantAnimation*>()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return growing->state() == QAbstractAnimation::Stopped; }, 2000));
        }
        test::settleForShot(&panel);
        EXPECT_TRUE(test::saveShot(&panel, QStringLiteral("explorer_bars"), frame));
        // The same panel is changed step by step: the pie replaces the bars, then a search text
        // that occurs in none of the sample rows empties it. Each picture therefore depends on the
        // calls before it.
        panel.setGroupBy(QStringLiteral("showName"));
        panel.setChartType(QStringLiteral("pie"));
        test::settleForShot(&panel);
        EXPECT_TRUE(test::saveShot(&panel, QStringLiteral("explorer_pie"), frame));
        panel.setSearchQuery(QStringLiteral("nothing"));
        test::settleForShot(&panel);
        EXPECT_TRUE(test::saveShot(&panel, QStringLiteral("explorer_empty"), frame));
    });
}

TEST(RenderShots, FileTableWithDetails)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Q_UNUSED(dir);
    QList<db::LibraryEpisode> episodes = sampleEpisodes();
    for (int i = 0; i < episodes.size(); ++i) {
        episodes[i].season = 1;
        // Numbers run from 1 to 12 and start again: row 0 gives 1, row 11 gives 12, row 12 gives
        // 1.
        episodes[i].episode = i % 12 + 1;
        // Replaces the flat path with one folder per show, such as /tv/Lost/Season
        // 01/Lost.S01E1.mkv, so the dialog has six folders to choose from. Reading showName
        // through * relies on sampleEpisodes having set it on each row.
        episodes[i].filePath = QStringLiteral("/tv/%1/Season 01/%2").arg(*episodes[i].showName, episodes[i].fileName);
        episodes[i].addedAt = QDateTime(QDate(2024, 3, 7), QTime(12, 0));
    }
    MediaTrack audio;
    audio.kind = QStringLiteral("audio");
    audio.codec = QStringLiteral("eac3");
    audio.channels = 6;
    audio.language = QStringLiteral("eng");
    audio.isDefault = true;
    MediaTrack subs;
    subs.kind = QStringLiteral("subtitle");
    subs.codec = QStringLiteral("subrip");
    subs.language = QStringLiteral("spa");
    TrackInventory tracks;
    tracks.tracks = {audio, subs};
    episodes[0].tracksJson = tracks.toJson();
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        QWidget host;
        host.resize(frame.size);
        host.show();
        FileTableDialog dialog(QStringLiteral("Resolution: 1080p"), episodes, {}, &host);
        // The dialog never gets larger than the frame: a frame 800 wide gives 800, one 1400 wide
        // gives 1050.
        dialog.resize(std::min(1050, frame.size.width()), std::min(700, frame.size.height()));
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.sortBy(QStringLiteral("name"));
        dialog.chooseFolder(0);
        dialog.showDetails(0);
        test::settleForShot(&dialog);
        EXPECT_TRUE(test::saveShot(&dialog, QStringLiteral("file_table_details"), frame));
    });
}

TEST(RenderShots, MediaTiles)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Q_UNUSED(dir);
    test::TempDir pictures;
    QStringList paths;
    const QList<QColor> colours = {QColor(0xE0, 0x6C, 0x3C), QColor(0x3C, 0x8C, 0xE0), QColor(0x5C, 0xB8, 0x5C),
                                   QColor(0xB0, 0x5C, 0xC8)};
    // Four plain pictures that are easy to tell apart: the circle shrinks from a radius of 150 to
    // 90 and takes the next picture's background colour, with the last one wrapping round to the
    // first.
    for (int i = 0; i < 4; ++i) {
        QImage image(640, 420, QImage::Format_RGB32);
        image.fill(colours[i]);
        QPainter p(&image);
        p.setBrush(colours[(i + 1) % 4]);
        p.drawEllipse(QPoint(320, 210), 150 - i * 20, 150 - i * 20);
        p.end();
        paths << pictures.filePath(QStringLiteral("photo%1.jpg").arg(i));
        image.save(paths.last(), "JPG");
    }
    // Exists under a picture's name but holds no picture data, which is a different failure from
    // gone.png below, a file that is never written.
    const QString damaged = pictures.write(QStringLiteral("damaged.png"), QByteArray("not a picture"));
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        ThumbnailService::Setup setup;
        setup.appDataDirectory = [&pictures]() -> std::optional<QString> {
            return pictures.filePath(QStringLiteral("data"));
        };
        setup.hasSpace = [](QString) -> QCoro::Task<bool> { co_return true; };
        // Declared in the order they lean on each other: images points at thumbnails, and sources
        // points at images. The widgets use both, so they have to be deleted before this callback
        // ends.
        ThumbnailService thumbnails{setup};
        TileImages images{TileImages::Services{&thumbnails, nullptr, nullptr}};
        MediaTileSources sources{&images, nullptr, nullptr};
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        auto* row = new QHBoxLayout;
        row->addWidget(new PictureThumbnail(sources, paths[0], PictureRoute::builtIn, {}, 64));
        row->addWidget(new PictureThumbnail(sources, damaged, PictureRoute::builtIn, {}, 64));
        row->addWidget(new PictureThumbnail(sources, pictures.filePath(QStringLiteral("gone.png")),
                                            PictureRoute::builtIn, {}, 64));
        QList<StackItem> stack;
        for (const QString& p : paths)
            stack << StackItem{QStringLiteral("Image"), p};
        row->addWidget(new ThumbnailStack(sources, stack));
        row->addWidget(new PosterTile(std::nullopt, {}, QStringLiteral("folder"), 96));
        row->addWidget(new PosterTile(paths[1], {}, {}, 96));
        row->addStretch(1);
        column->addLayout(row);
        QStandardItemModel model;
        // Two hundred tiles share four files, so the wall is long enough to fill the window while
        // there is little to decode.
        for (int i = 0; i < 200; ++i) {
            auto* item = new QStandardItem(QStringLiteral("Holiday %1.jpg").arg(i + 1));
            item->setData(paths[i % 4], MediaTilePathRole);
            item->setData(QStringLiteral("Image"), MediaTileKindRole);
            model.appendRow(item);
        }
        auto* wall = new MediaTileWall(&images, 96);
        wall->setModel(&model);
        column->addWidget(wall, 1);
        QWidget* window = test::showInShotWindow(page, frame.size);
        // Each poll asks for a new paint and runs the event loop, then checks that loading has
        // ended. An idle service is not enough, since it is also idle before anything was asked
        // for; hence the checks on started loads, on held paths and on the fourth photo. That
        // photo's request must carry the same decode side as the wall's own, so it is worked out
        // from the wall's scale and pixel ratio.
        const auto loaded = [&] {
            wall->viewport()->update();
            page->update();
            test::settleForShot(window);
            return !thumbnails.busy() && images.loadsStarted() > 4 && !wall->heldPaths().isEmpty() &&
                   images.state(TileImageRequest{
                       paths[3], PictureRoute::builtIn, false,
                       thumbnailDecodeSide(uiScaleOf(wall).dimension(96), wall->devicePixelRatioF())}) ==
                       TileImageState::ready;
        };
        // An expectation rather than an assertion, so a timeout still saves a picture and still
        // reaches the delete below.
        EXPECT_TRUE(QTest::qWaitFor(loaded, 5000));
        test::settleForShot(window);
        EXPECT_TRUE(test::saveShot(window, QStringLiteral("media_tiles"), frame));
        // Takes the page and its tiles down while the model, the images and the thumbnail service
        // they point at are still alive.
        delete window;
    });
}

TEST(RenderShots, SendFiles)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Q_UNUSED(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        QWidget host;
        host.resize(frame.size);
        host.show();
        QStringList paths;
        // Three episodes to a show: i = 0 gives Show 1 S01E01 and i = 13 gives Show 5 S01E02. The
        // first arg fills both %1 places, and the long names show how the dialog copes with wide
        // rows.
        for (int i = 0; i < 14; ++i)
            paths << QStringLiteral("/media/tv/Show %1/Season 01/Show %1 - S01E0%2 - A rather long episode title.mkv")
                         .arg(i / 3 + 1)
                         .arg(i % 3 + 1);
        SendFilesDialog dialog(paths, &host);
        // Positions 2 and 5 are the third episodes of Show 1 and Show 2, so the picture has rows
        // that are not chosen among the others.
        dialog.setChosen(2, false);
        dialog.setChosen(5, false);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        test::settleForShot(&dialog);
        EXPECT_TRUE(test::saveShot(&dialog, QStringLiteral("send_files"), frame));
    });
}

}  // namespace
}  // namespace pel::views

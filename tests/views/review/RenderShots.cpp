// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the fix-match dialog and the Needs review tab to PNG for a person to
// look at (PEL_SHOTS_DIR); compares nothing.
#include "tests/support/RenderShots.h"
#include "tests/views/review/ReviewWorld.h"

#include "core/ui/KitControls.h"
#include "views/review/ReviewQueueWatch.h"
#include "views/review/ui/NamePickerDialog.h"
#include "views/review/ui/NeedsReviewTab.h"

#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace pel;
using namespace pel::views;
using namespace pel::reviewtest;

namespace {

// Shapes one search result the way the tests hand it to the service: the id goes in as a string,
// and an empty overview is still written as a key, so the third film below tests a result without
// summary text.
Json filmRecordForShots(qint64 id, const std::string& name, const std::string& year, const std::string& overview)
{
    Json r = Json::object();
    r["tvdb_id"] = std::to_string(id);
    r["name"] = name;
    r["year"] = year;
    r["overview"] = overview;
    return r;
}

}  // namespace

TEST(RenderShots, FixMatchDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    ReviewWorld w;
    w.service.setSearch("Arrival", Json::array({filmRecordForShots(1, "Arrival", "2016",
                                                                   "A linguist works with the military "
                                                                   "to talk to visitors."),
                                                filmRecordForShots(2, "The Arrival", "1996",
                                                                   "A radio astronomer hears a "
                                                                   "signal."),
                                                filmRecordForShots(3, "Arrival of a Train", "1896", "")}));
    {
        Json withPoster =
            filmRecordForShots(1, "Arrival", "2016", "A linguist works with the military to talk to visitors.");
        // Only this record gets a picture address. Its file name is what the posterBytes link
        // further down compares against, so a rename here needs the same rename there or the wait
        // for one shown poster times out.
        withPoster["image_url"] = "https://art.example/arrival.png";
        w.service.setSearch(
            "Arrival",
            Json::array({withPoster, filmRecordForShots(2, "The Arrival", "1996", "A radio astronomer hears a signal."),
                         filmRecordForShots(3, "Arrival of a Train", "1896", "")}));
    }
    // The row is passed without a year although its folder and file name both carry 2016.
    const db::LibraryMovie film = w.addMovie(QStringLiteral("/media/films/Arrival (2016)/Arrival.2016.2160p.mkv"),
                                             QStringLiteral("Arrival"), std::nullopt, 1234);
    const db::LibraryEpisode ep = w.addEpisode(QStringLiteral("/media/tv/Severance/Season 1/severance.s01e03.mkv"),
                                               QStringLiteral("Severance"), 1, 3, 371980);
    const db::LibraryMediaItem clip =
        w.addHomeVideo(QStringLiteral("/media/home/Arrival/Arrival.mp4"), QStringLiteral("In a Home media folder."));
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // Each name both picks the subject and ends the name of the saved picture. "offline" has
        // no branch of its own: it falls through to the movie subject and differs from "film" only
        // in the online flag.
        for (const char* which : {"film", "offline", "episode", "home_video"}) {
            // Assigned on every pass and before the dialog is built, so the offline pass can't
            // leak into the episode and home video passes that follow it.
            w.online = QLatin1String(which) != QLatin1String("offline");
            auto* host = new QWidget;
            QWidget* window = test::showInShotWindow(host, frame.size);
            FixMatchSubject s;
            if (QLatin1String(which) == QLatin1String("episode")) {
                s.kind = FixMatchKind::episode;
                s.episode = ep;
            } else if (QLatin1String(which) == QLatin1String("home_video")) {
                s.kind = FixMatchKind::homeVideo;
                s.homeVideos = {clip};
            } else {
                s.kind = FixMatchKind::movie;
                s.film = film;
            }
            FixMatchDialogLinks links = w.links();
            // The world is captured by reference, which holds because each dialog is deleted at
            // the end of its pass while the world lives until the test returns.
            links.libraryEpisodes = [&w] { return w.episodes(); };
            // The lambda captures nothing and takes the address by value, so the coroutine needs
            // nothing from the dialog's links to stay alive while it runs.
            links.posterBytes = [](QString url) -> QCoro::Task<std::optional<QByteArray>> {
                // A plain poster-shaped picture for the first result only.
                if (!url.endsWith(QLatin1String("arrival.png")))
                    co_return std::nullopt;
                // Painted and encoded in memory, so the dialog receives PNG bytes without any
                // network or picture file.
                QImage image(68, 100, QImage::Format_RGB32);
                image.fill(QColor(40, 70, 110));
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
                co_return png;
            };
            auto* dialog = new FixMatchDialog(links, s, window);
            dialog->show();
            // Results and posters arrive asynchronously, so a shot taken at once could show an
            // empty list. Three is the number of records given to setSearch and one the number of
            // them with a picture. EXPECT is used so that a timeout fails the test but still saves
            // the shot and frees the widgets.
            if (w.online && (s.kind == FixMatchKind::movie || s.kind == FixMatchKind::homeVideo)) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->resultList()->count() == 3; }, 5000));
                EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->resultPostersShown() == 1; }, 5000));
                dialog->selectResult(0);
            }
            test::settleForShot(dialog);
            test::saveShot(dialog, QStringLiteral("fix_match_") + QString::fromLatin1(which), frame);
            // The dialog is a child of the window and has to go first. Deleting the window first
            // would already destroy the dialog, and the second delete would then hit freed memory.
            delete dialog;
            delete window;
        }
    });
}

TEST(RenderShots, NeedsReviewTab)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    ReviewWorld w;
    QTemporaryDir data;
    // The store asks for its folder through this callback, so the temporary folder is declared
    // before it and outlives it. Being new and empty, the folder holds no earlier dismissals that
    // could shorten the queue.
    ReviewDismissalStore store([&data] { return data.path(); });
    // Four files of one show, s01e01 to s01e04, so that they form the group which is toggled by
    // its key below.
    for (int i = 1; i <= 4; ++i)
        w.addEpisode(QStringLiteral("/media/tv/Lost Things/Season 1/lost.things.s01e0%1.mkv").arg(i),
                     QStringLiteral("Lost Things"), 1, i, 5, QStringLiteral("Matched"), 30 + i);
    db::LibraryEpisode noName =
        w.addEpisode(QStringLiteral("/media/tv/Holiday Videos/Season 2/clip 04.mkv"), QString(), 2, std::nullopt);
    noName.resolution = QStringLiteral("1080p");
    noName.videoCodec = QStringLiteral("h264");
    noName.audioCodec = QStringLiteral("aac");
    noName.audioChannels = 2;
    noName.bitrateKbps = 8200;
    noName.frameRate = 29.97;
    // addEpisode returned a copy of a row it had stored, so the media facts set on that copy reach
    // the database only through this write, which must come before the watch starts reading.
    await(w.database().upsertLibraryEpisode(noName));
    w.addMovie(QStringLiteral("/media/films/Dune Part Two (2024)/Dune.Part.Two.2024.mkv"),
               QStringLiteral("Dune Part Two"), QStringLiteral("2024"));
    w.addMovie(QStringLiteral("/media/films/Heat/heat.mkv"), QStringLiteral("Heat"), QStringLiteral("1995"));
    ReviewQueueWatch watch(w.database(), &store);
    watch.start();
    // Seven is four episodes of Lost Things, one clip without a show name and two films. ASSERT
    // stops the test here because the code below reads rows by index and needs a filled queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.count() == 7 && !watch.queue().loading; }, 5000));
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        NeedsReviewLinks links;
        links.queue = &watch;
        links.fixMatch = w.links();
        // The actions are answered without touching a file: sending reports the number of paths it
        // was given, and revealing reports success.
        links.sendToSortbay = [](QStringList paths) -> QCoro::Task<int> { co_return int(paths.size()); };
        links.revealInFileManager = [](QString) -> QCoro::Task<bool> { co_return true; };
        auto* tab = new NeedsReviewTab(links);
        QWidget* window = test::showInShotWindow(tab, frame.size);
        // The key is the section, a bar and the show name in lower case, so "Lost Things" becomes
        // "tv|lost things".
        tab->toggleGroup(QStringLiteral("tv|lost things"));
        tab->list()->selectionModel()->select(tab->model()->index(1), QItemSelectionModel::Select);
        // Row 1 must be a file and not a group heading, because its item is read for the path.
        tab->clickRow(tab->model()->entry(1).item->path, Qt::ControlModifier, 0);
        test::saveShot(window, QStringLiteral("needs_review"), frame);
        // Opened after the first shot, so one window yields the list alone and then the list with
        // the panel. This item was given the codec, bitrate and frame rate above.
        tab->openItem(noName.filePath);
        test::saveShot(window, QStringLiteral("needs_review_panel"), frame);
        delete window;
    });
}

TEST(RenderShots, NamePickerDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    // The last title has no language, so the list is also drawn for an entry where that value is
    // missing.
    const AlternativeTitles titles{
        QStringLiteral("Money Heist"),
        {AlternativeTitle{QStringLiteral("La casa de papel"), QStringLiteral("original"), QStringLiteral("spa")},
         AlternativeTitle{QStringLiteral("Haus des Geldes"), QStringLiteral("alias"), QStringLiteral("deu")},
         AlternativeTitle{QStringLiteral("The Paper House"), QStringLiteral("alias"), std::nullopt}}};
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const char* which : {"titles", "unverified_offline"}) {
            // One flag drives the whole scenario: "titles" is an online show whose list is waited
            // for, the other an offline movie with a verification reason.
            const bool listed = QLatin1String(which) == QLatin1String("titles");
            auto* host = new QWidget;
            QWidget* window = test::showInShotWindow(host, frame.size);
            NamePickerConfig c;
            c.subject.kind = listed ? QStringLiteral("show") : QStringLiteral("movie");
            c.subject.serviceName = QStringLiteral("Money Heist");
            c.subject.tvdbId = 327417;
            // Equals the first alternative title in both name and kind, so the current choice is
            // also one of the listed rows.
            c.current = CurrentChosenName{QStringLiteral("La casa de papel"), QStringLiteral("original")};
            c.online = listed;
            // The titles are read from the lambda's own copy. There is no co_await before the
            // return; adding one would make the coroutine depend on the lambda still existing when
            // it resumes.
            c.titlesLoader = [titles]() -> QCoro::Task<std::optional<AlternativeTitles>> { co_return titles; };
            c.save = [](TitleChoice) -> QCoro::Task<NameChangeResult> { co_return NameChangeResult{}; };
            if (!listed)
                c.verificationReasons = {QStringLiteral("the file says 2017, the match says 2019")};
            auto* dialog = new NamePickerDialog(c, window);
            dialog->show();
            // Without this wait the shot could show the list before its titles arrive. The offline
            // pass doesn't wait for them.
            if (listed) {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return dialog->titlesState() == NamePickerDialog::TitlesState::loaded; }, 5000));
            }
            test::settleForShot(dialog);
            test::saveShot(dialog, QStringLiteral("name_picker_") + QString::fromLatin1(which), frame);
            delete dialog;
            delete window;
        }
    });
}

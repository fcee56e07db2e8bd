// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Subtitle Manager to PNG for a person to look at
// (PEL_SHOTS_DIR); compares nothing.

#include "core/ui/KitControls.h"
#include "subtitles/manager/ui/SubtitleManagerScreen.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Builds Subtitle Manager pages from made-up library data, brings them to a chosen state and saves
// them as pictures. Each test fills a fresh database for each shot frame, adds scripted callbacks
// where the page needs them, shows the screen at that frame's size, waits for the rows to load and
// then takes the shot. The database is declared before the window, so the window is destroyed
// first and the screen does not outlive the database it points to. shotVerdict supplies canned
// verdicts for the episode check, and a mismatch also names season 1, episode 3 as detected.
VerifyResult shotVerdict(bool mismatch, double confidence, const char* method = "phase1_keywords")
{
    VerifyResult r;
    r.method = QString::fromUtf8(method);
    r.mismatch = mismatch;
    r.confidence = confidence;
    if (mismatch) {
        r.detectedSeason = 1;
        r.detectedEpisode = 3;
        r.episodeTitle = QStringLiteral("The Third");
    }
    return r;
}

TEST(RenderShots, SubtitleManagerEpisodeVerify)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    Q_UNUSED(folder);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        dbtest::StartupDatabase database;
        test::TempDir dir;
        QList<qint64> ids;
        for (int i = 1; i <= 4; ++i) {
            // The pattern writes the leading zero itself, so i = 1 gives S01E01. It suits
            // single-digit episode numbers only.
            db::LibraryEpisode e =
                dbtest::libraryEpisode(dir.write(QStringLiteral("Harbour Lights S01E0%1.mkv").arg(i), "v"));
            e.showName = QStringLiteral("Harbour Lights");
            e.season = 1;
            e.episode = i;
            e.episodeTitle = QStringLiteral("Episode %1").arg(i);
            // Kept in insertion order, so ids[0] is episode 1. The verdicts below are keyed by
            // these ids.
            ids << test::await(database->upsertLibraryEpisode(e));
        }
        SubtitleManagerLinks links;
        links.database = database.database.get();
        // Three outcomes for four episodes: a match, a mismatch and a check without data. ids[3]
        // has no entry, so the callback below answers nullopt for it.
        QHash<qint64, VerifyResult> results{{ids[0], shotVerdict(false, 0.42)},
                                            {ids[1], shotVerdict(true, 0.45)},
                                            {ids[2], shotVerdict(false, 0, "no_data")}};
        results[ids[2]].reason = QStringLiteral(
            "No episode list for this show — PEL compares subtitle dialogue "
            "against episode synopses from your media server.");
        // The verdicts are captured by value, so the callback keeps its own copy and does not
        // refer to the local hash.
        links.episodeVerify.verifyEpisode = [results](qint64 id) -> QCoro::Task<std::optional<VerifyResult>> {
            if (!results.contains(id))
                co_return std::nullopt;
            co_return results.value(id);
        };
        auto* screen = new SubtitleManagerScreen(links);
        std::unique_ptr<QWidget> window(test::showInShotWindow(screen, frame.size));
        screen->tabButtons().last()->click();
        EpisodeVerifyTab* tab = screen->episodeVerifyTab();
        // A failed ASSERT inside this lambda returns from the lambda only, which ends the current
        // frame before a half-loaded page is saved.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->model()->rowCount() == 4; }, 5000));
        // Awaited, so the run over all four rows has ended before the picture is taken.
        test::await(tab->verifyEpisodes(tab->model()->rows()));
        tab->list()->setCurrentIndex(tab->model()->index(0));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("subtitle_manager_episode_verify"), frame));
    });
}

TEST(RenderShots, SubtitleManagerAudioSync)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    Q_UNUSED(folder);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        dbtest::StartupDatabase database;
        test::TempDir dir;
        // Writes a video and a matching sidecar, records both on one episode and returns its
        // database id. For season 2, number 1 the base name becomes "Alpine Station S02E01".
        const auto add = [&](const QString& show, int season, int number) {
            const QString name = show + QStringLiteral(" S0%1E0%2").arg(season).arg(number);
            db::LibraryEpisode e = dbtest::libraryEpisode(dir.write(name + QStringLiteral(".mkv"), "v"));
            e.showName = show;
            e.season = season;
            e.episode = number;
            e.hasSubtitle = true;
            e.subtitlePath = dir.write(name + QStringLiteral(".en.srt"), "1\n");
            return test::await(database->upsertLibraryEpisode(e));
        };
        QList<qint64> ids;
        for (int i = 1; i <= 4; ++i)
            ids << add(QStringLiteral("Harbour Lights"), 1, i);
        // The fifth row, from a second show and season. The wait further down counts on exactly
        // five.
        ids << add(QStringLiteral("Alpine Station"), 2, 1);
        SubtitleManagerLinks links;
        links.database = database.database.get();
        // FFmpeg present, no model, offline, and a GPU that crashed once.
        links.prerequisites.check = []() -> QCoro::Task<GenerationReadiness> {
            co_return GenerationReadiness{true, false, false};
        };
        links.prerequisites.enableOnlineMode = []() -> QCoro::Task<> { co_return; };
        // One crash with one blocked backend brings the "switched off" banner. A count of two
        // would bring the "generation is paused" one instead.
        links.readSpeechGuard = []() -> QCoro::Task<GuardState> {
            GuardState g;
            g.crashCount = 1;
            g.blocked = {WhisperBackend::vulkan};
            co_return g;
        };
        links.resetSpeechGuard = []() -> QCoro::Task<> { co_return; };
        links.rescan = []() -> QCoro::Task<SubtitleRescanCounts> { co_return SubtitleRescanCounts{}; };
        links.generate = [](QPointer<QWidget>) -> QCoro::Task<> { co_return; };
        auto* screen = new SubtitleManagerScreen(links);
        std::unique_ptr<QWidget> window(test::showInShotWindow(screen, frame.size));
        AudioSyncTab* tab = screen->audioSyncTab();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->items().size() == 5; }, 5000));
        // Puts a finished analysis straight into the tab's results, so no audio is analysed. The
        // paths are copied from the row with the same id, which is why the rows must be loaded
        // first; an id without a row would leave them empty.
        const auto result = [&](qint64 id, double offset, double confidence) {
            AudioSyncResult r;
            for (const SyncCheckItem& row : tab->items())
                if (row.id == id) {
                    r.subtitlePath = row.subtitlePath;
                    r.videoPath = row.videoPath;
                }
            r.suggestedOffset = offset;
            r.confidence = confidence;
            r.matchedPairs = 31;
            r.totalSpeechOnsets = 120;
            // Comparing a double with zero is exact here because the callers pass literals.
            if (confidence == 0)
                r.note = QStringLiteral("No speech segments detected");
            // The key joins the kind "episode" with the id, so a result stored under another kind
            // would not belong to this row.
            tab->results().insert(indexedKey(QStringLiteral("episode"), id), r);
        };
        // A clear offset, a failed analysis and a low-confidence one. ids[3] and ids[4] get no
        // result, so the picture also has rows not yet analysed.
        result(ids[0], 2.4, 0.87);
        result(ids[1], 0, 0);
        result(ids[2], 1.1, 0.42);
        // The scripted check reports no model while offline, which by itself leaves the tab unable
        // to analyse, so readiness is set by hand.
        tab->setReady(true);
        tab->list()->setCurrentIndex(tab->model()->index(2));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("subtitle_manager_audio_sync"), frame));
        // The second picture reuses the same screen and the results inserted above; only the tab
        // changes.
        screen->tabButtons()[2]->click();
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("subtitle_manager_batch_sync_check"), frame));
    });
}

TEST(RenderShots, SubtitleManagerReviewQueue)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    Q_UNUSED(folder);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        dbtest::StartupDatabase database;
        const char* const names[] = {"Harbour Lights S01E01.mkv", "Harbour Lights S01E02.mkv",
                                     "Alpine Station (2019).mkv"};
        int n = 0;
        for (const char* name : names) {
            db::SubtitleReviewItem item;
            item.videoPath = QStringLiteral("/library/") + QString::fromUtf8(name);
            item.videoFileName = QString::fromUtf8(name);
            // The third item carries 800 characters without a line break instead of real cues.
            // That is past the length at which reviewItemPreview still returns a text.
            item.subtitleContent = n == 2 ? QString(800, u'x')
                                          : QStringLiteral(
                                                "1\n00:00:01,000 --> 00:00:03,200\nWhere were you last night?\n\n"
                                                "2\n00:00:03,400 --> 00:00:05,000\nOut.\n");
            item.format = QStringLiteral("srt");
            // The second item has the language "unknown", which the card words as detected from
            // the audio.
            item.language = n == 1 ? QStringLiteral("unknown") : QStringLiteral("en");
            // Without this id the card says "Downloaded" instead of "Generated", so the third item
            // shows the other wording.
            if (n != 2)
                item.providerFileId = QStringLiteral("tessaly:x.srt|sha256=") + QString(64, u'0');
            // A fixed time keeps the date in the picture the same from run to run.
            item.downloadedAt = QDateTime(QDate(2026, 12, 18), QTime(21, 4, 9));
            item.status = QStringLiteral("Pending");
            test::await(database->saveRecord(item, db::InsertMode::Plain));
            ++n;
        }
        SubtitleManagerLinks links;
        links.database = database.database.get();
        auto* screen = new SubtitleManagerScreen(links);
        std::unique_ptr<QWidget> window(test::showInShotWindow(screen, frame.size));
        ReviewQueueTab* tab = screen->reviewQueueTab();
        // No tab is clicked first: with pending items waiting, the page opens on the review queue
        // by itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->model()->rowCount() == 3; }, 5000));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("subtitle_manager_review_queue"), frame));
    });
}

}  // namespace
}  // namespace pel

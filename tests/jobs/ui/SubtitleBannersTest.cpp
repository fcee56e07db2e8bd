// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "jobs/ui/SubtitleBanners.h"
#include "subtitles/generation/SubtitleGenJobStore.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pel {
namespace {

// Tests the banner for unfinished subtitle jobs in the database, a single row of it, and the
// banner that sums up the generation queue. The fixture joins a real database, job store and
// queue, while opening the jobs dialog and confirming a cancellation are replaced by recorders.
// For the paused jobs, a test writes rows to the store and waits until the banner's live query has
// delivered them. The generation banner is handed queue states directly, so its texts can be
// checked without running a job.
class SubtitleBannersTest : public ::testing::Test {
protected:
    // Must stay first: the store and the queue are initialised from it, and queueLinks() already
    // takes its address during construction.
    dbtest::StartupDatabase database;
    SubtitleGenJobStore store{*database};
    SubtitleGenQueue queue{queueLinks()};
    // One inner list for each request to cancel, whatever the answer was.
    QList<QList<qint64>> cancelAsked;
    bool cancelAnswer = true;
    int dialogsOpened = 0;

    // No speech model: a job the queue takes up fails at once.
    SubtitleGenQueueLinks queueLinks()
    {
        SubtitleGenQueueLinks l;
        l.database = &*database;
        l.service = []() -> QCoro::Task<SubtitleGenService*> { co_return nullptr; };
        l.asrProfiles = [] { return QList<ModelProfile>(); };
        return l;
    }
    // Links for both banners, with fakes that act on this fixture's counters and store.
    SubtitleBannerLinks links()
    {
        SubtitleBannerLinks l;
        l.database = &*database;
        l.queue = &queue;
        l.openJobsDialog = [this](QWidget*) { ++dialogsOpened; };
        l.cancelPausedJobs = [this](QWidget*, QList<qint64> ids) -> QCoro::Task<bool> {
            cancelAsked << ids;
            // The refusal returns before the store is touched, which is what a user choosing to
            // keep the jobs would cause.
            if (!cancelAnswer)
                co_return false;
            // Marks the jobs in the real store, so the banner loses its rows through its query and
            // not through the fake.
            for (const qint64 id : ids)
                co_await store.markCancelled(id);
            co_return true;
        };
        return l;
    }
    // Creates a job and then forces its status, without the queue taking any part.
    qint64 storedJob(const QString& path, const QString& status)
    {
        const qint64 id = test::await(store.createJob(path, 1, QStringLiteral("whisper-test"), {}, 0)).id;
        test::await(store.setStatus(id, status));
        return id;
    }
    // Waits for the banner's live query to deliver `rows` rows.
    void waitForRows(PausedSubtitleJobsBanner& banner, int rows)
    {
        QSignalSpy redrawn(&banner, &PausedSubtitleJobsBanner::redrawn);
        QElapsedTimer waited;
        waited.start();
        // One redraw may still carry an earlier count, so the rows are checked again after each.
        // The 10 seconds cover the whole wait, and the lower bound of 1 keeps the last timeout
        // positive.
        while (banner.rows().size() != rows && waited.elapsed() < 10000)
            redrawn.wait(int(std::max<qint64>(1, 10000 - waited.elapsed())));
        // A failed ASSERT here leaves this helper but not the test that called it.
        ASSERT_EQ(banner.rows().size(), rows);
    }
};

TEST_F(SubtitleBannersTest, PausedJobsAreListedDismissedAndDismissedAll)
{
    const qint64 a = storedJob(QStringLiteral("/m/A.mkv"), QStringLiteral("paused"));
    const qint64 b = storedJob(QStringLiteral("/m/B.mkv"), QStringLiteral("running"));
    storedJob(QStringLiteral("/m/C.mkv"), QStringLiteral("completed"));
    PausedSubtitleJobsBanner banner(links());
    // The job stored as running is listed too, because this queue does not hold it. The completed
    // one is not.
    waitForRows(banner, 2);
    ASSERT_NE(banner.bar(), nullptr);
    EXPECT_EQ(banner.bar()->title(), QStringLiteral("2 subtitle generation jobs are paused"));
    EXPECT_EQ(banner.rows()[0]->resumeButton()->toolTip(),
              QStringLiteral("Resume — re-runs the job, skipping completed chunks"));

    // "Keep" changes nothing.
    cancelAnswer = false;
    test::await(banner.dismissAll());
    ASSERT_EQ(cancelAsked.size(), 1);
    // Compared as sets, since the order of the ids is not what is tested.
    EXPECT_EQ(QSet<qint64>(cancelAsked[0].begin(), cancelAsked[0].end()), (QSet<qint64>{a, b}));
    EXPECT_EQ(test::await(store.listOpenJobs()).size(), 2);

    // One row's Dismiss marks that job cancelled; the live query drops it.
    test::await(banner.dismiss(a));
    EXPECT_EQ(test::await(store.getJob(a))->status, QStringLiteral("cancelled"));
    // The status is stored at once, but the banner follows when its query runs again.
    waitForRows(banner, 1);
    EXPECT_EQ(banner.bar()->title(), QStringLiteral("One subtitle generation job is paused"));

    cancelAnswer = true;
    test::await(banner.dismissAll());
    EXPECT_EQ(test::await(store.getJob(b))->status, QStringLiteral("cancelled"));
    waitForRows(banner, 0);
    EXPECT_EQ(banner.bar(), nullptr);
    // Without rows the bar is removed and the banner hides, so it takes up no space.
    EXPECT_TRUE(banner.isHidden());
}

// A row is one line: a long status is cut with an ellipsis at the row's
// width, and the whole text stays in its tooltip.
TEST(PausedSubtitleJobRow, ALongStatusIsCutToOneLine)
{
    db::SubtitleGenJob job;
    job.id = 7;
    job.audioPath = QStringLiteral("/media/films/A Long Film Name (2019).mkv");
    job.totalSuperChunks = 12;
    job.status = QStringLiteral("paused after the speech model stopped answering for a long while");
    PausedSubtitleJobRow row(job);
    const QString full = QStringLiteral(
        "A Long Film Name (2019).mkv  ·  12 chunks planned · paused after the speech model stopped answering for a "
        "long while");
    // The row builds its text from the file name without its folder, the planned chunks and the
    // status. text() keeps the whole of it even when less is drawn.
    EXPECT_EQ(row.text()->text(), full);
    EXPECT_EQ(row.text()->toolTip(), full);
    // 360 pixels is too narrow for this text, which forces the cut.
    row.resize(360, row.sizeHint().height());
    row.show();
    // The cut depends on the width the layout gives the label, so the resize has to be processed
    // first.
    QCoreApplication::processEvents();
    const QStringList lines = row.text()->shownLines();
    ASSERT_EQ(lines.size(), 1);
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(lines[0].endsWith(QChar(0x2026))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("A Long Film Name")));
}

TEST_F(SubtitleBannersTest, AJobTheQueueHoldsIsNotListedAndResumeOpensTheJobs)
{
    test::TempDir media;
    const QString video = media.write(QStringLiteral("Film.mkv"), "video");
    const qint64 id = storedJob(video, QStringLiteral("pending"));
    PausedSubtitleJobsBanner banner(links());
    // A pending job is listed as long as the queue does not hold it.
    waitForRows(banner, 1);
    // The queue takes the job up; with no speech model here it fails, and the
    // failed row is no longer unfinished.
    test::await(banner.resume(id));
    EXPECT_EQ(dialogsOpened, 1);
    QSignalSpy idle(&queue, &SubtitleGenQueue::becameIdle);
    // The job may have failed before the spy existed. Waiting for a signal that was already sent
    // would run into the timeout, so idle() is asked first.
    if (!queue.idle()) {
        ASSERT_TRUE(idle.wait(10000));
    }
    waitForRows(banner, 0);
    EXPECT_EQ(test::await(store.getJob(id))->status, QStringLiteral("failed"));
}

TEST_F(SubtitleBannersTest, GenerationBannerFollowsTheQueue)
{
    SubtitleGenerationBanner banner(links());
    // An empty queue leaves nothing to show.
    EXPECT_TRUE(banner.isHidden());
    SubtitleGenQueueState jobs;
    // The order matters, as the steps below change entries by their index.
    for (const SubtitleGenRunStatus s :
         {SubtitleGenRunStatus::completed, SubtitleGenRunStatus::failed, SubtitleGenRunStatus::running}) {
        SubtitleGenQueueEntry e;
        e.status = s;
        jobs << e;
    }
    banner.showJobs(jobs);
    ASSERT_NE(banner.bar(), nullptr);
    EXPECT_EQ(banner.bar()->severity(), NoticeSeverity::Info);
    EXPECT_EQ(banner.bar()->title(), QStringLiteral("Generating subtitles — 1 running"));
    // While something runs, done counts the ended jobs whether they worked or not: one completed
    // and one failed make 2 of 3.
    EXPECT_EQ(banner.detail()->text(), QStringLiteral("2 of 3 done"));
    // Dismissing is not offered while a job is still running.
    EXPECT_EQ(banner.dismissButton(), nullptr);
    banner.viewButton()->click();
    EXPECT_EQ(dialogsOpened, 1);

    // With nothing running, the one failure decides the look: the bar turns into a warning, and
    // failed and completed jobs are counted apart.
    jobs[2].status = SubtitleGenRunStatus::completed;
    banner.showJobs(jobs);
    EXPECT_EQ(banner.bar()->severity(), NoticeSeverity::Warning);
    EXPECT_EQ(banner.detail()->text(), QStringLiteral("1 failed, 2 done"));
    ASSERT_NE(banner.dismissButton(), nullptr);
    ASSERT_NE(banner.viewButton(), nullptr);

    // When all jobs have completed, no message is left and the bar goes away.
    jobs[1].status = SubtitleGenRunStatus::completed;
    banner.showJobs(jobs);
    EXPECT_EQ(banner.bar(), nullptr);
    EXPECT_TRUE(banner.isHidden());
}

}  // namespace
}  // namespace pel

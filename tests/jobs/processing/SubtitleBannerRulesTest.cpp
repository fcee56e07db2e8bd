// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/processing/SubtitleBannerRules.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

using S = SubtitleGenRunStatus;

// Checks which paused subtitle jobs are listed and what the generation banner says for a mix of
// run statuses. Stored jobs are filtered against the ids the queue already runs, then turned into
// row text. The banner is derived from the statuses alone, so queue entries are built with nothing
// else set.
db::SubtitleGenJob storedJob(qint64 id, const QString& status = QStringLiteral("paused"))
{
    db::SubtitleGenJob job;
    job.id = id;
    job.status = status;
    job.audioPath = QStringLiteral("/media/Films/Film %1.mkv").arg(id);
    job.totalSuperChunks = 6;
    return job;
}

SubtitleGenQueueState queueOf(const QList<S>& statuses)
{
    SubtitleGenQueueState out;
    for (const S s : statuses) {
        SubtitleGenQueueEntry e;
        e.status = s;
        out << e;
    }
    return out;
}

TEST(SubtitleBannerRules, PausedJobsLeaveOutWhatTheQueueRuns)
{
    // Job 7 is stored as running but may have no live run behind it. The status text therefore
    // does not decide; job 7 is dropped only when its id is passed as one the queue runs.
    const QList<db::SubtitleGenJob> stored{storedJob(7, QStringLiteral("running")), storedJob(3), storedJob(5)};
    // Before the queue resumes job 7 after a restart, it is listed.
    EXPECT_EQ(pausedJobsToShow(stored, {}).size(), 3);
    const QList<db::SubtitleGenJob> shown = pausedJobsToShow(stored, {7});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].id, 3);
    EXPECT_EQ(shown[1].id, 5);
    // The name is the file part of the audio path and the chunk number is totalSuperChunks.
    EXPECT_EQ(pausedJobRowText(shown[0]), QStringLiteral("Film 3.mkv  ·  6 chunks planned · paused"));
    EXPECT_EQ(pausedJobsBannerTitle(1), QStringLiteral("One subtitle generation job is paused"));
    EXPECT_EQ(pausedJobsBannerTitle(2), QStringLiteral("2 subtitle generation jobs are paused"));
}

TEST(SubtitleBannerRules, GenerationBanner)
{
    struct Case {
        const char* name;
        QList<S> jobs;
        std::optional<GenerationBannerContent> content;
    };
    // While anything is queued or running, both count as running, and a failure counts as done:
    // two active entries and 3 of 5. The failure turns the banner into a warning only after all
    // work has ended. A cancelled run then counts as done, and a done count of zero is left out of
    // the text.
    const std::vector<Case> cases{
        {"no jobs", {}, std::nullopt},
        {"all done", {S::completed, S::completed, S::completed}, std::nullopt},
        {"all cancelled", {S::cancelled}, std::nullopt},
        {"some running",
         {S::completed, S::completed, S::failed, S::queued, S::running},
         GenerationBannerContent{NoticeSeverity::Info, QStringLiteral("Generating subtitles — 2 running"),
                                 QStringLiteral("3 of 5 done"), false}},
        {"finished with a failure",
         {S::completed, S::failed, S::completed},
         GenerationBannerContent{NoticeSeverity::Warning, QStringLiteral("Subtitle generation finished with errors"),
                                 QStringLiteral("1 failed, 2 done"), true}},
        {"only failures",
         {S::failed, S::failed},
         GenerationBannerContent{NoticeSeverity::Warning, QStringLiteral("Subtitle generation finished with errors"),
                                 QStringLiteral("2 failed"), true}},
        {"a failure beside a cancel",
         {S::failed, S::cancelled},
         GenerationBannerContent{NoticeSeverity::Warning, QStringLiteral("Subtitle generation finished with errors"),
                                 QStringLiteral("1 failed, 1 done"), true}},
    };
    // The case name is printed on failure, since the compared values do not say which row of the
    // table they came from.
    for (const Case& c : cases)
        EXPECT_EQ(generationBannerContent(queueOf(c.jobs)), c.content) << c.name;
}

}  // namespace
}  // namespace pel

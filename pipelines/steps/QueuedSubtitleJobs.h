// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The subtitle step's jobs as entries of the application's one generation
// queue: a job is followed through the queue's state, and it is completed
// only once the queue has written its subtitle beside the video.

#include "pipelines/steps/SubtitleStep.h"
#include "subtitles/models/CuratedModels.h"

#include <functional>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}
class InstalledModels;
class SubtitleGenQueue;

struct QueuedSubtitleJobsLinks {
    db::AppDatabase* database = nullptr;
    // The queue once it exists; none yet: nothing can start.
    std::function<SubtitleGenQueue*()> queue;
    // The catalogue's speech profiles; empty (or throwing) before it is loaded.
    std::function<QList<ModelProfile>()> asrProfiles;
    std::function<InstalledModels*()> installed;  // none (or no answer): nothing is installed
};

// The profile a pipeline job runs with: among the speech profiles with a
// pinned download, the one asked for, else the first recommended, else the first.
std::optional<ModelProfile> pipelineSpeechProfile(const QList<ModelProfile>& profiles,
                                                  const std::optional<QString>& profileId);

class QueuedSubtitleJobs final : public PipelineSubtitleJobs {
public:
    explicit QueuedSubtitleJobs(QueuedSubtitleJobsLinks links) : m_links(std::move(links)) {}
    QCoro::Task<qint64> start(QString videoPath, QString language, std::optional<QString> modelProfileId) override;
    Subscription watch(qint64 jobId, std::function<void(const SubtitleJobUpdate&)> onUpdate, StreamEnd onEnd) override;
    QCoro::Task<> cancel(qint64 jobId) override;

private:
    QueuedSubtitleJobsLinks m_links;
};

}  // namespace pel

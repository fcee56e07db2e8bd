// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The subtitle generation step: one on-device generation job per requested
// language that has no subtitle file yet, each followed to its end (the run's
// cancellation polled every 200 ms), the new SRT file recorded beside the
// video. The video and the run's path stay as they were.

#include "pipelines/model/StepAdapters.h"
#include "pipelines/steps/StepFiles.h"

#include "core/types/SubtitleEnums.h"
#include "pipelines/steps/StepEnums.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

struct SubtitleJobUpdate {
    SubtitleGenPhase phase = SubtitleGenPhase::running;
    QString error;        // failed
    QString sidecarPath;  // completed
};

// What the step asks of the generation jobs; the subtitle side builds it.
class PipelineSubtitleJobs {
public:
    // Listening stops when the handle is dropped.
    using Subscription = std::shared_ptr<void>;
    // The stream's end: an error text when it failed, none when it closed.
    using StreamEnd = std::function<void(std::optional<QString> error)>;

    virtual ~PipelineSubtitleJobs() = default;
    // The new job's id; throws with the text the step shows.
    virtual QCoro::Task<qint64> start(QString videoPath, QString language, std::optional<QString> modelProfileId) = 0;
    // The job's updates from now on. An id that is not (or no longer)
    // registered hears one failed update.
    virtual Subscription watch(qint64 jobId, std::function<void(const SubtitleJobUpdate&)> onUpdate,
                               StreamEnd onEnd) = 0;
    virtual QCoro::Task<> cancel(qint64 jobId) = 0;
};

// The text `start` fails with while no speech model can be used.
inline constexpr const char* kNoSpeechModelProfile =
    "No ASR model profile available. Configure one in Settings → AI Models before adding a subtitle_generate step.";

// Whether `language` has a subtitle file beside the video (".<lang>.srt",
// or a bare ".srt" for "en").
bool hasSubtitleSidecar(const QString& videoPath, const QString& language);

// The id of the newest queue row of `path`; where there is none, a row is
// added with `typeIfNew` and `statusIfNew`.
QCoro::Task<qint64> queueRowOfPath(db::AppDatabase& database, QString path, QString typeIfNew, QString statusIfNew);

// The relation of a file to its parent through their queue rows (made, with
// status "Sidecar", where missing). Failures are ignored.
QCoro::Task<> recordPipelineMediaRelation(std::shared_ptr<db::AppDatabase> database, QString parentPath,
                                          QString childPath, QString relationKind, Json details);

// The Track Record entry ("transcode-create", so undo moves the file to the
// trash) and audit entry of a file a step made beside its source; the
// entry's id, none when it could not be written. Never fails.
QCoro::Task<std::optional<qint64>> recordPipelineCreatedFile(PipelineStepServices services, QString createdPath,
                                                             Json extraDetails, QString sourcePath, QString stepKind);

class SubtitleGenerateStepAdapter final : public StepAdapter {
public:
    // `jobs` outlives the adapter; `defaultLanguages` gives the app's own.
    SubtitleGenerateStepAdapter(PipelineStepServices services, PipelineSubtitleJobs& jobs,
                                std::function<QStringList()> defaultLanguages,
                                std::chrono::milliseconds poll = std::chrono::milliseconds(200))
        : m_services(std::move(services)), m_jobs(jobs), m_defaultLanguages(std::move(defaultLanguages)), m_poll(poll)
    {}
    QCoro::Task<PipelineStepResult> run(StepContext context) override;
    bool needsLane(const StepContext& context) const override;
    QCoro::Task<PipelineStepResult> generateOne(StepContext context, QString language,
                                                std::optional<QString> modelProfileId);

private:
    PipelineStepServices m_services;
    PipelineSubtitleJobs& m_jobs;
    std::function<QStringList()> m_defaultLanguages;
    std::chrono::milliseconds m_poll;
};

}  // namespace pel

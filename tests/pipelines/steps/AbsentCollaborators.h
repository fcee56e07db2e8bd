// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The step adapters' collaborators for tests whose pipelines never reach
// them: a lookup that fails when asked, and generation jobs without a usable
// speech model, as the real queue answers then.

#include "pipelines/steps/StepKinds.h"
#include "pipelines/steps/SubtitleStep.h"

#include "core/types/PelError.h"
#include "pipelines/steps/StepEnums.h"

namespace pel::pipetest {

class UnaskedEnrichment final : public PipelineEnrichment {
public:
    QCoro::Task<PipelineEnrichedRow> enrichForPipeline(QString, QString, std::optional<QString>) override
    {
        throw PelError(QStringLiteral("this test has no lookup"));
        co_return PipelineEnrichedRow{};
    }
};

class NoModelSubtitleJobs final : public PipelineSubtitleJobs {
public:
    QCoro::Task<qint64> start(QString, QString, std::optional<QString>) override
    {
        throw PelError(QString::fromUtf8(kNoSpeechModelProfile));
        co_return 0;
    }
    Subscription watch(qint64, std::function<void(const SubtitleJobUpdate&)> onUpdate, StreamEnd onEnd) override
    {
        onUpdate({SubtitleGenPhase::failed, QStringLiteral("no such job"), {}});
        onEnd(std::nullopt);
        return {};
    }
    QCoro::Task<> cancel(qint64) override { co_return; }
};

}  // namespace pel::pipetest

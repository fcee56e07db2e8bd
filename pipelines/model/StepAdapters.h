// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One adapter per step kind, and the registry the executor looks them up in.

#include "pipelines/model/PipelineLanes.h"
#include "pipelines/model/PipelineStep.h"
#include "pipelines/model/RunRules.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace pel {

class PreferencesAccess;

// What an adapter is given for one step of one run.
struct StepContext {
    QString path;
    PipelineStep step;
    RunCancelToken* token = nullptr;
};

class StepAdapter {
public:
    virtual ~StepAdapter() = default;
    virtual QCoro::Task<PipelineStepResult> run(StepContext context) = 0;
    // Whether this file's step takes a lane slot; only heavy kinds ever do.
    virtual bool needsLane(const StepContext& context) const { return pel::needsLane(context.step.kind); }
};

// The notice a subtitle translation step is skipped with.
inline constexpr const char* kSubtitleTranslationSkipped =
    "Subtitle translation is not in this release; this step was skipped.";

// Skips every file with the notice above; takes no lane slot.
class SubtitleTranslateAdapter final : public StepAdapter {
public:
    QCoro::Task<PipelineStepResult> run(StepContext context) override;
    bool needsLane(const StepContext&) const override { return false; }
};

using StepAdapterRegistry = std::map<QString, std::shared_ptr<StepAdapter>>;

// The message of a step whose kind has no adapter: the run fails with it.
QString noAdapterError(const QString& kind);

// The `language` setting's part before the first hyphen ("en" by default).
QStringList defaultSubtitleLanguages(const PreferencesAccess& preferences);

}  // namespace pel

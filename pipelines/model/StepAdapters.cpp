// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/StepAdapters.h"

#include "core/settings/LookupSettings.h"
#include "core/types/PreferencesAccess.h"

namespace pel {

QCoro::Task<PipelineStepResult> SubtitleTranslateAdapter::run(StepContext)
{
    co_return PipelineStepResult::skipped(QString::fromLatin1(kSubtitleTranslationSkipped));
}

QCoro::Task<PipelineStepResult> PlaceholderStepAdapter::run(StepContext)
{
    co_return PipelineStepResult::succeeded();
}

StepAdapterRegistry completeStepAdapters(StepAdapterRegistry given)
{
    StepAdapterRegistry out;
    for (const QString& kind : pipelineStepKinds()) {
        const auto it = given.find(kind);
        out[kind] = it != given.end() && it->second ? it->second : std::make_shared<PlaceholderStepAdapter>();
    }
    return out;
}

QString noAdapterError(const QString& kind)
{
    return QStringLiteral("No adapter registered for step kind \"") + kind + QLatin1Char('"');
}

QStringList defaultSubtitleLanguages(const PreferencesAccess& preferences)
{
    const QString language = LookupSettings::language.read(preferences);
    return {language.section(QLatin1Char('-'), 0, 0)};
}

}  // namespace pel

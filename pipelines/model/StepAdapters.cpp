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

QCoro::Task<PipelineStepResult> UnavailableStepAdapter::run(StepContext)
{
    if (!m_message.isEmpty())
        co_return PipelineStepResult::failed(m_message);
    co_return PipelineStepResult::failed(m_kind + QStringLiteral(" steps are not available in this build"));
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

StepAdapterRegistry buildStepAdapters(StepAdapterRegistry working)
{
    StepAdapterRegistry made;
    for (const char* kind :
         {"regex_rename", "move_to_library", "notify_servers", "rename", "lookup", "transcode", "subtitle_generate"}) {
        const QString k = QString::fromLatin1(kind);
        const auto it = working.find(k);
        made[k] = it != working.end() && it->second ? it->second : std::make_shared<UnavailableStepAdapter>(k);
    }
    made[QStringLiteral("subtitle_translate")] = std::make_shared<SubtitleTranslateAdapter>();
    return completeStepAdapters(std::move(made));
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

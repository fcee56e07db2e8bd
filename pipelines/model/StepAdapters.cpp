// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/StepAdapters.h"

#include "core/settings/LookupSettings.h"
#include "core/settings/PreferencesAccess.h"

namespace pel {

// Skips a subtitle translation step with a fixed notice, words the error for a kind without an
// adapter, and cuts the language setting down to one subtitle language.
QCoro::Task<PipelineStepResult> SubtitleTranslateAdapter::run(StepContext)
{
    co_return PipelineStepResult::skipped(QString::fromLatin1(kSubtitleTranslationSkipped));
}

QString noAdapterError(const QString& kind)
{
    return QStringLiteral("No adapter registered for step kind \"") + kind + QLatin1Char('"');
}

QStringList defaultSubtitleLanguages(const PreferencesAccess& preferences)
{
    const QString language = LookupSettings::language.read(preferences);
    // "pt-BR" gives "pt"; a value without a hyphen is kept whole.
    return {language.section(QLatin1Char('-'), 0, 0)};
}

}  // namespace pel

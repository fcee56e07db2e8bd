// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The shipped pipelines, the one-step action of each rename profile, and the
// user's overrides laid over them.

#include "core/settings/PreferenceKey.h"
#include "pipelines/model/PipelineTemplate.h"

#include <QList>
#include <QMap>

namespace pel {

class PreferencesAccess;

// The seven built-in templates, in order, newly made on each call.
QList<PipelineTemplate> builtInPipelines();
// Id -(profileId + 1000); one regex_rename step with renameProfileId.
PipelineTemplate regexProfileAction(qint64 profileId, const QString& name, const QString& description);
// "pipeline_builtin_overrides_" + |id|.
// The step settings a user changed in each built-in pipeline, by its id.
inline constexpr TextPreferences kBuiltInOverrides{"pipeline_builtin_overrides_"};
PreferenceKeyAt<QString> builtInOverrideKey(qint64 id);
// Override members matched to steps by kind and occurrence: step index -> member.
QMap<int, Json> mapOverrideToSteps(qint64 id, const QList<PipelineStep>& steps, const Json& override);
// The template with its stored override laid over its steps; a template that
// is not built-in, or any problem with the override, leaves it as it is.
PipelineTemplate applyBuiltInOverride(const PipelineTemplate& t, const PreferencesAccess& preferences);
// The override text the editor stores for a built-in's steps: one member per step.
QString builtInOverrideText(const QList<PipelineStep>& steps);

}  // namespace pel

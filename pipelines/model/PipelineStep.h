// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One step of a pipeline and its JSON form (the same in the exchange file and
// in pipeline_templates.steps_json). Reading is strict and silent: a step that
// breaks a rule gives nothing.

#include "core/json/Json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// The eight step kinds, in their fixed order.
const QStringList& pipelineStepKinds();
bool isPipelineStepKind(const QString& kind);
// "batched" for "lookup", "perItem" for every other kind.
QString defaultRunMode(const QString& kind);

struct PipelineStep {
    QString kind;
    Json settings = Json::object();
    bool continueOnFailure = false;
    QList<int> inputs;
    QList<int> outputs;
    std::optional<QString> runMode;  // "batched" or "perItem"
    bool enabled = true;
    QString runWhen = QStringLiteral("succeeded");  // "succeeded", "failed" or "always"

    static std::optional<PipelineStep> fromJson(const Json& object);
    Json toJson() const;

    bool isFallback() const { return runWhen == QLatin1String("failed"); }
    bool operator==(const PipelineStep&) const = default;
};

// Text capped at 1024 code points (not trimmed), lists and maps cut to 32
// entries, map keys cut to 64 characters, recursively.
Json sanitizeSettingValue(const Json& value);
// Non-negative integers (or whole reals), at most 16; anything else skipped.
QList<int> parseStepIndexList(const Json& value);

// The valid steps of a stored steps text; empty when the text is not a JSON
// array or when any element is not an object.
QList<PipelineStep> decodePipelineSteps(const QString& stepsJson);
// Compact JSON array of the steps' JSON forms.
QString encodePipelineSteps(const QList<PipelineStep>& steps);

}  // namespace pel

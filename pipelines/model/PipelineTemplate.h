// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A pipeline template and the "pel-pipeline-template" exchange file.

#include "pipelines/model/PipelineStep.h"
#include "pipelines/model/PipelineTrigger.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

namespace db {
struct PipelineTemplateRow;
}

inline constexpr const char* kPipelineTemplateSchema = "pel-pipeline-template";
inline constexpr int kPipelineTemplateVersion = 7;
inline constexpr int kMaxPipelineSteps = 32;
inline constexpr int kMaxPipelineTriggers = 8;

struct PipelineTemplate {
    qint64 id = 0;
    QString name;
    QString description;
    QString stepsJson = QStringLiteral("[]");
    bool isBuiltIn = false;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    QList<PipelineTrigger> triggers;  // only when read from an exchange file

    QList<PipelineStep> steps() const { return decodePipelineSteps(stepsJson); }
    void setSteps(const QList<PipelineStep>& steps) { stepsJson = encodePipelineSteps(steps); }

    // Reads an exchange object; nothing when any rule fails. Triggers read
    // from a file are always off, and a move step whose destinationDir lies
    // outside `isAllowedDestination` is switched off, so an imported file can
    // never widen where the program may write.
    static std::optional<PipelineTemplate> fromJson(
        const Json& object, const QDateTime& now, const std::function<bool(const QString&)>& isAllowedDestination = {});
    // Version 7; "triggers" when there are any; "exportedAt" when given (UTC).
    Json toExportJson(std::optional<QDateTime> exportedAt = std::nullopt) const;
    // The AI guide's example of this template: schema, version, name, description and steps only.
    Json toGuideJson() const;

    static PipelineTemplate fromRow(const db::PipelineTemplateRow& row);

    bool operator==(const PipelineTemplate&) const = default;
};

// "action" for a template with exactly one step, else "pipeline".
QString pipelineNoun(const PipelineTemplate& t);

// The first run-condition problem of a step list, as a sentence.
std::optional<QString> validateRunConditions(const QList<PipelineStep>& steps);

// The objects of an array, those whose "id" is an integer above 0 first.
QList<Json> orderEntriesForRestore(const Json& value);

}  // namespace pel

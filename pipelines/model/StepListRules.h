// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules that keep a template's run conditions consistent while its step
// list is edited, and the sentences that explain how the conditions combine.
// Every function builds a new list; none changes the one it is given.

#include "pipelines/model/PipelineStep.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// "succeeded", "failed:<j>", "always:<j>" or "custom".
QString runsWhenChoice(const PipelineStep& step, int index);
// (key, label) in drop-down order.
QList<QPair<QString, QString>> runsWhenOptions(const QList<PipelineStep>& steps, int index);
QString describeRunsWhenChoice(const QList<PipelineStep>& steps, const QString& key);

struct RunsWhenApplied {
    std::optional<int> clearedContinue;  // the watched step whose continue flag went off
    QList<PipelineStep> steps;
};
RunsWhenApplied applyRunsWhenChoice(const QList<PipelineStep>& steps, int index, const QString& key);

// Every step (switched off or not) that runs when step `index` fails, ascending.
QList<int> editorFallbacksOf(const QList<PipelineStep>& steps, int index);

// "step 2", "step 2 or step 3", "step 2, step 3 or step 5".
QString formatStepNumbers(const QList<int>& indices);
std::optional<QString> stepJoinNote(const QList<PipelineStep>& steps, int index);
std::optional<QString> secondFallbackWarning(const QList<PipelineStep>& steps, int index);

struct StepRemoved {
    QList<int> changed;  // new indices of steps that lost their run condition
    QList<PipelineStep> steps;
};
StepRemoved removeStepAt(const QList<PipelineStep>& steps, int index);
// The body of the notice after a removal that changed those steps (new indices).
QString runsWhenChangedText(const QList<int>& changed);

struct StepMoved {
    std::optional<QString> refusal;
    std::optional<QList<PipelineStep>> steps;  // none: nothing to do, or refused
};
StepMoved moveStepTo(const QList<PipelineStep>& steps, int from, int to);

// The kinds a step of `current` kind may become, in menu order; a new
// translation step is never offered.
QStringList stepKindChoices(const QString& current);

// A new step as "Add step" makes it: a look-up, switched on, no settings.
PipelineStep newEditorStep(const QString& kind = QStringLiteral("lookup"));

// The kind of the step added when an action becomes a pipeline.
QString nextStepKind(const QString& lastKind);

}  // namespace pel

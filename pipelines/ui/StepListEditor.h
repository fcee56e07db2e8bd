// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The step rows of the open template: per step its number, kind, the notes
// that explain how its run condition combines with the others, the on/off
// switch, "Continue if this step fails", "Runs when", and moving and removing.
// Every change hands a new step list to `save`; the rows are drawn again from
// the list the store publishes.

#include "pipelines/model/PipelineStep.h"
#include "pipelines/run/StepSummaries.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pel {

// What the editor was last told to draw.
struct StepListView {
    qint64 templateId = 0;
    QList<PipelineStep> steps;
    bool builtIn = false;
    bool running = false;  // a run is going: only the kind choice stays enabled
    // The step whose "Runs when" just switched off its watched step's continue flag.
    std::optional<QPair<int, int>> continueCleared;  // (this index, watched index)
    // What the summary lines look names up in, and the kinds whose pencil opens an editor.
    StepSummaryLookups lookups;
    QStringList editableKinds;
};

class StepListEditor : public QWidget {
    Q_OBJECT
public:
    // `save` gets the new list and, for a "Runs when" change that switched a
    // continue flag off, (index, watched index).
    using Save = std::function<void(QList<PipelineStep> steps, std::optional<QPair<int, int>> continueCleared)>;

    explicit StepListEditor(Save save, QWidget* parent = nullptr);
    void show(StepListView view);
    const StepListView& view() const { return m_view; }

    // The row actions, as the controls call them.
    void setEnabledAt(int i, bool on);
    void setContinueAt(int i, bool on);
    void changeKindAt(int i, const QString& kind);
    void setRunsWhenAt(int i, const QString& key);
    void removeAt(int i);
    void move(int from, int to);
    void addStep();

signals:
    // A move the rules refuse, with its sentence.
    void refused(const QString& text);
    // The pencil of step `i`.
    void editRequested(int i);

private:
    void rebuild();
    QWidget* row(int i);
    Save m_save;
    StepListView m_view;
    QVBoxLayout* m_rows;
};

}  // namespace pel

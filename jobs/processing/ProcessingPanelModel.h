// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The processing panel as a list: section headings, task rows and notes, fed
// from the task list, the job gate and the pipeline lanes. Changes of the
// sources are gathered and applied at most once per interval, so a burst of
// progress reports costs the interface one rebuild.

#include "jobs/processing/ProcessingPanelRules.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace pel {

class BackgroundJobGate;
class PipelineLanes;
class ProcessingTasks;

enum class PanelRowKind { heading, task, nothingRunning, note, closing };

struct ProcessingPanelRow {
    PanelRowKind kind = PanelRowKind::note;
    QString text;  // heading, note or closing sentence
    BackgroundJobEntry entry;
    QString status;  // a task's status text at the rebuild
};

class ProcessingPanelModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        StateRole,     // ProcessingState of a task row, as an int
        StatusRole,    // the text at the right of a task's title
        StepRole,      // the small line under a task: its error or its step; empty: none
        FractionRole,  // running task: a double in 0..1, or invalid for an indeterminate bar
        FailedRole,
        StepIsErrorRole,
    };
    static constexpr std::chrono::milliseconds kCoalesce{100};

    struct Sources {
        ProcessingTasks* tasks = nullptr;   // required
        BackgroundJobGate* gate = nullptr;  // required
        PipelineLanes* lanes = nullptr;
        std::function<int()> workers;  // empty: resolveWorkerConcurrency
        int cores = 0;                 // 0: the machine's logical processors
        std::function<QDateTime()> now;
    };

    explicit ProcessingPanelModel(Sources sources, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const ProcessingPanelContent& content() const { return m_content; }
    ProcessingPanelInputs readInputs() const;
    // Applies the sources as they stand now (the gathered changes at once).
    void rebuild();
    // Builds the rows from given inputs (the sources are not read).
    void apply(const ProcessingPanelInputs& inputs);
    int rebuildCount() const { return m_rebuilds; }
    bool hasPendingChange() const { return m_coalesce.isActive(); }

signals:
    // After each rebuild: the pause button and the notes may differ.
    void contentChanged();

private:
    void scheduleRebuild();
    QDateTime now() const;

    Sources m_sources;
    QPointer<BackgroundJobGate> m_gate;
    QPointer<PipelineLanes> m_lanes;
    QTimer m_coalesce;
    QList<ProcessingPanelRow> m_rows;
    ProcessingPanelContent m_content;
    QDateTime m_builtAt;
    int m_rebuilds = 0;
};

// The rows of the panel's list, top to bottom (the title and the pause button
// stand outside the list).
QList<ProcessingPanelRow> processingPanelRows(const ProcessingPanelContent& content);

}  // namespace pel

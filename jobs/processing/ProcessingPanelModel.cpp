// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/processing/ProcessingPanelModel.h"

#include "core/work/BackgroundJobGate.h"
#include "jobs/processing/ProcessingTasks.h"
#include "library/probe/ToolPaths.h"
#include "pipelines/model/PipelineLanes.h"

#include <QThread>

namespace pel {

namespace {

// Builds the rows of the processing panel from the task list, the job gate and the pipeline lanes,
// and serves them to a view as a flat list. A change in a source starts a timer; when it fires,
// the sources are read into one input value, which is turned into content and then into rows that
// replace the held ones. Every rebuild passes through apply, so content, rows and build time stem
// from the same inputs.
void addTasks(QList<ProcessingPanelRow>& rows, const QString& heading, const QList<BackgroundJobEntry>& entries)
{
    // An empty section gets no heading either.
    if (entries.isEmpty())
        return;
    rows << ProcessingPanelRow{PanelRowKind::heading, heading, {}, {}};
    for (const BackgroundJobEntry& e : entries)
        rows << ProcessingPanelRow{PanelRowKind::task, {}, e, {}};
}

// An error takes precedence over the step. A queued task shows no step even when its entry carries
// one.
QString smallLine(const BackgroundJobEntry& e)
{
    if (e.error)
        return *e.error;
    if (!e.step.isEmpty() && e.state != ProcessingState::queued)
        return e.step;
    return {};
}

// Compares only row kinds and entry ids, position by position. If the sole task moves from Running
// to Recent, both lists read heading, task, closing with the same id, so they match; the new
// heading text then reaches the view as changed data.
bool sameShape(const QList<ProcessingPanelRow>& a, const QList<ProcessingPanelRow>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].entry.id != b[i].entry.id)
            return false;
    return true;
}

}  // namespace

QList<ProcessingPanelRow> processingPanelRows(const ProcessingPanelContent& c)
{
    QList<ProcessingPanelRow> rows;
    if (c.nothingRunning)
        rows << ProcessingPanelRow{PanelRowKind::nothingRunning, QStringLiteral("Nothing running."), {}, {}};
    addTasks(rows, QStringLiteral("Running"), c.sections.running);
    addTasks(rows, QStringLiteral("Queued"), c.sections.queued);
    addTasks(rows, QStringLiteral("Recent"), c.sections.recent);
    if (!c.slowNotes.isEmpty()) {
        rows << ProcessingPanelRow{PanelRowKind::heading, QStringLiteral("Why it may be slow"), {}, {}};
        for (const QString& note : c.slowNotes)
            rows << ProcessingPanelRow{PanelRowKind::note, note, {}, {}};
    }
    rows << ProcessingPanelRow{PanelRowKind::closing,
                               QStringLiteral("These start on their own: after a folder is added and on a daily "
                                              "schedule. Nothing here needs a page to be open."),
                               {},
                               {}};
    return rows;
}

// The guarded pointers are filled from the member, not from the parameter, which has been moved
// from by then; this relies on m_sources being declared before them. They turn null when the gate
// or the lanes are destroyed, while the task list is kept as a plain pointer and must outlive the
// model. The closing rebuild gives a view its rows before any source has changed.
ProcessingPanelModel::ProcessingPanelModel(Sources sources, QObject* parent)
    : QAbstractListModel(parent), m_sources(std::move(sources)), m_gate(m_sources.gate), m_lanes(m_sources.lanes)
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(kCoalesce);
    connect(&m_coalesce, &QTimer::timeout, this, &ProcessingPanelModel::rebuild);
    if (m_sources.tasks)
        connect(m_sources.tasks, &ProcessingTasks::changed, this, &ProcessingPanelModel::scheduleRebuild);
    if (m_gate)
        connect(m_gate, &BackgroundJobGate::changes, this, &ProcessingPanelModel::scheduleRebuild);
    if (m_lanes)
        connect(m_lanes, &PipelineLanes::changed, this, &ProcessingPanelModel::scheduleRebuild);
    rebuild();
}

QDateTime ProcessingPanelModel::now() const
{
    return m_sources.now ? m_sources.now() : QDateTime::currentDateTime();
}

// A running timer is not restarted, so a steady stream of changes cannot put the rebuild off.
// Changes at 0, 40 and 90 ms lead to one rebuild at about 100 ms.
void ProcessingPanelModel::scheduleRebuild()
{
    // The first change of a quiet spell waits out the interval too, so the
    // rows never change more often than once per interval.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

ProcessingPanelInputs ProcessingPanelModel::readInputs() const
{
    ProcessingPanelInputs in;
    if (m_sources.tasks)
        in.tasks = m_sources.tasks->processingTasks();
    if (m_gate) {
        in.gateRunning = m_gate->runningLabels();
        in.gateWaiting = m_gate->waitingLabels();
        in.pausedByUser = m_gate->paused();
        in.playbackHolds = m_gate->playbackHolds();
    }
    if (m_lanes) {
        // Both lanes are listed even when idle, always in this order.
        for (const QString& kind : {QStringLiteral("transcode"), QStringLiteral("subtitle_generate")}) {
            LaneLoad lane;
            lane.kind = kind;
            lane.limit = m_lanes->limitOf(kind);
            lane.running = m_lanes->runningLabels(kind);
            lane.waiting = m_lanes->waitingLabels(kind);
            in.lanes << lane;
        }
    }
    // An injected count replaces the machine's own values; for the cores, zero or less means to
    // ask Qt.
    in.workers = m_sources.workers ? m_sources.workers() : resolveWorkerConcurrency();
    in.cores = m_sources.cores > 0 ? m_sources.cores : QThread::idealThreadCount();
    return in;
}

void ProcessingPanelModel::rebuild()
{
    // The sources are about to be read in full, so a pending timer would only repeat the same
    // work.
    m_coalesce.stop();
    apply(readInputs());
}

void ProcessingPanelModel::apply(const ProcessingPanelInputs& inputs)
{
    ++m_rebuilds;
    m_content = processingPanelContent(inputs);
    // One instant serves all rows, so their status texts agree with each other.
    m_builtAt = now();
    const QDateTime builtUtc = m_builtAt.toUTC();
    QList<ProcessingPanelRow> rows = processingPanelRows(m_content);
    // Worked out once here: the view asks for every row's status on each layout.
    for (ProcessingPanelRow& row : rows)
        if (row.kind == PanelRowKind::task)
            row.status = taskStatusText(row.entry, builtUtc);
    // With an unchanged shape the rows are swapped in place and reported as changed data, which
    // lets a view keep its selection and scroll position; a reset would drop them. Any added,
    // removed or reordered task needs the reset.
    if (sameShape(rows, m_rows)) {
        m_rows = std::move(rows);
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    emit contentChanged();
}

int ProcessingPanelModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent yields zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProcessingPanelModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid, out-of-range and foreign indexes, so the row access below stays within
    // the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ProcessingPanelRow& row = m_rows[index.row()];
    const bool task = row.kind == PanelRowKind::task;
    switch (role) {
        case Qt::DisplayRole: return task ? row.entry.title : row.text;
        case KindRole: return int(row.kind);
        case StateRole: return task ? QVariant(int(row.entry.state)) : QVariant();
        case StatusRole: return task ? QVariant(row.status) : QVariant();
        case StepRole: return task ? QVariant(smallLine(row.entry)) : QVariant();
        case FractionRole:
            // An invalid value means an indeterminate bar, so a running task without a known
            // fraction must not report 0 here.
            if (task && row.entry.state == ProcessingState::running)
                if (const auto f = progressFraction(row.entry))
                    return *f;
            return {};
        // Both flags are plain false for rows that are not tasks, unlike the roles above, which
        // give an invalid value there.
        case FailedRole: return task && row.entry.state == ProcessingState::failed;
        case StepIsErrorRole: return task && row.entry.error.has_value();
        default: return {};
    }
}

}  // namespace pel

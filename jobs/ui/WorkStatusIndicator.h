// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The header button that tells whether background work runs and opens the
// Processing panel below it.

#include "jobs/ui/ProcessingPanel.h"

#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace pel {

class WorkStatusIndicator : public QToolButton {
    Q_OBJECT
public:
    explicit WorkStatusIndicator(ProcessingPanelModel::Sources sources, QWidget* parent = nullptr);

    WorkStatus status() const { return m_status; }
    int runningCount() const { return m_running; }
    QString label() const { return workStatusLabel(m_status); }
    ProcessingPanel* panel() const { return m_panel; }
    void openPanel();
    // Reads the task count and the gate now.
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProcessingPanelModel::Sources m_sources;
    QPointer<ProcessingPanel> m_panel;
    QTimer m_coalesce;
    WorkStatus m_status = WorkStatus::idle;
    int m_running = 0;
};

}  // namespace pel

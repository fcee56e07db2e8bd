// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The header item that tells whether background work runs, waits behind a
// pause, or nothing runs; its tooltip names the jobs.

#include "core/types/WorkStatus.h"

#include <QFrame>
#include <QPointer>

class QLabel;

namespace pel {

class BackgroundJobGate;
class ProgressRing;

class ProcessingIndicator : public QFrame {
    Q_OBJECT
public:
    explicit ProcessingIndicator(BackgroundJobGate& gate, QWidget* parent = nullptr);
    WorkStatus activity() const { return m_activity; }
    QString text() const;

private:
    void refresh();
    QPointer<BackgroundJobGate> m_gate;
    WorkStatus m_activity = WorkStatus::idle;
    ProgressRing* m_ring;
    QLabel* m_icon;
    QLabel* m_label;
};

// What the item shows for the gate's state.
WorkStatus processingActivity(bool paused, bool playbackHold, int running, int waiting);
QString processingText(WorkStatus activity, int running, int waiting);
QString processingToolTip(WorkStatus activity, const QStringList& running, const QStringList& waiting);

}  // namespace pel

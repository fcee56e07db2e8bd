// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ProcessingIndicator.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/work/BackgroundJobGate.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pel {

WorkStatus processingActivity(bool paused, bool playbackHold, int running, int waiting)
{
    // Jobs that started before a pause finish; the pause shows once they have.
    if (running > 0)
        return WorkStatus::processing;
    if (paused || (playbackHold && waiting > 0))
        return WorkStatus::paused;
    if (waiting > 0)
        return WorkStatus::processing;
    return WorkStatus::idle;
}

QString processingText(WorkStatus activity, int running, int waiting)
{
    switch (activity) {
        case WorkStatus::processing: {
            const int jobs = running + waiting;
            return jobs > 1 ? QStringLiteral("Processing (") + QString::number(jobs) + u')'
                            : QStringLiteral("Processing");
        }
        case WorkStatus::paused: return QStringLiteral("Paused");
        case WorkStatus::idle: break;
    }
    return QStringLiteral("Idle");
}

QString processingToolTip(WorkStatus activity, const QStringList& running, const QStringList& waiting)
{
    QStringList lines;
    if (activity == WorkStatus::idle)
        lines.append(QStringLiteral("No background work is running."));
    if (activity == WorkStatus::paused)
        lines.append(QStringLiteral("Background work is paused."));
    if (!running.isEmpty())
        lines.append(QStringLiteral("Running: ") + running.join(QStringLiteral(", ")));
    if (!waiting.isEmpty())
        lines.append(QStringLiteral("Waiting: ") + waiting.join(QStringLiteral(", ")));
    return lines.join(u'\n');
}

ProcessingIndicator::ProcessingIndicator(BackgroundJobGate& gate, QWidget* parent) : QFrame(parent), m_gate(&gate)
{
    setObjectName(QStringLiteral("processingIndicator"));
    // A pill in the header row, never stretched to its height.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 10, 2);
    row->setSpacing(6);
    m_ring = new ProgressRing(14, 2.0);
    m_ring->setValue(std::nullopt);
    row->addWidget(m_ring);
    m_icon = new QLabel;
    row->addWidget(m_icon);
    m_label = new QLabel;
    styleLabel(m_label, 9, TextTone::Secondary);
    row->addWidget(m_label);
    connect(&gate, &BackgroundJobGate::changes, this, &ProcessingIndicator::refresh);
    connect(&KitTheme::current(), &KitTheme::changed, this, &ProcessingIndicator::refresh);
    refresh();
}

QString ProcessingIndicator::text() const
{
    return m_label->text();
}

void ProcessingIndicator::refresh()
{
    if (!m_gate)
        return;
    const BackgroundJobGate& g = *m_gate;
    const int running = g.running();
    const int waiting = int(g.waitingLabels().size());
    m_activity = processingActivity(g.paused(), g.playbackHolds() > 0, running, waiting);
    m_label->setText(processingText(m_activity, running, waiting));
    setToolTip(processingToolTip(m_activity, g.runningLabels(), g.waitingLabels()));
    const bool busy = m_activity == WorkStatus::processing;
    m_ring->setVisible(busy);
    m_icon->setVisible(!busy);
    const AppPalette& p = KitTheme::current().palette();
    if (!busy) {
        const bool paused = m_activity == WorkStatus::paused;
        const QColor ink = toneColor(paused ? TextTone::Secondary : TextTone::Muted);
        m_icon->setPixmap(
            kitIconPixmap(paused ? QStringLiteral("warning") : QStringLiteral("check"), ink, 14, devicePixelRatioF()));
    }
    setStyleSheet(QStringLiteral("#processingIndicator { border: 1px solid %1; border-radius: 9px; }")
                      .arg(toQColor(p.borderColor()).name()));
}

}  // namespace pel

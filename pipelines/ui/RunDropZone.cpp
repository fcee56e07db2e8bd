// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/RunDropZone.h"

#include "core/ui/KitTheme.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

namespace pel {

// Takes local files dropped on a framed area, or a click on it, and reports them through the
// dropped and clicked signals. The drag handlers flip m_dragging and then call restyle(), which
// redraws border, fill and label for that state. The idle text lives in the "idleText" property,
// so it comes back once a drag ends.
RunDropZone::RunDropZone(QWidget* parent) : QFrame(parent)
{
    setAcceptDrops(true);
    setObjectName(QStringLiteral("run-drop-zone"));
    setMinimumHeight(80);
    setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    m_label = new QLabel;
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    col->addWidget(m_label);
    restyle();
}

void RunDropZone::setText(const QString& text)
{
    m_label->setText(m_dragging ? QStringLiteral("Release to queue") : text);
    // Stored even during a drag, when the label shows the release text, so that restyle() can put
    // the new text up afterwards.
    setProperty("idleText", text);
}

void RunDropZone::restyle()
{
    const AppPalette& p = KitTheme::current().palette();
    QColor accent = toQColor(KitTheme::current().kitAccent());
    QColor tint = accent;
    tint.setAlphaF(0.08);
    const QString frame = m_dragging ? accent.name() : toQColor(p.strongBorderColor()).name(QColor::HexArgb);
    const QString fill = m_dragging ? tint.name(QColor::HexArgb) : QStringLiteral("transparent");
    setStyleSheet(QStringLiteral("#run-drop-zone { border: 1px dashed %1; border-radius: 8px; background: %2; }")
                      .arg(frame, fill));
    m_label->setStyleSheet(QStringLiteral("color: %1;")
                               .arg(m_dragging ? accent.name() : toQColor(p.mutedTextColor()).name(QColor::HexArgb)));
    m_label->setText(m_dragging ? QStringLiteral("Release to queue") : property("idleText").toString());
}

void RunDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    // Without acceptance here Qt sends no drop, so drags without URLs leave the zone unchanged.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    m_dragging = true;
    restyle();
}

void RunDropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dragging = false;
    restyle();
}

void RunDropZone::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the drag look has to be ended here as well.
    m_dragging = false;
    restyle();
    QStringList paths;
    // Remote URLs are left out; a drop holding nothing else emits no signal.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    if (!paths.isEmpty())
        emit dropped(paths);
}

void RunDropZone::mouseReleaseEvent(QMouseEvent*)
{
    if (isEnabled())
        emit clicked();
}

}  // namespace pel

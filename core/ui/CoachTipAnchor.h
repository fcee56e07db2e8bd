// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Marks the control a coach tip talks about, so that the tip's card can stand
// next to it instead of in the window's corner. One registry for the whole
// program maps a tip id to the newest anchor of that id.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace pel {

class CoachTipAnchor : public QObject {
    Q_OBJECT
public:
    // Marks `control` for tip `id` while both exist; the control is shown and
    // laid out as before. The anchor belongs to the control.
    static CoachTipAnchor* attach(QWidget* control, const QString& id);
    ~CoachTipAnchor() override;

    QString tipId() const { return m_id; }
    QWidget* control() const { return m_control; }

    // The registered anchor of `id`; none when no screen marks a control for it.
    static CoachTipAnchor* registered(const QString& id);
    // The control's rectangle in the coordinates of `window`, when the control
    // is registered for `id`, laid out and shown in that window; else none.
    static std::optional<QRect> rectInWindow(const QString& id, const QWidget* window);

private:
    CoachTipAnchor(QWidget* control, const QString& id);
    QString m_id;
    QPointer<QWidget> m_control;
};

// Where the card of an anchored tip stands in a window of `windowSize`, next
// to `anchor` (window coordinates): 320 wide, centred under the anchor, or
// above it when less than 160 is left below.
QPoint anchoredTipCardPosition(QRect anchor, QSize windowSize);
constexpr int kAnchoredTipCardWidth = 320;

}  // namespace pel

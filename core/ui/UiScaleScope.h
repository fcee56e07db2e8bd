// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/theme/UiScale.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace pel {

// Carries the user's zoom down to the widgets inside it. Widgets outside any
// scope (dialogs in their own windows among them) compute with 1.0.
class UiScaleScope : public QWidget {
    Q_OBJECT
public:
    explicit UiScaleScope(QWidget* parent = nullptr);

    double scale() const { return m_scale; }
    void setScale(double scale);
    // Keeps the scope at the controller's value.
    void bindController(UiScaleController* controller);
    void setContent(QWidget* content);

signals:
    void scaleChanged(double scale);

private:
    double m_scale = 1.0;
};

// The scale record of a widget: its window's size (for a dialog, the size of
// the window it was opened on) and the scale of the nearest scope inside the
// same window.
UiScale uiScaleOf(const QWidget* w);

// True when the shorter side of the widget's window is at least 720 pixels.
bool isLargeWindow(const QWidget* w);

// Calls `apply` now and again whenever the widget's window is resized, the
// widget moves to another window or scope, or the scope's scale changes.
void watchUiScale(QWidget* w, std::function<void(const UiScale&)> apply);

// Sets a font the scale worked out. Under a style sheet a widget is given back,
// at every later polish (shown, repolished for a property, the sheet applied
// again), the font it had when first polished; the font set here is the one it
// gets back instead.
void setScaledFont(QWidget* w, const QFont& font);

// Runs every watcher again. A new application style sheet gives widgets back
// the fonts they had when first polished, so the theme calls this after one.
void reapplyUiScaleWatchers();

// Wraps the application's content and turns Control + =/-/0 (main keyboard,
// no other modifier) and Control + wheel into zoom steps while the keyboard
// focus is inside it. The wheel is observed, never consumed.
class UiScaleZoomHandler : public QWidget {
    Q_OBJECT
public:
    UiScaleZoomHandler(UiScaleController* controller, QWidget* content, QWidget* parent = nullptr);
    ~UiScaleZoomHandler() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool focusInside() const;
    bool pointerTargetInside(QObject* watched) const;

    QPointer<UiScaleController> m_controller;
    bool m_tookFocus = false;
    // The same wheel event is offered again to each parent; act on it once.
    qulonglong m_lastWheelStamp = 0;
    QPointF m_lastWheelPos;
    QPoint m_lastWheelDelta;
    bool m_haveLastWheel = false;
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Redrawing a dashboard section without replacing its widgets: the section is
// built afresh off screen and, when the fresh tree has the same shape as the
// shown one, the shown widgets take over its texts, values, colours, handlers
// and chart data. A new widget tree costs its styling and layout, most of a
// redraw's time; figures that change while files are indexed need neither.

#include <QObject>

#include <functional>

class QAbstractButton;
class QComboBox;
class QWidget;

namespace pel::dashboard {

// What a control does, kept as a child of the control so that a shown
// control can take the handler of its fresh twin: handlers capture the
// figures they were built with.
class DashboardAction : public QObject {
    Q_OBJECT
public:
    DashboardAction(std::function<void(int)> run, QObject* owner);
    explicit operator bool() const { return bool(m_run); }
    void run(int argument = 0) const;
    void swap(DashboardAction& other) noexcept { std::swap(m_run, other.m_run); }
    // What the control does from now on; safe from inside a run of it.
    void reset(std::function<void(int)> run) { m_run = std::move(run); }

private:
    std::function<void(int)> m_run;
};

// The first action kept under `owner`, or null.
DashboardAction* dashboardAction(const QObject* owner);

// `run` on each click of `button`.
void onClicked(QAbstractButton* button, std::function<void()> run);
// `run` with the chosen index each time the user picks an item of `combo`.
void onActivated(QComboBox* combo, std::function<void(int)> run);

// A widget that paints figures it holds itself rather than in child widgets.
class FigureHolder {
public:
    virtual ~FigureHolder() = default;
    // Takes the figures of `fresh`, a widget of the same type.
    virtual void takeFigures(QWidget& fresh) = 0;
};

// A fresh tree's stand-in for `kept`, a widget that outlives redraws: a
// shown tree refreshed from the fresh one keeps `kept` where it is.
QWidget* standInFor(QWidget* kept);
// Puts the kept widgets in place of the stand-ins of `fresh`, when `fresh`
// is shown instead of a tree it could not refresh.
void replaceStandIns(QWidget& fresh);

// Makes `shown` draw what `fresh` draws when both trees have the same shape:
// the same widget types and names, child counts and layouts. Answers false,
// changing nothing, when they differ; `fresh` is the caller's to delete
// either way.
bool refreshInPlace(QWidget& shown, QWidget& fresh);

}  // namespace pel::dashboard

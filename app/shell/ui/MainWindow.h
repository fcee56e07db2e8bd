// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/startup/WindowGeometry.h"

#include <QMainWindow>

#include <functional>

namespace pel::app {

// The window set-up shared by the main and the recovery window: leaves full
// screen, maximised and minimised, takes the size (and centre) of the
// options, the minimum size and the title, then runs `ready`.
void setUpWindow(QWidget* window, const WindowOptions& options, const std::function<void()>& ready);

// The program's one top-level window. The close button never closes it by
// itself: the close request goes to the close guard.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    std::function<void()> onCloseRequest;
    std::function<void(QPointF topLeft, QSizeF size)> onGeometryChanged;
    std::function<void()> onMinimise;
    std::function<void()> onRestore;
    std::function<void()> onFocus;

    // The geometry the next start restores: position and size of the window
    // in its normal state.
    QPointF savedPosition() const;
    QSizeF savedSize() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void geometryChanged();
};

}  // namespace pel::app

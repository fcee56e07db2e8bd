// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/MainWindow.h"

#include "core/ui/ModalCloseRelay.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace pel::app {

// Turns Qt's window events into calls to the callbacks the owner has set; one left empty is
// skipped. Moves and resizes both go through geometryChanged, which reports the geometry of the
// normal state, while a close only becomes a request. The free function setUpWindow works on a
// plain QWidget and so uses none of these members.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Pelorin"));
    setMinimumSize(int(kMinWindowWidth), int(kMinWindowHeight));
    // The close button still closes while a dialog is open over the window.
    ModalCloseRelay::install(this);
}

void setUpWindow(QWidget* window, const WindowOptions& options, const std::function<void()>& ready)
{
    // Done first, so that the move and resize below act on a window in its normal state.
    if (window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized))
        window->setWindowState(Qt::WindowNoState);
    QSize size = options.size.toSize();
    if (options.centre) {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            // A window centred on a smaller screen would put its edges, and the
            // buttons along them, out of reach: it takes what the screen has,
            // down to the smallest size the screens are laid out for.
            const QRect available = screen->availableGeometry();
            // The minimum is applied last and so wins: 1400 wide on a 1280 screen becomes 1280,
            // but with a minimum of 800 a 700 screen still gives 800.
            size = size.boundedTo(available.size()).expandedTo(options.minimumSize.toSize());
            QRect frame(QPoint(), size);
            frame.moveCenter(available.center());
            // A frame larger than the screen would start off its edge: 800 centred on 700 begins
            // at -50 and is moved back to 0, so the overflow falls to the right and bottom.
            frame.moveTop(std::max(frame.top(), available.top()));
            frame.moveLeft(std::max(frame.left(), available.left()));
            window->move(frame.topLeft());
        }
    }
    window->resize(size);
    window->setMinimumSize(options.minimumSize.toSize());
    window->setWindowTitle(options.title);
    if (ready)
        ready();
}

QPointF MainWindow::savedPosition() const
{
    return (isMaximized() || isFullScreen()) ? normalGeometry().topLeft() : QPointF(pos());
}

QSizeF MainWindow::savedSize() const
{
    return (isMaximized() || isFullScreen()) ? QSizeF(normalGeometry().size()) : QSizeF(size());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open, whatever the callback does.
    event->ignore();
    if (onCloseRequest)
        onCloseRequest();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    geometryChanged();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    geometryChanged();
}

void MainWindow::geometryChanged()
{
    // Moves and resizes of a hidden or minimised window are not reported.
    if (!isVisible() || isMinimized() || !onGeometryChanged)
        return;
    onGeometryChanged(savedPosition(), savedSize());
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // Only crossing the minimised state counts: normal to maximised calls neither callback,
        // minimised to maximised calls onRestore.
        const bool wasMinimised = change->oldState() & Qt::WindowMinimized;
        if (isMinimized() && !wasMinimised && onMinimise)
            onMinimise();
        else if (!isMinimized() && wasMinimised && onRestore)
            onRestore();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow() && onFocus) {
        onFocus();
    }
}

}  // namespace pel::app

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/DialogPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace pel {

namespace {
DialogPlacement* g_placement = nullptr;
}  // namespace

DialogPlacement::DialogPlacement() : QObject(qApp) {}

DialogPlacement& DialogPlacement::install()
{
    if (!g_placement) {
        g_placement = new DialogPlacement;
        qApp->installEventFilter(g_placement);
        QObject::connect(g_placement, &QObject::destroyed, [] { g_placement = nullptr; });
    }
    return *g_placement;
}

QRect DialogPlacement::centred(const QRect& parentFrame, const QSize& size, const QRect& available)
{
    const QSize fitted = available.isValid() ? size.boundedTo(available.size()) : size;
    QRect frame(QPoint(0, 0), fitted);
    frame.moveCenter(parentFrame.center());
    if (!available.isValid())
        return frame;
    // The top-left corner wins over the bottom-right one: the title bar stays reachable.
    frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.right() - frame.width() + 1)));
    frame.moveTop(std::max(available.top(), std::min(frame.top(), available.bottom() - frame.height() + 1)));
    return frame;
}

namespace {
// The position the kit last gave a dialog; one found elsewhere was chosen by its code or the user.
const char kPlacedAt[] = "pelPlacedAt";
}  // namespace

bool DialogPlacement::placedByKit(const QWidget* dialog)
{
    const QVariant at = dialog->property(kPlacedAt);
    return at.isValid() && at.toPoint() == dialog->pos();
}

void DialogPlacement::place(QWidget* dialog)
{
    if (!dialog || !dialog->isWindow() || !dialog->parentWidget())
        return;
    QWidget* owner = dialog->parentWidget()->window();
    if (!owner || owner == dialog)
        return;
    QScreen* screen = owner->screen() ? owner->screen() : dialog->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect parentFrame = owner->isVisible() ? owner->frameGeometry() : available;
    // The window's frame, once the window system has given it one, counts as part of the dialog.
    const QSize margins = dialog->frameGeometry().size() - dialog->size();
    const QRect frame = centred(parentFrame, dialog->size() + margins, available);
    const QSize inner = frame.size() - margins;
    if (inner != dialog->size())
        dialog->resize(inner);
    dialog->move(frame.topLeft());
    dialog->setProperty(kPlacedAt, dialog->pos());
}

void DialogPlacement::keepOnScreen(QWidget* dialog)
{
    if (!dialog || !dialog->isWindow())
        return;
    QScreen* screen = dialog->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = dialog->frameGeometry();
    if (!available.isValid() || available.contains(frame))
        return;
    const bool placed = placedByKit(dialog);
    const QSize margins = frame.size() - dialog->size();
    QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()));
    // The top-left corner wins over the bottom-right one: the title bar stays reachable.
    fitted.moveLeft(std::max(available.left(), std::min(fitted.left(), available.right() - fitted.width() + 1)));
    fitted.moveTop(std::max(available.top(), std::min(fitted.top(), available.bottom() - fitted.height() + 1)));
    const QSize inner = fitted.size() - margins;
    if (inner != dialog->size())
        dialog->resize(inner);
    if (fitted.topLeft() != dialog->pos())
        dialog->move(fitted.topLeft());
    if (placed)
        dialog->setProperty(kPlacedAt, dialog->pos());
}

bool DialogPlacement::eventFilter(QObject* watched, QEvent* event)
{
    // A dialog that sets its own size as it opens (after the show began) is centred at that size, until it is on
    // screen; later resizes are the user's.
    if (event->type() == QEvent::Resize && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isVisible() && qobject_cast<QDialog*>(widget)) {
            if (placedByKit(widget) && (!widget->windowHandle() || !widget->windowHandle()->isExposed()))
                place(widget);
            else
                // Grown where the window system or the user put it: its bottom must not leave the screen.
                keepOnScreen(widget);
        }
    }
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Qt's own guess (when nothing moved the dialog) ignores a height that grows while it opens and can
        // leave the title bar above the screen; the kit's placement stands in for it.
        if (widget->isWindow() && qobject_cast<QDialog*>(widget)) {
            if (!widget->testAttribute(Qt::WA_Moved) || placedByKit(widget))
                place(widget);
            // A dialog its code moved, or one without a window to centre on, still opens inside its screen.
            keepOnScreen(widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pel

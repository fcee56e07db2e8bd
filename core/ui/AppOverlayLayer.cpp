// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/AppOverlayLayer.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace pel {

// Keeps widgets floating above a window and above the modal dialogs opened over it. place records
// a widget with its position, and show makes it a frameless tool window of the current host. The
// event filter watches the window and the host: a move, resize or show places the entries again,
// while blocking, unblocking or a hiding dialog leads to rehome, which chooses the host. Entries
// are weak pointers, so a deleted widget is passed over and later swept out.
AppOverlayLayer* AppOverlayLayer::install(QWidget* window)
{
    window = window->window();
    if (AppOverlayLayer* layer = of(window))
        return layer;
    return new AppOverlayLayer(window);
}

AppOverlayLayer* AppOverlayLayer::of(const QWidget* widget)
{
    // A dialog, or an entry floating over one, reaches the main window's layer.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->isWindow())
            if (auto* layer = w->findChild<AppOverlayLayer*>(QString(), Qt::FindDirectChildrenOnly))
                return layer;
    return nullptr;
}

AppOverlayLayer::AppOverlayLayer(QWidget* window) : QObject(window), m_window(window), m_host(window)
{
    setObjectName(QStringLiteral("appOverlayLayer"));
    window->installEventFilter(this);
    // A dialog already open when the layer is made.
    QTimer::singleShot(0, this, [this] { rehome(); });
}

QList<QWidget*> AppOverlayLayer::entries() const
{
    QList<QWidget*> out;
    for (const Entry& e : m_entries)
        if (e.widget)
            out << e.widget.data();
    return out;
}

void AppOverlayLayer::place(QWidget* entry, QPoint atInWindow)
{
    // Entries whose widget was deleted are swept out here and in remove.
    m_entries.removeIf([](const Entry& e) { return e.widget.isNull(); });
    for (Entry& e : m_entries)
        if (e.widget == entry) {
            e.at = atInWindow;
            show(e);
            return;
        }
    m_entries.append(Entry{entry, atInWindow});
    show(m_entries.last());
}

void AppOverlayLayer::remove(QWidget* entry)
{
    m_entries.removeIf([entry](const Entry& e) { return e.widget.isNull() || e.widget == entry; });
    if (entry)
        entry->hide();
}

void AppOverlayLayer::show(Entry& entry)
{
    QWidget* w = entry.widget;
    if (!w)
        return;
    QWidget* host = m_host ? m_host.data() : m_window;
    // setParent hides the widget, so it runs only when the host changed or the entry is not yet a
    // window of its own.
    if (w->parentWidget() != host || !w->isWindow()) {
        // A window of the dialog's own stays above it and is not blocked by it.
        w->setParent(host, Qt::Tool | Qt::FramelessWindowHint);
        w->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    // Positions are kept relative to the window: with its corner at (100, 50) on screen, an entry
    // at (20, 30) goes to (120, 80).
    w->move(m_window->mapToGlobal(entry.at));
    // Under a hidden window the entry is only positioned; the window's Show event brings it up.
    if (m_window->isVisible()) {
        w->show();
        w->raise();
    }
}

void AppOverlayLayer::rehome(QWidget* leaving)
{
    QWidget* target = QApplication::activeModalWidget();
    if (target && target == leaving) {
        // The dialog under the one that goes, when that one is modal too.
        QWidget* below = leaving->parentWidget() ? leaving->parentWidget()->window() : nullptr;
        target = below && below->isModal() && below->isVisible() ? below : nullptr;
    }
    // An entry can itself be the active modal widget, and it must not become its own parent.
    if (!target || !target->isVisible() || target == leaving || entries().contains(target))
        target = m_window;
    if (target == m_host)
        return;
    // The main window's filter has to stay for the layer's whole life, so only a dialog's filter
    // is removed.
    if (m_host && m_host != m_window)
        m_host->removeEventFilter(this);
    m_host = target;
    if (target != m_window)
        target->installEventFilter(this);
    for (Entry& e : m_entries)
        show(e);
}

bool AppOverlayLayer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_window) {
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) {
            for (Entry& e : m_entries)
                if (e.widget)
                    show(e);
            if (type == QEvent::Resize)
                emit windowResized();
        }
        // Deferred because rehome accepts only a visible dialog, and one that is just opening may
        // not be visible yet.
        if (type == QEvent::WindowBlocked || type == QEvent::WindowUnblocked)
            QTimer::singleShot(0, this, [this] { rehome(); });
    } else if (watched == m_host) {
        // Before the dialog's children go with it.
        if (type == QEvent::Hide)
            rehome(m_host);
        else if (type == QEvent::WindowBlocked)
            QTimer::singleShot(0, this, [this] { rehome(); });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pel

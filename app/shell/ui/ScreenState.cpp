// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/ScreenState.h"

namespace pel::app {

// Turns the view's first Show into opened, and its Close or DeferredDelete into closing, sent at
// most once; a later Show does not open it again. The ticket moves on before either signal, so
// slots see the new number.
ScreenStateWatch::ScreenStateWatch(QWidget* view) : QObject(view), m_view(view)
{
    view->installEventFilter(this);
}

bool ScreenStateWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Show && !m_open && !m_shownOnce) {
            m_open = true;
            m_shownOnce = true;
            ++m_ticket;
            emit opened();
        } else if (event->type() == QEvent::Close || event->type() == QEvent::DeferredDelete) {
            close();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ScreenStateWatch::close()
{
    if (!m_open)
        return;
    m_open = false;
    ++m_ticket;
    emit closing();
}

}  // namespace pel::app

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/AppRootView.h"

#include "app/shell/ui/MovedInstallNotice.h"
#include "core/ui/AppOverlayLayer.h"
#include "core/ui/AppSelectionArea.h"
#include "core/ui/DialogPlacement.h"
#include "core/ui/PageStack.h"
#include "core/ui/UiScaleScope.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace pel::app {

AppRootView::AppRootView(StartGate* gate, UiScaleController& scale, FirstFrameStartup& firstFrame,
                         std::optional<QString> movedFrom, QWidget* parent)
    : QWidget(parent), m_gate(gate), m_firstFrame(firstFrame)
{
    // Text selected anywhere in the program offers its one "Copy" menu.
    AppSelectionArea::install();
    // Every dialog opens centred on the window it belongs to.
    DialogPlacement::install();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The user's zoom reaches the first page only; pages pushed over it compute with 1.0.
    m_pages = new PageStack(this);
    auto* scope = new UiScaleScope;
    scope->bindController(&scale);
    scope->setContent(new MovedInstallNotice(gate, std::move(movedFrom)));
    m_pages->setFirstPage(new UiScaleZoomHandler(&scale, scope));
    layout->addWidget(m_pages);
    QPointer<AppRootView> self(this);
    m_firstFrame.setMountedCheck([self] { return self && self->isVisible(); });
}

bool AppRootView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The window's overlay, above every screen and dialog: made before
    // anything (a coach tip) asks for it.
    if (event->type() == QEvent::Show)
        AppOverlayLayer::install(this);
    if (event->type() == QEvent::Paint && !m_firstFrameSeen) {
        m_firstFrameSeen = true;
        // After the frame, so that the window is on screen before any work competes.
        QTimer::singleShot(0, &m_firstFrame, &FirstFrameStartup::run);
    } else if (event->type() == QEvent::Show && !m_firstFrameSeen) {
        // A platform that paints nothing (no display) still starts the work.
        QTimer::singleShot(100, &m_firstFrame, &FirstFrameStartup::run);
    }
    return handled;
}

}  // namespace pel::app

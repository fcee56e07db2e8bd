// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/UiScaleScope.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace pel {

namespace ui_scale_detail {

const QWidget* sizeWindow(const QWidget* w)
{
    const QWidget* win = w->window();
    if (win->windowType() == Qt::Dialog && win->parentWidget())
        return win->parentWidget()->window();
    return win;
}

UiScaleScope* nearestScope(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (auto* scope = qobject_cast<UiScaleScope*>(const_cast<QWidget*>(p)))
            return scope;
        if (p->isWindow())
            break;
    }
    return nullptr;
}

class Watcher : public QObject {
public:
    Watcher(QWidget* w, std::function<void(const UiScale&)> apply) : QObject(w), m_widget(w), m_apply(std::move(apply))
    {
        w->installEventFilter(this);
        rebind();
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_widget && (e->type() == QEvent::ParentChange || e->type() == QEvent::Show))
            rebind();
        else if (watched == m_window && e->type() == QEvent::Resize)
            run();
        return false;
    }

private:
    void rebind()
    {
        QWidget* win = const_cast<QWidget*>(sizeWindow(m_widget));
        if (win != m_window) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = win;
            m_window->installEventFilter(this);
        }
        UiScaleScope* scope = nearestScope(m_widget);
        if (scope != m_scope) {
            if (m_scope)
                disconnect(m_scope, nullptr, this, nullptr);
            m_scope = scope;
            if (m_scope)
                connect(m_scope, &UiScaleScope::scaleChanged, this, [this] { run(); });
        }
        run();
    }

    void run()
    {
        const UiScale s = uiScaleOf(m_widget);
        if (m_ran && s.windowWidth == m_last.windowWidth && s.windowHeight == m_last.windowHeight &&
            s.scale == m_last.scale)
            return;
        m_ran = true;
        m_last = s;
        m_apply(s);
    }

    QWidget* m_widget;
    std::function<void(const UiScale&)> m_apply;
    QPointer<QWidget> m_window;
    QPointer<UiScaleScope> m_scope;
    UiScale m_last;
    bool m_ran = false;
};

}  // namespace ui_scale_detail

UiScaleScope::UiScaleScope(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void UiScaleScope::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    emit scaleChanged(m_scale);
}

void UiScaleScope::bindController(UiScaleController* controller)
{
    setScale(controller->value());
    connect(controller, &UiScaleController::valueChanged, this, &UiScaleScope::setScale);
}

void UiScaleScope::setContent(QWidget* content)
{
    layout()->addWidget(content);
}

UiScale uiScaleOf(const QWidget* w)
{
    if (!w)
        return {};
    const QWidget* win = ui_scale_detail::sizeWindow(w);
    const UiScaleScope* scope = ui_scale_detail::nearestScope(w);
    return {double(win->width()), double(win->height()), scope ? scope->scale() : 1.0};
}

bool isLargeWindow(const QWidget* w)
{
    if (!w)
        return false;
    const QWidget* win = ui_scale_detail::sizeWindow(w);
    return qMin(win->width(), win->height()) >= 720;
}

void watchUiScale(QWidget* w, std::function<void(const UiScale&)> apply)
{
    new ui_scale_detail::Watcher(w, std::move(apply));
}

UiScaleZoomHandler::UiScaleZoomHandler(UiScaleController* controller, QWidget* content, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    setFocusPolicy(Qt::StrongFocus);
    qApp->installEventFilter(this);
}

UiScaleZoomHandler::~UiScaleZoomHandler()
{
    qApp->removeEventFilter(this);
}

void UiScaleZoomHandler::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_tookFocus) {
        m_tookFocus = true;
        setFocus(Qt::OtherFocusReason);
    }
}

bool UiScaleZoomHandler::focusInside() const
{
    const QWidget* f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

bool UiScaleZoomHandler::pointerTargetInside(QObject* watched) const
{
    auto* w = qobject_cast<QWidget*>(watched);
    return w && (w == this || isAncestorOf(w));
}

bool UiScaleZoomHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_controller)
        return false;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier |
                                              Qt::MetaModifier | Qt::KeypadModifier);
        if (mods != Qt::ControlModifier || !focusInside() || watched != QApplication::focusWidget())
            return false;
        switch (key->key()) {
            case Qt::Key_Equal: m_controller->zoomBy(UiScaleController::kStep); return true;
            case Qt::Key_Minus: m_controller->zoomBy(-UiScaleController::kStep); return true;
            case Qt::Key_0: m_controller->reset(); return true;
            default: return false;
        }
    }
    if (event->type() == QEvent::Wheel && pointerTargetInside(watched)) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        const bool same = m_haveLastWheel && wheel->timestamp() == m_lastWheelStamp &&
                          wheel->globalPosition() == m_lastWheelPos && wheel->angleDelta() == m_lastWheelDelta;
        if (same)
            return false;
        m_haveLastWheel = true;
        m_lastWheelStamp = wheel->timestamp();
        m_lastWheelPos = wheel->globalPosition();
        m_lastWheelDelta = wheel->angleDelta();
        // Qt's positive delta is the wheel turned away from the user: zoom in.
        const int dy = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->pixelDelta().y();
        m_controller->zoomBy(dy > 0 ? UiScaleController::kStep : -UiScaleController::kStep);
        return false;  // observed, not consumed
    }
    return false;
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/UiScaleScope.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QSet>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace pel {

namespace ui_scale_detail {

const QWidget* sizeWindow(const QWidget* w)
{
    const QWidget* win = w->window();
    // A card floating in the window's overlay (over it or over its dialog)
    // is sized in the terms of what it floats over.
    if (win->windowType() == Qt::Tool && win->parentWidget())
        win = win->parentWidget()->window();
    if (win->windowType() == Qt::Dialog && win->parentWidget())
        return win->parentWidget()->window();
    return win;
}

// Where Qt's style sheet style keeps the font a widget had when first
// polished, to put it back at the start of every later polish. It keeps it
// there itself only for a widget with a sheet of its own.
constexpr const char* kSheetKeptFont = "_q_styleSheetWidgetFont";

// The scopes alive: a program has one or two, so a widget's ancestors are
// compared with them rather than each cast on every event that asks.
QList<const QWidget*>& liveScopes()
{
    static QList<const QWidget*> scopes;
    return scopes;
}

UiScaleScope* nearestScope(const QWidget* w)
{
    const QList<const QWidget*>& scopes = liveScopes();
    if (scopes.isEmpty())
        return nullptr;
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (scopes.contains(p))
            return static_cast<UiScaleScope*>(const_cast<QWidget*>(p));
        if (p->isWindow())
            break;
    }
    return nullptr;
}

// The one watcher of every widget that follows the scale: it filters the
// widgets (moved to another parent, shown) and their windows (resized) and
// listens to their scopes, so a long list of kit controls adds entries to
// tables rather than an object and two event filters per control.
class ScaleWatchers : public QObject {
public:
    static ScaleWatchers& instance()
    {
        static QPointer<ScaleWatchers> hub;
        if (!hub)
            hub = new ScaleWatchers(QCoreApplication::instance());
        return *hub;
    }

    void watch(QWidget* w, std::function<void(const UiScale&)> apply)
    {
        const quint64 id = ++m_nextId;
        Entry& e = m_entries[id];
        e.widget = w;
        e.apply = std::move(apply);
        QList<quint64>& ids = m_byWidget[w];
        if (ids.isEmpty()) {
            w->installEventFilter(this);
            track(w);
        }
        ids.append(id);
        rebind(id);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (type == QEvent::ParentChange || type == QEvent::Show) {
            if (auto it = m_byWidget.constFind(watched); it != m_byWidget.constEnd()) {
                const QList<quint64> ids = *it;
                for (quint64 id : ids)
                    rebind(id);
            }
        }
        // A tree built on its own is the window of the widgets watched in it;
        // put into a window, only its top is told, and they follow at once.
        if (type == QEvent::ParentChange) {
            if (auto it = m_byWindow.constFind(watched); it != m_byWindow.constEnd()) {
                const QList<quint64> ids = it->values();
                for (quint64 id : ids)
                    rebind(id);
            }
        }
        if (type == QEvent::Resize) {
            if (auto it = m_byWindow.constFind(watched); it != m_byWindow.constEnd()) {
                const QList<quint64> ids = it->values();
                for (quint64 id : ids)
                    run(id);
            }
        }
        return false;
    }

    void rerunAll()
    {
        const QList<quint64> ids = m_entries.keys();
        for (quint64 id : ids) {
            if (auto it = m_entries.find(id); it != m_entries.end())
                it->ran = false;
            run(id);
        }
    }

private:
    struct Entry {
        QWidget* widget = nullptr;
        std::function<void(const UiScale&)> apply;
        QWidget* window = nullptr;
        UiScaleScope* scope = nullptr;
        UiScale last;
        bool ran = false;
    };

    using QObject::QObject;

    void rebind(quint64 id)
    {
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return;
        Entry& e = *it;
        QWidget* win = const_cast<QWidget*>(sizeWindow(e.widget));
        if (win != e.window) {
            leave(m_byWindow, e.window, id, true);
            e.window = win;
            QSet<quint64>& ids = m_byWindow[win];
            // A watched widget that is its own window is filtered already.
            if (ids.isEmpty() && !m_byWidget.contains(win)) {
                win->installEventFilter(this);
                track(win);
            }
            ids.insert(id);
        }
        UiScaleScope* scope = nearestScope(e.widget);
        const UiScale seen{double(win->width()), double(win->height()), scope ? scope->scale() : 1.0};
        if (scope != e.scope) {
            leave(m_byScope, e.scope, id, false);
            e.scope = scope;
            if (scope) {
                QSet<quint64>& ids = m_byScope[scope];
                if (ids.isEmpty()) {
                    connect(scope, &UiScaleScope::scaleChanged, this, [this, scope] { scopeChanged(scope); });
                    track(scope);
                }
                ids.insert(id);
            }
        }
        // The record just found: the entry may be gone once this returns.
        run(id, &seen);
    }

    // Takes the entry off a window's or scope's table; an empty table lets go of its object.
    void leave(QHash<QObject*, QSet<quint64>>& table, QObject* key, quint64 id, bool window)
    {
        if (!key)
            return;
        auto it = table.find(key);
        if (it == table.end())
            return;
        it->remove(id);
        if (!it->isEmpty())
            return;
        table.erase(it);
        if (window && !m_byWidget.contains(key))
            key->removeEventFilter(this);
        else if (!window)
            disconnect(static_cast<UiScaleScope*>(key), &UiScaleScope::scaleChanged, this, nullptr);
    }

    void scopeChanged(UiScaleScope* scope)
    {
        const QList<quint64> ids = m_byScope.value(scope).values();
        for (quint64 id : ids)
            run(id);
    }

    // Calls the watcher when its record changed since its last call. Records
    // that compute the same sizes (windows past the reference size) still
    // call it: what the last call set may have been undone since (a style's
    // polish gives fonts back), and screens rely on the later call.
    void run(quint64 id, const UiScale* known = nullptr)
    {
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return;
        Entry& e = *it;
        const UiScale s = known ? *known : uiScaleOf(e.widget);
        if (e.ran && s.windowWidth == e.last.windowWidth && s.windowHeight == e.last.windowHeight &&
            s.scale == e.last.scale)
            return;
        e.ran = true;
        e.last = s;
        // A copy: the call may add or drop watched widgets, and with them entries.
        const auto apply = e.apply;
        apply(s);
    }

    // Told once when the object goes, whatever it was to the tables: a widget,
    // a window or a scope. No entry keeps a pointer to it afterwards.
    void track(QObject* o)
    {
        if (m_tracked.contains(o))
            return;
        m_tracked.insert(o);
        connect(o, &QObject::destroyed, this, [this, o] { gone(o); });
    }

    void gone(QObject* o)
    {
        m_tracked.remove(o);
        forget(o);
        for (quint64 id : m_byWindow.take(o))
            if (auto it = m_entries.find(id); it != m_entries.end())
                it->window = nullptr;
        for (quint64 id : m_byScope.take(o))
            if (auto it = m_entries.find(id); it != m_entries.end())
                it->scope = nullptr;
    }

    void forget(QObject* w)
    {
        const QList<quint64> ids = m_byWidget.take(w);
        for (quint64 id : ids) {
            auto it = m_entries.find(id);
            if (it == m_entries.end())
                continue;
            leave(m_byWindow, it->window, id, true);
            leave(m_byScope, it->scope, id, false);
            m_entries.erase(it);
        }
    }

    QHash<quint64, Entry> m_entries;
    QHash<QObject*, QList<quint64>> m_byWidget;
    QHash<QObject*, QSet<quint64>> m_byWindow;
    QHash<QObject*, QSet<quint64>> m_byScope;
    QSet<QObject*> m_tracked;
    quint64 m_nextId = 0;
};

}  // namespace ui_scale_detail

UiScaleScope::UiScaleScope(QWidget* parent) : QWidget(parent)
{
    ui_scale_detail::liveScopes().append(this);
    connect(this, &QObject::destroyed,
            [self = static_cast<const QWidget*>(this)] { ui_scale_detail::liveScopes().removeOne(self); });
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

void setScaledFont(QWidget* w, const QFont& font)
{
    w->setFont(font);
    // Not yet polished: the first polish keeps the font it finds, this one.
    if (w->property(ui_scale_detail::kSheetKeptFont).isValid())
        w->setProperty(ui_scale_detail::kSheetKeptFont, font);
}

void reapplyUiScaleWatchers()
{
    ui_scale_detail::ScaleWatchers::instance().rerunAll();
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
    ui_scale_detail::ScaleWatchers::instance().watch(w, std::move(apply));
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

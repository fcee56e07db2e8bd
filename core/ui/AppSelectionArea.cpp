// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/AppSelectionArea.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace pel {

namespace {
// Gives selectable labels across the program one highlight colour and one Copy menu, and remembers
// which label holds the selection. A single filter on the application sees the events: a press
// tints the label, a release records its selection one event loop turn later, and a context menu
// request opens the menu. SelectionSwitch turns selection on or off for the labels under one
// child, which decides whether the filter handles them.
AppSelectionArea* g_area = nullptr;

// Null gives false, so the filter can pass its cast result directly and objects that are not
// labels drop out.
bool selectable(const QLabel* label)
{
    return label && (label->textInteractionFlags() & Qt::TextSelectableByMouse);
}
}  // namespace

AppSelectionArea::AppSelectionArea() : QObject(qApp) {}

AppSelectionArea& AppSelectionArea::install()
{
    if (!g_area) {
        g_area = new AppSelectionArea;
        qApp->installEventFilter(g_area);
        // The area belongs to the application and is deleted with it; clearing the pointer keeps
        // current() from returning a dead object.
        QObject::connect(g_area, &QObject::destroyed, [] { g_area = nullptr; });
    }
    return *g_area;
}

AppSelectionArea* AppSelectionArea::current()
{
    return g_area;
}

QWidget* AppSelectionArea::activeArea() const
{
    // Reports the window around the label last noted with a selection, or null when there is none.
    return m_active ? m_active->window() : nullptr;
}

QMenu* AppSelectionArea::contextMenuFor(QLabel* label)
{
    if (!selectable(label) || !label->hasSelectedText())
        return nullptr;
    auto* menu = new QMenu(label);
    menu->setMinimumWidth(180);
    const QColor ink = toQColor(KitTheme::current().palette().primaryTextColor());
    QAction* copy = menu->addAction(kitIcon(QStringLiteral("copy"), ink, 14), QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("copySelection"));
    // Shown as the hint beside the entry; Ctrl+C itself is handled by the area.
    copy->setShortcut(QKeySequence(QKeySequence::Copy));
    copy->setShortcutVisibleInContextMenu(true);
    copy->setShortcutContext(Qt::WidgetShortcut);
    // The label marks its line ends with the paragraph separator.
    const QString text = label->selectedText().replace(QChar::ParagraphSeparator, u'\n');
    QObject::connect(copy, &QAction::triggered, menu, [text] {
        // The menu closes first.
        QTimer::singleShot(0, [text] {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        });
    });
    return menu;
}

void AppSelectionArea::tint(QLabel* label) const
{
    QColor highlight = toQColor(KitTheme::current().palette().accentSwatch()[AccentSwatch::Normal]);
    highlight.setAlphaF(0.35);
    QPalette pal = label->palette();
    // Runs on each press, so a label already in the current accent is left alone. After an accent
    // change the next press updates it.
    if (pal.color(QPalette::Highlight) == highlight)
        return;
    pal.setColor(QPalette::Highlight, highlight);
    // The highlight is translucent, so selected text keeps its normal colour.
    pal.setColor(QPalette::HighlightedText, pal.color(QPalette::WindowText));
    label->setPalette(pal);
}

void AppSelectionArea::noteSelection(QLabel* label)
{
    // A label without a selection clears the record only if it is the recorded one; a click on
    // label B does not forget the selection in A.
    if (label->hasSelectedText())
        m_active = label;
    else if (m_active == label)
        m_active = nullptr;
}

bool AppSelectionArea::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!selectable(label))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
        // Tinted on the press, before a drag can show any highlight.
        case QEvent::MouseButtonPress: tint(label); break;
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
            // The label has applied the gesture by the time the event loop turns.
            QTimer::singleShot(0, this, [this, l = QPointer<QLabel>(label)] {
                if (l)
                    noteSelection(l);
            });
            break;
        case QEvent::ContextMenu: {
            // A label whose owner chose its own menu, or none, keeps that choice.
            if (label->contextMenuPolicy() != Qt::DefaultContextMenu)
                break;
            if (QMenu* menu = contextMenuFor(label)) {
                // popup returns at once, so the menu has to delete itself when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            }
            return true;  // never the label's own menu
        }
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

SelectionSwitch::SelectionSwitch(bool enabled, QWidget* child, QWidget* parent)
    : QWidget(parent), m_child(child), m_selectable(enabled)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        layout->addWidget(child);
        // Labels added under the child later are reached through its Show and LayoutRequest
        // events, which run apply again.
        child->installEventFilter(this);
    }
    apply();
}

void SelectionSwitch::setSelectable(bool enabled)
{
    if (m_selectable == enabled)
        return;
    m_selectable = enabled;
    apply();
}

bool SelectionSwitch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_child && (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest))
        apply();
    return QWidget::eventFilter(watched, event);
}

void SelectionSwitch::apply() const
{
    if (!m_child)
        return;
    constexpr Qt::TextInteractionFlags kSelect = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    // findChildren leaves out the child itself, so a child that is a label is added below.
    QList<QLabel*> labels = m_child->findChildren<QLabel*>();
    if (auto* self = qobject_cast<QLabel*>(m_child.data()))
        labels << self;
    for (QLabel* label : labels) {
        const Qt::TextInteractionFlags flags = label->textInteractionFlags();
        // Only the two selection flags change. A label with clickable links gains them when
        // switched on and is back to links alone when switched off.
        const Qt::TextInteractionFlags wanted = m_selectable ? (flags | kSelect) : (flags & ~kSelect);
        if (wanted != flags)
            label->setTextInteractionFlags(wanted);
        // A label that keeps other flags can still hold a selection after the switch, so it is
        // cleared.
        if (!m_selectable && label->hasSelectedText())
            label->setSelection(0, 0);
    }
}

QLabel* makeMatchLogicText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("matchLogicText"));
    // Set before the text, so characters that look like markup are shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // These flags also make the label one the application filter handles, with its tint and Copy
    // menu.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(10);
    label->setFont(mono);
    return label;
}

}  // namespace pel

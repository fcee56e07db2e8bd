// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/SelectableRows.h"

#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace pel {

SelectAllShortcuts::SelectAllShortcuts(std::function<void()> onSelectAll, std::function<void()> onClearSelection,
                                       QWidget* child, QWidget* parent)
    : QWidget(parent), m_selectAll(std::move(onSelectAll)), m_clear(std::move(onClearSelection)), m_child(child)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child) {
        layout->addWidget(m_child);
        // Keys reach the region from whichever widget inside holds the focus.
        const auto watch = [this](QWidget* w) { w->installEventFilter(this); };
        watch(m_child);
        for (QWidget* w : m_child->findChildren<QWidget*>())
            watch(w);
    }
}

bool SelectAllShortcuts::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    modifiers &= ~Qt::KeypadModifier;
    if (key == Qt::Key_A && (modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier)) {
        if (m_selectAll)
            m_selectAll();
        return true;
    }
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        if (m_clear)
            m_clear();
        return true;
    }
    return false;
}

namespace {
bool isRegionKey(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers m = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_A && (m == Qt::ControlModifier || m == Qt::MetaModifier)) ||
           (key->key() == Qt::Key_Escape && m == Qt::NoModifier);
}
}  // namespace

bool SelectAllShortcuts::takeKey(QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isRegionKey(key))
        return false;
    // The override claims the key before a text box's own Ctrl+A or a window
    // shortcut; the press that follows (and each repeat) runs the action.
    event->accept();
    if (event->type() == QEvent::KeyPress)
        handleKey(key->key(), key->modifiers());
    return true;
}

bool SelectAllShortcuts::event(QEvent* event)
{
    if (takeKey(event))
        return true;
    return QWidget::event(event);
}

bool SelectAllShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            w->installEventFilter(this);
    } else if (takeKey(event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SelectAllShortcuts::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_focusTaken) {
        m_focusTaken = true;
        setFocus(Qt::OtherFocusReason);
    }
}

SelectableRowCard::SelectableRowCard(bool selected, std::function<void(bool, bool)> onTap,
                                     std::function<void(bool)> onCheckBox, QWidget* child, const QString& checkBoxKey,
                                     QWidget* parent)
    : QFrame(parent),
      m_selected(selected),
      m_onTap(std::move(onTap)),
      m_onCheckBox(std::move(onCheckBox)),
      m_child(child)
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    m_check = new QCheckBox(this);
    m_check->setObjectName(checkBoxKey);
    m_check->setChecked(selected);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    if (m_child)
        row->addWidget(m_child, 1, Qt::AlignVCenter);
    connect(m_check, &QCheckBox::clicked, this, [this] {
        // The row's state is the caller's: the box shows it again until told otherwise.
        m_check->setChecked(m_selected);
        if (m_onCheckBox)
            m_onCheckBox(QApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
    });
    watchUiScale(this, [this, row](const UiScale& s) {
        m_scale = s;
        row->setContentsMargins(qRound(s.space(8)), 0, 0, 0);
        row->setSpacing(qRound(s.space(8)));
        update();
    });
}

void SelectableRowCard::setSelected(bool selected)
{
    m_selected = selected;
    m_check->setChecked(selected);
    update();
}

void SelectableRowCard::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void SelectableRowCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (m_onTap)
        m_onTap(mods.testFlag(Qt::ShiftModifier),
                mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::MetaModifier));
}

void SelectableRowCard::paintEvent(QPaintEvent* event)
{
    if (m_selected) {
        QColor fill = toQColor(KitTheme::current().palette().accentColor());
        fill.setAlphaF(0.12);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        const double r = m_scale.radius(6);
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
    QFrame::paintEvent(event);
}

namespace {
struct SizeOption {
    const char* value;
    const char* label;
};
constexpr SizeOption kSizes[] = {{"compact", "Compact"}, {"standard", "Standard"}, {"large", "Large"}};
}  // namespace

QStringList CardSizePicker::values()
{
    QStringList out;
    for (const SizeOption& o : kSizes)
        out << QString::fromLatin1(o.value);
    return out;
}

CardSizePicker::CardSizePicker(const QString& value, bool enabled, std::function<void(QString)> onChanged,
                               QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box = new ComboBox(this);
    for (const SizeOption& o : kSizes)
        m_box->addItem(QString::fromUtf8(o.label), QString::fromLatin1(o.value));
    m_box->setCurrentIndex(std::max(0, m_box->findData(value)));
    // Disabled still shows the card's size; it only cannot be opened.
    m_box->setEnabled(enabled);
    layout->addWidget(m_box);
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        if (m_onChanged)
            m_onChanged(m_box->itemData(index).toString());
    });
}

QString CardSizePicker::value() const
{
    return m_box->currentData().toString();
}

ToggleTabButton::ToggleTabButton(const QString& label, bool selected, std::function<void()> onPressed, QWidget* parent)
    : KitButton(label, selected ? Kind::Accent : Kind::Standard, parent)
{
    setDesignFontSize(11);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

void ToggleTabButton::setSelectedTab(bool selected)
{
    setKind(selected ? Kind::Accent : Kind::Standard);
    setDefault(false);  // a tab never takes Enter from the dialog it sits in
}

}  // namespace pel

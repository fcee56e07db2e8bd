// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/KitControls.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <utility>

namespace pel {

namespace kit_controls_detail {
void setPointSize(QWidget* w, double points)
{
    QFont f = w->font();
    f.setPointSizeF(points);
    setScaledFont(w, f);
}

void repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}
}  // namespace kit_controls_detail

KitButton::KitButton(const QString& text, Kind kind, QWidget* parent) : QPushButton(text, parent), m_kind(kind)
{
    setKind(kind);
    setCursor(Qt::PointingHandCursor);
    watchUiScale(this, [this](const UiScale& s) { applyScale(s); });
}

void KitButton::applyScale(const UiScale& s)
{
    setMinimumHeight(qRound(s.dimension(kDesignHeight)));
    kit_controls_detail::setPointSize(this, s.fontSize(m_designFontSize));
}

void KitButton::setDesignFontSize(double points)
{
    m_designFontSize = points;
    applyScale(uiScaleOf(this));
}

void KitButton::setKind(Kind kind)
{
    m_kind = kind;
    setProperty("pelKind", kind == Kind::Accent ? QStringLiteral("accent") : QString());
    setDefault(kind == Kind::Accent);
    kit_controls_detail::repolish(this);
}

IconButton::IconButton(const QString& iconName, const QString& toolTip, QWidget* parent)
    : QToolButton(parent), m_iconName(iconName)
{
    setProperty("pelKind", QStringLiteral("icon"));
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    connect(&KitTheme::current(), &KitTheme::changed, this, &IconButton::refresh);
    watchUiScale(this, [this](const UiScale& s) {
        m_iconSize = qRound(s.iconSize(kDesignIconSize));
        refresh();
    });
}

void IconButton::setTint(Tint tint)
{
    m_tint = tint;
    refresh();
}

void IconButton::setColorOverride(const QColor& color)
{
    m_override = color;
    refresh();
}

void IconButton::setFixedIconSize(int px)
{
    m_fixedIconSize = px;
    refresh();
}

void IconButton::refresh()
{
    const KitTheme& t = KitTheme::current();
    ColorF c;
    switch (m_tint) {
        case Tint::Primary: c = t.palette().primaryTextColor(); break;
        case Tint::Secondary: c = t.palette().secondaryTextColor(); break;
        case Tint::Muted: c = t.palette().mutedTextColor(); break;
        case Tint::Accent: c = t.kitAccent(); break;
    }
    const int size = m_fixedIconSize > 0 ? m_fixedIconSize : m_iconSize;
    setIcon(kitIcon(m_iconName, m_override.isValid() ? m_override : toQColor(c), size));
    setIconSize(QSize(size, size));
}

TextBox::TextBox(const QString& placeholder, QWidget* parent) : QLineEdit(parent)
{
    setPlaceholderText(placeholder);
    setClearButtonEnabled(false);
    watchUiScale(this, [this](const UiScale& s) {
        setMinimumHeight(qRound(s.dimension(KitButton::kDesignHeight)));
        kit_controls_detail::setPointSize(this, s.fontSize(KitButton::kDesignFontSize));
    });
}

namespace {
bool imageFormatsLoaded = false;
// The boxes that wait for the plugins; a box gone meanwhile is left out.
QList<QPointer<QLineEdit>>& boxesAwaitingFormats()
{
    static QList<QPointer<QLineEdit>> boxes;
    return boxes;
}

// In a turn of its own on this thread: loaded on a pool thread, the plugins
// could still be loading while a short-lived program unloads them at exit.
void loadImageFormats()
{
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        (void)QImageReader::supportedImageFormats();
        imageFormatsLoaded = true;
        for (const QPointer<QLineEdit>& box : std::exchange(boxesAwaitingFormats(), {}))
            if (box)
                box->setClearButtonEnabled(true);
    });
}
}  // namespace

void enableClearButton(QLineEdit* box)
{
    if (imageFormatsLoaded) {
        box->setClearButtonEnabled(true);
        return;
    }
    boxesAwaitingFormats().append(box);
    if (boxesAwaitingFormats().size() == 1)
        loadImageFormats();
}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    // Not WheelFocus: a wheel passing over the box must not take the focus.
    setFocusPolicy(Qt::StrongFocus);
    watchUiScale(this, [this](const UiScale& s) {
        setMinimumHeight(qRound(s.dimension(KitButton::kDesignHeight)));
        kit_controls_detail::setPointSize(this, s.fontSize(KitButton::kDesignFontSize));
    });
}

QSize ComboBox::sizeHint() const
{
    m_measured = true;
    return QComboBox::sizeHint();
}

QSize ComboBox::minimumSizeHint() const
{
    m_measured = true;
    return QComboBox::minimumSizeHint();
}

void ComboBox::showPopup()
{
    if (m_listFontPending) {
        m_listFontPending = false;
        QEvent fontChange(QEvent::FontChange);
        QComboBox::changeEvent(&fontChange);
    }
    // A list made after the box was styled keeps the font it was made with.
    if (view()->font() != font())
        view()->setFont(font());
    m_measured = true;
    QComboBox::showPopup();
}

void ComboBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange && !m_measured && !isEditable()) {
        m_listFontPending = true;
        QWidget::changeEvent(event);
        return;
    }
    if (event->type() == QEvent::FontChange)
        m_listFontPending = false;
    QComboBox::changeEvent(event);
}

void ComboBox::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QFrame(parent)
{
    setProperty("pelKind", QStringLiteral("divider"));
    setFrameShape(QFrame::NoFrame);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

KitLabel::KitLabel(const QString& text, Role role, double designPointSize, QWidget* parent) : QWidget(parent)
{
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    auto recolour = [label, role] {
        const AppPalette& p = KitTheme::current().palette();
        const ColorF c = role == Role::Primary     ? p.primaryTextColor()
                         : role == Role::Secondary ? p.secondaryTextColor()
                                                   : p.mutedTextColor();
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, toQColor(c));
        label->setPalette(pal);
    };
    recolour();
    connect(&KitTheme::current(), &KitTheme::changed, label, recolour);
    watchUiScale(this, [label, designPointSize](const UiScale& s) {
        kit_controls_detail::setPointSize(label, s.fontSize(designPointSize));
    });
}

}  // namespace pel

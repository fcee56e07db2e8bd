// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingPageParts.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel::app {

namespace onboarding_screen {

// Builds the small widgets and column fragments that the setup pages are put together from. The
// add functions append to the column they are given, so the order of calls is the order on screen,
// and the labels they make start without a parent and get one from the layout. Theme colours of
// the head symbol and the information box go through followTheme(), while the step dots read the
// theme each time they paint. A choice box keeps each value as item data beside its label, and
// select() and value() work on that data.
QComboBox* choiceBox(const QList<std::pair<QString, QString>>& items, QWidget* parent)
{
    auto* box = new ComboBox(parent);
    for (const auto& [value, label] : items)
        box->addItem(label, value);
    return box;
}

void select(QComboBox* box, const QString& value)
{
    // findData() gives -1 for an unknown value, which becomes index 0. An empty box stays without
    // a selection.
    const int i = box->findData(value);
    box->setCurrentIndex(i < 0 ? 0 : i);
}

// Reads the item data, not the visible label. With nothing selected the data is invalid and the
// result is an empty string.
QString value(const QComboBox* box)
{
    return box->currentData().toString();
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

// Runs `paint` now and after each theme change while `owner` lives: the
// appearance page changes the theme with every other page already built.
void followTheme(QObject* owner, std::function<void()> paint)
{
    // The direct call has to come before the connect, which moves `paint` away. With `owner` as
    // the context object, Qt drops the connection when it is destroyed, so `paint` may hold raw
    // pointers to the owner and its children.
    paint();
    QObject::connect(&KitTheme::current(), &KitTheme::changed, owner, std::move(paint));
}

QLabel* text(const QString& content, double pixels, TextTone tone, int weight)
{
    auto* label = new QLabel(content);
    // Without this QLabel would guess the format, and content that looks like markup would be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The size is passed on as three quarters of the pixel size: 20 becomes 15 and 11 becomes
    // 8.25.
    styleLabel(label, pixels * 0.75, tone, weight);
    return label;
}

// The head of a choice page: symbol, title and subtitle, centred.
void addHead(QVBoxLayout* col, const QString& icon, const QString& title, const QString& subtitle)
{
    auto* symbol = new QLabel;
    // The symbol is its own owner here, so the captured pointer is valid whenever the paint runs.
    followTheme(symbol, [symbol, icon] {
        symbol->setPixmap(kitIconPixmap(icon, toQColor(KitTheme::current().kitAccent()), 40));
    });
    col->addWidget(symbol, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    QLabel* heading = text(title, 20, TextTone::Primary, QFont::Bold);
    heading->setObjectName(QStringLiteral("setupHeading"));
    heading->setAlignment(Qt::AlignHCenter);
    col->addWidget(heading);
    col->addSpacing(8);
    QLabel* sub = text(subtitle, 11, TextTone::Muted);
    sub->setAlignment(Qt::AlignHCenter);
    col->addWidget(sub);
    col->addSpacing(16);
}

// Two choice cards, one over the other, each followed by the same gap.
void addCardPair(QVBoxLayout* col, QWidget* first, QWidget* second)
{
    for (QWidget* card : {first, second}) {
        col->addWidget(card);
        col->addSpacing(10);
    }
}

// The warning-tinted information box under a page's cards.
QWidget* infoBox(const QString& content)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("setupInfoBox"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    auto* symbol = new QLabel;
    // The first paint runs before the symbol is in the row. Later ones rely on the row having made
    // it a child of the box, so both pointers end together.
    followTheme(box, [box, symbol] {
        QColor tint = toQColor(KitTheme::current().palette().noticeHighlightColor());
        tint.setAlphaF(0.10);
        // HexArgb keeps the alpha in the colour name; the default format would drop it and give an
        // opaque box. The id selector keeps the background off the labels inside.
        box->setStyleSheet(
            QStringLiteral("#setupInfoBox { background: %1; border-radius: 6px; }").arg(tint.name(QColor::HexArgb)));
        symbol->setPixmap(kitIconPixmap(QStringLiteral("info"), toneColor(TextTone::Muted), 14));
    });
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(text(content, 11), 1);
    return box;
}

// A heading, its control below it and a hint under the control.
void addLabelled(QVBoxLayout* col, const QString& label, QWidget* control, QLabel* hint)
{
    col->addWidget(text(label, 13, TextTone::Primary, QFont::DemiBold));
    col->addWidget(control);
    if (hint)
        col->addWidget(hint);
    col->addSpacing(12);
}

// A press released on a box's label toggles the box.
class SetupLabelToggle : public QObject {
public:
    // The label owns the filter, while the box is held weakly because it may be destroyed first.
    SetupLabelToggle(QCheckBox* box, QObject* label) : QObject(label), m_box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The release is consumed even when the box is disabled, in which case nothing toggles.
        // Once the box is gone, events take the normal path.
        if (event->type() == QEvent::MouseButtonRelease && m_box) {
            if (m_box->isEnabled())
                m_box->toggle();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QCheckBox> m_box;
};

QCheckBox* labelledBox(QVBoxLayout* col, const QString& label, const QString& name)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* box = new QCheckBox;
    box->setObjectName(name);
    QLabel* caption = text(label, 14);
    caption->setObjectName(name + QStringLiteral("Label"));
    caption->setCursor(Qt::PointingHandCursor);
    caption->installEventFilter(new SetupLabelToggle(box, caption));
    // Top alignment keeps the box beside the first line when the caption wraps.
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(caption, 1);
    col->addLayout(row);
    return box;
}

// A page's own vertical scroll, its content set once it is in place.
QScrollArea* scrolling()
{
    auto* scroll = new QScrollArea;
    // The content follows the width of the view, so text wraps instead of running out sideways,
    // where there is no scroll bar to reach it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

void StepDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The total width is needed first to centre the row. With 3 steps at position 1 it is 24 + (24
    // + 4) + (8 + 4) = 64, so in a width of 200 the first dot starts at 68. The drawing loop must
    // use the same widths and gap.
    int total = 0;
    for (int i = 0; i < m_count; ++i)
        total += (i <= m_position ? 24 : 8) + (i ? 4 : 0);
    qreal x = (width() - total) / 2.0;
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    const QColor border = toQColor(KitTheme::current().palette().borderColor());
    for (int i = 0; i < m_count; ++i) {
        const int w = i <= m_position ? 24 : 8;
        p.setBrush(i <= m_position ? accent : border);
        p.drawRoundedRect(QRectF(x, 0, w, 8), 4, 4);
        x += w + 4;
    }
}

QVBoxLayout* pageColumn(QWidget* page)
{
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(4, 0, 12, 8);
    // With no spacing of its own, the column has only the gaps that the helpers add explicitly.
    col->setSpacing(0);
    return col;
}

}  // namespace onboarding_screen

}  // namespace pel::app

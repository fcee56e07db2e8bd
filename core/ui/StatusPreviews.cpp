// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/StatusPreviews.h"

#include "core/theme/AppPalette.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SettingsPieces.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace pel {

// Compares the whole status case-sensitively, so "ready" is not "Ready". Any text without a match
// gets the muted colour. Some colours come from the palette; the orange and the purple are the
// same in each theme.
QColor renameStatusColor(const AppPalette& palette, const QString& status)
{
    if (status == QLatin1String("Ready"))
        return toQColor(palette.successTextColor());
    if (status == QLatin1String("Local Ready") || status == QLatin1String("Review"))
        return QColor(0xE6, 0x86, 0x19);
    if (status == QLatin1String("Ambiguous"))
        return QColor(0x9B, 0x59, 0xB6);
    if (status == QLatin1String("No Action"))
        return toQColor(palette.infoTintColor());
    if (status == QLatin1String("Duplicate") || status == QLatin1String("Version Conflict"))
        return toQColor(palette.versionConflictForeground());
    if (status == QLatin1String("Error") || status == QLatin1String("Conflict"))
        return toQColor(palette.errorForeground());
    return toQColor(palette.mutedTextColor());
}

// Only a leading ASCII letter is changed: "ready" becomes "Ready", while "élan", "3 files" and an
// empty string come back as they were. The match also proves that there is a first character to
// write to.
QString capitalizeFirstLetter(const QString& text)
{
    static const QRegularExpression first(QStringLiteral("^[a-z]"));
    const QRegularExpressionMatch m = first.match(text);
    if (!m.hasMatch())
        return text;
    QString out = text;
    out[0] = out[0].toUpper();
    return out;
}

namespace {

// Writes the alpha as a fraction with three decimals, so (10, 20, 30) at 15 % becomes
// "rgba(10,20,30,0.150)". arg() formats numbers in the C locale here, so the decimal sign is a
// point on every system, as a style sheet needs.
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// The icon's shape is chosen apart from its colour in renameStatusColor(): "Local Ready" has the
// success shape but is orange. "Conflict" is an error, whereas "Version Conflict", "Duplicate" and
// unknown texts fall through to the warning.
QString statusIconName(const QString& status)
{
    if (status == QLatin1String("Ready") || status == QLatin1String("Local Ready"))
        return QStringLiteral("success");
    if (status == QLatin1String("Error") || status == QLatin1String("Conflict"))
        return QStringLiteral("error");
    if (status == QLatin1String("No Action"))
        return QStringLiteral("info");
    return QStringLiteral("warning");
}

// Mixes each channel and the alpha in a straight line: t = 0 gives `from`, t = 1 gives `to`, and
// alpha 1.0 towards 0.15 at t = 0.5 gives 0.575. t is not clamped, so callers keep it between 0
// and 1.
QColor blend(const QColor& from, const QColor& to, double t)
{
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

}  // namespace

QString folderIssueDetails(const FolderIssue& issue)
{
    // Gives three lines: label, path, and the short state with the description. A fourth follows
    // only when there is a system message that is not empty, so the text does not end in a bare
    // heading.
    QStringList lines{issue.label, issue.path, issue.shortState + QStringLiteral(". ") + issue.description};
    if (issue.systemMessage && !issue.systemMessage->isEmpty())
        lines << QStringLiteral("System message: ") + *issue.systemMessage;
    return lines.join(QLatin1Char('\n'));
}

void copyFolderIssueDetails(QWidget* context, const FolderIssue& issue)
{
    copyToClipboardWithNotice(context, folderIssueDetails(issue), QStringLiteral("details"));
}

IconTextRow::IconTextRow(const QString& iconName, const QString& text, QWidget* parent)
    : QWidget(parent), m_iconName(iconName)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    // The fixed size keeps the text's left edge in place whatever the pixmap's size is.
    m_icon->setFixedSize(14, 14);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new QLabel(text, this);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    styleLabel(m_text, 10, TextTone::Secondary);
    row->addWidget(m_text, 1);
    connect(&KitTheme::current(), &KitTheme::changed, this, &IconTextRow::repaintIcon);
    repaintIcon();
}

QString IconTextRow::text() const
{
    return m_text->text();
}

void IconTextRow::repaintIcon()
{
    m_icon->setPixmap(
        kitIconPixmap(m_iconName, toQColor(KitTheme::current().kitAccent()), 14, m_icon->devicePixelRatioF()));
}

// The selected look starts at its end value, so a card created as selected appears that way
// without a fade.
OptionCard::OptionCard(const QString& iconName, const QString& title, const QString& description, bool selected,
                       std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), m_iconName(iconName), m_selected(selected), m_selectedLook(selected ? 1.0 : 0.0)
{
    setObjectName(QStringLiteral("optionCard"));
    // The button's own text is not drawn, because paintEvent() is overridden; the title label
    // shows it instead.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setAccessibleDescription(description);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(32, 32);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    styleLabel(m_title, 13.5, TextTone::Primary, QFont::Bold);
    texts->addWidget(m_title);
    m_description = new QLabel(description, this);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    // A hidden label is left out of the layout, so a card without a description has no empty line
    // under its title.
    m_description->setVisible(!description.isEmpty());
    styleLabel(m_description, 10, TextTone::Secondary);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    m_check = new QLabel(this);
    m_check->setFixedSize(20, 20);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    // The labels only show; a press anywhere on the card is the card's.
    for (QLabel* label : {m_icon, m_title, m_description, m_check})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    // One animation running from 0 to 1 drives both the selection and the hover look. The handler
    // maps its value onto the two from/to pairs that animateTo() sets, so both always end
    // together.
    m_look = new QVariantAnimation(this);
    m_look->setDuration(150);
    m_look->setStartValue(0.0);
    m_look->setEndValue(1.0);
    connect(m_look, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        m_selectedLook = m_fromSelected + (m_toSelected - m_fromSelected) * t;
        m_hoverLook = m_fromHover + (m_toHover - m_fromHover) * t;
        update();
    });
    // A click only calls the action. The card does not select itself; its owner does that through
    // setSelected(), so a group of cards can keep one choice.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
    connect(&KitTheme::current(), &KitTheme::changed, this, &OptionCard::repaintIcon);
    repaintIcon();
}

QString OptionCard::title() const
{
    return m_title->text();
}

QString OptionCard::description() const
{
    return m_description->text();
}

// The icon and check mark switch at once, while the fill and border fade. The early return keeps a
// repeated call from restarting a fade that is under way.
void OptionCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    repaintIcon();
    animateTo(selected ? 1.0 : 0.0, m_hover ? 1.0 : 0.0);
}

// Starts from the looks as they are now and not from their end values, so a fade that is
// interrupted turns round without a jump. If the pointer leaves at a hover look of 0.4, the new
// run goes from 0.4 to 0 and stands at 0.2 halfway. Callers pass both targets, because a run
// replaces the previous one for both looks.
void OptionCard::animateTo(double selected, double hover)
{
    m_look->stop();
    m_fromSelected = m_selectedLook;
    m_fromHover = m_hoverLook;
    m_toSelected = selected;
    m_toHover = hover;
    // Not shown: nothing to watch move, so the look is the end state at once.
    if (!isVisible()) {
        m_selectedLook = selected;
        m_hoverLook = hover;
        update();
        return;
    }
    m_look->start();
}

// The colours are baked into the pixmaps, so this has to run after each change of theme or
// selection. An unselected card gets an empty check pixmap, but that label keeps its fixed 20
// pixels, so selecting a card does not wrap its texts anew.
void OptionCard::repaintIcon()
{
    const KitTheme& kit = KitTheme::current();
    const QColor accent = toQColor(kit.kitAccent());
    const qreal dpr = devicePixelRatioF();
    m_icon->setPixmap(
        kitIconPixmap(m_iconName, m_selected ? accent : toQColor(kit.palette().secondaryTextColor()), 32, dpr));
    m_check->setPixmap(m_selected ? kitIconPixmap(QStringLiteral("check"), accent, 20, dpr) : QPixmap());
}

// The title and description wrap, so the height depends on the width. The layout holds all the
// labels and works it out, margins included.
int OptionCard::heightForWidth(int width) const
{
    return layout()->heightForWidth(width);
}

QSize OptionCard::sizeHint() const
{
    return layout()->sizeHint();
}

QSize OptionCard::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void OptionCard::paintEvent(QPaintEvent*)
{
    const KitTheme& kit = KitTheme::current();
    const AppPalette& p = kit.palette();
    const QColor accent = toQColor(kit.kitAccent());
    QColor selectedFill = accent;
    selectedFill.setAlphaF(0.15);
    // The hover colour is mixed first and the selection laid over it. At a selected look of 1 the
    // result is the selection fill alone, so hovering over a fully selected card does not change
    // its colour.
    const QColor restFill = blend(toQColor(p.cardBackgroundColor()), toQColor(p.hoverFillColor()), m_hoverLook);
    const QColor fill = blend(restFill, selectedFill, m_selectedLook);
    const QColor border = blend(toQColor(p.borderColor()), accent, m_selectedLook);
    // The border grows from 1 pixel to 2 along with the selection.
    const double width = 1.0 + m_selectedLook;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the box is drawn in by half the pen's width. Without this
    // the outer half of the border would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(border, width));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 8, 8);
    if (hasFocus()) {
        painter.setPen(QPen(accent, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), 6, 6);
    }
}

// Passes the selection's end value along with the hover, so a selection fade that is still running
// goes on to its end.
void OptionCard::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    animateTo(m_selected ? 1.0 : 0.0, 1.0);
    QAbstractButton::enterEvent(event);
}

void OptionCard::leaveEvent(QEvent* event)
{
    m_hover = false;
    animateTo(m_selected ? 1.0 : 0.0, 0.0);
    QAbstractButton::leaveEvent(event);
}

namespace {

// Painted rather than styled: a style sheet per dot costs every card's first
// showing a style pass per point.
class ChoicePointDot : public QWidget {
public:
    explicit ChoicePointDot(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("choicePointDot"));
        setFixedSize(4, 4);
        // The dot reads its colour while painting, so a repaint is enough after a theme change.
        // qOverload<>() picks the update() without arguments from its overloads.
        connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toneColor(TextTone::Secondary));
        // A radius of 2 on a square of 4 pixels makes a full circle.
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

QWidget* choicePoint(const QString& text, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* dot = new ChoicePointDot(w);
    auto* dotBox = new QVBoxLayout;
    // The top margin lowers the dot to about the middle of the first text line; the stretch below
    // keeps it there when the text wraps.
    dotBox->setContentsMargins(0, 7, 0, 0);
    dotBox->addWidget(dot);
    dotBox->addStretch(1);
    row->addLayout(dotBox);
    auto* label = new QLabel(w);
    label->setWordWrap(true);
    // Rich text is needed for the line height, so the point's own text must be escaped: "a < b"
    // goes in as "a &lt; b" and shows as written.
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<div style=\"line-height:140%\">%1</div>").arg(text.toHtmlEscaped()));
    styleLabel(label, 10, TextTone::Primary);
    row->addWidget(label, 1);
    return w;
}

QLabel* choiceHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    styleLabel(label, 8.5, TextTone::Muted, QFont::DemiBold);
    // Set after styleLabel(), on top of the font it gave. setPoints() starts from the label's
    // current font, so the spacing is passed on at a later scale change.
    QFont f = label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(f);
    return label;
}

}  // namespace

ChoiceCard::ChoiceCard(Content content, std::function<void()> onButton, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("choiceCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setFixedSize(18, 18);
    // The icon name is copied into the lambda because `content` ends with the constructor, while
    // the lambda runs again at each theme change.
    auto paintIcon = [icon, name = content.iconName] {
        icon->setPixmap(kitIconPixmap(name, toQColor(KitTheme::current().kitAccent()), 18, icon->devicePixelRatioF()));
    };
    paintIcon();
    connect(&KitTheme::current(), &KitTheme::changed, icon, paintIcon);
    head->addWidget(icon);
    auto* title = new QLabel(content.title, this);
    title->setTextFormat(Qt::PlainText);
    styleLabel(title, 12.5, TextTone::Primary, QFont::DemiBold);
    head->addWidget(title, 1);
    col->addLayout(head);
    auto* description = new QLabel(content.description, this);
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    styleLabel(description, 10, TextTone::Secondary);
    col->addWidget(description);
    col->addSpacing(4);
    col->addWidget(choiceHeading(QStringLiteral("USE THIS WHEN"), this));
    for (const QString& point : std::as_const(content.useWhen))
        col->addWidget(choicePoint(point, this));
    col->addSpacing(4);
    col->addWidget(choiceHeading(QStringLiteral("WHAT IT DOES"), this));
    for (const QString& point : std::as_const(content.whatItDoes))
        col->addWidget(choicePoint(point, this));
    // Pushes the button row to the bottom, so the buttons line up when cards with texts of
    // different length stand side by side at equal height.
    col->addStretch(1);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 8, 0, 0);
    actions->setSpacing(10);
    m_button = new KitButton(content.buttonLabel, KitButton::Kind::Accent, this);
    if (onButton)
        connect(m_button, &QPushButton::clicked, this, [onButton] { onButton(); });
    actions->addWidget(m_button);
    auto* note = new QLabel(content.note, this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    styleLabel(note, 9, TextTone::Muted);
    actions->addWidget(note, 1);
    col->addLayout(actions);
    // paintEvent() reads the palette each time, so the card has nothing to rebuild and only needs
    // a repaint.
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
}

void ChoiceCard::paintEvent(QPaintEvent*)
{
    const AppPalette& p = KitTheme::current().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(toQColor(p.borderColor()), 1));
    painter.setBrush(toQColor(p.cardBackgroundColor()));
    // Moving the box in by half a pixel puts the 1-pixel line on whole pixels; on whole
    // coordinates it would spread over two and be cut at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

StatusBadge::StatusBadge(const QString& status, QWidget* parent) : QLabel(status, parent), m_status(status)
{
    QFont f = font();
    f.setPointSizeF(10.5);
    f.setWeight(QFont::Medium);
    setFont(f);
    // Maximum lets the badge shrink but not grow past its hint, so the coloured box stays close
    // around its text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The theme's own signal: a style sheet change would itself raise a palette change.
    connect(&KitTheme::current(), &KitTheme::changed, this, &StatusBadge::restyle);
    restyle();
}

void StatusBadge::restyle()
{
    const AppPalette& p = KitTheme::current().palette();
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; padding: 1px 6px; }")
                      .arg(rgba(toQColor(queueStatusBackground(p, m_status))),
                           rgba(toQColor(queueStatusForeground(p, m_status)))));
}

QueuePreviewRow::QueuePreviewRow(const QString& fileName, const QString& status, bool selected, QWidget* parent)
    : QFrame(parent), m_status(status), m_selected(selected)
{
    setObjectName(QStringLiteral("queuePreviewRow"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(8);
    m_icon = new QLabel(this);
    line->addWidget(m_icon);
    auto* name = new QLabel(this);
    QFont f = name->font();
    f.setPointSizeF(12);
    name->setFont(f);
    name->setMinimumWidth(0);
    // Ignoring the width hint keeps a long file name from widening the row and pushing the badge
    // out; the name gets what is left.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Elided at paint width: the full name stays in the tooltip.
    name->setText(fileName);
    name->setToolTip(fileName);
    line->addWidget(name, 1);
    line->addWidget(new StatusBadge(status, this));
    connect(&KitTheme::current(), &KitTheme::changed, this, &QueuePreviewRow::restyle);
    restyle();
}

void QueuePreviewRow::restyle()
{
    const AppPalette& p = KitTheme::current().palette();
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    QColor fill = accent;
    fill.setAlphaF(0.15);
    // The selector by object name keeps the border and fill off the labels inside. Selected rows
    // get a 2-pixel accent border over a 15 % accent fill, the others a 1-pixel border on the card
    // colour.
    setStyleSheet(QStringLiteral("#queuePreviewRow { background: %1; border: %2px solid %3; border-radius: 6px; }")
                      .arg(m_selected ? rgba(fill) : rgba(toQColor(p.cardBackgroundColor())))
                      .arg(m_selected ? 2 : 1)
                      .arg(m_selected ? rgba(accent) : rgba(toQColor(p.borderColor()))));
    m_icon->setPixmap(kitIconPixmap(statusIconName(m_status), renameStatusColor(p, m_status), 16, devicePixelRatioF()));
}

ServerKindRow::ServerKindRow(const QString& kind, const QString& label, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

// Ignores case, so "Plex" and "plex" agree. Emby shares Jellyfin's icon, and an unknown kind gets
// the general server icon.
QString ServerKindRow::iconNameFor(const QString& kind)
{
    const QString k = kind.toLower();
    if (k == QLatin1String("plex"))
        return QStringLiteral("server-plex");
    if (k == QLatin1String("jellyfin") || k == QLatin1String("emby"))
        return QStringLiteral("server-jellyfin");
    if (k == QLatin1String("tautulli"))
        return QStringLiteral("server-tautulli");
    return QStringLiteral("server");
}

// The width adds up as margin 12, icon 22, gap 12, text, gap 12, chevron 12 and margin 12, which
// is the text plus 82. The height is at least 22 + 24 = 46. The font must be the one paintEvent()
// uses, or the text would be measured wrongly.
QSize ServerKindRow::sizeHint() const
{
    QFont f = font();
    f.setPointSizeF(13);
    f.setWeight(QFont::DemiBold);
    const int textWidth = QFontMetrics(f).horizontalAdvance(text());
    return {12 + 22 + 12 + textWidth + 12 + 12 + 12, std::max(22, QFontMetrics(f).height()) + 24};
}

void ServerKindRow::paintEvent(QPaintEvent*)
{
    const AppPalette& p = KitTheme::current().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(toQColor(p.borderColor()), 1));
    painter.setBrush(toQColor(m_hover || isDown() ? p.hoverFillColor() : p.cardBackgroundColor()));
    painter.drawRoundedRect(box, 6, 6);
    // Both pictures are centred on this line by half their height: 11 for the 22-pixel icon, 6 for
    // the 12-pixel chevron.
    const int mid = height() / 2;
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    painter.drawPixmap(12, mid - 11, kitIconPixmap(iconNameFor(m_kind), accent, 22, devicePixelRatioF()));
    QFont f = font();
    f.setPointSizeF(13);
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.setPen(toQColor(p.primaryTextColor()));
    // The text gets the width less 78. At the hinted width that is 4 pixels more than it needs, so
    // it is not elided there. A very narrow row gives 0 instead of a negative width.
    const QRect textBox(12 + 22 + 12, 0, std::max(0, width() - 12 - 22 - 12 - 12 - 12 - 8), height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(f).elidedText(text(), Qt::ElideRight, textBox.width()));
    painter.drawPixmap(
        width() - 12 - 12, mid - 6,
        kitIconPixmap(QStringLiteral("chevron-right"), toQColor(p.mutedTextColor()), 12, devicePixelRatioF()));
}

// The row paints its own hover fill, so the flag has to be set and a repaint asked for by hand.
void ServerKindRow::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ServerKindRow::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

AppLogo::AppLogo(QPixmap picture, double size, bool wordMark, QWidget* parent)
    : QWidget(parent), m_picture(std::move(picture)), m_size(size), m_wordMark(wordMark)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The word mark is 0.38 of the logo's size, held between 12 and 22 points: size 40 gives 15.2,
// size 20 would give 7.6 and gets 12, size 80 would give 30.4 and gets 22.
double AppLogo::wordMarkPoints(double size)
{
    return std::clamp(0.38 * size, 12.0, 22.0);
}

// Shared by sizeHint() and paintEvent(), so the word is measured with the same weight and spacing
// it is drawn with.
QFont AppLogo::wordFont() const
{
    QFont f = font();
    f.setPointSizeF(wordMarkPoints(m_size));
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return f;
}

QSize AppLogo::sizeHint() const
{
    // Rounded up, so a fractional size is not cut off. For size 40 the side is 40 and the gap 10,
    // so the hint is 52 pixels plus the word's width, 2 of them spare.
    const int side = int(std::ceil(m_size));
    if (!m_wordMark)
        return {side, side};
    const QFontMetrics fm(wordFont());
    const int gap = int(std::ceil(0.25 * m_size));
    return {side + gap + fm.horizontalAdvance(QStringLiteral("Pelorin")) + 2, std::max(side, fm.height())};
}

void AppLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Centred vertically, since the widget can be taller than the picture when the word mark's
    // font is.
    const QRectF square(0, (height() - m_size) / 2.0, m_size, m_size);
    QPainterPath clip;
    clip.addRoundedRect(square, 0.22 * m_size, 0.22 * m_size);
    // The rounded clip applies to the picture alone. Without the restore below, the word mark,
    // which lies outside the square, would be clipped away.
    painter.save();
    painter.setClipPath(clip);
    // A null picture leaves the square empty, but its space stays reserved and the word mark keeps
    // its place.
    if (!m_picture.isNull())
        painter.drawPixmap(square, m_picture, QRectF(m_picture.rect()));
    painter.restore();
    if (!m_wordMark)
        return;
    painter.setFont(wordFont());
    painter.setPen(toQColor(KitTheme::current().palette().primaryTextColor()));
    const double left = m_size + 0.25 * m_size;
    painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Pelorin"));
}

}  // namespace pel

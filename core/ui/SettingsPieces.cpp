// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/SettingsPieces.h"

#include "core/types/EnumTexts.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/RowSelection.h"
#include "core/ui/UiScaleScope.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace pel {

namespace settings_pieces {

// Starts from the widget's current font, so family, letter spacing and other attributes are passed
// on. Callers here give points that have already gone through UiScale::fontSize(), so nothing is
// multiplied by the scale in this function.
void setPoints(QWidget* w, double points, int weight)
{
    QFont f = w->font();
    f.setPointSizeF(points);
    f.setWeight(QFont::Weight(weight));
    setScaledFont(w, f);
}

// Sets both foreground roles, because labels draw with WindowText while entry fields and item
// views draw with Text. The other palette roles keep their values.
void setInk(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

}  // namespace settings_pieces

using namespace settings_pieces;

QColor destructiveColor(bool dark)
{
    return dark ? QColor(0xFF, 0xB0, 0xA6) : QColor(0x96, 0x12, 0x12);
}

QColor errorTextColor(bool dark)
{
    return dark ? QColor(0xFC, 0xA5, 0xA5) : QColor(0x99, 0x1B, 0x1B);
}

QColor warningTextColor(bool dark)
{
    return dark ? QColor(0xFC, 0xD3, 0x4D) : QColor(0x92, 0x40, 0x0E);
}

// Linearises the sRGB channels, weighs them into a relative luminance and compares it with a fixed
// cut. The light theme's destructive red (150, 18, 18) gives about 0.07, so white is returned; the
// dark theme's pale red (255, 176, 166) gives about 0.55, so near-black is returned. Alpha is not
// considered, so a translucent fill is judged as if it were opaque.
QColor readableTextOn(const QColor& background)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * channel(background.redF()) + 0.7152 * channel(background.greenF()) +
                     0.0722 * channel(background.blueF());
    return l > 0.1907 ? QColor(0x11, 0x11, 0x11) : QColor(Qt::white);
}

// Reads the theme at the time of the call. A caller that stores the colour in a palette, pixmap or
// style sheet has to ask again on KitTheme::changed, as styleLabel() does.
QColor toneColor(TextTone tone)
{
    const KitTheme& kit = KitTheme::current();
    const AppPalette& p = kit.palette();
    switch (tone) {
        case TextTone::Primary: return toQColor(p.primaryTextColor());
        case TextTone::Secondary: return toQColor(p.secondaryTextColor());
        case TextTone::Muted: return toQColor(p.mutedTextColor());
        case TextTone::Accent: return toQColor(kit.kitAccent());
        case TextTone::Error: return errorTextColor(kit.isDark());
        case TextTone::Warning: return warningTextColor(kit.isDark());
        case TextTone::Destructive: return destructiveColor(kit.isDark());
    }
    // The switch handles each TextTone, so this is reached only with a value outside the enum.
    // Leaving out a default case lets the compiler warn when a new tone is not handled.
    return toQColor(p.primaryTextColor());
}

// Colour and size follow separate sources: the theme signal sets the ink again, the scale watcher
// sets the font again. Call it once per label, since a second call adds another theme connection
// instead of replacing the first.
void styleLabel(QLabel* label, double points, TextTone tone, int weight)
{
    auto recolour = [label, tone] { setInk(label, toneColor(tone)); };
    recolour();
    // The label is the context object, so the connection ends with it and the captured pointer is
    // not used after the label is destroyed.
    QObject::connect(&KitTheme::current(), &KitTheme::changed, label, recolour);
    watchUiScale(label, [label, points, weight](const UiScale& s) { setPoints(label, s.fontSize(points), weight); });
}

SettingsPageHeader::SettingsPageHeader(const QString& title, const QString& description, const QString& iconName,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    if (!iconName.isEmpty()) {
        auto* icon = new QLabel(this);
        // The accent colour is baked into the pixmap, so a theme change needs a new one. The
        // lambda serves both the first painting and the later ones. The device pixel ratio keeps
        // the icon sharp on dense screens.
        auto paint = [icon, iconName] {
            icon->setPixmap(kitIconPixmap(iconName, toneColor(TextTone::Accent), 22, icon->devicePixelRatioF()));
        };
        paint();
        connect(&KitTheme::current(), &KitTheme::changed, icon, paint);
        row->addWidget(icon);
    }
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("pageTitle"));
    styleLabel(heading, 18, TextTone::Primary, QFont::DemiBold);
    row->addWidget(heading);
    // Takes up the spare width, so the icon and heading stay together at the left.
    row->addStretch(1);
    col->addLayout(row);
    auto* text = new QLabel(description, this);
    text->setWordWrap(true);
    styleLabel(text, 12, TextTone::Secondary);
    col->addWidget(text);
}

// An empty title adds neither a heading nor its gap, so the first control starts right at the
// card's margin.
SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("settingsSection"));
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(16, 16, 16, 16);
    m_body->setSpacing(8);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, this);
        styleLabel(heading, 13, TextTone::Primary, QFont::DemiBold);
        m_body->addWidget(heading);
        m_body->addSpacing(4);
    }
    restyle();
    connect(&KitTheme::current(), &KitTheme::changed, this, &SettingsSection::restyle);
}

// Appends below what is already there, so the order of calls is the order on screen. The layout
// makes the card the parent of the widget, which is then destroyed with it.
void SettingsSection::addWidget(QWidget* w)
{
    m_body->addWidget(w);
}

void SettingsSection::restyle()
{
    const AppPalette& p = KitTheme::current().palette();
    // Qt style sheets write the namespace separator as "--", so this selector means
    // pel::SettingsSection. Without a selector the border and background would also apply to the
    // child widgets. HexArgb keeps the alpha of theme colours that are translucent.
    setStyleSheet(QStringLiteral("pel--SettingsSection { border: 1px solid %1; border-radius: 6px; background: %2; }")
                      .arg(toQColor(p.borderColor()).name(QColor::HexArgb),
                           toQColor(p.cardBackgroundColor()).name(QColor::HexArgb)));
}

// The control must not be null: its size policy is read here. The layout then makes this row its
// parent.
SettingsLabeledRow::SettingsLabeledRow(const QString& label, QWidget* control, int labelWidth, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(8);
    auto* text = new QLabel(label, this);
    text->setWordWrap(true);
    styleLabel(text, 12, TextTone::Secondary);
    // The same fixed width in each row lines up the controls of stacked rows. It is a design
    // width, so it is worked out again from labelWidth at each scale change and rounding does not
    // build up.
    watchUiScale(text, [text, labelWidth](const UiScale& s) { text->setFixedWidth(qRound(s.space(labelWidth))); });
    row->addWidget(text);
    // A control of fixed width sits next to its label; one that can grow fills the row.
    const bool grows = control->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    // Expanding carries ExpandFlag, Fixed and Preferred do not. A ChoiceBox of width "fill"
    // therefore gets stretch 1 and the whole rest of the row, while one of set width gets 0 and
    // the trailing stretch takes the space.
    row->addWidget(control, grows ? 1 : 0);
    if (!grows)
        row->addStretch(1);
}

SettingsHint::SettingsHint(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setWordWrap(true);
    // With the default automatic format, a hint that looks like HTML would be rendered as markup
    // instead of shown as written.
    setTextFormat(Qt::PlainText);
    styleLabel(this, 11, TextTone::Secondary);
}

// The dot and the text are separate labels, so the wrapped lines of a long text start under its
// first letter and not under the dot. Both are aligned at the top, which keeps the dot beside the
// first line.
BulletRow::BulletRow(const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* dot = new QLabel(QStringLiteral("•"), this);
    styleLabel(dot, 11, TextTone::Secondary);
    dot->setAlignment(Qt::AlignTop);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    styleLabel(label, 11, TextTone::Primary);
    row->addWidget(dot, 0, Qt::AlignTop);
    row->addWidget(label, 1);
}

ChoiceBox::ChoiceBox(QList<ChoiceItem> items, QVariant selected, std::function<void(QVariant)> onChange,
                     PelComboWidth width, QString placeholder, QWidget* parent)
    : ComboBox(parent),
      m_items(std::move(items)),
      m_onChange(std::move(onChange)),
      m_placeholder(std::move(placeholder))
{
    // Rows are appended in the order of m_items, so a row number is also an index into m_items.
    // choose() and setSelectedValue() depend on this; sorting or filtering the model alone would
    // make them act on the wrong item.
    auto* model = new QStandardItemModel(this);
    for (const ChoiceItem& item : std::as_const(m_items)) {
        auto* row = new QStandardItem(item.label);
        if (!item.description.isEmpty())
            row->setToolTip(item.description);
        // Takes away both flags, so the row cannot be picked from the list. setSelectedValue()
        // does not look at `enabled`, so a disabled item can still be shown as the current value.
        if (!item.enabled)
            row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        model->appendRow(row);
    }
    setModel(model);
    setPlaceholderText(m_placeholder);
    setEnabled(bool(m_onChange));
    // A set width is fixed and follows the interface scale. The "fill" width instead expands,
    // which SettingsLabeledRow recognises by the size policy.
    if (width != PelComboWidth::fill) {
        const int design = pelComboWidth(width);
        watchUiScale(this, [this, design](const UiScale& s) { setFixedWidth(qRound(s.space(design))); });
    } else {
        // Takes the width its row offers.
        setSizePolicy(QSizePolicy::Expanding, sizePolicy().verticalPolicy());
    }
    // Has to follow setModel(), because the index it sets refers to that model's rows. QComboBox
    // emits `activated` for the user's picks and not for setCurrentIndex(), so this first
    // selection does not call the change action.
    setSelectedValue(selected);
    connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
}

// Keeps the value even when no item equals it, so selectedValue() returns what was set and not
// what is shown. With item values 1, 2 and 3, setting 2 gives index 1; setting 9 gives index -1,
// which shows the placeholder.
void ChoiceBox::setSelectedValue(const QVariant& value)
{
    m_selected = value;
    int found = -1;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].value == value) {
            found = i;
            break;
        }
    }
    // Keeps currentIndexChanged from reaching listeners when code, and not the user, sets the
    // value.
    const QSignalBlocker block(this);
    setCurrentIndex(found);
}

// By the time `activated` arrives, the combo box already shows the new row. If A is selected and
// the user picks B, the box is put back to A and the action is called with B; B shows once the
// owner accepts it through setSelectedValue(B). An owner that refuses the change has nothing to
// undo.
void ChoiceBox::choose(int index)
{
    // The method is public, so the index may be out of range or name a disabled item. Such calls
    // change nothing and do not reach the action.
    if (index < 0 || index >= m_items.size() || !m_items[index].enabled || !m_onChange)
        return;
    const QVariant value = m_items[index].value;
    // The box shows what the screen says is chosen; the screen sets it.
    setSelectedValue(m_selected);
    m_onChange(value);
}

DangerButton::DangerButton(const QString& label, std::function<void()> action, QWidget* parent)
    : QPushButton(label, parent)
{
    setObjectName(QStringLiteral("dangerButton"));
    // Without an action the button is disabled, and the ":disabled" part of its style sheet then
    // shows it in muted colours.
    setEnabled(bool(action));
    setCursor(Qt::PointingHandCursor);
    if (action)
        connect(this, &QPushButton::clicked, this, [action] { action(); });
    restyle();
    connect(&KitTheme::current(), &KitTheme::changed, this, &DangerButton::restyle);
    watchUiScale(this, [this](const UiScale& s) {
        setMinimumHeight(qRound(s.dimension(32)));
        setPoints(this, s.fontSize(10), QFont::DemiBold);
    });
}

void DangerButton::restyle()
{
    // The text colour is worked out from the fill, so changing the destructive colour also adapts
    // the text: white on the light theme's dark red, near-black on the dark theme's pale red.
    const QColor fill = destructiveColor(KitTheme::current().isDark());
    setStyleSheet(QStringLiteral("pel--DangerButton { background: %1; color: %2; border: none; border-radius: "
                                 "4px; padding: 4px 14px; } pel--DangerButton:disabled { background: %3; color: "
                                 "%4; }")
                      .arg(fill.name(), readableTextOn(fill).name(),
                           toQColor(KitTheme::current().palette().controlFillColor()).name(QColor::HexArgb),
                           toneColor(TextTone::Muted).name()));
}

EmptyStateView::EmptyStateView(const QString& iconName, const QString& title, const QString& message, QWidget* action,
                               QWidget* parent)
    : QWidget(parent)
{
    // The column is narrowed inside a row rather than by a maximum width of
    // the view itself: a vertical layout asks a child's height for the width
    // it offers, not for the narrower width the child then takes, so a wrapped
    // message was given too few lines and its last one was cut off. A row
    // hands the column its own width first.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    content->setMaximumWidth(480);
    row->addStretch(1);
    // With stretch 100 against 1 on each side, the column takes nearly all of a narrow view: about
    // 294 of 300 pixels. Once it reaches its maximum of 480, the side stretches share the rest
    // equally and keep it centred: about 260 on each side in a view 1000 wide.
    row->addWidget(content, 100);
    row->addStretch(1);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    // The texts take the whole width (centred inside it), so that a wrapped
    // message gets the height of all its lines.
    if (!iconName.isEmpty()) {
        auto* icon = new QLabel(content);
        auto paint = [icon, iconName] {
            icon->setPixmap(kitIconPixmap(iconName, toneColor(TextTone::Muted), 48, icon->devicePixelRatioF()));
        };
        paint();
        connect(&KitTheme::current(), &KitTheme::changed, icon, paint);
        col->addWidget(icon, 0, Qt::AlignHCenter);
    }
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("emptyTitle"));
    heading->setAlignment(Qt::AlignHCenter);
    heading->setWordWrap(true);
    styleLabel(heading, 14, TextTone::Primary, QFont::DemiBold);
    col->addWidget(heading);
    if (!message.isEmpty()) {
        auto* text = new QLabel(message, content);
        text->setAlignment(Qt::AlignHCenter);
        text->setWordWrap(true);
        styleLabel(text, 12, TextTone::Muted);
        col->addWidget(text);
    }
    // The layout makes `content` the parent of the action widget, so it is destroyed with this
    // view. A null action leaves the place out.
    if (action)
        col->addWidget(action, 0, Qt::AlignHCenter);
}

DateFilterButton::DateFilterButton(const QString& caption, const QString& toolTip, std::function<void(QDate)> onPicked,
                                   std::function<void()> onClear, QWidget* parent)
    : QWidget(parent), m_toolTip(toolTip), m_onPicked(std::move(onPicked))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_button = new QPushButton(caption, this);
    m_button->setToolTip(toolTip);
    watchUiScale(m_button, [this](const UiScale& s) { setPoints(m_button, s.fontSize(11), QFont::Normal); });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on after its
    // Task object is gone.
    connect(m_button, &QPushButton::clicked, this, [this] { pick(); });
    row->addWidget(m_button);
    if (onClear) {
        auto* clear = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Clear this filter"), this);
        connect(clear, &QToolButton::clicked, this, [onClear] { onClear(); });
        row->addWidget(clear);
    }
}

// Tells the two kinds apart by the tooltip's English wording, case-sensitively: "From ..." or
// exactly "Filter from date" means the start, anything else the end. Rewording or translating a
// tooltip therefore changes the title of the dialog in pick().
bool DateFilterButton::isStartFilter() const
{
    return m_toolTip.startsWith(QStringLiteral("From")) || m_toolTip == QStringLiteral("Filter from date");
}

QCoro::Task<> DateFilterButton::pick()
{
    // The button may be destroyed while the dialog is open, and the coroutine resumes after that.
    // Past the co_await, no member may be touched until this pointer has been tested.
    QPointer<DateFilterButton> self(this);
    auto* dialog = new ContentDialog(
        isStartFilter() ? QStringLiteral("Select start date") : QStringLiteral("Select end date"), window());
    auto* calendar = new QCalendarWidget(dialog);
    const QDate today = QDate::currentDate();
    calendar->setSelectedDate(today);
    // The limits count years as 365 days without leap days: 73000 days back and 18250 days ahead.
    // Today lies inside them, so the day selected above stays selected.
    calendar->setMinimumDate(today.addDays(-200 * 365));
    calendar->setMaximumDate(today.addDays(50 * 365));
    dialog->setContent(calendar);
    dialog->setPrimaryButtonText(QStringLiteral("OK"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    dialog->setMinimumWidth(368);
    dialog->setMaximumWidth(756);
    // The calendar is a child of the dialog, so it is tested again after the wait, before its date
    // is read.
    QPointer<QCalendarWidget> cal = calendar;
    const ContentDialog::Result result = co_await askAwaited(dialog);
    const std::optional<QDate> picked =
        result == ContentDialog::Result::Primary && cal ? std::optional<QDate>(cal->selectedDate()) : std::nullopt;
    dialog->deleteLater();
    // Cancelling leaves the current filter as it is; nothing is reported, not even an invalid
    // date.
    if (!self || !picked)
        co_return;
    m_onPicked(*picked);
}

QString shortenPathForDisplay(const QString& path)
{
    if (path.size() < 222)
        return path;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]+"));
    // Runs of separators count as one and empty parts are dropped, so leading separators do not
    // appear in the shortened form.
    const QStringList segments = path.split(separators, Qt::SkipEmptyParts);
    // Joins with "/" only when the path has no backslash at all; a path that mixes both is shown
    // with backslashes.
    const QString sep = path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char('\\')) ? QStringLiteral("/")
                                                                                             : QStringLiteral("\\");
    const QString ellipsis = QStringLiteral("\u2026");
    // With fewer than six segments the cut ignores folder borders: 72 characters, the ellipsis and
    // the last 73 make 146, and a name may be split.
    if (segments.size() < 6)
        return path.left(72) + ellipsis + path.right(73);
    // `total` is the length of the result so far: the first segment, a separator and the ellipsis,
    // then one separator plus the name for each segment kept. With "C:" it starts at 4; a last
    // name of 20 makes 25, one of 50 makes 76, and a further one of 40 would make 117, over 110,
    // so the loop stops at 76.
    qsizetype total = segments.first().size() + 2;
    QStringList kept;
    for (qsizetype i = segments.size() - 1; i >= 1; --i) {
        const qsizetype next = total + segments[i].size() + 1;
        // The last segment is exempt from the limit, so the file name stays whole even when it
        // alone is longer than 110.
        if (next > 110 && i != segments.size() - 1)
            break;
        total = next;
        kept.prepend(segments[i]);
    }
    return segments.first() + sep + ellipsis + sep + kept.join(sep);
}

PathRow::PathRow(const QString& path, const QString& detail, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setText(shortenPathForDisplay(path) + (detail.isEmpty() ? QString() : QStringLiteral(" \u00b7 ") + detail));
    m_text->setToolTip(path);
    styleLabel(m_text, 10, TextTone::Muted);
    // At most two lines: a path that wraps further is cut at the second.
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * 2 + 2);
    // The label's width hint is ignored, so a long path does not widen the row or the page. The
    // label gets the width left beside the button through its stretch.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text, 1);
    auto* copy = new IconButton(QStringLiteral("copy"), QStringLiteral("Copy path"), this);
    m_copy = copy;
    // Captures the full path; the label holds only the shortened text with the detail, which would
    // not work as a path.
    connect(copy, &QToolButton::clicked, this,
            [this, path] { copyToClipboardWithNotice(this, path, QStringLiteral("path")); });
    row->addWidget(copy, 0, Qt::AlignTop);
}

QString PathRow::shownText() const
{
    return m_text->text();
}

NoticeCard::NoticeCard(NoticeSeverity severity, const QString& text, QWidget* parent)
    : QFrame(parent), m_severity(severity)
{
    setObjectName(QStringLiteral("noticeCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    // restyle() finds the icon by this name, so both places must use the same one.
    icon->setObjectName(QStringLiteral("noticeCardIcon"));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text = new QLabel(text, this);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_text, 1);
    // Only the font is handled here. The ink is set in restyle(), because it has to follow the
    // theme together with the card's fill and icon.
    watchUiScale(m_text, [this](const UiScale& s) { setPoints(m_text, s.fontSize(11), QFont::Normal); });
    // Must come after both labels exist, since restyle() uses them without testing for null.
    restyle();
    connect(&KitTheme::current(), &KitTheme::changed, this, &NoticeCard::restyle);
}

QString NoticeCard::text() const
{
    return m_text->text();
}

// The severity decides the fill and the icon's ink, while the text keeps the primary tone. All
// three are set again on each theme change because they are stored in a style sheet, a pixmap and
// a palette.
void NoticeCard::restyle()
{
    const QColor ink = toQColor(NoticeBar::inkColor(m_severity));
    const QColor fill = toQColor(NoticeBar::fillColor(m_severity));
    auto* icon = findChild<QLabel*>(QStringLiteral("noticeCardIcon"));
    icon->setPixmap(kitIconPixmap(NoticeBar::iconName(m_severity), ink, 18, devicePixelRatioF()));
    setStyleSheet(
        QStringLiteral("pel--NoticeCard { background: %1; border-radius: 6px; }").arg(fill.name(QColor::HexArgb)));
    setInk(m_text, toneColor(TextTone::Primary));
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/SettingsBlocks.h"

#include "app/settings/SettingsCatalog.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Builds the shared pieces of settings pages and keeps them in step with theme, UI scale, width
// and visibility. Pieces whose colour is baked into a pixmap or style sheet set it once when built
// and again on KitTheme::changed; the widget itself is the connection's context, so the repaint
// ends with it. A resize leads ResponsiveLabeledRow to rebuild its layout, and showing or hiding a
// section leads SettingsPageColumn to fit the gap above it. Setting writes run as coroutines that
// may outlive the page they report to.
QLabel* blockIconLabel(const QString& name, int size, TextTone tone, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    auto paint = [icon, name, size, tone] {
        icon->setPixmap(kitIconPixmap(name, toneColor(tone), size, icon->devicePixelRatioF()));
    };
    paint();
    QObject::connect(&KitTheme::current(), &KitTheme::changed, icon, paint);
    icon->setAlignment(Qt::AlignTop);
    return icon;
}

QLabel* wrapped(const QString& text, double points, TextTone tone, QWidget* parent, int weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Without this QLabel guesses the format, and a text holding tags would be drawn as rich text
    // rather than as typed.
    label->setTextFormat(Qt::PlainText);
    styleLabel(label, points, tone, weight);
    return label;
}

// Both parameters are taken by value, so they live in the coroutine's frame while the write is
// suspended. The page is a QPointer because it may be deleted before the write ends.
QCoro::Task<> reportWriteFailure(QPointer<QWidget> page, QCoro::Task<> write)
{
    try {
        co_await std::move(write);
    } catch (const std::exception& e) {
        // Tested after the wait, not before: when the page has gone meanwhile, the failure passes
        // without a notice.
        if (page)
            ScreenNotices(page).notice(NoticeSeverity::Error, QStringLiteral("The setting was not saved"),
                                       QString::fromUtf8(e.what()) + QStringLiteral(" Try again."));
    }
}

}  // namespace

ChoiceItem choiceItem(const QVariant& value, const QString& label, const QString& description)
{
    ChoiceItem item;
    item.value = value;
    item.label = label;
    item.description = description;
    return item;
}

void runSettingWrite(QWidget* page, QCoro::Task<> write)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without its handle, so the calling control doesn't wait.
    reportWriteFailure(QPointer<QWidget>(page), std::move(write));
}

QLabel* settingsNote(const QString& text, TextTone tone, QWidget* parent)
{
    return wrapped(text, 11, tone, parent);
}

SettingsHeroHeader::SettingsHeroHeader(const QString& title, const QString& description, const QString& iconName,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(blockIconLabel(iconName, 28, TextTone::Primary, this), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    auto* heading = wrapped(title, 22, TextTone::Primary, this, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("pageTitle"));
    col->addWidget(heading);
    col->addWidget(wrapped(description, 12, TextTone::Muted, this));
    row->addLayout(col, 1);
}

ResponsiveLabeledRow::ResponsiveLabeledRow(const QString& label, QWidget* control, QWidget* parent)
    : QWidget(parent), m_label(wrapped(label, 12, TextTone::Secondary, this)), m_control(control)
{
    // The control becomes this row's child here, so it is deleted with the row and survives each
    // change of layout.
    control->setParent(this);
    // m_stacked already starts as false, so the test in resizeEvent would not build the first
    // side-by-side layout; it has to be made here.
    arrange(false);
}

void ResponsiveLabeledRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // 479 stacks, 480 stays side by side. The layout is rebuilt only when this answer changes, not
    // on each resize.
    const bool stacked = event->size().width() < kSideBySideWidth;
    if (stacked != m_stacked)
        arrange(stacked);
}

void ResponsiveLabeledRow::arrange(bool stacked)
{
    m_stacked = stacked;
    // A widget holds one layout at a time, so the old one must go before a new one is made on
    // `this`. Deleting a layout leaves its widgets alone; on the first call there is none and
    // nothing happens.
    delete layout();
    if (stacked) {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 8);
        col->setSpacing(4);
        // Undoes the fixed width of 180 from the side-by-side form, which would otherwise still
        // hold the label narrow above its control.
        m_label->setMinimumWidth(0);
        m_label->setMaximumWidth(QWIDGETSIZE_MAX);
        col->addWidget(m_label);
        const bool grows = m_control->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        // With no alignment the control fills the column; AlignLeft keeps one that doesn't expand
        // at its own width.
        col->addWidget(m_control, 0, grows ? Qt::Alignment() : Qt::AlignLeft);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 8);
        row->setSpacing(8);
        m_label->setFixedWidth(180);
        row->addWidget(m_label);
        // A control of fixed width sits next to its label; one that can grow fills the row.
        const bool grows = m_control->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        row->addWidget(m_control, grows ? 1 : 0);
        if (!grows)
            row->addStretch(1);
    }
}

MultilineSettingField::MultilineSettingField(const QString& label, int lines, std::function<void(QString)> onChange,
                                             const QString& placeholder, QWidget* parent)
    : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 10);
    col->setSpacing(4);
    if (!label.isEmpty())
        col->addWidget(wrapped(label, 12, TextTone::Secondary, this));
    m_edit = new QPlainTextEdit(this);
    m_edit->setPlaceholderText(placeholder);
    // Tab moves on to the next control instead of typing a tab character.
    m_edit->setTabChangesFocus(true);
    // Font and height are set together, as the height follows from the font: with a line spacing
    // of 15, 4 lines give 15 * 4 + 16 = 76. A count of 0 or less is treated as one line.
    watchUiScale(m_edit, [this, lines](const UiScale& s) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(s.fontSize(12));
        m_edit->setFont(mono);
        const int lineHeight = QFontMetrics(mono).lineSpacing();
        m_edit->setFixedHeight(lineHeight * std::max(1, lines) + 16);
    });
    // textChanged also fires when code sets the text through editor(), so filling the field calls
    // onChange too. An empty function is skipped, since calling it would throw.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this, onChange = std::move(onChange)] {
        if (onChange)
            onChange(m_edit->toPlainText());
    });
    col->addWidget(m_edit);
}

SettingsPageColumn::SettingsPageColumn(QWidget* header, int sectionGap, QWidget* parent)
    : QWidget(parent), m_gap(sectionGap)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("settingsPageContent"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 12, 20);
    m_column->setSpacing(0);
    if (header) {
        m_column->addWidget(header);
        m_column->addSpacing(20);
    }
    // This stretch must stay the last item: it holds short pages at the top, and addSection counts
    // back from it.
    m_column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

void SettingsPageColumn::addSection(QWidget* section)
{
    // Before the closing stretch.
    const int at = m_column->count() - 1;
    // The first section gets neither gap nor event filter. For a later one, with header, spacing,
    // one section and stretch, count is 4 and `at` is 3: the gap goes to 3, the section to 4 and
    // the stretch ends at 5.
    if (!m_first) {
        auto* gap = new QSpacerItem(0, m_gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_column->insertItem(at, gap);
        m_column->insertWidget(at + 1, section);
        m_gaps.insert(section, gap);
        section->installEventFilter(this);
        // A section hidden before it was added sent its event before the filter was there, so its
        // gap is fitted once by hand.
        fitGap(section);
    } else {
        m_column->insertWidget(at, section);
    }
    m_first = false;
}

bool SettingsPageColumn::eventFilter(QObject* watched, QEvent* event)
{
    // These two events follow the section's own show or hide even while the page is not on screen.
    // The event is passed on, not consumed.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        if (auto* section = qobject_cast<QWidget*>(watched))
            fitGap(section);
    return QWidget::eventFilter(watched, event);
}

void SettingsPageColumn::fitGap(QWidget* section)
{
    QSpacerItem* gap = m_gaps.value(section);
    if (!gap)
        return;
    // A new widget counts as hidden until first shown, so isHidden alone would drop the gap of a
    // fresh section. With a gap of 16: fresh gives 16, after hide() 0, after show() 16 again.
    const bool hidden = section->isHidden() && section->testAttribute(Qt::WA_WState_ExplicitShowHide);
    gap->changeSize(0, hidden ? 0 : m_gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer changed inside a layout has no effect until the layout is told to measure again.
    m_column->invalidate();
}

ComingSoonPage::ComingSoonPage(SettingsCategory category, QWidget* parent) : QWidget(parent)
{
    const SettingsCategoryInfo& info = settingsCategoryInfo(category);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(blockIconLabel(info.iconName, 22, TextTone::Accent, this), 0, Qt::AlignVCenter);
    auto* title = wrapped(info.title, 18, TextTone::Primary, this, QFont::DemiBold);
    // Takes back the wrapping set by `wrapped`, so the title stays on one line beside the badge.
    title->setWordWrap(false);
    title->setObjectName(QStringLiteral("pageTitle"));
    row->addWidget(title);
    auto* badge = new QLabel(QStringLiteral("coming soon"), this);
    badge->setObjectName(QStringLiteral("comingSoonBadge"));
    styleLabel(badge, 10, TextTone::Accent, QFont::DemiBold);
    auto badgeStyle = [badge] {
        const QColor accent = toneColor(TextTone::Accent);
        badge->setStyleSheet(QStringLiteral("QLabel#comingSoonBadge { border: 1px solid %1; border-radius: 8px; "
                                            "padding: 1px 8px; }")
                                 .arg(accent.name()));
    };
    badgeStyle();
    connect(&KitTheme::current(), &KitTheme::changed, badge, badgeStyle);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    row->addStretch(1);
    col->addLayout(row);
    col->addWidget(wrapped(info.description, 13, TextTone::Secondary, this));
    col->addSpacing(8);
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("comingSoonNote"));
    auto boxStyle = [box] {
        const AppPalette& p = KitTheme::current().palette();
        // The object name in the selector must match the one set above. QLabel is a QFrame too, so
        // a plain QFrame rule would also draw this border around the labels inside the box.
        // HexArgb keeps the border colour's alpha.
        box->setStyleSheet(QStringLiteral("QFrame#comingSoonNote { border: 1px solid %1; border-radius: 6px; }")
                               .arg(toQColor(p.borderColor()).name(QColor::HexArgb)));
    };
    boxStyle();
    connect(&KitTheme::current(), &KitTheme::changed, box, boxStyle);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 12, 12, 12);
    boxRow->setSpacing(8);
    boxRow->addWidget(blockIconLabel(QStringLiteral("info"), 16, TextTone::Secondary, box), 0, Qt::AlignTop);
    m_note =
        wrapped(info.reservedNote.isEmpty() ? comingSoonFallbackNote() : info.reservedNote, 12, TextTone::Primary, box);
    boxRow->addWidget(m_note, 1);
    col->addWidget(box);
    col->addStretch(1);
}

QString ComingSoonPage::noteText() const
{
    return m_note->text();
}

}  // namespace pel

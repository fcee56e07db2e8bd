// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/LibraryViewPanels.h"

#include "app/settings/AppSettings.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "core/types/Enum.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "core/ui/UiScaleScope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace pel {

namespace {

// Title and note on the left, the switch at the right.
QWidget* switchRow(const QString& title, const QString& note, ToggleSwitch* toggle, QWidget* parent)
{
    // The row owns everything built here. The toggle arrives without a parent and is moved under
    // the row further down, so deleting the row deletes it too.
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = new QLabel(title, row);
    t->setWordWrap(true);
    styleLabel(t, 12, TextTone::Primary, QFont::DemiBold);
    texts->addWidget(t);
    texts->addWidget(settingsNote(note, TextTone::Secondary, row));
    // The stretch of 1 gives spare width to the texts while the switch keeps its own size; the top
    // alignment holds the switch level with the title when the note wraps over several lines.
    h->addLayout(texts, 1);
    toggle->setParent(row);
    h->addWidget(toggle, 0, Qt::AlignTop);
    return row;
}

// Starts from the widget's own font, so the family is kept and just the scaled size and the weight
// change. The tile measures and paints with fonts from here; a size changed in sizeHint() must
// change in paintEvent() too, or the text no longer fits its box.
QFont scaledFont(const QWidget* w, double points, int weight)
{
    QFont f = w->font();
    f.setPointSizeF(uiScaleOf(w).fontSize(points));
    f.setWeight(QFont::Weight(weight));
    return f;
}

}  // namespace

// The title is kept as the button's text(), which sizeHint() and paintEvent() read back. The hint
// is only painted, so it is also set as the accessible description for screen readers to find. The
// tile stretches sideways but keeps the height of its size hint.
SensitivityOptionTile::SensitivityOptionTile(AudioBalanceSensitivity value, QWidget* parent)
    : QAbstractButton(parent), m_value(value)
{
    setText(enumLabel(value));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(enumLabel(value));
    setAccessibleDescription(hintFor(value));
}

QString SensitivityOptionTile::hintFor(AudioBalanceSensitivity value)
{
    switch (value) {
        case AudioBalanceSensitivity::lenient: return QStringLiteral("Only flagrant cases");
        case AudioBalanceSensitivity::standard: return QStringLiteral("TV / film defaults");
        case AudioBalanceSensitivity::strict: return QStringLiteral("Catch subtler imbalances");
    }
    // Reached only by a value outside the three levels. Without a default case the compiler can
    // warn when a new level has no hint.
    return {};
}

// Selection is the tile's own flag, not the button's checked state, so a click alone does not
// change it; the chooser sets it. An unchanged value returns early and costs no repaint.
void SensitivityOptionTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// Adds the margins paintEvent() cuts off: 12 on the left and right, 10 above and below. A title 80
// wide and 16 high over a hint 120 wide and 15 high gives 120 + 24 = 144 by 16 + 15 + 20 = 51.
QSize SensitivityOptionTile::sizeHint() const
{
    const QFontMetrics title(scaledFont(this, 12, QFont::DemiBold));
    const QFontMetrics hint(scaledFont(this, 11, QFont::Normal));
    const int w = qMax(title.horizontalAdvance(text()), hint.horizontalAdvance(hintFor(m_value))) + 24;
    return {w, title.height() + hint.height() + 20};
}

// Lets a tile shrink to 60 wide, well below its full text, because painting elides both lines. The
// height may not shrink, since both lines need it.
QSize SensitivityOptionTile::minimumSizeHint() const
{
    return {60, sizeHint().height()};
}

void SensitivityOptionTile::paintEvent(QPaintEvent*)
{
    const KitTheme& kit = KitTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = toQColor(kit.kitAccent());
    // A pen is centred on its path, so half its width falls outside. Moving the box in by half the
    // border, 0.75 for the selected 1.5, keeps the whole outline within the widget.
    const double border = m_selected ? 1.5 : 1.0;
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QColor fill = accent;
    fill.setAlphaF(0.16);
    p.setBrush(m_selected ? fill : toQColor(kit.palette().controlFillColor()));
    p.setPen(QPen(m_selected ? accent : toQColor(kit.palette().borderColor()), border));
    p.drawRoundedRect(box, 4, 4);
    // The dotted focus ring lies 2 inside the border, so keyboard focus can be told apart from
    // selection.
    if (hasFocus()) {
        p.setPen(QPen(accent, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 3, 3);
    }
    const QRect inner = rect().adjusted(12, 10, -12, -10);
    const QFont titleFont = scaledFont(this, 12, QFont::DemiBold);
    const QFont hintFont = scaledFont(this, 11, QFont::Normal);
    const int titleH = QFontMetrics(titleFont).height();
    p.setFont(titleFont);
    p.setPen(toQColor(kit.palette().primaryTextColor()));
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), titleH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, inner.width()));
    p.setFont(hintFont);
    p.setPen(toQColor(kit.palette().secondaryTextColor()));
    // The hint takes what is left of the inner box below the title line, so the two texts cannot
    // overlap.
    p.drawText(QRect(inner.left(), inner.top() + titleH, inner.width(), inner.height() - titleH),
               Qt::AlignLeft | Qt::AlignTop,
               QFontMetrics(hintFont).elidedText(hintFor(m_value), Qt::ElideRight, inner.width()));
}

// Makes one tile for each enum value, with equal stretch so they share the width evenly. The tiles
// belong to this widget; m_tiles only points at them.
SensitivityChooser::SensitivityChooser(AudioBalanceSensitivity current,
                                       std::function<void(AudioBalanceSensitivity)> onChange, QWidget* parent)
    : QWidget(parent), m_current(current)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const AudioBalanceSensitivity value : enumValues<AudioBalanceSensitivity>()) {
        auto* tile = new SensitivityOptionTile(value, this);
        tile->setSelected(value == current);
        // A click just reports the level. The highlight moves when the owner answers with
        // setCurrent(), so the tiles show the value that was accepted and not the one that was
        // asked for.
        connect(tile, &QAbstractButton::clicked, this, [value, onChange] {
            if (onChange)
                onChange(value);
        });
        row->addWidget(tile, 1);
        m_tiles.append(tile);
    }
}

// Marks the matching tile and clears the others. Tiles whose state stays the same skip their
// repaint, so going from one level to another redraws two of them.
void SensitivityChooser::setCurrent(AudioBalanceSensitivity value)
{
    m_current = value;
    for (SensitivityOptionTile* tile : m_tiles)
        tile->setSelected(tile->value() == value);
}

// Gives null when no tile stands for the value, so callers have to check.
SensitivityOptionTile* SensitivityChooser::tile(AudioBalanceSensitivity value) const
{
    for (SensitivityOptionTile* t : m_tiles)
        if (t->value() == value)
            return t;
    return nullptr;
}

LibraryViewPanel::LibraryViewPanel(AppSettings* settings, QWidget* parent) : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("libraryViewPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_switch = new ToggleSwitch;
    col->addWidget(switchRow(
        QStringLiteral("Open shows with every season folded"),
        QStringLiteral("A show opens as a list of season headers; click one to see its episodes, or use Expand all. "
                       "Switch this off to open every season already expanded."),
        m_switch, this));
    // clicked comes from the user and not from setChecked(), so sync() can set the switch without
    // starting another write.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        if (m_settings)
            runSettingWrite(this, m_settings->setTvSeasonsStartCollapsed(on));
    });
    if (settings)
        connect(settings, &AppSettings::changeTickChanged, this, &LibraryViewPanel::sync);
    sync();
}

// Runs at construction and on each change tick, so the switch follows changes made elsewhere.
// Without settings it shows On.
void LibraryViewPanel::sync()
{
    const bool on = m_settings ? m_settings->tvSeasonsStartCollapsed() : true;
    m_switch->setChecked(on);
    m_switch->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
}

AudioQualityPanel::AudioQualityPanel(AppSettings* settings, QWidget* parent) : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("audioQualityPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_autoScan = new ToggleSwitch;
    col->addWidget(switchRow(QStringLiteral("Auto-scan audio balance after library scan"),
                             QStringLiteral("When you scan a library folder, also analyze newly-indexed files for "
                                            "buried dialogue and loudness problems. Already-scanned files are "
                                            "skipped, so re-scans stay fast."),
                             m_autoScan, this));
    auto* title = new QLabel(QStringLiteral("Sensitivity"), this);
    styleLabel(title, 12, TextTone::Primary, QFont::DemiBold);
    auto* sensitivity = new QVBoxLayout;
    sensitivity->setSpacing(2);
    sensitivity->addWidget(title);
    sensitivity->addWidget(settingsNote(
        QStringLiteral("Tune how aggressively the analyzer flags an item. Existing scans keep their original verdict "
                       "until re-analyzed; the \"Scan now\" button on the Stats Dashboard re-measures every file."),
        TextTone::Secondary, this));
    col->addLayout(sensitivity);

    // Both pointers are null without settings, and each later use tests for that. They point into
    // the settings object, and the chooser's callback keeps one, so the settings must outlive this
    // panel.
    AudioBalanceAutoScanNotifier* autoScan = settings ? &settings->audioBalanceAutoScan() : nullptr;
    AudioBalanceSensitivityNotifier* level = settings ? &settings->audioBalanceSensitivity() : nullptr;
    m_chooser = new SensitivityChooser(
        level ? level->value() : AudioBalanceSensitivity::standard,
        [level](AudioBalanceSensitivity value) {
            if (level)
                level->set(value);
        },
        this);
    col->addWidget(m_chooser);

    // The first value is set here because valueChanged reports later changes only.
    m_autoScan->setChecked(autoScan ? autoScan->value() : true);
    if (autoScan) {
        // The notifier is the context object, so the connection ends with it. The way back uses
        // setChecked(), which does not emit clicked, so the two connections cannot loop.
        connect(m_autoScan, &QAbstractButton::clicked, autoScan, [autoScan](bool on) { autoScan->set(on); });
        connect(autoScan, &AudioBalanceAutoScanNotifier::valueChanged, m_autoScan, &QAbstractButton::setChecked);
    }
    if (level)
        connect(level, &AudioBalanceSensitivityNotifier::valueChanged, m_chooser, &SensitivityChooser::setCurrent);
}

// The cards are built without a parent; the caller has to put them into a layout or parent them,
// or they are never freed.
QList<QWidget*> libraryViewSections(AppSettings* settings)
{
    auto* view = new SettingsSection(QStringLiteral("Library view"));
    view->addWidget(new LibraryViewPanel(settings));
    auto* audio = new SettingsSection(QStringLiteral("Audio Quality"));
    audio->addWidget(new AudioQualityPanel(settings));
    return {view, audio};
}

}  // namespace pel

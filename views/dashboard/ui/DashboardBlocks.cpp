// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/ui/DashboardBlocks.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "library/metadata/MissingEpisodes.h"
#include "views/dashboard/DashboardFigures.h"
#include "views/dashboard/DashboardRules.h"
#include "views/dashboard/StatusTones.h"

#include <QAbstractScrollArea>
#include <QCategoryAxis>
#include <QChart>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace pel::dashboard {

namespace {

// Draws the icon at the parent's device pixel ratio so that it stays sharp on a scaled screen,
// while the label keeps its size in logical pixels. Without a parent the ratio is 1.0, and the
// pixmap is not redrawn if the ratio changes later.
QLabel* blockIcon(const QString& name, const QColor& colour, int size, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(kitIconPixmap(name, colour, size, parent ? parent->devicePixelRatioF() : 1.0));
    l->setFixedSize(size, size);
    return l;
}

// The click handler of a card, kept where an in-place refresh can swap it.
DashboardAction* clickAction(std::function<void()> run, QObject* owner)
{
    // No handler stays none: a card without one is not clickable.
    std::function<void(int)> call;
    // The test has to come before the wrapping: a lambda around an empty run would itself count as
    // a handler, so the card would look clickable and the call would throw.
    if (run)
        call = [run = std::move(run)](int) { run(); };
    return new DashboardAction(std::move(call), owner);
}

// Clicks on a child label reach the card; buttons keep their own.
bool clickLandsOnCard(QWidget* self, QMouseEvent* event)
{
    // A release outside the card does not count, so a press can be cancelled by dragging away
    // before letting go.
    if (event->button() != Qt::LeftButton || !self->rect().contains(event->position().toPoint()))
        return false;
    // childAt gives null over the bare card, and the cast then gives null too, so that spot counts
    // as the card just like a label does.
    QWidget* under = self->childAt(event->position().toPoint());
    return !qobject_cast<QAbstractButton*>(under);
}

}  // namespace

// Works on its own copy, so the caller's colour keeps its alpha.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Alpha is written as 0 to 255: critical in a light view at 0.4 becomes rgba(150,18,18,102).
// Metric tiles also compare this text to find their shared rule, so every tile border has to be
// written in this one form.
QString cssColor(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// A button takes a single ampersand as the mark of a shortcut key and does not draw it; "Cast &
// Crew" has to be passed as "Cast && Crew" to read right.
QString buttonText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Makes the text labels used across the dashboard. The colour is set through the palette, so the
// label needs no style sheet of its own. Wrapping is on by default, and callers that need a single
// line turn it off afterwards.
QLabel* dashboardText(const QString& text, const QColor& colour, double points, int weight, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont font = l->font();
    font.setPointSizeF(points);
    font.setWeight(QFont::Weight(weight));
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setWordWrap(true);
    return l;
}

namespace {

// Two dynamic properties tie a tile to its host: the tile carries its own border text, and the
// host carries the list of border texts it has rules for.
const char kTileBorder[] = "tileBorder";
const char kSharedTileBorders[] = "sharedTileBorders";

// The selector is appended straight after the object name. It is empty for a tile's own sheet, and
// an attribute test on the tile's border property for a rule in the host's sheet.
QString metricTileRule(const QString& selector, const AppPalette& pal, const QString& border)
{
    return QStringLiteral(
               "QFrame#dashboard-metric-tile%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
        .arg(selector, toQColor(pal.cardBackgroundColor()).name(), border);
}

// The border of a tile, plain or tinted by its accent.
QString metricTileBorder(const std::optional<QColor>& accent, const AppPalette& pal)
{
    // An accent is thinned to 0.3 opacity; without one the theme's border colour is used
    // unchanged.
    return cssColor(accent ? withAlpha(*accent, 0.3) : toQColor(pal.borderColor()));
}

// Whether an ancestor of `w` holds the rule for tiles with `border`.
bool tileLooksShared(const QWidget* w, const QString& border)
{
    // The search starts at w itself, and the nearest widget that carries a list decides, even if a
    // host further out has the border that is wanted. A null w gives false.
    for (; w; w = w->parentWidget())
        if (const QVariant borders = w->property(kSharedTileBorders); borders.isValid())
            return borders.toStringList().contains(border);
    return false;
}

}  // namespace

// Puts the tile rules into one sheet on the host instead of one on each tile. Call it before
// building the tiles: a tile looks for the shared rules only in its constructor, and one built
// earlier keeps its own sheet.
void shareMetricTileLooks(QWidget* host, const AppPalette& pal)
{
    // The accents the dashboard's tiles use; a tile in another one keeps a sheet of its own.
    const Brightness b = pal.brightness();
    QStringList borders{metricTileBorder(std::nullopt, pal)};
    for (const ColorF& tone : {statusGoodColor(b), statusWarningColor(b), statusCriticalColor(b)})
        borders << metricTileBorder(toQColor(tone), pal);
    // Two tones with the same border text need just one rule, since tiles are matched by that
    // text.
    borders.removeDuplicates();
    QStringList rules;
    for (const QString& border : borders)
        rules << metricTileRule(QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(kTileBorder), border), pal, border);
    // This replaces any sheet the host had. The list stored next must name exactly the borders
    // that have rules here: a tile that finds its border listed sets no sheet, and would be left
    // without background and border if the rule were missing.
    host->setStyleSheet(rules.join(QLatin1Char('\n')));
    host->setProperty(kSharedTileBorders, borders);
}

// Lays out icon, title and trailing widgets in one row, with the subtitle below. The title takes
// the spare width, which pushes the trailing widgets to the right edge.
DashboardSectionHeader::DashboardSectionHeader(const QString& title, const QString& icon, const QString& subtitle,
                                               QList<QWidget*> trailing, bool prominent, QWidget* parent)
    : QWidget(parent)
{
    const AppPalette& pal = KitTheme::of(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(3);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(blockIcon(icon, toQColor(pal.accentColor()), prominent ? 18 : 15, this));
    QLabel* t = dashboardText(title, toQColor(pal.primaryTextColor()), prominent ? 15 : 12.5, 700, this);
    t->setObjectName(QStringLiteral("section-title"));
    row->addWidget(t, 1);
    for (QWidget* w : trailing) {
        // The header takes ownership of the widgets handed in, so the caller must not delete them
        // or place them elsewhere.
        w->setParent(this);
        row->addWidget(w);
    }
    col->addLayout(row);
    if (!subtitle.isEmpty()) {
        QLabel* s = dashboardText(subtitle, toQColor(pal.mutedTextColor()), 8.5, 400, this);
        // The indent is the icon's size plus the row spacing, 18 + 8 = 26 or 15 + 8 = 23, so the
        // subtitle starts under the title. Change it together with those sizes.
        s->setContentsMargins(prominent ? 26 : 23, 0, 0, 0);
        col->addWidget(s);
    }
}

// Only onClick is moved out of the options in the initialiser list; the other options are still
// read in the body. From there on the action is what tells whether the tile is clickable.
DashboardMetricTile::DashboardMetricTile(const QString& label, const QString& value, const QString& caption, Options o,
                                         QWidget* parent)
    : QFrame(parent), m_onClick(clickAction(std::move(o.onClick), this))
{
    const AppPalette& pal = KitTheme::of(this);
    setObjectName(QStringLiteral("dashboard-metric-tile"));
    const QString border = metricTileBorder(o.accent, pal);
    // With a shared rule the tile only names its border and lets the host's sheet style it;
    // otherwise, or without a parent, it gets its own sheet. Qt does not restyle a widget when
    // such a property changes later, so it is set here, before the tile is shown.
    if (tileLooksShared(parent, border))
        setProperty(kTileBorder, border);
    else
        setStyleSheet(metricTileRule(QString(), pal, border));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (*m_onClick)
        setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    if (o.icon)
        row->addWidget(blockIcon(*o.icon, o.accent.value_or(toQColor(pal.mutedTextColor())), 13, this));
    row->addWidget(dashboardText(label, toQColor(pal.mutedTextColor()), 8.5, 500, this), 1);
    const Brightness b = pal.brightness();
    // A delta takes the place of the chevron, so a clickable tile with a delta shows no arrow.
    // Only a leading plus counts as good: "+3" is green, while "-2" and "0" take the warning tone.
    if (o.delta)
        row->addWidget(dashboardText(
            *o.delta, toQColor(o.delta->startsWith(QLatin1Char('+')) ? statusGoodColor(b) : statusWarningColor(b)), 8,
            600, this));
    else if (*m_onClick)
        row->addWidget(blockIcon(QStringLiteral("chevron-right"), toQColor(pal.mutedTextColor()), 10, this));
    col->addLayout(row);
    col->addSpacing(4);
    QLabel* v = dashboardText(value, o.accent.value_or(toQColor(pal.primaryTextColor())), 17, 700, this);
    v->setObjectName(QStringLiteral("tile-value"));
    // A figure on one line: no height-for-width to work out in every layout pass.
    v->setWordWrap(false);
    col->addWidget(v);
    col->addWidget(dashboardText(caption, toQColor(pal.secondaryTextColor()), 8.5, 400, this));
}

// The base handler runs after the action, so the tile must still exist when run() returns. A
// handler that rebuilds the page has to delete the tile later, not on the spot.
void DashboardMetricTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (*m_onClick && clickLandsOnCard(this, event))
        m_onClick->run();
    QFrame::mouseReleaseEvent(event);
}

// The order is fixed as accent, good, warning, so a series keeps its colour by position. There are
// three entries, and a caller with more series must not index past them.
QList<QColor> chartSeriesColors(const QWidget* context)
{
    const AppPalette& pal = KitTheme::of(context);
    return {toQColor(pal.accentColor()), toQColor(statusGoodColor(pal.brightness())),
            toQColor(statusWarningColor(pal.brightness()))};
}

// Sets up what the dashboard's charts have in common. The built-in legend is hidden;
// ChartLegendEntry offers a dot and label to use in its place. The chart has no parent yet, so the
// caller takes ownership.
QChart* dashboardChart()
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);
    return chart;
}

// Builds the value axis as a category axis because its labels are free text, which lets a storage
// axis show formatted sizes instead of raw numbers.
QCategoryAxis* valueAxis(double peak, bool storage, const AppPalette& pal)
{
    const double step = niceAxisInterval(peak);
    const double top = axisMaxAbove(peak, step);
    auto* values = new QCategoryAxis;
    // Puts each label at its grid line; by default a category axis centres it between two lines.
    values->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    values->setRange(0, top);
    // The extra half step keeps the top label when repeated adding drifts slightly past it: with a
    // step of 20 and a top of 100 the limit is 110, so 100 is labelled and 120 is not. The step
    // must be above zero or the loop would not end, and QCategoryAxis needs distinct labels at
    // rising values.
    for (double v = 0; v <= top + step / 2; v += step)
        values->append(storage ? formatStorageSize(qint64(v)) : QString::number(qint64(v)), v);
    values->setLabelsColor(toQColor(pal.mutedTextColor()));
    values->setGridLineColor(toQColor(pal.borderColor()));
    values->setLineVisible(false);
    return values;
}

ChartLegendEntry::ChartLegendEntry(const QColor& colour, const QString& label, QWidget* parent) : QWidget(parent)
{
    const AppPalette& pal = KitTheme::of(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* dot = new QLabel(this);
    dot->setFixedSize(10, 10);
    // A radius of 5 on the fixed 10 by 10 label makes it a round dot; the two have to change
    // together.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(cssColor(colour)));
    row->addWidget(dot);
    row->addWidget(dashboardText(label, toQColor(pal.secondaryTextColor()), 9, 400, this));
}

// A colour tints the border and the text and makes the text bolder; without one the chip is plain.
// The colour is fixed here, and setEntry later changes just the text and the handler.
BreakdownChip::BreakdownChip(const QString& key, qint64 count, std::function<void()> onClick,
                             std::optional<QColor> colour, QWidget* parent)
    : QFrame(parent), m_onClick(clickAction(std::move(onClick), this))
{
    const AppPalette& pal = KitTheme::of(this);
    setObjectName(QStringLiteral("breakdown-chip"));
    setCursor(Qt::PointingHandCursor);
    const QColor border = colour ? withAlpha(*colour, 0.4) : toQColor(pal.borderColor());
    setStyleSheet(QStringLiteral("QFrame#breakdown-chip { background: %1; border: 1px solid %2; border-radius: 16px; }")
                      .arg(cssColor(toQColor(pal.controlFillColor())), cssColor(border)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(4);
    m_label = dashboardText(key + QStringLiteral(": ") + QString::number(count),
                            colour ? *colour : toQColor(pal.primaryTextColor()), 10, colour ? 600 : 400, this);
    // Wrapping is switched off so that the chip stays one line high and the row breaks between
    // chips, not inside them.
    m_label->setWordWrap(false);
    row->addWidget(m_label);
    row->addWidget(blockIcon(QStringLiteral("chevron-right"), toQColor(pal.mutedTextColor()), 10, this));
}

QString BreakdownChip::text() const
{
    return m_label->text();
}

// Lets a refresh reuse a chip for another entry. The text has to keep the form the constructor
// gives it, such as "Drama: 12", or reused and new chips would read differently.
void BreakdownChip::setEntry(const QString& key, qint64 count, std::function<void()> onClick)
{
    const QString text = key + QStringLiteral(": ") + QString::number(count);
    if (m_label->text() != text)
        m_label->setText(text);
    std::function<void(int)> call;
    if (onClick)
        call = [run = std::move(onClick)](int) { run(); };
    // The handler is replaced even when the text is unchanged, since the new one may have captured
    // other data. An empty one leaves the chip without a click action.
    m_onClick->reset(std::move(call));
}

void BreakdownChip::mouseReleaseEvent(QMouseEvent* event)
{
    // The chip holds only labels, so unlike the cards it has no button to look for under the
    // pointer.
    if (*m_onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onClick->run();
    QFrame::mouseReleaseEvent(event);
}

// The row keeps no list of its chips; the layout's items are the list, and their order is the
// order of the entries.
BreakdownChipRow::BreakdownChipRow(QWidget* parent) : QWidget(parent)
{
    auto* flow = new FlowLayout(this, 10);
    flow->setContentsMargins(0, 0, 0, 0);
}

void BreakdownChipRow::addChip(BreakdownChip* chip)
{
    layout()->addWidget(chip);
    // A row already on screen shows the new chip at once. In a row not shown yet the chip is left
    // alone and appears together with the row.
    if (isVisible())
        chip->show();
}

// Includes the chips hidden by keepFirst, which showEntries needs in order to reuse them.
QList<BreakdownChip*> BreakdownChipRow::allChips() const
{
    QList<BreakdownChip*> out;
    for (int i = 0; i < layout()->count(); ++i)
        if (auto* chip = qobject_cast<BreakdownChip*>(layout()->itemAt(i)->widget()))
            out << chip;
    return out;
}

QList<BreakdownChip*> BreakdownChipRow::chips() const
{
    QList<BreakdownChip*> out = allChips();
    // A kept chip is hidden on purpose; one not shown yet is not.
    out.removeIf(
        [](const BreakdownChip* c) { return c->isHidden() && c->testAttribute(Qt::WA_WState_ExplicitShowHide); });
    return out;
}

// Hides the chips from position count on but does not delete them, so a later refresh can fill
// them again. A count at or above the number of chips changes nothing, and 0 hides them all.
void BreakdownChipRow::keepFirst(qsizetype count)
{
    const QList<BreakdownChip*> all = allChips();
    for (qsizetype i = count; i < all.size(); ++i)
        all[i]->hide();
}

// Fills the chips in place, in the order of the map. With five chips and three entries, the first
// three are refilled and the other two hidden; if six entries follow, all five are used again and
// one is added. An empty map hides every chip.
void BreakdownChipRow::showEntries(const db::CountBreakdown& map,
                                   const std::function<std::function<void()>(const QString&)>& onClick)
{
    // Taken once before the loop. Chips added on the way are not in this list and need not be,
    // since i has already passed its end by then.
    const QList<BreakdownChip*> all = allChips();
    qsizetype i = 0;
    for (const auto& [key, count] : map.entries()) {
        if (i < all.size()) {
            all[i]->setEntry(key, count, onClick(key));
            // Shown again with the row; one never shown yet shows with it.
            if (all[i]->testAttribute(Qt::WA_WState_ExplicitShowHide) && all[i]->isHidden())
                all[i]->setVisible(true);
        } else {
            // The chip is made without a parent; adding it to the layout hands it to the row.
            addChip(new BreakdownChip(key, count, onClick(key)));
        }
        ++i;
    }
    // By now i is the number of entries, so only chips left over from a longer map are hidden.
    keepFirst(i);
}

namespace {

// The thin bar under a status card's caption.
class StatusCardBar : public QWidget, public FigureHolder {
public:
    // The fraction is clamped to 0 to 1, so a share above the whole cannot draw past the track.
    StatusCardBar(double fraction, QColor fill, QColor track, QWidget* parent)
        : QWidget(parent), m_fraction(std::clamp(fraction, 0.0, 1.0)), m_fill(fill), m_track(track)
    {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Copies the figures of a newly built bar into the one on screen. The cast is unchecked, so
    // the caller must pass another StatusCardBar. The size stays the same, so a repaint is enough.
    void takeFigures(QWidget& fresh) override
    {
        const auto& other = static_cast<const StatusCardBar&>(fresh);
        m_fraction = other.m_fraction;
        m_fill = other.m_fill;
        m_track = other.m_track;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_track);
        // The track is drawn over the full width first and the fill on top: at 0.25 a bar 200
        // pixels wide gets a fill of 50. At 0 the fill is left out.
        p.drawRoundedRect(rect(), 4, 4);
        if (m_fraction > 0) {
            p.setBrush(m_fill);
            p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), 4, 4);
        }
    }

private:
    double m_fraction;
    QColor m_fill, m_track;
};

}  // namespace

// One colour marks the whole state: it is used for the icon, the value and the progress fill, and
// thinned to 0.4 for the border. As in the metric tile, only onClick is moved out of the options
// before the body reads the rest.
DashboardStatusCard::DashboardStatusCard(const QString& icon, const QColor& colour, const QString& title,
                                         const QString& value, const QString& caption, Options o, QWidget* parent)
    : QFrame(parent), m_onClick(clickAction(std::move(o.onClick), this))
{
    const AppPalette& pal = KitTheme::of(this);
    setObjectName(QStringLiteral("dashboard-status-card"));
    setStyleSheet(QStringLiteral("QFrame#dashboard-status-card { background: %1; border: 1.5px solid %2; "
                                 "border-radius: 10px; }")
                      .arg(toQColor(pal.cardBackgroundColor()).name(), cssColor(withAlpha(colour, 0.4))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (*m_onClick)
        setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(blockIcon(icon, colour, 16, this));
    row->addWidget(dashboardText(title, toQColor(pal.mutedTextColor()), 10, 500, this), 1);
    if (o.trailing) {
        // The card takes ownership of the trailing widget. If it is a button, it keeps its own
        // clicks.
        o.trailing->setParent(this);
        row->addWidget(o.trailing);
    }
    col->addLayout(row);
    col->addSpacing(8);
    QLabel* v = dashboardText(value, colour, 21, 700, this);
    v->setObjectName(QStringLiteral("status-value"));
    v->setWordWrap(false);
    col->addWidget(v);
    col->addSpacing(4);
    col->addWidget(dashboardText(caption, toQColor(pal.secondaryTextColor()), 9, 400, this));
    // A progress of 0 still draws the empty track; only a missing value leaves out the bar and the
    // gap above it.
    if (o.progress) {
        col->addSpacing(10);
        col->addWidget(new StatusCardBar(*o.progress, colour, toQColor(pal.controlFillColor()), this));
    }
}

// As with the metric tile, the card must outlive run(), because the base handler is called after
// it.
void DashboardStatusCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (*m_onClick && clickLandsOnCard(this, event))
        m_onClick->run();
    QFrame::mouseReleaseEvent(event);
}

// Returns either a progress ring or a button. While a scan runs the ring wins whatever allowed
// says, and the run handler is dropped, so the control has to be built again once the scan ends.
QWidget* scanRunButton(bool allowed, const std::optional<QDateTime>& lastRun, std::function<void()> run, bool running,
                       const QString& label, const QDateTime& now, QWidget* parent)
{
    if (running)
        return new ProgressRing(16, 2, parent);
    auto* button = new KitButton(label, KitButton::Kind::Standard, parent);
    button->setObjectName(QStringLiteral("scan-run-button"));
    button->setEnabled(allowed);
    // The cooldown text is worked out from the last run, so a blocked button without one gets no
    // tooltip.
    if (!allowed && lastRun)
        button->setToolTip(scanCooldownText(*lastRun, now));
    onClicked(button, std::move(run));
    return button;
}

// Builds the scan controls for a section header: the time of the last scan if there was one, then
// either the progress ring with its text or the button.
QWidget* scanHeaderControls(bool allowed, const std::optional<QDateTime>& lastRun, std::function<void()> run,
                            bool running, const QString& runningText, const QString& label, const QDateTime& now,
                            QWidget* parent)
{
    const AppPalette& pal = KitTheme::current().palette();
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (lastRun) {
        QLabel* last = dashboardText(QStringLiteral("Last scan: ") + relativeTimeText(*lastRun, now),
                                     toQColor(pal.mutedTextColor()), 8, 400, box);
        last->setWordWrap(false);
        row->addWidget(last);
        row->addSpacing(8);
    }
    // Returning here leaves no button beside the ring, so a second scan cannot be started from
    // this header while one is running.
    if (running) {
        row->addWidget(new ProgressRing(16, 2, box));
        row->addSpacing(8);
        QLabel* text = dashboardText(runningText, toQColor(pal.secondaryTextColor()), 8.5, 400, box);
        text->setObjectName(QStringLiteral("scan-running-text"));
        text->setWordWrap(false);
        row->addWidget(text);
        return box;
    }
    auto* button = new KitButton(label, KitButton::Kind::Standard, box);
    button->setObjectName(QStringLiteral("scan-header-button"));
    button->setEnabled(allowed);
    if (!allowed && lastRun)
        button->setToolTip(scanCooldownText(*lastRun, now));
    onClicked(button, std::move(run));
    row->addWidget(button);
    return box;
}

// Adds a fold button to the trailing widgets and leaves the layout to DashboardSectionHeader. The
// collapsed state is only read here to choose icon and tooltip; a click calls the toggle and does
// not change them.
CollapsibleSectionHeader::CollapsibleSectionHeader(const QString& icon, bool collapsed, const QString& subtitle,
                                                   const QString& title, std::function<void()> toggle, bool prominent,
                                                   QList<QWidget*> trailing, QWidget* parent)
    : QWidget(parent), m_toggle(clickAction(std::move(toggle), this))
{
    setCursor(Qt::PointingHandCursor);
    auto* fold = new QToolButton;
    fold->setObjectName(QStringLiteral("section-fold"));
    fold->setAutoRaise(true);
    fold->setIcon(kitIcon(collapsed ? QStringLiteral("chevron-right") : QStringLiteral("chevron-down"),
                          toQColor(KitTheme::of(this).mutedTextColor()), 12));
    fold->setToolTip(collapsed ? QStringLiteral("Expand this section") : QStringLiteral("Collapse this section"));
    // The action is looked up at the click, not captured, so a toggle swapped in later is used by
    // the button too.
    connect(fold, &QToolButton::clicked, this, [this] { m_toggle->run(); });
    if (!trailing.isEmpty()) {
        // The header takes a list of widgets and not spacings, so an empty widget 8 pixels wide
        // makes the gap before the fold button.
        auto* gap = new QWidget;
        gap->setFixedWidth(8);
        trailing << gap;
    }
    // Added last so that the fold button sits at the far right, whatever else is in the row.
    trailing << fold;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new DashboardSectionHeader(title, icon, subtitle, trailing, prominent, this));
}

// A click anywhere on the header folds the section. The test for buttons keeps a click on the fold
// button from toggling twice, which would cancel itself out.
void CollapsibleSectionHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (*m_toggle && clickLandsOnCard(this, event))
        m_toggle->run();
    QWidget::mouseReleaseEvent(event);
}

// Shows the missing files as a tinted strip with a title, an explanation and, when it applies, a
// way to start the purge.
MissingFilesStrip::MissingFilesStrip(const MissingEntriesSummary& summary, bool purgeRunning,
                                     std::function<void()> runPurge, const QDateTime& now, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("missing-files-strip"));
    // With nothing missing the strip still exists but takes no room: it has zero size and no
    // layout, and runPurge is dropped.
    if (summary.total() == 0) {
        setFixedSize(0, 0);
        return;
    }
    const AppPalette& pal = KitTheme::of(this);
    const QColor critical = toQColor(statusCriticalColor(pal.brightness()));
    setStyleSheet(QStringLiteral("QFrame#missing-files-strip { background: %1; border: 1px solid %2; border-radius: "
                                 "6px; }")
                      .arg(cssColor(withAlpha(critical, 0.08)), cssColor(withAlpha(critical, 0.4))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    // Aligned to the top so that the icon stays beside the title when the explanation wraps onto
    // more lines.
    row->addWidget(blockIcon(QStringLiteral("warning"), critical, 18, this), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(dashboardText(missingStripTitle(summary), toQColor(pal.primaryTextColor()), 10, 600, this));
    col->addWidget(
        dashboardText(missingStripExplanation(summary, now), toQColor(pal.secondaryTextColor()), 8.5, 400, this));
    row->addLayout(col, 1);
    // A running purge replaces the button with a ring and a note. Otherwise the button appears
    // only when entries need review, so the strip can also show its text with no control at all.
    if (purgeRunning) {
        row->addWidget(new ProgressRing(14, 2, this));
        QLabel* scanning =
            dashboardText(QStringLiteral("Scanning…"), toQColor(pal.secondaryTextColor()), 8.5, 400, this);
        scanning->setWordWrap(false);
        row->addWidget(scanning);
    } else if (summary.needReview != 0) {
        auto* run = new KitButton(QStringLiteral("Run Smart Purge"), KitButton::Kind::Standard, this);
        run->setObjectName(QStringLiteral("run-smart-purge"));
        onClicked(run, std::move(runPurge));
        row->addWidget(run);
    }
}

HoverScrollRegion::HoverScrollRegion(QAbstractScrollArea* content, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Wheel events go to the viewport of a scroll area first, so the filter has to sit there to
    // catch them before the list scrolls.
    content->viewport()->installEventFilter(this);
}

// Tracks whether the pointer is over the region. Qt sends no Leave when the pointer moves from a
// widget onto its child, so the flag stays set while it is over the list inside.
bool HoverScrollRegion::event(QEvent* event)
{
    if (event->type() == QEvent::Enter)
        m_hovered = true;
    else if (event->type() == QEvent::Leave)
        m_hovered = false;
    return QWidget::event(event);
}

bool HoverScrollRegion::eventFilter(QObject* watched, QEvent* event)
{
    // Away from the pointer the list does not scroll; the wheel is dropped here.
    if (watched == m_content->viewport() && event->type() == QEvent::Wheel && !m_hovered)
        return true;
    return QWidget::eventFilter(watched, event);
}

// The base handler is not called, because QWidget::wheelEvent ignores the event and that would
// pass it on to the parent.
void HoverScrollRegion::wheelEvent(QWheelEvent* event)
{
    // The list gave the wheel back at one of its ends: the page behind does not get it.
    event->accept();
}

}  // namespace pel::dashboard

// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/charts/ui/BarChartCard.h"

#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

// Lays out, paints and hit-tests a card of vertical bars. relayout derives the shown items and the
// axis top from the full list, and plotRect and barRect turn these into pixels. Painting and barAt
// both start from barRect, so what is drawn and what is pointed at agree. setItems also restarts
// an animation whose m_growth shortens the painted bars, while barRect keeps giving the full
// height.
constexpr double kAxisWidth = 64;
constexpr double kCategoryHeight = 48;
constexpr double kUnitBand = 18;

QString oneDecimal(double v)
{
    return QString::number(v, 'f', 1);
}

}  // namespace

QString compactNumberLabel(double x)
{
    // The unit is chosen by magnitude, so negative values get one too: -1500 gives -1.5k.
    const double m = std::fabs(x);
    if (m >= 1e9)
        return oneDecimal(x / 1e9) + QLatin1Char('B');
    if (m >= 1e6)
        return oneDecimal(x / 1e6) + QLatin1Char('M');
    if (m >= 1e3)
        return oneDecimal(x / 1e3) + QLatin1Char('k');
    return QString::number(qint64(std::trunc(x)));
}

double barChartTickStep(double top)
{
    // top must be above 0 for the logarithm. With a top of 230, rough is 46 and power is 10; 10
    // and 20 are too small, so the step is 50 and the ticks are 0, 50, 100, 150 and 200.
    const double rough = top / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Stands in should rounding in the logarithm keep the loop from finding a step.
    double step = 10 * power;
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    // The labels are whole numbers: a step below 1 would write 0, 0, 1, 1, 2.
    return std::max(step, 1.0);
}

double barChartAxisTop(const QList<BarChartItem>& shown, std::optional<double> maxValue)
{
    double top = 0;
    if (maxValue) {
        top = *maxValue;
    } else {
        double largest = 0;
        for (const BarChartItem& item : shown)
            largest = std::max(largest, item.value);
        // The headroom keeps the tallest bar below the upper edge: a largest value of 7 gives
        // 8.05, rounded up to 9.
        top = std::ceil(largest * 1.15);
    }
    // No items, or no value above 0, leave top at 0; returning 1 keeps the divisions by the axis
    // top defined.
    return top > 0 ? top : 1;
}

QString barChartCategoryLabel(const QString& label)
{
    return label.size() > 14 ? label.left(12) + QStringLiteral("\u2026") : label;
}

QString barChartTooltip(const BarChartItem& item)
{
    // Infinity equals its own truncation, so without the finite test it would reach the integer
    // cast, which is undefined for it.
    const bool whole = std::isfinite(item.value) && item.value == std::trunc(item.value);
    const QString value = whole ? QString::number(qint64(item.value)) : QString::number(item.value, 'f', 2);
    return item.label + QLatin1Char('\n') + value;
}

int barChartBarWidth(int shownCount)
{
    return shownCount < 9 ? 16 : 10;
}

// maxBars is raised to at least 0 because QList::mid in relayout reads a length of -1 as
// "everything to the end".
BarChartCard::BarChartCard(QList<BarChartItem> items, int maxBars, std::optional<double> maxValue,
                           std::optional<QString> axisUnit, QWidget* parent)
    : QWidget(parent), m_maxBars(std::max(0, maxBars)), m_maxValue(maxValue), m_axisUnit(std::move(axisUnit))
{
    setMouseTracking(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel(QStringLiteral("No data yet"), this);
    m_empty->setContentsMargins(8, 8, 8, 8);
    styleLabel(m_empty, 11, TextTone::Muted);
    col->addWidget(m_empty, 0, Qt::AlignTop | Qt::AlignLeft);
    col->addStretch(1);
    m_more = new QLabel(this);
    styleLabel(m_more, 10, TextTone::Muted);
    QFont italic = m_more->font();
    italic.setItalic(true);
    m_more->setFont(italic);
    col->addWidget(m_more, 0, Qt::AlignLeft);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(150);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_growth = v.toDouble();
        update();
    });
    // relayout writes to both labels, so it has to run after they are created. The animation is
    // not started here: m_growth keeps its initial 1 and the first bars appear at full height.
    m_items = std::move(items);
    relayout();
}

void BarChartCard::setItems(QList<BarChartItem> items)
{
    m_items = std::move(items);
    relayout();
    // update only schedules a repaint, so setting the growth to 0 after relayout still comes
    // before the new bars are drawn.
    m_growth = 0;
    // start does nothing on a running animation, so it is stopped first to begin again from 0.
    m_animation->stop();
    m_animation->start();
}

void BarChartCard::relayout()
{
    // Takes the first items in the given order, without sorting. The axis is measured over these
    // alone, so a large value that was left out does not flatten the visible bars.
    m_shown = m_items.mid(0, m_maxBars);
    m_top = barChartAxisTop(m_shown, m_maxValue);
    m_empty->setVisible(m_shown.isEmpty());
    m_more->setText(moreNote());
    m_more->setVisible(!m_shown.isEmpty() && !moreNote().isEmpty());
    setToolTip(QString());
    update();
}

QString BarChartCard::moreNote() const
{
    const qsizetype left = m_items.size() - m_shown.size();
    return left > 0 ? QStringLiteral("+ ") + QString::number(left) + QStringLiteral(" more") : QString();
}

QSize BarChartCard::sizeHint() const
{
    const UiScale& s = uiScaleOf(this);
    return {qRound(s.space(360)), qRound(s.space(220))};
}

QRectF BarChartCard::plotRect() const
{
    const UiScale& s = uiScaleOf(this);
    // isVisible is false until the card itself is on screen, so the note takes up height from then
    // on.
    const double moreH = m_more->isVisible() ? m_more->sizeHint().height() : 0;
    const double top = (m_axisUnit ? s.space(kUnitBand) : 0) + s.space(6);
    return QRectF(s.space(kAxisWidth), top, width() - s.space(kAxisWidth) - s.space(8),
                  height() - top - s.space(kCategoryHeight) - moreH);
}

QRectF BarChartCard::barRect(int index) const
{
    // The range test also covers an empty list, which would otherwise divide by zero below.
    if (index < 0 || index >= m_shown.size())
        return {};
    const QRectF plot = plotRect();
    // Each bar stands in the middle of an equal slot: four bars in a plot 400 wide get slots of
    // 100, and bar 1 is centred 150 from the left edge.
    const double slot = plot.width() / double(m_shown.size());
    const double w = uiScaleOf(this).space(barChartBarWidth(int(m_shown.size())));
    // A negative value gives a bar of no height, and one above a given maximum stops at the top of
    // the plot.
    const double value = std::clamp(m_shown[index].value, 0.0, m_top);
    const double h = plot.height() * value / m_top;
    return QRectF(plot.left() + slot * (index + 0.5) - w / 2, plot.bottom() - h, w, h);
}

int BarChartCard::barAt(const QPoint& pos) const
{
    const QRectF plot = plotRect();
    for (int i = 0; i < m_shown.size(); ++i) {
        const QRectF bar = barRect(i);
        // The whole column of a bar counts, so a short bar is easy to point at.
        if (pos.x() >= bar.left() - 2 && pos.x() <= bar.right() + 2 && pos.y() >= plot.top() &&
            pos.y() <= plot.bottom())
            return i;
    }
    return -1;
}

bool BarChartCard::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int i = barAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), barChartTooltip(m_shown[i]), this);
        else
            QToolTip::hideText();
        // Reports the event as handled even off the bars, so QWidget's own tooltip handling does
        // not run.
        return true;
    }
    return QWidget::event(e);
}

void BarChartCard::paintEvent(QPaintEvent*)
{
    if (m_shown.isEmpty())
        return;
    const KitTheme& kit = KitTheme::current();
    const AppPalette& pal = kit.palette();
    const UiScale& s = uiScaleOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QColor muted = toQColor(pal.mutedTextColor());

    // Grid and value axis.
    QColor grid = toQColor(pal.borderColor());
    grid.setAlphaF(0.4);
    QPen gridPen(grid, 0.6);
    // Qt counts dash lengths in pen widths; dividing by the width gives dashes of 4 and gaps of 3.
    gridPen.setDashPattern({4 / 0.6, 3 / 0.6});
    QFont small = font();
    small.setPointSizeF(s.fontSize(10));
    p.setFont(small);
    const QFontMetricsF fm(small);
    const double step = barChartTickStep(m_top);
    // The small tolerance keeps the tick at the very top when repeated addition lands slightly
    // above m_top.
    for (double v = 0; v <= m_top + step * 1e-9; v += step) {
        const double y = plot.bottom() - plot.height() * v / m_top;
        p.setPen(gridPen);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(muted);
        p.drawText(QRectF(0, y - fm.height() / 2, plot.left() - s.space(6), fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, compactNumberLabel(v));
    }
    if (m_axisUnit) {
        QFont unit = font();
        unit.setPointSizeF(s.fontSize(11));
        p.setFont(unit);
        p.setPen(muted);
        p.drawText(QRectF(0, 0, width(), s.space(kUnitBand) - s.space(4)), Qt::AlignLeft | Qt::AlignVCenter,
                   *m_axisUnit);
        // The category labels below are measured with fm, so the painter must go back to the font
        // that fm describes.
        p.setFont(small);
    }

    // Bars with rounded tops, then their labels turned by about -45 degrees.
    const QColor accent = toQColor(kit.kitAccent());
    for (int i = 0; i < m_shown.size(); ++i) {
        QRectF bar = barRect(i);
        const double h = bar.height() * m_growth;
        bar.setTop(bar.bottom() - h);
        if (h > 0) {
            // Limiting the radius to half the width and the current height keeps the corners from
            // crossing: a bar 1 high gets a radius of 1.
            const double r = std::min({3.0, bar.width() / 2, h});
            QPainterPath path;
            path.moveTo(bar.bottomLeft());
            path.lineTo(bar.left(), bar.top() + r);
            path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
            path.lineTo(bar.right() - r, bar.top());
            path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
            path.lineTo(bar.bottomRight());
            path.closeSubpath();
            p.fillPath(path, m_shown[i].colour.value_or(accent));
        }
        const QString label = barChartCategoryLabel(m_shown[i].label);
        // Saving and restoring stops one label's shift and rotation from adding to the next.
        p.save();
        p.translate(bar.center().x(), plot.bottom() + s.space(8));
        p.rotate(-0.785 * 180 / M_PI);
        p.setPen(muted);
        // Starting one text width to the left makes the label end under the middle of its bar,
        // rising to it from the lower left.
        p.drawText(QPointF(-fm.horizontalAdvance(label), fm.ascent() / 2), label);
        p.restore();
    }
}

}  // namespace pel

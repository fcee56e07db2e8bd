// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/explorer/ui/DriftBandChart.h"

#include "core/ui/KitTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace pel::views {

namespace {

// Draws a subtitle track's drift over time and turns taps on its bands into calls to the owner.
// New data is stored and a repaint scheduled; the paint event then works out a fresh frame from
// the widget's size, the data and the theme, and passes it with the data to the painter function.
// Painting and tap handling both take their time scale from axisLength, so a change there affects
// both. A press only sets a flag, and the release decides whether it was a tap.
QColor tinted(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// Rounds to whole seconds before splitting, so the carry reaches the minutes: 59.6 gives 1:00, not
// 0:60. Hours appear from 3600 on: 125 gives 2:05 and 3725 gives 1:02:05.
QString axisTime(double seconds)
{
    const int s = int(std::lround(seconds));
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// A snapshot of the theme at the time of the call; one kept across a theme change would hold the
// old colours.
DriftChartPalette DriftChartPalette::current()
{
    const AppPalette& p = KitTheme::current().palette();
    const bool dark = p.isDark();
    DriftChartPalette out;
    out.good = dark ? QColor(0x4A, 0xDE, 0x80) : QColor(0x15, 0x80, 0x3D);
    out.caution = dark ? QColor(0xFC, 0xD3, 0x4D) : QColor(0xB4, 0x53, 0x09);
    out.warning = dark ? QColor(0xFB, 0x92, 0x3C) : QColor(0xC2, 0x41, 0x0C);
    out.strongBorder = toQColor(p.strongBorderColor());
    out.mutedText = toQColor(p.mutedTextColor());
    out.primaryText = toQColor(p.primaryTextColor());
    out.border = toQColor(p.borderColor());
    out.cardBackground = toQColor(p.cardBackgroundColor());
    out.accent = toQColor(p.accentColor());
    // The tints copy good and warning, so both must be set by now.
    out.goodStrong = tinted(out.good, 0.15);
    out.goodFaint = tinted(out.good, 0.08);
    out.warningTint = tinted(out.warning, 0.18);
    return out;
}

void paintDriftChart(QPainter& p, const DriftChartFrame& frame, const DriftChartData& data)
{
    const QRectF plot = frame.plot;
    const DriftChartPalette& c = frame.palette;
    // xOf divides by axisLength, so a zero length has to leave before it.
    if (plot.width() <= 0 || frame.axisLength <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(plot, c.goodFaint);
    // Times past either end stick to the plot's edge: with a 100 s axis over 400 px, 25 lands 100
    // px in and 130 lands on the right edge.
    const auto xOf = [&](double t) { return plot.left() + std::clamp(t / frame.axisLength, 0.0, 1.0) * plot.width(); };
    for (const DriftBand& band : data.bands) {
        const QRectF r(QPointF(xOf(band.start), plot.top()), QPointF(xOf(band.end), plot.bottom()));
        p.fillRect(r, isHighlightedDriftBand(band) ? c.warningTint : c.goodStrong);
        if (isHighlightedDriftBand(band)) {
            p.setPen(c.warning);
            QFont f = p.font();
            f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.8));
            p.setFont(f);
            // Zero and positive offsets get a plus, as in +2.0 s; a negative number brings its own
            // sign.
            const QString label = (band.offset >= 0 ? QStringLiteral("+") : QString()) +
                                  QString::number(band.offset, 'f', 1) + QStringLiteral(" s");
            // The 4 px are the 2 px insets on both sides; a band too narrow for its label is only
            // tinted.
            if (r.width() > p.fontMetrics().horizontalAdvance(label) + 4)
                p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignTop | Qt::AlignHCenter, label);
        }
    }
    // The drift line, scaled to the largest drift either way.
    double most = 0.5;
    // Starting at 0.5 rules out a division by zero when the drift is flat, and keeps tiny drifts
    // from filling the plot.
    for (const QPointF& point : data.driftPoints)
        most = std::max(most, std::fabs(point.y()));
    const double mid = plot.center().y();
    p.setPen(QPen(c.border, 1, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), mid), QPointF(plot.right(), mid));
    if (!data.driftPoints.isEmpty()) {
        QPainterPath line;
        for (qsizetype i = 0; i < data.driftPoints.size(); ++i) {
            // Screen y grows downwards, so positive drift is subtracted to go up. The 4 px keep
            // the peaks off the border: in a plot 100 px high with most at 2, a drift of 1 sits 23
            // px above the middle.
            const QPointF at(xOf(data.driftPoints[i].x()),
                             mid - data.driftPoints[i].y() / most * (plot.height() / 2 - 4));
            if (i == 0)
                line.moveTo(at);
            else
                line.lineTo(at);
        }
        p.setPen(QPen(c.accent, 1.5));
        p.drawPath(line);
    }
    p.setPen(QPen(c.strongBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    p.setPen(c.mutedText);
    QFont f = p.font();
    f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.8));
    p.setFont(f);
    // The labels name the scale, not a measured point: when no drift exceeds 0.5 they read plus
    // and minus 0.5 s.
    const QRectF axisLabels(0, plot.top(), plot.left() - 6, plot.height());
    p.drawText(axisLabels, Qt::AlignRight | Qt::AlignTop, QStringLiteral("+%1 s").arg(most, 0, 'f', 1));
    p.drawText(axisLabels, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("−%1 s").arg(most, 0, 'f', 1));
    p.drawText(QRectF(plot.left(), plot.bottom() - 14, plot.width() - 4, 14), Qt::AlignRight | Qt::AlignBottom,
               axisTime(frame.axisLength));
    p.restore();
}

DriftBandChart::DriftBandChart(std::function<void(DriftBand)> alignDriftBand, DriftChartPainter painter,
                               QWidget* parent)
    : QWidget(parent), m_align(std::move(alignDriftBand)), m_painter(std::move(painter))
{
    setObjectName(QStringLiteral("drift-band-chart"));
    setFixedHeight(int(kDriftChartHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each paint reads the theme again, so a repaint is enough here.
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
}

void DriftBandChart::setData(DriftChartData data)
{
    m_data = std::move(data);
    update();
}

double DriftBandChart::axisLength() const
{
    return driftAxisLength(m_data.total, m_data.times, m_data.otherTimes);
}

DriftChartFrame DriftBandChart::frame() const
{
    DriftChartFrame f;
    // A widget narrower than its two side margins gets a plot of zero width, for which
    // paintDriftChart draws nothing.
    f.plot = QRectF(kDriftPlotLeft, 4, std::max(0.0, width() - kDriftPlotLeft - kDriftPlotRight), height() - 8);
    f.axisLength = axisLength();
    f.palette = DriftChartPalette::current();
    return f;
}

QSize DriftBandChart::sizeHint() const
{
    return {480, int(kDriftChartHeight)};
}

QSize DriftBandChart::minimumSizeHint() const
{
    return {0, int(kDriftChartHeight)};
}

void DriftBandChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_painter)
        m_painter(p, frame(), m_data);
}

void DriftBandChart::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// A tap is a left press followed by a left release still inside the widget, so dragging off
// cancels it. The flag is cleared before the early return, and one press can't count twice.
void DriftBandChart::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!tap)
        return;
    // The band is held as a copy, so the callback may replace the chart's data through setData.
    if (const std::optional<DriftBand> band =
            driftBandAtTap(event->position().x(), width(), axisLength(), m_data.bands))
        if (m_align)
            m_align(*band);
}

}  // namespace pel::views

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/DriftBandChart.h"

#include "core/ui/KitTheme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

QColor tinted(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace

double driftAxisLength(double total, const QList<double>& times, const QList<double>& otherTimes)
{
    if (total > 0)
        return total;
    const double last = std::max(times.isEmpty() ? 0.0 : times.last(), otherTimes.isEmpty() ? 0.0 : otherTimes.last());
    const double length = last * 1.1;
    return length > 0 ? length : 60.0;
}

std::optional<DriftSegment> driftBandAtTap(double tapX, double chartWidth, double axisLength,
                                           const QList<DriftSegment>& bands)
{
    const double plot = chartWidth - kDriftPlotRight - kDriftPlotLeft;
    if (plot <= 0 || axisLength <= 0)
        return std::nullopt;
    const double t = (tapX - kDriftPlotLeft) / plot * axisLength;
    for (const DriftSegment& band : bands) {
        if (!band.needsCorrection())
            continue;
        if (band.startSec <= t && t < band.endSec)
            return band;
    }
    return std::nullopt;
}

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
    out.goodStrong = tinted(out.good, 0.15);
    out.goodFaint = tinted(out.good, 0.08);
    out.warningTint = tinted(out.warning, 0.18);
    return out;
}

DriftBandChart::DriftBandChart(std::function<void(const DriftSegment&)> alignDriftBand, DriftChartPainter painter,
                               QWidget* parent)
    : QWidget(parent), m_align(std::move(alignDriftBand)), m_painter(std::move(painter))
{
    setObjectName(QStringLiteral("drift-band-chart"));
    setFixedHeight(int(kDriftChartHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
}

void DriftBandChart::setStateReading(DriftStateReading reading)
{
    m_data.state = std::move(reading);
    update();
}

void DriftBandChart::setTotal(double seconds)
{
    if (seconds == m_data.total)
        return;
    m_data.total = seconds;
    update();
}

void DriftBandChart::setBandValue(double value)
{
    if (value == m_data.bandValue)
        return;
    m_data.bandValue = value;
    update();
}

void DriftBandChart::setBands(QList<DriftSegment> bands)
{
    if (bands == m_data.bands)
        return;
    m_data.bands = std::move(bands);
    update();
}

double DriftBandChart::axisLength() const
{
    return driftAxisLength(m_data.total, m_data.state.times, m_data.state.otherTimes);
}

DriftChartFrame DriftBandChart::frame() const
{
    DriftChartFrame f;
    f.size = QSizeF(size());
    f.plot = QRectF(kDriftPlotLeft, 0, std::max(0.0, width() - kDriftPlotLeft - kDriftPlotRight), height());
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

void DriftBandChart::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!tap)
        return;
    if (const std::optional<DriftSegment> band =
            driftBandAtTap(event->position().x(), width(), axisLength(), m_data.bands))
        if (m_align)
            m_align(*band);
}

}  // namespace pel

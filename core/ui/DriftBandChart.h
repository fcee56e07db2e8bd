// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drift band chart of the manual subtitle alignment: the drift of a
// subtitle track along the video's time line, with the bands that can be
// shifted on their own. The chart owns the time scale, the plot margins, the
// palette and the tap; what is drawn inside is its painter's. A tap on a
// highlighted band hands that band back.

#include "core/types/ValueTypes.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace pel {

inline constexpr double kDriftChartHeight = 90;
inline constexpr double kDriftPlotLeft = 50;
inline constexpr double kDriftPlotRight = 8;

// The given total when above 0; else 1.1 times the later of the two lists'
// last times; else 60 s.
double driftAxisLength(double total, const QList<double>& times, const QList<double>& otherTimes);

// The first band that needs correction and holds the tapped time, if any.
std::optional<DriftSegment> driftBandAtTap(double tapX, double chartWidth, double axisLength,
                                           const QList<DriftSegment>& bands);

// What the chart reads from the alignment state on each of its changes and
// hands to the painter unchanged; what the two numbers mean is the state's.
struct DriftStateReading {
    QList<double> times;
    QList<double> otherTimes;
    QList<QPointF> driftPoints;  // (time, value)
    double value = 0;
    int status = 0;
};

struct DriftChartData {
    DriftStateReading state;
    double total = 0;  // 0 or less: worked out
    double bandValue = 0;
    QList<DriftSegment> bands;
};

// The chart's colours by role, of the current theme.
struct DriftChartPalette {
    QColor good, caution, warning;
    QColor strongBorder, mutedText, primaryText, border, cardBackground, accent;
    QColor goodStrong, goodFaint;  // good at 15 % and 8 %
    QColor warningTint;            // warning at 18 %
    static DriftChartPalette current();
};

struct DriftChartFrame {
    QSizeF size;  // the whole chart
    QRectF plot;  // the plot area inside it
    double axisLength = 60;
    DriftChartPalette palette;
};

using DriftChartPainter = std::function<void(QPainter& p, const DriftChartFrame& frame, const DriftChartData& data)>;

class DriftBandChart : public QWidget {
    Q_OBJECT
public:
    DriftBandChart(std::function<void(const DriftSegment&)> alignDriftBand, DriftChartPainter painter,
                   QWidget* parent = nullptr);

    void setStateReading(DriftStateReading reading);
    void setTotal(double seconds);
    void setBandValue(double value);
    void setBands(QList<DriftSegment> bands);
    const DriftChartData& data() const { return m_data; }
    double axisLength() const;
    DriftChartFrame frame() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(const DriftSegment&)> m_align;
    DriftChartPainter m_painter;
    DriftChartData m_data;
    bool m_pressed = false;
};

// Keeps a chart at an observable state: reads it now and on every change.
template <class State, class Signal, class Read>
void followAlignmentState(DriftBandChart* chart, State* state, Signal changed, Read read)
{
    chart->setStateReading(read(*state));
    QObject::connect(state, changed, chart, [chart, state, read] { chart->setStateReading(read(*state)); });
}

}  // namespace pel

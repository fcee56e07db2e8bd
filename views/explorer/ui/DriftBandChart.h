// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drift band chart of the manual subtitle alignment screen: the drift of
// a subtitle track along the video's time line, with the bands that can be
// shifted on their own. A tap on a highlighted band hands that band back.

#include "views/explorer/DriftBands.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

namespace pel::views {

// The chart's colours by role, of the current theme.
struct DriftChartPalette {
    QColor good, caution, warning;
    QColor strongBorder, mutedText, primaryText, border, cardBackground, accent;
    QColor goodStrong, goodFaint;  // good at 15 % and 8 %
    QColor warningTint;            // warning at 18 %
    static DriftChartPalette current();
};

struct DriftChartFrame {
    QRectF plot;  // the plot area inside the chart
    double axisLength = 60;
    DriftChartPalette palette;
};

using DriftChartPainter = std::function<void(QPainter& p, const DriftChartFrame& frame, const DriftChartData& data)>;

// A plain painting of the data: the time axis, the bands (the highlighted
// ones tinted) and the drift points as a line.
void paintDriftChart(QPainter& p, const DriftChartFrame& frame, const DriftChartData& data);

class DriftBandChart : public QWidget {
    Q_OBJECT
public:
    DriftBandChart(std::function<void(DriftBand)> alignDriftBand, DriftChartPainter painter = paintDriftChart,
                   QWidget* parent = nullptr);

    // Rebuilds from the alignment state's latest data.
    void setData(DriftChartData data);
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
    std::function<void(DriftBand)> m_align;
    DriftChartPainter m_painter;
    DriftChartData m_data;
    bool m_pressed = false;
};

// Keeps a chart at an observable state: reads it now and on every change.
template <class State, class Signal, class Read>
void followAlignmentState(DriftBandChart* chart, State* state, Signal changed, Read read)
{
    chart->setData(read(*state));
    QObject::connect(state, changed, chart, [chart, state, read] { chart->setData(read(*state)); });
}

}  // namespace pel::views

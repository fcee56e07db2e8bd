// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules of the drift band chart: the length of its time axis, its plot
// margins, and which band a tap lands on.

#include <QList>
#include <QPointF>

#include <optional>

namespace pel::views {

// A stretch of a subtitle track whose cues are off by one offset.
struct DriftBand {
    double start = 0;   // seconds
    double end = 0;     // seconds
    double offset = 0;  // seconds, signed
    bool operator==(const DriftBand&) const = default;
};

inline constexpr double kDriftChartHeight = 90;
inline constexpr double kDriftPlotLeft = 50;
inline constexpr double kDriftPlotRight = 8;
inline constexpr double kDriftBandThreshold = 0.5;

// A band worth shifting on its own: off by half a second or more.
bool isHighlightedDriftBand(const DriftBand& band);

// The given total when above 0; else 1.1 times the later of the two lists'
// last times; else 60 s.
double driftAxisLength(double total, const QList<double>& times, const QList<double>& otherTimes);

// The first highlighted band holding the tapped time, if any.
std::optional<DriftBand> driftBandAtTap(double tapX, double chartWidth, double axisLength,
                                        const QList<DriftBand>& bands);

// What the chart hands to its painter, read from the alignment state.
struct DriftChartData {
    QList<double> times;
    QList<double> otherTimes;
    QList<QPointF> driftPoints;  // (time, value)
    double value = 0;
    int count = 0;
    double total = 0;  // 0 or less: worked out
    double bandValue = 0;
    QList<DriftBand> bands;
};

}  // namespace pel::views

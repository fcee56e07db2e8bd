// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/explorer/DriftBands.h"

#include <cmath>

namespace pel::views {

// Holds the arithmetic behind the drift chart: how long its time axis is, and which highlighted
// band lies under a tap. Taps must be resolved with the same axis length and margins the chart is
// drawn with.
bool isHighlightedDriftBand(const DriftBand& band)
{
    return std::fabs(band.offset) >= kDriftBandThreshold;
}

double driftAxisLength(double total, const QList<double>& times, const QList<double>& otherTimes)
{
    if (total > 0)
        return total;
    // Only the last entries are looked at, so both lists are expected in ascending order.
    const double last = std::max(times.isEmpty() ? 0.0 : times.last(), otherTimes.isEmpty() ? 0.0 : otherTimes.last());
    const double length = last * 1.1;
    return length > 0 ? length : 60.0;
}

std::optional<DriftBand> driftBandAtTap(double tapX, double chartWidth, double axisLength,
                                        const QList<DriftBand>& bands)
{
    const double plot = chartWidth - kDriftPlotRight - kDriftPlotLeft;
    if (plot <= 0 || axisLength <= 0)
        return std::nullopt;
    // With a width of 358, the plot is 300 wide; a tap at 200 on a 600 s axis gives 150 / 300 *
    // 600 = 300 s.
    const double t = (tapX - kDriftPlotLeft) / plot * axisLength;
    for (const DriftBand& band : bands) {
        if (!isHighlightedDriftBand(band))
            continue;
        // The end is exclusive: where two bands touch, the shared instant belongs to the later
        // one.
        if (band.start <= t && t < band.end)
            return band;
    }
    return std::nullopt;
}

}  // namespace pel::views

// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/alignment/ui/AlignmentTimelinePainter.h"

#include "subtitles/alignment/ManualAlignController.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pel {

namespace {

// Draws the alignment strip and supplies the state it is drawn from. The factory builds a chart
// that calls the paint function and follows the controller; on its changes the reading function
// packs onsets, cues, trial offset and busy state into a reading. Cue times stay unshifted in that
// reading, and the painter adds the offset as it draws. Painting runs back to front: card, lane
// labels, speech and cue ticks, match marks, drift bands, playhead, then the time grid.
QColor faded(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace

QColor alignmentAmber(bool dark)
{
    return dark ? QColor(0xF2, 0xB1, 0x3C) : QColor(0xB0, 0x6A, 0x00);
}

DriftStateReading alignmentTimelineReading(const SubtitleManualAlignController& controller)
{
    DriftStateReading r;
    // In time order, so that the last of each list is its latest time.
    r.times = controller.speechOnsets();
    // The painter also runs a binary search over the onsets, which gives wrong matches on an
    // unsorted list.
    std::sort(r.times.begin(), r.times.end());
    r.otherTimes = controller.cueStarts();
    std::sort(r.otherTimes.begin(), r.otherTimes.end());
    r.driftPoints.reserve(controller.cues().size());
    for (const SubtitleCue& cue : controller.cues())
        r.driftPoints << QPointF(cue.start, cue.end);
    r.value = controller.offsetSeconds();
    r.status = controller.speechComputing() ? 1 : 0;
    return r;
}

DriftBandChart* makeAlignmentTimeline(SubtitleManualAlignController* controller,
                                      std::function<void(const DriftSegment&)> alignDriftBand, QWidget* parent)
{
    auto* chart = new DriftBandChart(std::move(alignDriftBand), paintAlignmentTimeline, parent);
    followAlignmentState(chart, controller, &SubtitleManualAlignController::changed, alignmentTimelineReading);
    return chart;
}

void paintAlignmentTimeline(QPainter& p, const DriftChartFrame& frame, const DriftChartData& data)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const DriftChartPalette& c = frame.palette;
    const QColor onsetColour = c.primaryText;
    const QColor laneLabel = c.primaryText;
    const QColor cueColour = c.accent;
    const QColor match = faded(c.good, 0.55);
    const QColor playhead = c.caution;
    const double w = frame.size.width();
    const double h = frame.size.height();
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), frame.size), 6, 6);
    p.fillPath(outline, c.cardBackground);
    p.setPen(QPen(c.border, 1));
    p.drawPath(outline);

    // Sizes in pixels, so the lane labels fit their 48-pixel column at any screen density.
    const auto fontOf = [&p](int size, int weight) {
        QFont f = p.font();
        f.setPixelSize(size);
        f.setWeight(QFont::Weight(weight));
        return f;
    };
    const auto message = [&](const QString& line) {
        p.setFont(fontOf(11, QFont::Normal));
        p.setPen(c.mutedText);
        // Leaves 8 pixels free on each side, and falls to zero rather than a negative width on a
        // very narrow chart.
        const double limit = std::max(0.0, w - 16);
        p.drawText(QRectF((w - limit) / 2, 0, limit, h), Qt::AlignCenter | Qt::TextWordWrap, line);
    };
    const DriftStateReading& s = data.state;
    if (s.status != 0) {
        message(QStringLiteral("Detecting speech onsets\u2026 (5-15 s on first open)"));
        p.restore();
        return;
    }
    if (s.times.isEmpty() && s.otherTimes.isEmpty()) {
        message(QStringLiteral("No speech / cue data available. Slider still works."));
        p.restore();
        return;
    }
    const double left = frame.plot.left();
    const double right = frame.plot.right();
    const double plot = frame.plot.width();
    const double duration = frame.axisLength;
    // Both values take part in the time-to-pixel division below, so a chart with no width or no
    // known length stops after the lane-free card.
    if (plot <= 0 || duration <= 0) {
        p.restore();
        return;
    }
    // With a duration of 100 s, a plot 500 pixels wide and left at 56, second 25 lands at 25 / 100
    // * 500 + 56 = 181.
    const auto xOf = [&](double t) { return t / duration * plot + left; };
    // Ticks outside the plot are dropped, not clamped, or a large offset would pile them up at the
    // edge. The pixel of slack keeps a tick at the very start or end from being lost to rounding.
    const auto tickShown = [&](double x) { return x >= left - 1 && x <= right + 1; };
    const auto clampX = [&](double x) { return std::clamp(x, left, right); };

    p.setFont(fontOf(10, 600));
    const auto lane = [&](const QString& label, double centre, const QColor& colour) {
        p.setPen(colour);
        p.drawText(QRectF(8, centre - 10, 48, 20), Qt::AlignVCenter | Qt::AlignLeft, label);
    };
    lane(QStringLiteral("Speech"), 21, laneLabel);
    lane(QStringLiteral("Cues"), 51, laneLabel);
    lane(QStringLiteral("Time"), 74, c.mutedText);

    const QList<double>& onsets = s.times;
    p.setPen(QPen(onsetColour, 1.5));
    for (double t : onsets) {
        const double x = xOf(t);
        if (tickShown(x))
            p.drawLine(QPointF(x, 10), QPointF(x, 32));
    }

    const double offset = s.value;
    const QColor span = faded(cueColour, 0.28);
    for (const QPointF& cue : s.driftPoints) {
        const double a = xOf(cue.x() + offset), b = xOf(cue.y() + offset);
        if (b < left - 1 || a > right + 1)
            continue;
        const double from = clampX(a);
        // A very short cue still gets one pixel, so it stays visible on a long video.
        p.fillRect(QRectF(from, 44, std::max(1.0, clampX(b) - from), 14), span);
    }
    p.setPen(QPen(cueColour, 1.5));
    for (double start : s.otherTimes) {
        const double x = xOf(start + offset);
        if (tickShown(x))
            p.drawLine(QPointF(x, 40), QPointF(x, 62));
    }
    // A cue start with speech within a quarter second is marked as matched.
    for (double start : s.otherTimes) {
        const double t = start + offset;
        // The closest onset is either the first one at or after the cue or the one just before it.
        // With onsets at 10.0 and 12.0 and a shifted cue at 11.8, the distances are 0.2 and 1.8,
        // so the cue matches. Without onsets the distance stays infinite and nothing is marked.
        const auto after = std::lower_bound(onsets.cbegin(), onsets.cend(), t);
        double nearest = std::numeric_limits<double>::infinity();
        if (after != onsets.cend())
            nearest = *after - t;
        if (after != onsets.cbegin())
            nearest = std::min(nearest, t - *(after - 1));
        // The tiny addition keeps a distance of exactly a quarter second matched despite
        // floating-point error.
        if (nearest <= 0.25 + 1e-9)
            p.fillRect(QRectF(xOf(t) - 1.5, 8, 3, 56), match);
    }

    for (const DriftSegment& band : data.bands) {
        // Bands are placed at their own times, without the trial offset. One that lies wholly
        // outside the plot collapses to zero width and is skipped.
        const double a = clampX(xOf(band.startSec)), b = clampX(xOf(band.endSec));
        if (b <= a)
            continue;
        const bool needs = band.needsCorrection();
        p.fillRect(QRectF(a, 8, b - a, 56), needs ? c.warningTint : c.goodStrong);
        if (needs) {
            p.setPen(QPen(c.warning, 1.0));
            p.drawLine(QPointF(a, 8), QPointF(b, 8));
        }
    }

    const double position = data.bandValue;
    // A position of zero draws no playhead, nor does one past the end.
    if (position > 0 && position <= duration) {
        const double x = xOf(position);
        if (x >= left - 1 && x <= right + 1) {
            p.setPen(QPen(playhead, 1.25));
            p.drawLine(QPointF(x, 6), QPointF(x, 66));
            QPainterPath tri;
            tri.moveTo(x - 4, 2);
            tri.lineTo(x + 4, 2);
            tri.lineTo(x, 6);
            tri.closeSubpath();
            p.fillPath(tri, playhead);
        }
    }

    p.setPen(QPen(c.strongBorder, 1.0));
    p.drawLine(QPointF(left, 68), QPointF(right, 68));
    const QColor grid = faded(c.border, 0.6);
    const double step = timelineGridStep(duration);
    p.setFont(fontOf(9, QFont::Normal));
    const QFontMetricsF metrics(p.font());
    // Each time is computed as i * step rather than summed, so rounding errors do not build up
    // along the axis. The step must be above zero for the loop to end.
    for (int i = 0; i * step <= duration; ++i) {
        const double t = i * step;
        const double x = xOf(t);
        p.setPen(QPen(grid, 0.6));
        p.drawLine(QPointF(x, 8), QPointF(x, 68));
        const QString label = timelineGridLabel(t);
        const double lw = metrics.horizontalAdvance(label);
        p.setPen(c.mutedText);
        p.drawText(QRectF(x - lw / 2, 74, lw, metrics.height()), Qt::AlignCenter, label);
    }
    p.restore();
}

}  // namespace pel

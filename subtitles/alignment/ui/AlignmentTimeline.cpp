// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/alignment/ui/AlignmentTimeline.h"

#include "core/ui/KitTheme.h"
#include "subtitles/alignment/ManualAlignController.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pel {

// Draws speech onsets, shifted cues, drift bands and the playhead on one time axis, and passes a
// click on a band to the tap callback. Duration, position and bands are set on the widget; onsets,
// cues and offset are read from the controller at each paint, and its changed signal, like the
// theme's, asks for a repaint. Painting and hit testing share effectiveDuration(), so both work on
// the same time scale. The amber for the playhead and for bands needing correction depends on the
// theme.
QColor alignmentAmber(bool dark)
{
    return dark ? QColor(0xF2, 0xB1, 0x3C) : QColor(0xB0, 0x6A, 0x00);
}

AlignmentTimeline::AlignmentTimeline(SubtitleManualAlignController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    // The lanes are painted at fixed pixel heights, so only the width may stretch.
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(false);
    // QWidget::update has several overloads; qOverload<> picks the one without arguments.
    if (controller)
        connect(controller, &SubtitleManualAlignController::changed, this, qOverload<>(&QWidget::update));
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
}

void AlignmentTimeline::setDuration(double seconds)
{
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    update();
}

void AlignmentTimeline::setPosition(double seconds)
{
    // An unchanged position costs no repaint.
    if (seconds == m_position)
        return;
    m_position = seconds;
    update();
}

void AlignmentTimeline::setBands(QList<DriftSegment> bands)
{
    m_bands = std::move(bands);
    update();
}

double AlignmentTimeline::effectiveDuration() const
{
    // Without a controller there are no onsets or cues to measure, and 60 s keeps the scale above
    // zero while the duration is unknown.
    if (!m_controller)
        return m_duration > 0 ? m_duration : 60;
    return timelineDuration(m_duration, m_controller->speechOnsets(), m_controller->cueStarts());
}

void AlignmentTimeline::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_onTap)
        return;
    // A click that hits no band is ignored.
    if (const auto band = timelineBandAt(event->position().x(), width(), effectiveDuration(), m_bands))
        m_onTap(*band);
}

void AlignmentTimeline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = KitTheme::current().palette();
    const QColor panel = toQColor(palette.insetBackgroundColor());
    const QColor axis = toQColor(palette.borderColor());
    const QColor text = toQColor(palette.primaryTextColor());
    const QColor muted = toQColor(palette.mutedTextColor());
    const QColor cueColour = toQColor(palette.accentColor());
    const QColor match = toQColor(palette.successBackground());
    const QColor amber = alignmentAmber(palette.isDark());
    const double w = width();
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), 6, 6);
    // Filled before the controller check, so the panel shows even without one.
    p.fillPath(outline, panel);

    if (!m_controller)
        return;
    const SubtitleManualAlignController& c = *m_controller;
    // Sizes in pixels, so the lane labels fit their 48-pixel column at any screen density.
    const auto fontOf = [this](int size, int weight) {
        QFont f = font();
        f.setPixelSize(size);
        f.setWeight(QFont::Weight(weight));
        return f;
    };
    const auto message = [&](const QString& line) {
        p.setFont(fontOf(11, QFont::Normal));
        p.setPen(muted);
        // Leaves 8 pixels on each side; the max keeps the width from going negative in a very
        // narrow widget.
        const double limit = std::max(0.0, w - 16);
        p.drawText(QRectF((w - limit) / 2, 0, limit, height()), Qt::AlignCenter | Qt::TextWordWrap, line);
    };
    // Tested first because the cues may be loaded already while the onsets are still being
    // detected.
    if (c.speechComputing()) {
        message(QStringLiteral("Detecting speech onsets\u2026 (5-15 s on first open)"));
        return;
    }
    // Either kind alone is enough to draw the timeline.
    if (c.speechOnsets().isEmpty() && c.cueStarts().isEmpty()) {
        message(QStringLiteral("No speech / cue data available. Slider still works."));
        return;
    }
    const double right = w - 8;
    const double plot = right - kTimelineLeft;
    const double duration = effectiveDuration();
    // A widget narrower than the label column plus margin has no plot. Going on would reverse the
    // bounds of clampX, and a zero duration would divide by zero in xOf.
    if (plot <= 0 || duration <= 0)
        return;
    // With a duration of 100 and a plot of 400 pixels, 25 s lies 100 pixels right of
    // kTimelineLeft.
    const auto xOf = [&](double t) { return t / duration * plot + kTimelineLeft; };
    // One pixel of slack keeps ticks at the very ends from being lost to rounding.
    const auto tickShown = [&](double x) { return x >= kTimelineLeft - 1 && x <= right + 1; };
    const auto clampX = [&](double x) { return std::clamp(x, kTimelineLeft, right); };

    p.setFont(fontOf(10, 600));
    const auto laneLabel = [&](const QString& label, double centre, const QColor& colour) {
        p.setPen(colour);
        p.drawText(QRectF(8, centre - 10, 48, 20), Qt::AlignVCenter | Qt::AlignLeft, label);
    };
    // The centres match the lanes: 21 is the middle of the speech ticks (10 to 32), 51 that of the
    // cue ticks (40 to 62).
    laneLabel(QStringLiteral("Speech"), 21, text);
    laneLabel(QStringLiteral("Cues"), 51, text);
    laneLabel(QStringLiteral("Time"), 74, muted);

    // Sorted in a copy because the binary search for matches below needs ascending order.
    QList<double> onsets = c.speechOnsets();
    std::sort(onsets.begin(), onsets.end());
    p.setPen(QPen(text, 1.5));
    for (double t : std::as_const(onsets)) {
        const double x = xOf(t);
        if (tickShown(x))
            p.drawLine(QPointF(x, 10), QPointF(x, 32));
    }

    // The offset is added only while drawing; the cues stay in file time, so moving it needs no
    // more than a repaint.
    const double offset = c.offsetSeconds();
    QColor span = cueColour;
    span.setAlphaF(0.28);
    for (const SubtitleCue& cue : c.cues()) {
        const double a = xOf(cue.start + offset), b = xOf(cue.end + offset);
        if (b < kTimelineLeft - 1 || a > right + 1)
            continue;
        const double left = clampX(a);
        // A cue partly outside is cut at the plot's edge, and a very short one stays at least a
        // pixel wide.
        p.fillRect(QRectF(left, 44, std::max(1.0, clampX(b) - left), 14), span);
    }
    p.setPen(QPen(cueColour, 1.5));
    for (double start : c.cueStarts()) {
        const double x = xOf(start + offset);
        if (tickShown(x))
            p.drawLine(QPointF(x, 40), QPointF(x, 62));
    }
    // A cue start with speech within a quarter second is marked as matched.
    for (double start : c.cueStarts()) {
        const double t = start + offset;
        // The nearest onset is either the first at or after the cue or the one just before it.
        // With onsets 10 and 12, a cue at 10.2 is 1.8 from the later and 0.2 from the earlier, so
        // it matches.
        const auto after = std::lower_bound(onsets.cbegin(), onsets.cend(), t);
        double nearest = std::numeric_limits<double>::infinity();
        if (after != onsets.cend())
            nearest = *after - t;
        if (after != onsets.cbegin())
            nearest = std::min(nearest, t - *(after - 1));
        // The tiny addition absorbs floating-point error at exactly a quarter second. With no
        // onsets the distance stays infinite and nothing is marked.
        if (nearest <= 0.25 + 1e-9)
            p.fillRect(QRectF(xOf(t) - 1.5, 8, 3, 56), match);
    }

    for (const DriftSegment& band : m_bands) {
        // Bands are placed without the trial offset, unlike the cues. One wholly outside the plot
        // collapses to no width and is skipped.
        const double a = clampX(xOf(band.startSec)), b = clampX(xOf(band.endSec));
        if (b <= a)
            continue;
        // A band needing correction gets the stronger fill and a line along its top; the others
        // are only tinted.
        const bool needs = band.needsCorrection();
        QColor fill = needs ? amber : match;
        fill.setAlphaF(needs ? 0.22 : 0.14);
        p.fillRect(QRectF(a, 8, b - a, 56), fill);
        if (needs) {
            p.setPen(QPen(amber, 1.0));
            p.drawLine(QPointF(a, 8), QPointF(b, 8));
        }
    }

    // No playhead is drawn at position 0 or beyond the duration. It comes after the bands so that
    // it stays visible over them.
    if (m_position > 0 && m_position <= duration) {
        const double x = xOf(m_position);
        if (x >= kTimelineLeft - 1 && x <= right + 1) {
            p.setPen(QPen(amber, 1.25));
            p.drawLine(QPointF(x, 6), QPointF(x, 66));
            // A small triangle whose tip meets the top of the playhead line at 6.
            QPainterPath tri;
            tri.moveTo(x - 4, 2);
            tri.lineTo(x + 4, 2);
            tri.lineTo(x, 6);
            tri.closeSubpath();
            p.fillPath(tri, amber);
        }
    }

    p.setPen(QPen(axis, 1.0));
    p.drawLine(QPointF(kTimelineLeft, 68), QPointF(right, 68));
    QColor grid = axis;
    grid.setAlphaF(0.6);
    const double step = timelineGridStep(duration);
    p.setFont(fontOf(9, QFont::Normal));
    const QFontMetricsF metrics(p.font());
    // Multiplying avoids the error that repeated adding would build up. A duration of 125 has step
    // 30 and gets lines at 0, 30, 60, 90 and 120; the end has its own line only when it is a
    // multiple of the step.
    for (int i = 0; i * step <= duration; ++i) {
        const double t = i * step;
        const double x = xOf(t);
        p.setPen(QPen(grid, 0.6));
        p.drawLine(QPointF(x, 8), QPointF(x, 68));
        const QString label = timelineGridLabel(t);
        const double lw = metrics.horizontalAdvance(label);
        p.setPen(muted);
        // The box is as wide as the measured text, which centres the label under its line.
        p.drawText(QRectF(x - lw / 2, 74, lw, metrics.height()), Qt::AlignCenter, label);
    }
}

}  // namespace pel

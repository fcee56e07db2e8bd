// SPDX-License-Identifier: GPL-3.0-or-later
// The drift band chart: its time axis, which band a tap hits, what it hands
// its painter, and that a tap on the chart reaches the alignment step.

#include "core/ui/DriftBandChart.h"

#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(DriftBands, TheAxisLengthComesFromTheTotalOrTheLastTimes)
{
    EXPECT_DOUBLE_EQ(driftAxisLength(300, {100}, {}), 300);
    EXPECT_DOUBLE_EQ(driftAxisLength(0, {10, 100}, {}), 110);
    EXPECT_DOUBLE_EQ(driftAxisLength(-1, {50}, {20, 200}), 220);
    EXPECT_DOUBLE_EQ(driftAxisLength(0, {}, {}), 60);
    EXPECT_DOUBLE_EQ(driftAxisLength(0, {0}, {0}), 60);
}

TEST(DriftBands, ATapHitsTheFirstHighlightedBandHoldingItsTime)
{
    // A 158-pixel chart has a 100-pixel plot: one pixel is one second of a 100 s axis.
    const QList<DriftSegment> bands{
        {0, 20, 0.4, 1}, {10, 30, -0.5, 1}, {30, 50, 1.0, 1}, {40, 60, 2.0, 1}, {60, 80, -0.0, 1}};
    struct Case {
        double x;
        std::optional<int> band;
    };
    const Case cases[] = {
        {40, std::nullopt},   // left of the plot: a negative time
        {55, std::nullopt},   // 5 s: only the 0.4 s band, never hit
        {65, 1},              // 15 s: the −0.5 s band is
        {80, 2},              // exactly on the end of band 1: the next one
        {95, 2},              // 45 s: two bands hold it, the first wins
        {100, 3},             // 50 s: the end of band 2
        {120, std::nullopt},  // 70 s: an offset of −0 counts as 0
        {170, std::nullopt},  // past the axis
    };
    for (const Case& c : cases) {
        const std::optional<DriftSegment> hit = driftBandAtTap(c.x, 158, 100, bands);
        if (!c.band)
            EXPECT_FALSE(hit) << c.x;
        else
            EXPECT_EQ(hit, bands[*c.band]) << c.x;
    }
    EXPECT_FALSE(driftBandAtTap(30, 57, 100, {{0, 100, 5, 1}}));  // narrower than the margins
    EXPECT_FALSE(driftBandAtTap(60, 158, 0, {{0, 100, 5, 1}}));
}

TEST(DriftBandChart, HandsItsDataToThePainterAndATappedBandOn)
{
    QList<DriftSegment> aligned;
    QList<DriftChartFrame> frames;
    QList<DriftChartData> painted;
    DriftBandChart chart([&aligned](const DriftSegment& b) { aligned.append(b); },
                         [&](QPainter&, const DriftChartFrame& frame, const DriftChartData& data) {
                             frames.append(frame);
                             painted.append(data);
                         });
    chart.resize(158, 90);
    QObject state;
    int reads = 0;
    DriftStateReading reading;
    reading.times = {10, 50};
    reading.otherTimes = {20, 90};
    reading.driftPoints = {{10, 0.1}, {50, 1.2}, {90, -0.3}};
    reading.value = 1.25;
    reading.status = 1;
    // The chart reads the state at once and again on each of its changes.
    followAlignmentState(&chart, &state, &QObject::objectNameChanged, [&](const QObject&) {
        ++reads;
        return reading;
    });
    EXPECT_EQ(reads, 1);
    EXPECT_DOUBLE_EQ(chart.axisLength(), 99);  // 1.1 times the last of the later list
    reading.times = {10, 200};
    state.setObjectName(QStringLiteral("changed"));
    EXPECT_EQ(reads, 2);
    EXPECT_DOUBLE_EQ(chart.axisLength(), 220);
    chart.setTotal(100);
    chart.setBandValue(42);
    const QList<DriftSegment> bands{{0, 30, 0.2, 1}, {30, 60, 1.2, 1}};
    chart.setBands(bands);
    EXPECT_EQ(chart.height(), 90);
    EXPECT_DOUBLE_EQ(chart.axisLength(), 100);

    (void)chart.grab();
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_EQ(painted.last().state.times, reading.times);
    EXPECT_EQ(painted.last().state.driftPoints, reading.driftPoints);
    EXPECT_EQ(painted.last().state.value, 1.25);
    EXPECT_EQ(painted.last().state.status, 1);
    EXPECT_EQ(painted.last().bandValue, 42);
    EXPECT_EQ(painted.last().bands, bands);
    EXPECT_DOUBLE_EQ(frames.last().plot.left(), 50);
    EXPECT_DOUBLE_EQ(frames.last().plot.width(), 100);
    EXPECT_DOUBLE_EQ(frames.last().axisLength, 100);
    EXPECT_EQ(frames.last().size, QSizeF(158, 90));

    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(50 + 15, 40));
    EXPECT_TRUE(aligned.isEmpty());
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(50 + 45, 40));
    ASSERT_EQ(aligned.size(), 1);
    EXPECT_EQ(aligned[0], bands[1]);
    // A press elsewhere released over the chart is no tap.
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(50 + 45, 40));
    EXPECT_EQ(aligned.size(), 1);
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
// The drift band chart: its time axis, which band a tap hits, and that a
// tap on the drawn chart reaches the alignment step.

#include "views/explorer/DriftBands.h"
#include "views/explorer/ui/DriftBandChart.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace pel::views {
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
    const QList<DriftBand> bands{{0, 20, 0.4}, {10, 30, -0.5}, {30, 50, 1.0}, {40, 60, 2.0}, {60, 80, -0.0}};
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
        const std::optional<DriftBand> hit = driftBandAtTap(c.x, 158, 100, bands);
        if (!c.band)
            EXPECT_FALSE(hit) << c.x;
        else
            EXPECT_EQ(hit, bands[*c.band]) << c.x;
    }
    EXPECT_FALSE(driftBandAtTap(30, 57, 100, {{0, 100, 5}}));  // narrower than the margins
    EXPECT_FALSE(driftBandAtTap(60, 158, 0, {{0, 100, 5}}));
}

TEST(DriftBandChart, DrawsItsDataAndHandsATappedBandOn)
{
    QList<DriftBand> aligned;
    DriftBandChart chart([&aligned](DriftBand b) { aligned.append(b); });
    chart.resize(158, 90);
    DriftChartData data;
    data.times = {10, 50};
    data.otherTimes = {20, 90};
    data.driftPoints = {{10, 0.1}, {50, 1.2}, {90, -0.3}};
    data.total = 100;
    data.bands = {{0, 30, 0.2}, {30, 60, 1.2}};
    chart.setData(data);
    EXPECT_EQ(chart.height(), 90);
    EXPECT_DOUBLE_EQ(chart.frame().plot.width(), 100);
    EXPECT_DOUBLE_EQ(chart.axisLength(), 100);

    // The highlighted band is tinted where the plain one is not.
    const QImage shot = chart.grab().toImage();
    EXPECT_NE(shot.pixelColor(50 + 45, 80), shot.pixelColor(50 + 15, 80));

    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(50 + 15, 40));
    EXPECT_TRUE(aligned.isEmpty());
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(50 + 45, 40));
    ASSERT_EQ(aligned.size(), 1);
    EXPECT_EQ(aligned[0], data.bands[1]);
}

}  // namespace
}  // namespace pel::views

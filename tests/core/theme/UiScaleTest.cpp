// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/UiScale.h"

#include <gtest/gtest.h>

#include <QList>

namespace pel {
namespace {

// Checks how a size grows or shrinks with the window and the zoom, and how the zoom value is kept.
// The table runs fixed base sizes through UiScale, built from width, height and scale, and
// compares them with worked results. The controller tests share a fixture that records each saved
// value and counts change signals, so clamping, writing and notifying can be checked apart.
struct ScaleCase {
    const char* name;
    double width, height, scale;
    double space8, dimension80, fontSize12, iconSize16, radius8;
};

class UiScaleHelpers : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(UiScaleHelpers, GiveTheWorkedSizes)
{
    const ScaleCase& c = GetParam();
    const UiScale s{c.width, c.height, c.scale};
    EXPECT_NEAR(s.space(8), c.space8, 1e-12);
    EXPECT_NEAR(s.dimension(80), c.dimension80, 1e-12);
    EXPECT_NEAR(s.fontSize(12), c.fontSize12, 1e-12);
    EXPECT_NEAR(s.iconSize(16), c.iconSize16, 1e-12);
    EXPECT_NEAR(s.radius(8), c.radius8, 1e-12);
}

// At 800 x 500 the width factor is 800/1280 = 0.625, so space(8) is 5. Fonts, icons and radii use
// a blend, 0.7 * width factor + 0.3 * height factor. The 400 x 300 row expects the same sizes, as
// smaller windows count as 800 x 500. At zoom 0.6, space(8) would be 3.0 but is held at 3.2, and
// dimension(80) would be 30 but is held at 40.
INSTANTIATE_TEST_SUITE_P(
    Windows, UiScaleHelpers,
    ::testing::Values(ScaleCase{"reference", 1280, 720, 1.0, 8, 80, 12, 16, 8},
                      ScaleCase{"larger_window_does_not_grow", 1920, 1080, 1.0, 8, 80, 12, 16, 8},
                      ScaleCase{"smallest_window", 800, 500, 1.0, 5.0, 50.0, 7.75,
                                16 * (0.7 * 0.625 + 0.3 * (500.0 / 720.0)), 8 * (0.7 * 0.625 + 0.3 * (500.0 / 720.0))},
                      ScaleCase{"below_smallest_window", 400, 300, 1.0, 5.0, 50.0, 7.75,
                                16 * (0.7 * 0.625 + 0.3 * (500.0 / 720.0)), 8 * (0.7 * 0.625 + 0.3 * (500.0 / 720.0))},
                      ScaleCase{"smallest_at_lowest_zoom_hits_lower_bounds", 800, 500, 0.6, 3.2, 40, 6.0, 8.0, 4.8},
                      ScaleCase{"reference_at_highest_zoom", 1280, 720, 2.0, 16, 160, 24, 32, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UiScale, FactorsAtTheSmallestWindow)
{
    const UiScale s{800, 500, 1.0};
    EXPECT_DOUBLE_EQ(s.widthFactor(), 0.625);
    EXPECT_NEAR(s.heightFactor(), 0.694444444444, 1e-12);
    // 0.7 * 0.625 + 0.3 * 0.694444 = 0.4375 + 0.208333 = 0.645833.
    EXPECT_NEAR(s.blendFactor(), 0.645833333333, 1e-12);
    EXPECT_NEAR(s.iconSize(16), 10.333333333333, 1e-9);
    EXPECT_NEAR(s.radius(8), 5.166666666666, 1e-9);
}

TEST(UiScale, ZeroStaysZeroAndPaddingIsSymmetric)
{
    // The lower bounds must scale with the base size, or a zero gap would turn into a visible one.
    const UiScale s{800, 500, 1.7};
    EXPECT_EQ(s.space(0), 0);
    EXPECT_EQ(s.dimension(0), 0);
    EXPECT_EQ(s.fontSize(0), 0);
    EXPECT_EQ(s.iconSize(0), 0);
    EXPECT_EQ(s.radius(0), 0);
    const UiScale ref{1280, 720, 1.0};
    EXPECT_EQ(ref.symmetricPadding(12, 4), (ScaledInsets{12, 4, 12, 4}));
    EXPECT_EQ(ref.symmetricPadding(12), (ScaledInsets{12, 0, 12, 0}));
}

TEST(UiScale, NoScopeMeansScaleOneAtAnyWindowSize)
{
    // A context outside the zoom scope computes with 1.0 whatever the setting.
    const UiScale outside{800, 500, 1.0};
    EXPECT_DOUBLE_EQ(outside.space(8), 5.0);
}

struct ControllerFixture : ::testing::Test {
    QList<double> saved;
    int notified = 0;
    // The save callback writes to saved through this, so saved is declared first: it exists before
    // the controller and outlives it.
    UiScaleController controller{[this](double v) { saved.append(v); }};
    void SetUp() override
    {
        QObject::connect(&controller, &UiScaleController::valueChanged, [this](double) { ++notified; });
    }
};

TEST_F(ControllerFixture, StartsAtOneAndClampsTheStoredValueWithoutWriting)
{
    EXPECT_EQ(controller.value(), 1.0);
    controller.applyStored(3.5);
    EXPECT_EQ(controller.value(), 2.0);
    controller.applyStored(0.1);
    EXPECT_EQ(controller.value(), 0.6);
    controller.applyStored(std::nullopt);
    EXPECT_EQ(controller.value(), 0.6);
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(ControllerFixture, StepsAccumulateUnroundedAndAreStoredAsTheyAre)
{
    for (int i = 0; i < 4; ++i)
        controller.zoomBy(UiScaleController::kStep);
    // Exact comparison on purpose: rounding inside zoomBy would give 1.2 and fail here. Only the
    // percentage is rounded, to 120.
    EXPECT_EQ(controller.value(), 1.2000000000000002);
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved.last(), 1.2000000000000002);
    EXPECT_EQ(qRound(controller.value() * 100), 120);
}

TEST_F(ControllerFixture, ZoomAtTheBoundWritesTheBoundAgainButNotifiesNobody)
{
    // Getting to the bound saves and notifies too, so both records are cleared before the step
    // under test.
    controller.set(2.0);
    notified = 0;
    saved.clear();
    controller.zoomBy(0.05);
    EXPECT_EQ(controller.value(), 2.0);
    EXPECT_EQ(saved, QList<double>{2.0});
    EXPECT_EQ(notified, 0);
}

TEST_F(ControllerFixture, ResetAndSetClamp)
{
    controller.set(5.0);
    EXPECT_EQ(controller.value(), 2.0);
    controller.reset();
    EXPECT_EQ(controller.value(), 1.0);
    controller.set(0.0);
    EXPECT_EQ(controller.value(), 0.6);
    EXPECT_EQ(saved, (QList<double>{2.0, 1.0, 0.6}));
    // Each call changes the value, 1.0 to 2.0 to 1.0 to 0.6, so each one notifies.
    EXPECT_EQ(notified, 3);
}

}  // namespace
}  // namespace pel

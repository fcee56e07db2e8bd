// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/charts/ui/BarChartCard.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the bar chart's number rules as plain functions first, then a card that puts them
// together. The helper turns bare values into items named by their position, so each test only has
// to state numbers. The card test follows those items through the bar limit, the axis top and hit
// testing, and ends by emptying the card.
QList<BarChartItem> itemsOf(const QList<double>& values)
{
    QList<BarChartItem> items;
    for (int i = 0; i < values.size(); ++i)
        items.append({QStringLiteral("Item %1").arg(i), values[i], std::nullopt});
    return items;
}

TEST(BarChart, CompactNumberLabels)
{
    // The unit is picked before rounding, so 999,999 stays in thousands and reads "1000.0k".
    // Fractions below one are cut, and -0.7 gives "0" without a minus sign.
    const struct {
        double x;
        const char* text;
    } cases[] = {{999, "999"},         {1000, "1.0k"},   {1500, "1.5k"}, {2'500'000, "2.5M"},
                 {0.7, "0"},           {-1500, "-1.5k"}, {-0.7, "0"},    {3'200'000'000.0, "3.2B"},
                 {999'999, "1000.0k"}, {12, "12"}};
    for (const auto& c : cases)
        EXPECT_EQ(compactNumberLabel(c.x), QString::fromUtf8(c.text)) << c.x;
}

TEST(BarChart, AxisTopLabelsTooltipsAndWidths)
{
    EXPECT_EQ(barChartAxisTop(itemsOf({0, 0}), std::nullopt), 1);
    // 10 x 1.15 is 11.5, rounded up to 12. A given top above 0 replaces this sum, and all-zero or
    // missing items give 1, so the axis never has no height.
    EXPECT_EQ(barChartAxisTop(itemsOf({10}), std::nullopt), 12);
    EXPECT_EQ(barChartAxisTop(itemsOf({10}), 50.0), 50);
    EXPECT_EQ(barChartAxisTop(itemsOf({10}), 0.0), 1) << "a given top that is not above 0";
    EXPECT_EQ(barChartAxisTop({}, std::nullopt), 1);

    // Fourteen characters are left whole; at fifteen the label becomes its first twelve and an
    // ellipsis.
    EXPECT_EQ(barChartCategoryLabel(QStringLiteral("fifteen chars!!")), QStringLiteral("fifteen char\u2026"));
    EXPECT_EQ(barChartCategoryLabel(QStringLiteral("fourteen chars")), QStringLiteral("fourteen chars"));

    EXPECT_EQ(barChartTooltip({QStringLiteral("A"), 2.345, std::nullopt}), QStringLiteral("A\n2.35"));
    EXPECT_EQ(barChartTooltip({QStringLiteral("A"), 2.0, std::nullopt}), QStringLiteral("A\n2"));

    // Bars narrow from 16 to 10 as soon as there are more than eight.
    EXPECT_EQ(barChartBarWidth(8), 16);
    EXPECT_EQ(barChartBarWidth(9), 10);
}

// The value labels are whole numbers, so no two ticks may share one.
TEST(BarChart, TickStepsAreRoundAndNeverBelowOne)
{
    // The rows fit a fifth of the top rounded up to 1, 2 or 5 times a power of ten: 12 / 5 is 2.4,
    // which gives 5, and 1150 / 5 is 230, which gives 500.
    const QList<std::pair<double, double>> cases = {{1, 1}, {2, 1}, {5, 1}, {10, 2}, {12, 5}, {40, 10}, {1150, 500}};
    for (const auto& [top, step] : cases)
        EXPECT_EQ(barChartTickStep(top), step) << "top " << top;
}

TEST(BarChart, CardShowsAtMostMaxBarsAndSaysHowManyMore)
{
    QList<double> values;
    for (int i = 0; i < 30; ++i)
        values.append(i);
    BarChartCard card(itemsOf(values), 20);
    card.resize(600, 300);
    card.show();
    EXPECT_EQ(card.shownItems().size(), 20);
    EXPECT_EQ(card.moreNote(), QStringLiteral("+ 10 more"));
    // Only the shown values 0 to 19 count. The hidden 29 would have given 34.
    EXPECT_EQ(card.axisTop(), 22) << "19 x 1.15 rounded up";
    // Goes from index to rectangle and back to index, so drawing and hit testing must agree on the
    // last bar.
    const QRectF last = card.barRect(19);
    EXPECT_EQ(card.barAt(last.center().toPoint()), 19);
    EXPECT_FALSE(card.isEmptyState());

    card.setItems({});
    EXPECT_TRUE(card.isEmptyState());
    EXPECT_EQ(card.moreNote(), QString());
}

}  // namespace
}  // namespace pel

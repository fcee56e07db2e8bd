// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ReviewReasonTexts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pel {
namespace {

// Checks that sorting review reasons by rank puts the undecided match ahead of the name taken from
// the folder, and that the long text adds a detail in brackets when one is given.
TEST(EnumTexts, ReviewReasonsSortByPriority)
{
    // Listed in the wrong order on purpose, so a sort that does nothing fails.
    QList<ReviewReason> reasons = {ReviewReason::nameFromFolder, ReviewReason::matchNeedsDecision};
    std::sort(reasons.begin(), reasons.end(),
              [](ReviewReason a, ReviewReason b) { return reviewReasonRank(a) < reviewReasonRank(b); });
    EXPECT_EQ(reasons.first(), ReviewReason::matchNeedsDecision);
    EXPECT_EQ(enumLabel(reasons.first()), "The match needs a decision");
    EXPECT_EQ(reviewReasonLongText(ReviewReason::matchNeedsDecision, QString("two shows fit")),
              "The match needs a decision (two shows fit)");
    EXPECT_EQ(reviewReasonLongText(ReviewReason::matchNeedsDecision), "The match needs a decision");
    // An enumerator added without a place in the priority list makes these sizes differ.
    EXPECT_EQ(reviewReasonPriority().size(), enumCount<ReviewReason>());
}

}  // namespace
}  // namespace pel

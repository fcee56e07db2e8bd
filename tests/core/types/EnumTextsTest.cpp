// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/EnumTexts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pel {
namespace {

TEST(EnumTextsTest, ProbeOutcomePositionsFallBackToFailed)
{
    const auto read = [](int position) {
        return enumFromIndex<ProbeOutcome>(position).value_or(enumFallback<ProbeOutcome>());
    };
    EXPECT_EQ(read(0), ProbeOutcome::ok);
    EXPECT_EQ(read(6), ProbeOutcome::timedOut);
    EXPECT_EQ(read(7), ProbeOutcome::failed);
    EXPECT_EQ(read(-1), ProbeOutcome::failed);
}

TEST(EnumTextsTest, StorageProblemTexts)
{
    EXPECT_EQ(storageProblemLabel(std::nullopt), "Reachable");
    EXPECT_EQ(storageProblemLabel(StorageProblem::notAnswering), "Drive not answering");
    EXPECT_EQ(storageProblemLabel(StorageProblem::notAnswering, true), "Network share not answering");
    EXPECT_EQ(storageProblemSentence(StorageProblem::notAnswering, true), "the network share is not answering");
    EXPECT_EQ(storageProblemSentence(StorageProblem::noAccess), "PEL isn't allowed to open the folder");
    EXPECT_EQ(storageProblemSentence(std::nullopt), "it can be reached");
}

TEST(EnumTextsTest, ReviewReasonsSortByPriority)
{
    QList<ReviewReason> reasons = {ReviewReason::nameFromFolder, ReviewReason::matchNeedsDecision};
    std::sort(reasons.begin(), reasons.end(),
              [](ReviewReason a, ReviewReason b) { return reviewReasonRank(a) < reviewReasonRank(b); });
    EXPECT_EQ(reasons.first(), ReviewReason::matchNeedsDecision);
    EXPECT_EQ(enumLabel(reasons.first()), "The match needs a decision");
    EXPECT_EQ(reviewReasonLongText(ReviewReason::matchNeedsDecision, QString("two shows fit")),
              "The match needs a decision (two shows fit)");
    EXPECT_EQ(reviewReasonLongText(ReviewReason::matchNeedsDecision), "The match needs a decision");
    EXPECT_EQ(reviewReasonPriority().size(), enumCount<ReviewReason>());
}

TEST(EnumTextsTest, OtherPerValueData)
{
    EXPECT_EQ(serviceHealthStatusLine(ServiceHealth::ok), "Recent requests are going through normally.");
    EXPECT_EQ(photoFormatExtension(PhotoFormat::jpeg), "jpg");
    EXPECT_EQ(photoFormatExtension(PhotoFormat::pngIconSet), "");
    EXPECT_EQ(footprintKindEntries(FootprintKind::debugReports), (QStringList{"debug", "dev_screenshots"}));
    EXPECT_EQ(footprintKindHint(FootprintKind::artworkCache), "");
    EXPECT_EQ(supportErrorTitle(SupportErrorKind::quotaExceeded), "Open ticket limit reached");
    EXPECT_TRUE(
        supportErrorMessage(SupportErrorKind::unexpected, "help@example.org").contains("email help@example.org with"));
    EXPECT_EQ(pelComboWidth(PelComboWidth::fill), -1);
    EXPECT_EQ(retentionDays(RetentionPromptChoice::forever_), std::nullopt);
    EXPECT_EQ(retentionDays(RetentionPromptChoice::thirtyDays), 30);
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/FootprintTexts.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Pins the entry names, in their order, that belong to debug reports, and that the artwork cache
// carries no hint.
TEST(EnumTexts, FootprintEntriesAndHints)
{
    EXPECT_EQ(footprintKindEntries(FootprintKind::debugReports), (QStringList{"debug", "dev_screenshots"}));
    EXPECT_EQ(footprintKindHint(FootprintKind::artworkCache), "");
}

}  // namespace
}  // namespace pel

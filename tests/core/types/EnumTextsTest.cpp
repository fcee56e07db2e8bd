// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/EnumTexts.h"
#include "library/storage/StorageEnums.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pel {
namespace {

// Checks the data attached to enumeration values: the fallback for positions out of range, status
// lines, file extensions, error texts and widths.
TEST(EnumTextsTest, ProbeOutcomePositionsFallBackToFailed)
{
    // enumFromIndex gives nothing outside 0 to 6, and value_or then puts in the fallback, so 7 and
    // -1 both read as failed.
    const auto read = [](int position) {
        return enumFromIndex<ProbeOutcome>(position).value_or(enumFallback<ProbeOutcome>());
    };
    EXPECT_EQ(read(0), ProbeOutcome::ok);
    EXPECT_EQ(read(6), ProbeOutcome::timedOut);
    EXPECT_EQ(read(7), ProbeOutcome::failed);
    EXPECT_EQ(read(-1), ProbeOutcome::failed);
}

TEST(EnumTextsTest, OtherPerValueData)
{
    EXPECT_EQ(serviceHealthStatusLine(ServiceHealth::ok), "Recent requests are going through normally.");
    EXPECT_EQ(photoFormatExtension(PhotoFormat::jpeg), "jpg");
    // An icon set has no single extension, so the text is empty.
    EXPECT_EQ(photoFormatExtension(PhotoFormat::pngIconSet), "");
    EXPECT_EQ(supportErrorTitle(SupportErrorKind::quotaExceeded), "Open ticket limit reached");
    EXPECT_TRUE(
        supportErrorMessage(SupportErrorKind::unexpected, "help@example.org").contains("email help@example.org with"));
    // -1 is a marker and can't be used as a width.
    EXPECT_EQ(pelComboWidth(PelComboWidth::fill), -1);
}

}  // namespace
}  // namespace pel

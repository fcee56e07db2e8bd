// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/StorageProblemTexts.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Pins the wording for storage problems, as a short label and as part of a sentence: having no
// problem gets texts of its own, and the network flag, off by default, turns the drive into a
// network share.
TEST(EnumTexts, StorageProblemTexts)
{
    EXPECT_EQ(storageProblemLabel(std::nullopt), "Reachable");
    EXPECT_EQ(storageProblemLabel(StorageProblem::notAnswering), "Drive not answering");
    EXPECT_EQ(storageProblemLabel(StorageProblem::notAnswering, true), "Network share not answering");
    EXPECT_EQ(storageProblemSentence(StorageProblem::notAnswering, true), "the network share is not answering");
    EXPECT_EQ(storageProblemSentence(StorageProblem::noAccess), "PEL isn't allowed to open the folder");
    EXPECT_EQ(storageProblemSentence(std::nullopt), "it can be reached");
}

}  // namespace
}  // namespace pel

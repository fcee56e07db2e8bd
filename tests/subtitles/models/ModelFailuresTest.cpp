// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/ModelFailures.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the exact wording that the model failures give and which base type catches two of them.
// The wording sits in a table of actual and expected strings, compared without stopping, so one
// wrong text does not hide the others.
TEST(ModelFailures, TextForms)
{
    // A known terms id is spelled out ("gemma-terms" becomes "Gemma Terms of Use"), while an
    // unknown one such as "x-licence" appears as it stands. The disk row asks for 0 bytes and
    // still reads 2.0 GB needed; its 1024 free bytes read 1.0 KB.
    const struct {
        QString actual;
        QString expected;
    } cases[] = {
        {ModelChecksumMismatch("base-en", "aa", "bb").toString(), "Model base-en: expected sha256=aa, got bb"},
        {ModelTermsRequired("Gemma 2B", "gemma-terms").toString(),
         QString::fromUtf8(
             "Gemma 2B needs the Gemma Terms of Use accepted first. Open Settings → AI Models and download it there.")},
        {ModelTermsRequired("X", "x-licence").toString(),
         QString::fromUtf8("X needs the x-licence accepted first. Open Settings → AI Models and download it there.")},
        {ModelDownloadCancelled().toString(), "download cancelled"},
        {DiskSpaceException("/media", FreeSpaceCheck::forRequest(0, 1024)).toString(),
         "Not enough disk space. Needs 2.0 GB free on /media, 1.0 KB available."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual.toStdString(), c.expected.toStdString());
}

// A cancelled download is caught as the one stop type; a full disk is a failure, never a stop.
TEST(ModelFailures, OnlyTheCancelledDownloadIsAStop)
{
    EXPECT_THROW(throw ModelDownloadCancelled(), Cancelled);
    bool caughtAsStop = false;
    try {
        throw DiskSpaceException("/", FreeSpaceCheck{});
    } catch (const Cancelled&) {
        // The flag is set in this handler alone, so it stays false when the throw lands in the
        // PelError one.
        caughtAsStop = true;
    } catch (const PelError&) {
    }
    EXPECT_FALSE(caughtAsStop);
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/diag/CrashReportRedaction.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Checks how crash reports lose personal data before they are sent. The first test covers the text
// function that replaces file paths with markers; the second covers the hook that applies it to
// the exception texts of a whole event, blanks the machine name and empties the breadcrumbs. An
// event the hook cannot make sense of yields nothing, so it is not sent at all.
TEST(CrashReportRedaction, PathsBecomeMarkersThatKeepAShortExtension)
{
    // A path may contain spaces and ends at a closing quote. An extension like mkv is kept, but
    // the seven letters of archive are dropped. ABC:/notapath stays, because a drive is a single
    // letter.
    const std::pair<const char*, const char*> cases[] = {
        {"failed on /home/ann/Films/Heat (1995).mkv now", "failed on <path.mkv> now"},
        {"open C:\\Users\\Ann\\clip.archive", "open <path>"},
        {"share \\\\nas\\films\\raw", "share <path>"},
        {"quoted '/mnt/disk/a.srt' rest", "quoted '<path.srt>' rest"},
        {"word ABC:/notapath stays", "word ABC:/notapath stays"},
        {"/tmp/x/y", "<path>"},
        {"no path here", "no path here"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(scrubCrashReportPaths(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(scrubCrashReportPaths(QString()), QString());
    EXPECT_EQ(scrubCrashReportPaths(std::nullopt), std::nullopt);
}

TEST(CrashReportRedaction, TheHookDropsTheMachineAndTheTrail)
{
    Json event = Json::parse(R"({"server_name":"anns-laptop","breadcrumbs":[{"message":"opened /home/ann/x.mkv"}],
        "exception":{"values":[{"type":"E","value":"cannot read /home/ann/Films/a.mkv"},{"type":"F","value":""}]},
        "release":"1.4.0"})");
    const std::optional<Json> sent = redactCrashReportEvent(event);
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["server_name"], "<redacted>");
    EXPECT_TRUE((*sent)["breadcrumbs"].empty());
    EXPECT_EQ((*sent)["exception"]["values"][0]["value"], "cannot read <path.mkv>");
    EXPECT_EQ((*sent)["exception"]["values"][1]["value"], "");
    EXPECT_EQ((*sent)["release"], "1.4.0");

    // An event without an exception is still accepted, and the hook must not add that key.
    const std::optional<Json> plain = redactCrashReportEvent(Json::parse(R"({"server_name":"box"})"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->contains("exception"));
    EXPECT_EQ((*plain)["server_name"], "<redacted>");
    // A values field that is not a list cannot be scrubbed, so the result is empty instead of an
    // unredacted event.
    EXPECT_FALSE(redactCrashReportEvent(Json::parse(R"({"exception":{"values":3}})")));
    EXPECT_FALSE(redactCrashReportEvent(Json::array()));
}

}  // namespace

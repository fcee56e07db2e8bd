// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guard/PipelineTriggerFolder.h"
#include "core/log/Log.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(PipelineTriggerFolder, ReadsTheFolderAndSkipsMalformedConfigurations)
{
    const struct {
        const char* json;
        std::optional<QString> folder;
        bool logged;
    } cases[] = {
        {R"({"folder":"/in/new"})", QStringLiteral("/in/new"), false},
        {R"({"cadence":"dailyAt","dailyAtMinutes":180,"folder":"relative/x"})", QStringLiteral("relative/x"), false},
        {R"({"folder":""})", QString(), false},
        {R"({"serial":"ABC"})", std::nullopt, false},  // no folder: not malformed
        {"", std::nullopt, true},
        {"{broken", std::nullopt, true},
        {R"({"folder":)", std::nullopt, true},
        {R"(["/in/list"])", std::nullopt, true},
        {R"("/in/text")", std::nullopt, true},
        {"null", std::nullopt, true},
        {R"({"folder":7})", std::nullopt, true},
        {R"({"folder":null})", std::nullopt, true},
        {R"({"folder":["/a"]})", std::nullopt, true},
        {"{\"folder\":\"/in/\xC3\xA9t\xC3\xA9\"}", QString::fromUtf8("/in/\xC3\xA9t\xC3\xA9"), false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(pipelineTriggerFolder(QString::fromUtf8(c.json), QStringLiteral("Reader")), c.folder) << c.json;
        EXPECT_EQ(log.contains(QStringLiteral("Reader: pipeline trigger skipped: ")), c.logged) << c.json;
    }
}

}  // namespace
}  // namespace pel

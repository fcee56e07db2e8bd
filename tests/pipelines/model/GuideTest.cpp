// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/run/PipelineGuide.h"

using namespace pel;

// Compares parts of the generated guide with literal text, first with no templates and then with
// one user template and one built-in. The empty guide pins the opening, two table rows and the
// closing heading; the second shows how each template becomes a heading, an optional description
// and a JSON block.
TEST(PipelineGuide, ShapeKindsAndWorkingExamples)
{
    const QString empty = buildPipelineGuide({});
    EXPECT_TRUE(empty.startsWith(QStringLiteral("# Pelorin — build a pipeline with AI\n\nPaste this whole document")));
    EXPECT_TRUE(empty.endsWith(QStringLiteral("\n## Working examples (real templates from this install)\n")));
    EXPECT_TRUE(
        empty.contains(QStringLiteral("| `lookup` | Match the file to catalog metadata (TV/movie title, season, "
                                      "episode, year) | `batched` |\n")));
    EXPECT_TRUE(
        empty.contains(QStringLiteral("| `notify_servers` | Tell your media servers (Plex/Jellyfin/etc.) to "
                                      "rescan | `perItem` |\n\n## The JSON to produce")));
    // This kind has no table row, yet a step that uses it is accepted and printed below.
    EXPECT_FALSE(empty.contains(QStringLiteral("`subtitle_translate` |")));
    EXPECT_TRUE(
        empty.contains(QStringLiteral("```json\n{\n  \"schema\": \"pel-pipeline-template\",\n  \"version\": 7,")));

    PipelineTemplate own;
    own.name = QStringLiteral("Tidy");
    PipelineStep translate;
    translate.kind = QStringLiteral("subtitle_translate");
    own.setSteps({translate});
    PipelineTemplate builtIn;
    builtIn.name = QStringLiteral("Default TV");
    builtIn.description = QStringLiteral("Looks up and files");
    builtIn.isBuiltIn = true;
    builtIn.id = -2;
    // Unreadable stored steps must not spoil the guide; they come out as the empty list checked at
    // its end.
    builtIn.stepsJson = QStringLiteral("not json");
    const QString guide = buildPipelineGuide({own, builtIn});
    // With no description the code block follows the heading directly.
    EXPECT_TRUE(guide.contains(QStringLiteral("\n\n### Tidy\n```json\n{\n")));
    EXPECT_TRUE(guide.contains(QStringLiteral("\"kind\": \"subtitle_translate\"")));
    EXPECT_TRUE(guide.contains(QStringLiteral("\n\n### Default TV (built-in)\nLooks up and files\n\n```json\n")));
    EXPECT_TRUE(guide.endsWith(QStringLiteral("\"steps\": []\n}\n```\n")));

    const Json j = builtIn.toGuideJson();
    EXPECT_EQ(j.size(), 5u);
    EXPECT_EQ(j["description"], "Looks up and files");
    // The id belongs to this install, so the guide's JSON leaves it out.
    EXPECT_FALSE(j.contains("id"));
}

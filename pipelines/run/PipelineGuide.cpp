// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/run/PipelineGuide.h"

namespace pel {

namespace pipeline_guide {
// Builds a Markdown document that teaches an AI assistant to write a pipeline as JSON. The
// constants hold the fixed prose, and buildPipelineGuide() sets them between the parts made from
// live data: the table of step kinds, the JSON skeleton and the examples taken from the templates
// passed in. Sections refer to each other as "above" and "below", so their order is part of the
// meaning. The prose is not tied to the code that enforces its rules, and a change there has to be
// carried over by hand.
const char* const kIntro =
    R"pel(Paste this whole document into Claude (or another AI), then describe in plain language the media-processing flow you want. The assistant should reply with ONE JSON object matching the `pel-pipeline-template` schema below. Pelorin cannot load that file yet: the user builds the pipeline from it by hand in the Pipelines editor, adding the steps in the same order, so the order of `steps` must be the order they run.)pel";
// The pel delimiter lets quotes, parentheses and backticks stand in the text unescaped; the text
// ends only at a closing parenthesis followed by pel and a quote.
const char* const kWhatItIs =
    R"pel(A list of steps run against your media files. Each step runs once per item (`perItem`) or once across a batch (`batched`). Steps run from top to bottom on one file, each on the file where the last step that ran left it, so the ORDER of the steps is the flow. Omit `inputs` on ordinary steps; they are only needed to name the step a fallback or an always step watches (below). An `inputs` entry must name an EARLIER step: a pipeline that names a later step, itself, or a step that does not exist is invalid.)pel";
// The limit of 32 steps is plain text here, not taken from a constant, as is the limit of 8
// triggers in the next paragraph.
const char* const kRules =
    R"pel(Rules: at most 32 steps; `runMode`, `continueOnFailure` and `enabled` are optional (`"enabled": false` keeps a step in the flow but switched off, so it is skipped); only the kinds above are valid. `settings` is an object whose structure depends on the step kind — values may be strings, numbers, booleans, or nested objects exactly as the examples below show. Copy the shape from the closest example; do not invent keys.)pel";
const char* const kTriggers =
    R"pel(Optional `triggers` (at most 8) say what starts the pipeline on its own: `{"kind": "schedule", "cadence": "dailyAt", "dailyAtMinutes": 180, "folder": "<folder to sweep>"}`, `{"kind": "schedule", "cadence": "intervalHours", "intervalHours": 6, "folder": "<folder>"}`, or `{"kind": "new_files", "folder": ""}` (an empty folder means any library folder). Leave them out unless the user asked for one; a trigger set up from a file starts switched off.)pel";
// By the rule in this text, take the order transcode, move, fallback of transcode, notify. If the
// transcode works, the move and the notification run and the fallback does not. If it fails, the
// move is passed over, the fallback runs, and the notification follows only if the fallback
// worked.
const char* const kFallbacks =
    R"pel(Fallbacks: a step may set `runWhen`. `"failed"` makes it a fallback that runs only when the step it names in `inputs` fails: exactly one EARLIER step, e.g. `"inputs": [2], "runWhen": "failed"`. Neither that step nor the fallback may set `continueOnFailure`. The rule: a step runs when every step above it worked, or failed and had a fallback that worked. So the steps between the watched step and its fallback run only when the watched step worked, and the steps below the fallback run either way: put the steps that belong only to the success path above the fallback, and the steps that should run either way (such as notifying media servers) below it. Every fallback of a step runs when that step fails, even when an earlier fallback of it worked, and a fallback that fails stops the steps below it. So for "try another way, and park the file if that fails too", make the park a fallback of the second attempt, not of the first: it then runs only when both fail, and it goes last. `"always"` runs a step whatever happened above it; it does not make the steps below it run after a failure, and if it fails itself, they stop. Leave `runWhen` out for the usual "after the step above succeeded". Only emit `runWhen` when the user describes a fallback, such as "if the transcode fails, move the original to the library".)pel";
const char* const kProfileIds =
    R"pel(Profile IDs: you cannot know which profiles exist on this install. For `transcode`, emit `"profileId": -1` (the installation default) unless the user supplies a literal numeric ID. Never guess an ID. The same rule applies to any other ID-shaped setting.)pel";
// Repeats demands from the rules and the profile paragraph in short form, so an edit to one of
// those needs a look here too.
const char* const kContract =
    R"pel(The natural-language request from the user is the source program; the pipeline JSON is your compiled output. You MUST: use only the step kinds listed above; never invent step kinds or settings keys; never guess profile IDs (use -1 unless given one); preserve the order the user described; output exactly ONE JSON object, valid JSON, no comments, no markdown fences; omit optional properties rather than guessing values.)pel";

// Built on the first call and kept until the program ends, so returning a reference is fine. The
// order of the rows does not affect the guide, whose table follows pipelineStepKinds().
const QList<std::pair<const char*, const char*>>& kindDescriptions()
{
    static const QList<std::pair<const char*, const char*>> rows{
        {"lookup", "Match the file to catalog metadata (TV/movie title, season, episode, year)"},
        {"regex_rename", "Apply a user regex find/replace to the filename"},
        {"rename", "Rename to the standard scheme from the matched metadata"},
        {"subtitle_generate", "Generate subtitles locally with the on-device speech model"},
        {"transcode", "Re-encode the video to a chosen profile/codec"},
        {"move_to_library", "Move the finished file into the library destination"},
        {"notify_servers", "Tell your media servers (Plex/Jellyfin/etc.) to rescan"},
    };
    return rows;
}

// A kind without a row gets a dash, so a newly added step kind still appears in the table, though
// without an explanation.
QString describedKind(const QString& kind)
{
    for (const auto& [k, text] : kindDescriptions())
        if (kind == QLatin1String(k))
            return QString::fromUtf8(text);
    return QStringLiteral("—");
}

QString indented(const Json& object)
{
    // The dump is UTF-8, which fromStdString() expects, so template names outside ASCII come
    // through intact.
    return QString::fromStdString(object.dump(2));
}

}  // namespace pipeline_guide

using namespace pipeline_guide;

// Each list entry becomes one line of the document, and an empty QString becomes the blank line
// Markdown needs between blocks. Longer texts go in as a single entry.
QString buildPipelineGuide(const QList<PipelineTemplate>& templates)
{
    QStringList lines;
    const auto paragraph = [&lines](const char* text) { lines << QString::fromUtf8(text) << QString(); };
    lines << QStringLiteral("# Pelorin — build a pipeline with AI") << QString();
    paragraph(kIntro);
    lines << QStringLiteral("## What a pipeline is") << QString();
    paragraph(kWhatItIs);
    lines << QStringLiteral("## Step kinds") << QString();
    lines << QStringLiteral("| kind | what it does | default runMode |") << QStringLiteral("|---|---|---|");
    for (const QString& kind : pipelineStepKinds()) {
        // Left out of the table, and since the rules allow only the kinds listed above, the
        // assistant is thereby told not to use it. A template that contains such a step would
        // still show it among the examples.
        if (kind == QLatin1String("subtitle_translate"))
            continue;
        lines << QStringLiteral("| `") + kind + QStringLiteral("` | ") + describedKind(kind) + QStringLiteral(" | `") +
                     defaultRunMode(kind) + QStringLiteral("` |");
    }
    // The blank line ends the table; without it the next line could be read as another row.
    lines << QString();
    lines << QStringLiteral("## The JSON to produce") << QString()
          << QStringLiteral("Output exactly one object of this shape:") << QString();
    // Made as real JSON rather than typed as text, so the schema name and version come from the
    // shared constants and the skeleton is always well formed. Values in angle brackets are blanks
    // for the assistant to fill in.
    Json shape = Json::object();
    shape["schema"] = kPipelineTemplateSchema;
    shape["version"] = kPipelineTemplateVersion;
    shape["name"] = "<short name>";
    shape["description"] = "<one line>";
    Json step = Json::object();
    step["kind"] = "<one of the kinds above>";
    Json settings = Json::object();
    settings["<per-kind>"] = "<value>";
    step["settings"] = settings;
    step["continueOnFailure"] = false;
    step["runMode"] = "perItem";
    // The outer list is stated explicitly, so "steps" is an array even with a single step in it.
    shape["steps"] = Json::array({step});
    lines << QStringLiteral("```json") << indented(shape) << QStringLiteral("```") << QString();
    // These go after the table and before the examples, because the rules speak of "the kinds
    // above" and "the examples below".
    for (const char* text : {kRules, kTriggers, kFallbacks, kProfileIds})
        paragraph(text);
    lines << QStringLiteral("## Your contract") << QString();
    paragraph(kContract);
    // No blank line is added here, as each example begins with its own. With no templates this
    // heading is the last line.
    lines << QStringLiteral("## Working examples (real templates from this install)");
    for (const PipelineTemplate& t : templates) {
        lines << QString();
        lines << QStringLiteral("### ") + t.name + (t.isBuiltIn ? QStringLiteral(" (built-in)") : QString());
        // Without a description the code fence follows the heading directly, which avoids a stray
        // empty paragraph.
        if (!t.description.isEmpty())
            lines << t.description << QString();
        lines << QStringLiteral("```json") << indented(t.toGuideJson()) << QStringLiteral("```");
    }
    // join() puts breaks only between lines, so the last one is added by hand: "a" and "b" become
    // "a", break, "b", break.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace pel

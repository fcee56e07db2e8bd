// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/model/StepListRules.h"

using namespace pel;

namespace {

QList<PipelineStep> editedSteps(const char* json)
{
    return decodePipelineSteps(QString::fromUtf8(json));
}

QString encoded(const QList<PipelineStep>& s)
{
    return encodePipelineSteps(s);
}

const char* kEditedWithFallback =
    R"([{"kind":"lookup"},{"kind":"rename","continueOnFailure":true},{"kind":"regex_rename","runWhen":"failed"},
        {"kind":"move_to_library"}])";

}  // namespace

TEST(StepListRules, RunsWhenChoicesAndOptions)
{
    const QList<PipelineStep> s = editedSteps(
        R"([{"kind":"lookup"},{"kind":"rename","runWhen":"failed"},{"kind":"transcode","runWhen":"always","inputs":[0]},
            {"kind":"move_to_library","runWhen":"failed","inputs":[0,1]},{"kind":"notify_servers","inputs":[2]}])");
    const QStringList choices{"succeeded", "failed:0", "always:0", "custom", "succeeded"};
    for (int i = 0; i < s.size(); ++i)
        EXPECT_EQ(runsWhenChoice(s[i], i), choices[i]) << i;

    const QList<QPair<QString, QString>> options = runsWhenOptions(s, 2);
    QStringList keys, labels;
    for (const auto& [k, l] : options) {
        keys << k;
        labels << l;
    }
    EXPECT_EQ(keys, (QStringList{"succeeded", "failed:0", "failed:1", "always:0", "always:1"}));
    EXPECT_EQ(labels[0], QStringLiteral("The previous step succeeded"));
    EXPECT_EQ(labels[2], QStringLiteral("Step 2 (Smart rename) failed"));
    EXPECT_EQ(labels[3], QStringLiteral("Always, after step 1 (Look up)"));
    EXPECT_EQ(runsWhenOptions(s, 3).last().first, QStringLiteral("custom"));
    EXPECT_EQ(runsWhenOptions(s, 3).last().second, QStringLiteral("As the imported file set it"));
}

TEST(StepListRules, ApplyingAChoice)
{
    const QList<PipelineStep> s = editedSteps(kEditedWithFallback);
    struct Case {
        int index;
        const char* key;
        std::optional<int> cleared;
        const char* after;  // the changed step's JSON, or null: the list is unchanged
    };
    const Case cases[] = {
        {3, "failed:1", 1, R"({"kind":"move_to_library","settings":{},"inputs":[1],"runWhen":"failed"})"},
        {3, "failed:0", std::nullopt, R"({"kind":"move_to_library","settings":{},"inputs":[0],"runWhen":"failed"})"},
        {3, "always:2", std::nullopt, R"({"kind":"move_to_library","settings":{},"inputs":[2],"runWhen":"always"})"},
        {2, "succeeded", std::nullopt, R"({"kind":"regex_rename","settings":{}})"},
        {3, "failed:3", std::nullopt, nullptr},
        {3, "failed:-1", std::nullopt, nullptr},
        {3, "custom", std::nullopt, nullptr},
        {3, "later:1", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const RunsWhenApplied a = applyRunsWhenChoice(s, c.index, QString::fromLatin1(c.key));
        EXPECT_EQ(a.clearedContinue, c.cleared);
        if (!c.after) {
            EXPECT_EQ(a.steps, s);
            continue;
        }
        EXPECT_EQ(a.steps[c.index].toJson(), Json::parse(c.after));
        EXPECT_EQ(a.steps[1].continueOnFailure, !c.cleared.has_value());
    }
}

TEST(StepListRules, JoinNotesAndSecondFallbackWarnings)
{
    struct Case {
        const char* name;
        const char* steps;
        int index;
        std::optional<QString> note;
    };
    const Case notes[] = {
        {"one fallback", kEditedWithFallback, 3,
         QStringLiteral("Runs even if step 2 fails, when its fallback, step 3, works. Every other step above it still "
                        "has to work.")},
        {"two fallbacks",
         R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"regex_rename","runWhen":"failed","inputs":[1]},
             {"kind":"regex_rename","runWhen":"failed","inputs":[1]},{"kind":"move_to_library"}])",
         4,
         QStringLiteral("Runs even if step 2 fails, when one of its fallbacks, step 3 or step 4, works and none of "
                        "them fails. Every other step above it still has to work.")},
        {"two watched steps",
         R"([{"kind":"lookup"},{"kind":"rename","runWhen":"failed","inputs":[0]},{"kind":"transcode"},
             {"kind":"transcode","runWhen":"failed","inputs":[2]},{"kind":"move_to_library"}])",
         4,
         QStringLiteral("Runs even if step 1 or step 3 fails, when a fallback of each works and none of the fallbacks "
                        "fails. Every other step above it still has to work.")},
        {"a switched-off fallback counts for nothing",
         R"([{"kind":"lookup"},{"kind":"rename","runWhen":"failed","enabled":false},{"kind":"move_to_library"}])", 2,
         std::nullopt},
        {"after an Always step",
         R"([{"kind":"lookup"},{"kind":"notify_servers","runWhen":"always"},{"kind":"move_to_library"}])", 2,
         QStringLiteral("Runs only when every step above it worked, the Always step included.")},
        {"a fallback has no join note", kEditedWithFallback, 2, std::nullopt},
        {"plain", R"([{"kind":"lookup"},{"kind":"rename"}])", 1, std::nullopt},
    };
    for (const Case& c : notes)
        EXPECT_EQ(stepJoinNote(editedSteps(c.steps), c.index), c.note) << c.name;

    const Case warnings[] = {
        {"second path-changing fallback",
         R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"regex_rename","runWhen":"failed","inputs":[1]},
             {"kind":"transcode"},{"kind":"move_to_library","runWhen":"failed","inputs":[1]}])",
         4,
         QStringLiteral("This also runs when step 3 worked, on the file where step 4 left it. To run it only when "
                        "step 2 and step 3 both fail, set it to run when step 3 fails.")},
        {"the first fallback is no warning",
         R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"regex_rename","runWhen":"failed","inputs":[1]}])", 2,
         std::nullopt},
        {"a kind that leaves the path alone",
         R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"regex_rename","runWhen":"failed","inputs":[1]},
             {"kind":"notify_servers","runWhen":"failed","inputs":[1]}])",
         3, std::nullopt},
    };
    for (const Case& c : warnings)
        EXPECT_EQ(secondFallbackWarning(editedSteps(c.steps), c.index), c.note) << c.name;
    EXPECT_EQ(formatStepNumbers({1, 2, 4}), QStringLiteral("step 2, step 3 or step 5"));
    EXPECT_EQ(editorFallbacksOf(editedSteps(kEditedWithFallback), 1), QList<int>{2});
}

TEST(StepListRules, RemovingAndMoving)
{
    const QList<PipelineStep> s = editedSteps(
        R"([{"kind":"lookup"},{"kind":"rename"},{"kind":"regex_rename","runWhen":"failed","inputs":[1]},
            {"kind":"notify_servers","runWhen":"always","inputs":[1],"outputs":[3]},{"kind":"move_to_library"}])");
    const StepRemoved r = removeStepAt(s, 1);
    EXPECT_EQ(r.changed, (QList<int>{1, 2}));
    EXPECT_EQ(runsWhenChangedText(r.changed),
              QStringLiteral("Steps 2 and 3 watched the step you removed, so they now run after the step above them. "
                             "Change that with \"Runs when\" in their rows."));
    EXPECT_EQ(encoded(r.steps),
              QStringLiteral(R"([{"kind":"lookup","settings":{}},{"kind":"regex_rename","settings":{}},)"
                             R"({"kind":"notify_servers","settings":{},"outputs":[2]},)"
                             R"({"kind":"move_to_library","settings":{}}])"));
    const StepRemoved first = removeStepAt(s, 0);
    EXPECT_TRUE(first.changed.isEmpty());
    EXPECT_EQ(first.steps[1].inputs, QList<int>{0});

    struct Case {
        int from, to;
        std::optional<QString> refusal;
        bool moved;
    };
    const Case cases[] = {
        {2, 1,
         QStringLiteral("Step 3 runs when step 2 fails, so it has to stay below it. Change its \"Runs when\" "
                        "first."),
         false},
        {1, 2,
         QStringLiteral("Step 3 runs when step 2 fails, so it has to stay below it. Change its \"Runs when\" "
                        "first."),
         false},
        {3, 2, std::nullopt, true},
        {0, 1, std::nullopt, true},
        {2, 2, std::nullopt, false},
        {4, 5, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const StepMoved m = moveStepTo(s, c.from, c.to);
        EXPECT_EQ(m.refusal, c.refusal);
        EXPECT_EQ(m.steps.has_value(), c.moved);
    }
    const StepMoved m = moveStepTo(s, 3, 2);
    EXPECT_EQ(m.steps->at(2).kind, QStringLiteral("notify_servers"));
    EXPECT_EQ(m.steps->at(2).inputs, QList<int>{1});
    EXPECT_EQ(m.steps->at(3).inputs, QList<int>{1});
    const StepMoved always = moveStepTo(
        editedSteps(R"([{"kind":"lookup"},{"kind":"notify_servers","runWhen":"always","inputs":[0]}])"), 1, 0);
    EXPECT_EQ(always.refusal, QStringLiteral("Step 2 runs after step 1, so it has to stay below it. Change its "
                                             "\"Runs when\" first."));
}

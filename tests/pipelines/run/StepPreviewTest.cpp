// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/run/RunTexts.h"
#include "pipelines/run/StepPreview.h"

using namespace pel;

namespace {

// The flag switches off the rule, not the profile, so a call with false gives a profile that
// exists and has a rule, yet has none enabled.
RenameProfile replacing(qint64 id, const QString& name, const QString& from, const QString& to, bool enabled = true)
{
    RenameRule rule;
    rule.type = RenameRuleType::regexReplace;
    rule.pattern = from;
    rule.replacement = to;
    rule.enabled = enabled;
    RenameProfile p;
    p.id = id;
    p.name = name;
    p.setRules({rule});
    return p;
}

// The defaults describe an ordinary step: empty settings, run after success, no explicit inputs.
// Inputs count steps from 0, while the preview texts count from 1, so an input of 1 shows up as
// "step 2".
PipelineStep stepStepPreview(const QString& kind, Json settings = Json::object(),
                             QString runWhen = QStringLiteral("succeeded"), QList<int> inputs = {})
{
    PipelineStep s;
    s.kind = kind;
    s.settings = std::move(settings);
    s.runWhen = std::move(runWhen);
    s.inputs = std::move(inputs);
    return s;
}

// The id and name are placeholders for the preview tests, which never check them. The tile test
// overwrites the id, because the subtitle is checked against particular ids there.
PipelineTemplate withSteps(const QList<PipelineStep>& steps)
{
    PipelineTemplate t;
    t.id = 7;
    t.name = QStringLiteral("Sort");
    t.setSteps(steps);
    return t;
}

// Just the path is filled in. No test creates the file on disk, so the preview has to work from
// the name alone.
RunQueueEntry queued(const QString& path)
{
    RunQueueEntry e;
    e.path = path;
    return e;
}

// The ids are what a step's renameProfileId refers to. Profile 2 matches the text profile 1
// produces, so a chain of the two shows whether names are passed on. Profile 3 holds one disabled
// rule, for the case of a profile that has nothing to apply.
const QList<RenameProfile> kProfiles{
    replacing(1, QStringLiteral("Alpha to beta"), QStringLiteral("alpha"), QStringLiteral("beta")),
    replacing(2, QStringLiteral("Beta to gamma"), QStringLiteral("beta"), QStringLiteral("gamma")),
    replacing(3, QStringLiteral("Idle"), QStringLiteral("x"), QStringLiteral("y"), false)};

}  // namespace

// Step 1 turns alpha.mkv into beta.mkv and step 2 turns that into gamma.mkv. Were step 2 given the
// source name instead, its pattern "beta" would not match alpha.mkv and gamma.mkv could not
// appear.
TEST(StepPreview, RegexStepsFeedTheirNamesToTheStepsBelow)
{
    const StepPreviewBlock block =
        previewQueuedFile(queued(QStringLiteral("/drop/alpha.mkv")),
                          withSteps({stepStepPreview(QStringLiteral("regex_rename"), Json{{"renameProfileId", 1}}),
                                     stepStepPreview(QStringLiteral("regex_rename"), Json{{"renameProfileId", 2}})}),
                          kProfiles);
    ASSERT_FALSE(block.emptyText);
    // One line for the source plus one for each step, so line n belongs to step n. The size is
    // asserted because the checks below index into the list.
    ASSERT_EQ(block.lines.size(), 3);
    EXPECT_EQ(block.lines[0], (StepPreviewLine{QStringLiteral("Source"), QStringLiteral("alpha.mkv")}));
    EXPECT_EQ(block.lines[1].label, QStringLiteral("Step 1 · Regex rename (apply a saved profile)"));
    EXPECT_EQ(block.lines[1].value, QStringLiteral("beta.mkv"));
    EXPECT_FALSE(block.lines[1].highlighted);
    EXPECT_EQ(block.lines[2].value, QStringLiteral("gamma.mkv"));
    EXPECT_TRUE(block.lines[2].highlighted);
    EXPECT_FALSE(block.lines[2].dim);
}

// The third step runs on failure of the step at index 1, which makes it a branch beside the main
// chain. The fourth step names the same input, so it starts from beta.mkv, the result of step 2,
// and gives gamma.mkv.
TEST(StepPreview, AFallbackSaysWhatItWatchesAndLeavesTheName)
{
    const StepPreviewBlock block = previewQueuedFile(
        queued(QStringLiteral("/drop/alpha.mkv")),
        withSteps({stepStepPreview(QStringLiteral("lookup")),
                   stepStepPreview(QStringLiteral("regex_rename"), Json{{"renameProfileId", 1}}),
                   stepStepPreview(QStringLiteral("rename"), Json::object(), QStringLiteral("failed"), {1}),
                   stepStepPreview(QStringLiteral("regex_rename"), Json{{"renameProfileId", 2}},
                                   QStringLiteral("always"), {1})}),
        kProfiles);
    ASSERT_EQ(block.lines.size(), 5);
    // A lookup cannot be previewed, so its line holds a dimmed text in place of a name. The name
    // itself goes through unchanged: step 2 still has alpha.mkv to work on.
    EXPECT_EQ(block.lines[1].value, QStringLiteral("(metadata lookup will run when you click Run pipeline)"));
    EXPECT_TRUE(block.lines[1].dim);
    EXPECT_EQ(block.lines[3].value, QStringLiteral("(runs only if step 2 fails)"));
    EXPECT_TRUE(block.lines[3].branch);
    EXPECT_TRUE(block.lines[3].dim);
    EXPECT_EQ(block.lines[4].value, QStringLiteral("gamma.mkv")) << "the fallback does not change the name";
}

TEST(StepPreview, FallbackCases)
{
    // This step is both a fallback and switched off. The switched-off text wins over the one about
    // the watched step failing, but the line keeps its place as a branch.
    PipelineStep off = stepStepPreview(QStringLiteral("rename"), Json::object(), QStringLiteral("failed"), {0});
    off.enabled = false;
    const StepPreviewBlock switchedOff = previewQueuedFile(
        queued(QStringLiteral("/a.mkv")), withSteps({stepStepPreview(QStringLiteral("lookup")), off}), kProfiles);
    EXPECT_EQ(switchedOff.lines[2].value, QStringLiteral("(switched off, so it is skipped)"));
    EXPECT_TRUE(switchedOff.lines[2].branch);

    // Watching two steps, it is shown like any other step.
    const StepPreviewBlock two = previewQueuedFile(
        queued(QStringLiteral("/a.mkv")),
        withSteps(
            {stepStepPreview(QStringLiteral("lookup")), stepStepPreview(QStringLiteral("rename")),
             stepStepPreview(QStringLiteral("move_to_library"), Json::object(), QStringLiteral("failed"), {0, 1})}),
        kProfiles);
    // A branch hangs from a single watched step. With inputs 0 and 1 there is no one step to hang
    // it from, so the line shows the ordinary text of its kind instead of "runs only if".
    EXPECT_FALSE(two.lines[3].branch);
    EXPECT_EQ(two.lines[3].value, QStringLiteral("(library move runs at execute time)"));
    EXPECT_TRUE(two.lines[3].highlighted) << "the last line is highlighted even when its text is a fixed one";
    EXPECT_TRUE(two.lines[3].dim);
}

TEST(StepPreview, StepTexts)
{
    struct Case {
        PipelineStep step;
        StepPreviewResult expected;
    };
    // The profile id is a valid one on purpose: the expected text proves that being switched off
    // is considered before the profile is applied.
    PipelineStep off = stepStepPreview(QStringLiteral("regex_rename"), Json{{"renameProfileId", 1}});
    off.enabled = false;
    // Each expected result gives the name, then a text, then whether it is dimmed. A text without
    // a name means the step's result can't be foretold; the profile without enabled rules has
    // both, since the name surely stays alpha.mkv. An id stored as the string "1" counts as no
    // selection, while 1.7 is cut down to 1: profile 1 gives beta.mkv, whereas rounding to 2 would
    // pick a profile that doesn't match alpha.mkv.
    const std::vector<Case> cases{
        {off, {std::nullopt, QStringLiteral("(switched off, so it is skipped)"), true}},
        {stepStepPreview(QStringLiteral("regex_rename")),
         {std::nullopt, QStringLiteral("(no profile selected — click ✎ to pick one)"), true}},
        {stepStepPreview(QStringLiteral("regex_rename"), Json{{"renameProfileId", "1"}}),
         {std::nullopt, QStringLiteral("(no profile selected — click ✎ to pick one)"), true}},
        {stepStepPreview(QStringLiteral("regex_rename"), Json{{"renameProfileId", 9}}),
         {std::nullopt, QStringLiteral("(profile #9 not found)"), true}},
        {stepStepPreview(QStringLiteral("regex_rename"), Json{{"renameProfileId", 3}}),
         {QStringLiteral("alpha.mkv"), QStringLiteral("Idle (no enabled rules)"), true}},
        {stepStepPreview(QStringLiteral("regex_rename"), Json{{"renameProfileId", 1.7}}),
         {QStringLiteral("beta.mkv"), std::nullopt, false}},
        {stepStepPreview(QStringLiteral("rename")),
         {std::nullopt, QStringLiteral("(smart rename uses lookup results — preview at run time)"), true}},
        {stepStepPreview(QStringLiteral("subtitle_generate")),
         {std::nullopt, QStringLiteral("(Whisper transcription will run at execute time)"), true}},
        {stepStepPreview(QStringLiteral("subtitle_translate")),
         {std::nullopt, QStringLiteral("(subtitle translation will run at execute time)"), true}},
        {stepStepPreview(QStringLiteral("transcode")),
         {std::nullopt, QStringLiteral("(transcode runs at execute time)"), true}},
        {stepStepPreview(QStringLiteral("notify_servers")),
         {std::nullopt, QStringLiteral("(server notifications fire at execute time)"), true}},
        {stepStepPreview(QStringLiteral("archive")),
         {std::nullopt, QStringLiteral("(archive runs at execute time)"), true}},
    };
    // Several cases share the kind regex_rename, so the failure message prints the settings as
    // well to tell them apart.
    for (const Case& c : cases)
        EXPECT_EQ(previewStep(c.step, QStringLiteral("alpha.mkv"), 1, kProfiles), c.expected)
            << c.step.kind.toStdString() << " " << c.step.settings.dump();
}

// Without steps the block carries its text in emptyText and no lines at all, not even the source
// line that otherwise comes first.
TEST(StepPreview, NoStepsGiveOneMutedLine)
{
    const StepPreviewBlock block = previewQueuedFile(queued(QStringLiteral("/a.mkv")), withSteps({}), kProfiles);
    EXPECT_EQ(block.emptyText, QStringLiteral("No steps to preview — add at least one step to this pipeline."));
    EXPECT_TRUE(block.lines.isEmpty());
}

TEST(StepPreview, TileSubtitles)
{
    struct Case {
        qint64 id;
        bool builtIn;
        QList<PipelineStep> steps;
        QString expected;
    };
    PipelineStep off = stepStepPreview(QStringLiteral("lookup"));
    off.enabled = false;
    // A single step is described by its label, several by their number. Of three steps with one
    // disabled, the count still says 3 and adds "1 off", while a lone disabled step reads
    // "switched off". The built-in suffix appears for ids -1 and -999 but not for -1000, although
    // all three have the flag set.
    const std::vector<Case> cases{
        {4, false, {}, QStringLiteral("0 steps")},
        {4, false, {stepStepPreview(QStringLiteral("lookup"))}, QStringLiteral("Look up metadata (TheTVDB)")},
        {4, false, {off}, QStringLiteral("Look up metadata (TheTVDB) · switched off")},
        {-1,
         true,
         {stepStepPreview(QStringLiteral("lookup")), off, stepStepPreview(QStringLiteral("rename"))},
         QStringLiteral("3 steps · 1 off · built-in")},
        {-1000, true, {stepStepPreview(QStringLiteral("regex_rename"))}, QStringLiteral("Your regex profile")},
        {-999, true, {stepStepPreview(QStringLiteral("rename"))}, QStringLiteral("Smart rename · built-in")},
    };
    for (const Case& c : cases) {
        PipelineTemplate t = withSteps(c.steps);
        // Both values replace what withSteps left there, so each case decides for itself which
        // template it stands for.
        t.id = c.id;
        t.isBuiltIn = c.builtIn;
        EXPECT_EQ(pipelineTileSubtitle(t), c.expected) << c.id;
    }
}

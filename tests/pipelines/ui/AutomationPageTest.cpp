// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/settings/PreferenceKey.h"
#include "tests/pipelines/ui/PanelWorld.h"
#include "tests/support/RenderShots.h"

#include "pipelines/model/RunLimits.h"
#include "pipelines/rules/WorkflowRules.h"
#include "pipelines/ui/AutomationRulesPage.h"

#include "core/types/PelError.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"

using namespace pel;
using pel::pipetest::PanelWorld;

namespace {

// Preferences whose writes fail while `failing` is set.
class FlakyPreferences final : public PreferencesAccess {
public:
    // Tests read this directly to see what was really written.
    MemoryPreferences memory;
    // Affects set() alone; reading and removing go on working.
    bool failing = false;
    std::optional<PreferenceValue> value(const QString& key) const override
    {
        return PreferencesByName::value(memory, key);
    }
    QStringList keys() const override { return memory.keys(); }
    QCoro::Task<> set(QString key, PreferenceValue value) override
    {
        // Checked before the write, so a failed call leaves the old value in `memory`.
        if (failing)
            throw PelError(QStringLiteral("disk full"));
        co_await PreferencesByName::set(memory, std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override { co_await PreferencesByName::remove(memory, std::move(key)); }
};

// Builds a template with the two things the counts depend on, its id and its number of steps; the
// kind of step is the same throughout.
PipelineTemplate templateOf(qint64 id, int steps)
{
    PipelineTemplate t;
    t.id = id;
    // A negative id marks the template built-in, and that includes ids such as -1001 that stand
    // for regex profiles in the cases below.
    t.isBuiltIn = id < 0;
    QList<PipelineStep> list;
    for (int i = 0; i < steps; ++i) {
        PipelineStep s;
        s.kind = QStringLiteral("lookup");
        list << s;
    }
    t.setSteps(list);
    return t;
}

struct PageWorld : PanelWorld {
    WorkflowRuleList rules{db.database};
    int opened = 0;

    // Writes the row straight to the database and returns its id. The page is not told: it has to
    // notice the new rule through the rule list. Condition, action and scope are fixed, so rules
    // differ in name, origin and state.
    qint64 rule(const QString& name, bool builtIn, bool enabled = true)
    {
        db::WorkflowRulesCompanion c;
        c.name = name;
        c.trigger = QStringLiteral("subtitle.generation.completed");
        c.conditionsJson = QStringLiteral(R"({"and":[{"eq":["track.language","en"]}]})");
        c.actionsJson = QStringLiteral(R"([{"type":"auto_approve"}])");
        c.scopeJson = QStringLiteral(R"({"type":"global"})");
        c.enabled = enabled;
        c.isBuiltIn = builtIn;
        c.createdAt = QDateTime::currentDateTimeUtc();
        c.updatedAt = QDateTime::currentDateTimeUtc();
        return db.wait(db.database->insertCompanion(c, db::InsertMode::Plain));
    }
    // The links point at members of this world and the callback captures it, so the page must be
    // destroyed first.
    std::unique_ptr<AutomationRulesPage> page()
    {
        AutomationRulesLinks l;
        l.pipelines = &list;
        l.lanes = &lanes;
        l.preferences = &prefs;
        l.rules = &rules;
        l.openPipelines = [this] { ++opened; };
        // As the settings window heads the page.
        l.headerTitle = QStringLiteral("Workflow");
        l.headerText = QStringLiteral("Pipeline lanes, parallel work limits, automation rules");
        l.headerIcon = QStringLiteral("refresh");
        return std::make_unique<AutomationRulesPage>(l);
    }
};

}  // namespace

TEST(PipelineCounts, Sentences)
{
    struct Case {
        const char* name;
        QList<PipelineTemplate> templates;
        QString sentence;
    };
    // The step counts 5, 3 and 2 make three pipelines, and the four templates with one step make
    // four actions.
    const QList<PipelineTemplate> builtIns{templateOf(-1, 5), templateOf(-2, 3), templateOf(-3, 2), templateOf(-4, 1),
                                           templateOf(-5, 1), templateOf(-6, 1), templateOf(-7, 1)};
    // In the second case the template with three steps raises the pipelines from 3 to 4, and the
    // two profile templates raise the actions from 4 to 6. Those two are flagged built-in like the
    // others, yet are counted as regex profiles, so the flag alone does not decide. The third case
    // covers the singular forms and own templates, which count as 0 built-in.
    const Case cases[] = {
        {"built-ins only", builtIns, QStringLiteral("You have 3 pipelines (3 built-in) and 4 actions (4 built-in).")},
        {"a saved pipeline and two profiles",
         builtIns + QList<PipelineTemplate>{templateOf(9, 3), templateOf(-1001, 1), templateOf(-1002, 1)},
         QStringLiteral("You have 4 pipelines (3 built-in) and 6 actions (4 built-in, 2 from your regex profiles).")},
        {"a saved one-step template is an own action",
         {templateOf(4, 1), templateOf(5, 2)},
         QStringLiteral("You have 1 pipeline (0 built-in) and 1 action (0 built-in).")},
        {"nothing", {}, QStringLiteral("You have 0 pipelines (0 built-in) and 0 actions (0 built-in).")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pipelineCountsSentence(c.templates), c.sentence) << c.name;
}

TEST(AutomationRulesPage, CountsRulesAndSwitches)
{
    PageWorld w;
    auto page = w.page();
    // Nothing has been read yet, so the card shows its placeholder instead of a count of zero.
    EXPECT_EQ(page->templatesCard()->countText(), QStringLiteral("Counting your pipelines…"));
    // Both lists are read asynchronously, and their optionals stay empty until the first read is
    // done.
    ASSERT_TRUE(w.settleUntil([&] { return w.rules.value().has_value() && w.list.value().has_value(); }));
    EXPECT_EQ(page->rulesStateText(), QStringLiteral("No workflow rules yet."));
    EXPECT_TRUE(page->templatesCard()->countText().startsWith(QStringLiteral("You have ")));
    page->templatesCard()->manageButton()->click();
    EXPECT_EQ(w.opened, 1);

    // Inserted first, and the check after the click takes front() to be this rule.
    const qint64 english = w.rule(QStringLiteral("Auto-approve high-confidence English"), true);
    w.rule(QStringLiteral("Mine"), false, false);
    // No reload is asked for here: the cards have to follow the database by themselves.
    ASSERT_TRUE(w.settleUntil([&] { return page->ruleCards().size() == 2; }));
    EXPECT_TRUE(page->rulesStateText().isEmpty());
    auto* toggle = page->findChild<ToggleSwitch*>(QStringLiteral("rule-switch-") + QString::number(english));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    // Tests the optional before looking into it, as it may hold no value during a reload.
    ASSERT_TRUE(w.settleUntil([&] { return w.rules.value() && !w.rules.value()->front().enabled; }));
    auto* redrawn = page->findChild<ToggleSwitch*>(QStringLiteral("rule-switch-") + QString::number(english));
    // The change makes the page build a new switch, so it is looked up afresh in each pass. The
    // old pointer is only compared and not followed, because its widget may be gone by then.
    ASSERT_TRUE(w.settleUntil([&] {
        redrawn = page->findChild<ToggleSwitch*>(QStringLiteral("rule-switch-") + QString::number(english));
        return redrawn && redrawn != toggle && !redrawn->isChecked();
    }));
}

TEST(PipelineRunsCard, ChoicesStoreThenApplyAndAFailedWriteChangesNothing)
{
    PipelineLanes lanes;
    FlakyPreferences prefs;
    PipelineRunsCard card(lanes, prefs);
    // One choice on the card: its key, how many options it offers, the value to save, the
    // preference behind it, and a function that reads the limit in force.
    struct Row {
        const char* key;
        int options;
        int chosen;
        IntPreference preference;
        std::function<int()> live;
    };
    // The lambdas capture `lanes` by reference, so each call reads the limit as it is then. Files
    // at once has its own getter, while the other two are limits of a named lane.
    const Row rows[] = {
        {"files-at-once", 8, 1, PipelineLaneLimits::filesAtOnceKey, [&] { return lanes.filesAtOnce(); }},
        {"transcodes-at-once", 4, 3, PipelineLaneLimits::transcodesAtOnceKey,
         [&] { return lanes.limitOf(QStringLiteral("transcode")); }},
        {"subtitle-generations-at-once", 2, 2, PipelineLaneLimits::subtitleGenerationsAtOnceKey,
         [&] { return lanes.limitOf(QStringLiteral("subtitle_generate")); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        ChoiceBox* box = card.choice(QString::fromLatin1(r.key));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->items().size(), r.options);
        // A successful save must show in three places: the live limit, the stored preference and
        // the box.
        syncWait(card.saveRunLimit(QString::fromLatin1(r.key), r.chosen));
        EXPECT_EQ(r.live(), r.chosen);
        EXPECT_EQ(r.preference.stored(prefs.memory), r.chosen);
        EXPECT_EQ(box->selectedValue().toInt(), r.chosen);

        prefs.failing = true;
        // Picks a value other than the chosen one, so 1 becomes 2 and both 3 and 2 become 1. These
        // fit every row, since the smallest box has two options.
        syncWait(card.saveRunLimit(QString::fromLatin1(r.key), r.chosen == 1 ? 2 : 1));
        // Reset at once, because the next row begins with a save that must succeed.
        prefs.failing = false;
        // The limit still in force shows that it is applied only once the write has worked; the
        // box must not keep the refused value either.
        EXPECT_EQ(r.live(), r.chosen);
        EXPECT_EQ(r.preference.stored(prefs.memory), r.chosen);
        EXPECT_EQ(box->selectedValue().toInt(), r.chosen);
    }
    // A limit changed elsewhere shows at once.
    lanes.setLaneLimit(QStringLiteral("transcode"), 2);
    // The loop left this limit at 3, so a 2 here can only have come from the lanes, with no save
    // through the card.
    EXPECT_EQ(card.choice(QStringLiteral("transcodes-at-once"))->selectedValue().toInt(), 2);
}

TEST(RenderShots, AutomationRulesPage)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    PageWorld w;
    // Added once, before the frames, so each frame's new page finds the same three rules in the
    // database.
    w.rule(QStringLiteral("Auto-approve high-confidence English"), true);
    w.rule(QStringLiteral("Auto-approve high-confidence CJK + RTL"), true);
    w.rule(QStringLiteral("Route low-confidence subtitles to review"), true, false);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* page = w.page().release();
        std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
        // A failed ASSERT returns from this lambda alone, so the remaining frames are still tried.
        ASSERT_TRUE(w.settleUntil([&] { return page->ruleCards().size() == 3 && w.list.value().has_value(); }));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("automation_rules"), frame));
    });
}

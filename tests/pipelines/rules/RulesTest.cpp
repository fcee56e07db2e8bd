// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/rules/WorkflowRules.h"

#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "subtitles/generation/GeneratedSubtitleSaver.h"
#include "tests/pipelines/stores/PipelineDb.h"

using namespace pel;
using pel::pipetest::PipelineDb;

namespace {

// Checks workflow rules from the smallest piece upward: single JSON conditions against a map of
// facts, then action lists and scopes, then whole rules stored as database rows and run by
// trigger. The condition tests call evaluateRuleCondition directly, while the run tests insert
// rows and let WorkflowRulesService load them. The last test puts a GeneratedSubtitleSaver on top
// of the same service and looks at the review status that comes out. Database tasks are driven to
// their end through the PipelineDb wait call, so the steps of a test happen in the order written.
Json ruleJson(const char* text)
{
    return Json::parse(text);
}

RuleFacts englishTrack(std::optional<double> confidence = std::nullopt)
{
    RuleFacts f{{QStringLiteral("track.language"), "en"}, {QStringLiteral("track.source"), "ai_generated"}};
    // Without an argument the confidence key is left out rather than set to zero, so a condition
    // on it meets a missing fact.
    if (confidence)
        f[QStringLiteral("track.avg_word_confidence")] = *confidence;
    return f;
}

}  // namespace

TEST(WorkflowConditions, CaseTable)
{
    // The count is a number held as text and the word is text that is no number, so the ordering
    // cases tell a converted operand from a refused one.
    const RuleFacts facts{{QStringLiteral("track.language"), "en"},
                          {QStringLiteral("track.avg_word_confidence"), 0.9},
                          {QStringLiteral("episode.count"), "10"},
                          {QStringLiteral("episode.word"), "ten"},
                          {QStringLiteral("track.video_path"), "/tv/Show/S01E02.mkv"}};
    struct Case {
        const char* condition;
        bool holds;
    };
    // An operand that names a fact is replaced by its value. Ordering operators convert numeric
    // text, so "10" is greater than 9, but eq does not, so "1" differs from 1. An empty "and"
    // holds and an empty "or" does not. Shapes that are no condition, such as 1, [true] or {},
    // count as false, which is why "not" around {} holds.
    const Case cases[] = {
        {"true", true},
        {"false", false},
        {"1", false},
        {"\"track.language\"", false},
        {"[true]", false},
        {"{}", false},
        {R"({"and": []})", true},
        {R"({"or": []})", false},
        {R"({"not": {}})", true},
        {R"({"and": [true, {"eq": ["track.language", "en"]}]})", true},
        {R"({"and": [true, false]})", false},
        {R"({"or": [false, {"eq": ["track.language", "en"]}]})", true},
        {R"({"and": 5, "eq": ["track.language", "en"]})", true},         // "and" without a list is passed over
        {R"({"and": [false], "eq": ["track.language", "en"]})", false},  // "and" decides
        {R"({"eq": ["track.language", "en"]})", true},
        {R"({"eq": ["track.missing", "en"]})", false},  // the dotted text stands for itself
        {R"({"eq": ["track.missing", "track.missing"]})", true},
        {R"({"neq": ["track.language", "de"]})", true},
        {R"({"eq": [1, 1.0]})", true},
        {R"({"eq": ["1", 1]})", false},
        {R"({"eq": ["track.language"]})", false},
        {R"({"eq": "en"})", false},
        {R"({"gte": ["track.avg_word_confidence", 0.85]})", true},
        {R"({"gte": ["track.avg_word_confidence", 0.95]})", false},
        {R"({"gte": ["track.unknown", 0.85]})", false},
        {R"({"gt": ["episode.count", 9]})", true},
        {R"({"gt": ["episode.word", 9]})", false},
        {R"({"lt": ["episode.count", "11"]})", true},
        {R"({"lte": [true, 1]})", false},
        {R"({"in": ["track.language", ["ja", "en"]]})", true},
        {R"({"in": ["track.language", ["ja", "zh"]]})", false},
        {R"({"in": ["track.language", "en"]})", false},
        {R"({"matches": ["track.video_path", "S\\d+E02"]})", true},
        {R"({"matches": ["track.video_path", "s01e02"]})", false},  // case-sensitive
        {R"({"matches": ["track.avg_word_confidence", "0"]})", false},
        {R"({"not": {"eq": ["track.language", "en"]}})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluateRuleCondition(ruleJson(c.condition), facts), c.holds) << c.condition;
    // A pattern that cannot be compiled throws instead of counting as false. The "Bad pattern" row
    // further down shows the service absorbing such a throw.
    EXPECT_THROW(evaluateRuleCondition(ruleJson(R"({"matches": ["track.language", "("]})"), facts), PelError);
}

TEST(WorkflowConditions, BuiltInEnglishRuleNeedsItsConfidence)
{
    const Json rule =
        ruleJson(R"({"and":[{"eq":["track.language","en"]},{"gte":["track.avg_word_confidence",0.85]}]})");
    // With the language fixed to "en", the confidence alone decides. A missing one fails the rule
    // just as 0.8 does, and 0.85 passes because gte includes its bound.
    EXPECT_FALSE(evaluateRuleCondition(rule, englishTrack()));
    EXPECT_FALSE(evaluateRuleCondition(rule, englishTrack(0.8)));
    EXPECT_TRUE(evaluateRuleCondition(rule, englishTrack(0.85)));
}

TEST(WorkflowRulesRun, ScopesActionsAndApproval)
{
    PipelineDb db;
    WorkflowRulesService rules(db.database);
    // The tag action writes here through a reference for the whole test, so a name other than "x"
    // would betray a stored rule whose actions ran although it did not apply.
    QStringList seen;
    rules.registerAction(QStringLiteral("tag"), [&seen](const Json& a, const RuleFacts&) {
        seen << fromJson(a.value("name", Json("")));
        return true;
    });
    // The throw must stay inside the service: it becomes an outcome of false, and the actions
    // after it still run.
    rules.registerAction(QStringLiteral("boom"),
                         [](const Json&, const RuleFacts&) -> bool { throw PelError(QStringLiteral("no")); });
    struct Case {
        const char* actions;
        QList<RuleActionOutcome> outcomes;
    };
    // An action that succeeds ends the list unless it sets "continue", so auto_approve followed by
    // discard gives one outcome. A failed action does not end it: the unknown "nobody" gives false
    // and route_to_review still runs. An entry without a type leaves no outcome, and actions that
    // are not a list give none at all.
    const Case cases[] = {
        {R"([{"type":"auto_approve"}])", {{"auto_approve", true}}},
        {R"([{"type":"auto_approve"},{"type":"discard"}])", {{"auto_approve", true}}},
        {R"([{"type":"auto_approve","continue":true},{"type":"discard"}])",
         {{"auto_approve", true}, {"discard", true}}},
        {R"([{"type":"nobody"},{"type":"route_to_review"}])", {{"nobody", false}, {"route_to_review", true}}},
        {R"([{"type":"boom"},{"name":"no type"},{"type":"tag","name":"x"}])", {{"boom", false}, {"tag", true}}},
        {R"({"type":"auto_approve"})", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules.runActions(ruleJson(c.actions), {}), c.outcomes) << c.actions;
    EXPECT_EQ(seen, QStringList{QStringLiteral("x")});

    const RuleFacts facts{{QStringLiteral("library_root_id"), 4}, {QStringLiteral("series_id"), 7}};
    struct Scope {
        const char* scope;
        bool fits;
    };
    // The id is compared with the fact belonging to the scope's type: library_root 4 fits and 5
    // does not. An item with id 7 does not fit although the series id is 7, because the facts hold
    // no item.
    const Scope scopes[] = {{R"({"type":"global"})", true},
                            {R"({"type":"library_root","id":4})", true},
                            {R"({"type":"library_root","id":5})", false},
                            {R"({"type":"series","id":7})", true},
                            {R"({"type":"item","id":7})", false},
                            {R"({"type":"folder"})", false},
                            {R"([])", false}};
    for (const Scope& s : scopes)
        EXPECT_EQ(ruleScopeFits(ruleJson(s.scope), facts), s.fits) << s.scope;

    const QDateTime t0 = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate);
    // Rows are inserted enabled and stamped with t0, so a later change of updatedAt can be told
    // from the stamp given here.
    auto add = [&](const char* name, const char* trigger, const char* condition, const char* actions,
                   const char* scope) {
        db::WorkflowRulesCompanion c;
        c.name = QString::fromUtf8(name);
        c.trigger = QString::fromUtf8(trigger);
        c.conditionsJson = QString::fromUtf8(condition);
        c.actionsJson = QString::fromUtf8(actions);
        c.scopeJson = QString::fromUtf8(scope);
        c.enabled = true;
        c.isBuiltIn = false;
        c.createdAt = t0;
        c.updatedAt = t0;
        return db.wait(db.database->insertCompanion(c, db::InsertMode::Plain));
    };
    const char* done = "subtitle.generation.completed";
    add("English", done, R"({"gte":["track.avg_word_confidence",0.85]})", R"([{"type":"auto_approve"}])",
        R"({"type":"global"})");
    // Text that does not parse as JSON makes the rule not apply. Its tag action would put "bad"
    // into seen.
    add("Not JSON", done, "{", R"([{"type":"tag","name":"bad"}])", R"({"type":"global"})");
    add("Bad pattern", done, R"({"matches":["track.language","("]})", R"([{"type":"tag","name":"bad"}])",
        R"({"type":"global"})");
    // The condition is always true here, so the scope alone keeps this rule out: englishTrack
    // gives no library_root_id that could equal 9.
    add("Other root", done, "true", R"([{"type":"tag","name":"root"}])", R"({"type":"library_root","id":9})");
    add("Other trigger", "subtitle.confidence.below_threshold", "true", R"([{"type":"route_to_review"}])",
        R"({"type":"global"})");

    // 0.9 is at least 0.85, so the English rule yields its outcome. The broken rules beside it
    // neither add an outcome nor stop the run.
    QList<RuleActionOutcome> outcomes = db.wait(rules.run(QString::fromUtf8(done), englishTrack(0.9)));
    EXPECT_EQ(outcomes, (QList<RuleActionOutcome>{{"auto_approve", true}}));
    EXPECT_TRUE(rulesApproved(outcomes));
    // At 0.5 no rule applies, and an empty list of outcomes is no approval.
    EXPECT_FALSE(rulesApproved(db.wait(rules.run(QString::fromUtf8(done), englishTrack(0.5)))));
    // Approval takes an auto_approve that succeeded. Neither a failed one nor the success of
    // another action is enough.
    EXPECT_FALSE(rulesApproved({{"auto_approve", false}, {"discard", true}}));
    EXPECT_EQ(seen, QStringList{QStringLiteral("x")});

    // Switched off, the rule is no longer loaded; on again, it is, and each switch stamps the row.
    QList<db::WorkflowRule> stored = db.wait(loadWorkflowRules(db.database));
    // Loading returns switched-off rows as well, as the reload below shows. The size is asserted
    // because stored[0], the English rule, is indexed next.
    ASSERT_EQ(stored.size(), 5);
    const QDateTime t1 = t0.addSecs(60);
    db.wait(setWorkflowRuleEnabled(db.database, stored[0], false, t1));
    EXPECT_TRUE(db.wait(rules.run(QString::fromUtf8(done), englishTrack(0.9))).isEmpty());
    // The rows are loaded again so that the flag and the stamp are read from the database, not
    // from the copy taken before the switch.
    stored = db.wait(loadWorkflowRules(db.database));
    EXPECT_FALSE(stored[0].enabled);
    EXPECT_EQ(stored[0].updatedAt, t1);
    db.wait(setWorkflowRuleEnabled(db.database, stored[0], true, t1.addSecs(60)));
    EXPECT_TRUE(rulesApproved(db.wait(rules.run(QString::fromUtf8(done), englishTrack(0.9)))));
    EXPECT_EQ(db.wait(loadWorkflowRules(db.database))[0].updatedAt, t1.addSecs(60));
}

// Generated subtitles go through these rules: a condition that does not hold
// for the saver's facts leaves the subtitle for review.
TEST(WorkflowRulesRun, TheSubtitleSaverIsDecidedByTheConditions)
{
    PipelineDb db;
    WorkflowRulesService rules(db.database);
    GeneratedSubtitleSaver saver(*db.database, rulesApprovalRun(rules));
    const QString video = QStringLiteral("/v/Film.mkv");
    // The enabled column is not set here, yet the last rule added takes effect, so a row counts as
    // enabled by default.
    const auto addRule = [&](const char* condition) {
        db::WorkflowRulesCompanion rule;
        rule.name = QStringLiteral("rule");
        rule.trigger = QStringLiteral("subtitle.generation.completed");
        rule.conditionsJson = QString::fromUtf8(condition);
        rule.actionsJson = QStringLiteral(R"([{"type":"auto_approve"}])");
        rule.scopeJson = QStringLiteral(R"({"type":"global"})");
        rule.createdAt = QDateTime::currentDateTime();
        rule.updatedAt = QDateTime::currentDateTime();
        db.wait(db.database->insertCompanion(rule, db::InsertMode::Plain));
    };
    // The built-in English rule asks for a confidence the saver does not give.
    addRule(R"({"and":[{"eq":["track.language","en"]},{"gte":["track.avg_word_confidence",0.85]}]})");
    addRule(R"({"eq":["track.language","fr"]})");
    // Neither rule holds for "en": the first lacks its confidence fact and the second asks for
    // "fr".
    EXPECT_EQ(db.wait(saver.reviewStatusFor(QStringLiteral("en"), video)), QStringLiteral("Pending"));
    // This holds because the saver supplies the source and the video path, and "Film" may match
    // anywhere within "/v/Film.mkv". The rule was added after the first question, so the second
    // answer also shows that stored rules are read afresh.
    addRule(R"({"and":[{"eq":["track.source","ai_generated"]},{"matches":["track.video_path","Film"]}]})");
    EXPECT_EQ(db.wait(saver.reviewStatusFor(QStringLiteral("en"), video)), QStringLiteral("Approved"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/editor/ProfileDraft.h"
#include "naming/editor/RegexTester.h"
#include "naming/editor/RuleTexts.h"
#include "naming/rules/RuleChecks.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;

TEST(RuleTexts, TemplateProblems)
{
    struct Case {
        const char* templ;
        QStringList problems;
    };
    const QList<Case> cases = {
        {"", {"Template is empty."}},
        {"{}", {}},
        {"}{",
         {"Unexpected closing brace at position 0.",
          "Unclosed brace \u2014 1 opening brace(s) without matching close."}},
        {"{a}}", {"Unexpected closing brace at position 3.", "Unknown placeholder: {a}"}},
        {"{name", {"Unclosed brace \u2014 1 opening brace(s) without matching close."}},
        {"{if:contains:{name}:copy:Copy of {name}:{name}}", {}},
        {"{Name}{ext}", {"Unknown placeholder: {Name}"}},
        {"{$12} {pad:2:{meta:track}}", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(templateProblems(QString::fromUtf8(c.templ)), c.problems) << c.templ;
    for (const char* yes : {"name", "EXT", "counter", "counter:3:1", "$1", "$12", "meta:x", "pad:2"})
        EXPECT_TRUE(isKnownTemplatePlaceholder(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"Name", "$", "$1a", " name ", "year", "ext "})
        EXPECT_FALSE(isKnownTemplatePlaceholder(QString::fromUtf8(no))) << no;
}

TEST(RuleTexts, CheckLines)
{
    EXPECT_FALSE(checkResultLine(QString(), CheckKind::regex).has_value());
    EXPECT_EQ(checkResultLine(QStringLiteral("(\\w+)_(\\d+)"), CheckKind::regex),
              (CheckLine{QStringLiteral("Valid regex"), NoticeSeverity::Success}));
    EXPECT_EQ(checkResultLine(QStringLiteral("("), CheckKind::regex)->severity, NoticeSeverity::Error);
    EXPECT_EQ(checkResultLine(QString(1001, QLatin1Char('a')), CheckKind::regex),
              (CheckLine{QStringLiteral("Pattern too long (max 1000 characters)"), NoticeSeverity::Error}));
    const auto risky = checkResultLine(QStringLiteral("(a+)+$"), CheckKind::regex);
    ASSERT_TRUE(risky.has_value());
    EXPECT_EQ(risky->severity, NoticeSeverity::Warning);
    EXPECT_TRUE(risky->text.startsWith(QLatin1String("Warning:")));
    EXPECT_EQ(checkResultLine(QStringLiteral("{}"), CheckKind::templateText)->text, "Valid template");
    EXPECT_EQ(checkResultLine(QStringLiteral("{x}{y}"), CheckKind::templateText),
              (CheckLine{QStringLiteral("Unknown placeholder: {x}; Unknown placeholder: {y}"), NoticeSeverity::Error}));
}

TEST(RuleTexts, SummariesAndLabels)
{
    RenameRule r;
    EXPECT_EQ(ruleSummary(r), "(empty pattern)");
    r.pattern = QStringLiteral("a");
    EXPECT_EQ(ruleSummary(r), "a \u2192 (empty)");
    r.type = RenameRuleType::rearrange;
    EXPECT_EQ(ruleSummary(r), "a \u2192 ");
    r.type = RenameRuleType::caseTransform;
    EXPECT_EQ(ruleSummary(r), "lower");
    r.type = RenameRuleType::insert;
    r.position = -4;
    r.replacement = QStringLiteral("_v2");
    EXPECT_EQ(ruleSummary(r), "pos -4: \"_v2\"");
    r.type = RenameRuleType::remove;
    r.count = 3;
    EXPECT_EQ(ruleSummary(r), "pos -4, count 3");
    r.type = RenameRuleType::counter;
    r.replacement.clear();
    EXPECT_EQ(ruleSummary(r), "(empty template)");

    RenameRule c;
    EXPECT_EQ(describeRuleCondition(c), "");
    c.condition = QStringLiteral("{meta:resolution}");
    c.conditionNegate = true;
    EXPECT_EQ(describeRuleCondition(c), "NOT if {meta:resolution} exists");
    c.conditionNegate = false;
    c.conditionValue = QStringLiteral("\\d+");
    const QList<QPair<const char*, const char*>> ops = {{"eq", "if {meta:resolution} == \\d+"},
                                                        {"neq", "if {meta:resolution} != \\d+"},
                                                        {"contains", "if {meta:resolution} contains \"\\d+\""},
                                                        {"startsWith", "if {meta:resolution} starts with \"\\d+\""},
                                                        {"endsWith", "if {meta:resolution} ends with \"\\d+\""},
                                                        {"matches", "if {meta:resolution} matches /\\d+/"},
                                                        {"gt", "if {meta:resolution} > \\d+"},
                                                        {"gte", "if {meta:resolution} >= \\d+"},
                                                        {"lt", "if {meta:resolution} < \\d+"},
                                                        {"lte", "if {meta:resolution} <= \\d+"},
                                                        {"weird", "if {meta:resolution}"}};
    for (const auto& [op, text] : ops) {
        c.conditionOperator = QString::fromUtf8(op);
        EXPECT_EQ(describeRuleCondition(c), QString::fromUtf8(text)) << op;
    }
    EXPECT_EQ(ruleTypeLabel(RenameRuleType::insert), "Insert at position");
    EXPECT_EQ(conditionOperatorLabels(QStringLiteral("gte")), ">= (greater or equal)");
    EXPECT_EQ(conditionOperatorLabels(QStringLiteral("odd")), "odd");
    EXPECT_EQ(quickConditions().size(), 12);
    EXPECT_EQ(conditionOperators().size(), 11);
}

TEST(ProfileDraft, BuildsTheProfileFromTheFields)
{
    EXPECT_EQ(parseExtensionFilterText(QStringLiteral("mkv, .MP4,, ")), (QStringList{".mkv", ".MP4"}));
    EXPECT_EQ(parseExtensionFilterText(QString()), QStringList{"*"});
    EXPECT_EQ(parseExtensionFilterText(QStringLiteral(",,,")), QStringList{"*"});
    EXPECT_EQ(parseExtensionFilterText(QStringLiteral("*, mkv")), (QStringList{"*", ".mkv"}));

    ProfileDraft fresh;
    EXPECT_TRUE(fresh.isNew());
    EXPECT_EQ(fresh.extensionFilterText, "*");
    fresh.name = QStringLiteral("   ");
    EXPECT_FALSE(fresh.canSave());
    fresh.name = QStringLiteral("  Mine  ");
    EXPECT_TRUE(fresh.canSave());
    fresh.extensionFilterText = QStringLiteral("mkv, .MP4,, ");
    const RenameProfile built = fresh.buildProfile();
    EXPECT_EQ(built.name, "Mine");
    EXPECT_EQ(built.id, 0);
    EXPECT_EQ(built.extensionFilters, "[\".mkv\",\".MP4\"]");

    RenameProfile stored;
    stored.id = 7;
    stored.name = QStringLiteral("Stored");
    stored.autoApply = true;
    stored.setExtensionFilters({QStringLiteral(".mkv"), QStringLiteral(".mp4")});
    RenameRule rule;
    rule.pattern = QStringLiteral(" ");
    rule.replacement = QStringLiteral("_");
    stored.setRules({rule});
    const RenameProfile before = stored;
    ProfileDraft edit(stored);
    EXPECT_EQ(edit.extensionFilterText, ".mkv, .mp4");
    EXPECT_EQ(edit.rules.size(), 1);
    edit.addRule();
    edit.rules[1].pattern = QStringLiteral("x");
    edit.testText = QStringLiteral("  a b.mkv  \n\nc x.mkv");
    edit.runTest();
    EXPECT_EQ(edit.testOutput, "a b.mkv  \u2192  a_b.mkv\nc x.mkv  \u2192  c_.mkv");
    EXPECT_EQ(stored, before);  // the profile given is never changed
    const RenameProfile saved = edit.buildProfile();
    EXPECT_EQ(saved.id, 7);
    EXPECT_TRUE(saved.autoApply);
    EXPECT_EQ(saved.rules().size(), 2);

    edit.testText = QStringLiteral("\n  \n");
    edit.runTest();
    EXPECT_EQ(edit.testOutput, "a b.mkv  \u2192  a_b.mkv\nc x.mkv  \u2192  c_.mkv");

    RenameProfile broken;
    broken.rulesJson = QStringLiteral("not json");
    EXPECT_TRUE(ProfileDraft(broken).rules.isEmpty());
}

TEST(ProfileDraft, ListOperations)
{
    ProfileDraft d;
    d.addRule();
    EXPECT_EQ(d.expanded, 0);
    d.rules[0].pattern = QStringLiteral("one");
    d.addRule();
    d.rules[1].pattern = QStringLiteral("two");
    d.addRule();
    d.rules[2].pattern = QStringLiteral("three");
    d.rules[0].destinationTemplate = QStringLiteral("{parent}/x/");
    d.duplicateRule(0);
    ASSERT_EQ(d.rules.size(), 4);
    EXPECT_EQ(d.rules[1], d.rules[0]);
    EXPECT_EQ(d.expanded, 1);
    d.removeRule(1);
    EXPECT_FALSE(d.expanded.has_value());
    d.moveDown(0);
    EXPECT_EQ(d.rules[1].pattern, "one");
    EXPECT_EQ(d.expanded, 1);
    d.moveUp(1);
    EXPECT_EQ(d.rules[0].pattern, "one");
    EXPECT_EQ(d.expanded, 0);
    d.insertRule(1);
    EXPECT_EQ(d.rules[1], defaultRenameRule());
    EXPECT_EQ(d.expanded, 1);
    d.toggleCard(1);
    EXPECT_FALSE(d.expanded.has_value());
    d.toggleCard(2);
    EXPECT_EQ(d.expanded, 2);
    d.toggleEnabled(2);
    EXPECT_FALSE(d.rules[2].enabled);
    // All rules disabled: the name is unchanged.
    for (auto& r : d.rules)
        r.enabled = false;
    d.name = QStringLiteral("n");
    EXPECT_EQ(applyRenameProfile(d.buildProfile(), QStringLiteral("one two.mkv")), "one two.mkv");
}

TEST(RegexTester, Evaluation)
{
    RegexTesterInput in;
    EXPECT_TRUE(evaluateRegexTester(in).lines.isEmpty());
    in.pattern = QStringLiteral("a");
    EXPECT_TRUE(evaluateRegexTester(in).lines.isEmpty());
    in.testStrings = QStringLiteral("banana\n\nxyz");
    auto out = evaluateRegexTester(in);
    ASSERT_EQ(out.lines.size(), 3);
    EXPECT_EQ(out.matchCount, 3);
    EXPECT_EQ(out.matchingLines, 1);
    EXPECT_EQ(out.lines[0].matches[0].start, 1);
    EXPECT_EQ(out.lines[0].matches[0].end, 2);
    EXPECT_FALSE(out.lines[0].replaced.has_value());
    EXPECT_EQ(regexTesterCountLine(out.matchCount, out.matchingLines), "3 matches in 1 line");
    EXPECT_EQ(regexTesterCountLine(1, 1), "1 match in 1 line");
    EXPECT_EQ(regexTesterCountLine(0, 0), "0 matches in 0 lines");

    in.pattern = QStringLiteral("(a)(x)?");
    in.replacement = QStringLiteral("$1");
    in.caseSensitive = false;
    in.testStrings = QStringLiteral("bAnana");
    out = evaluateRegexTester(in);
    ASSERT_EQ(out.lines[0].matches.size(), 3);
    EXPECT_EQ(out.lines[0].matches[0].groups[1], "A");
    EXPECT_TRUE(out.lines[0].matches[0].groups[2].isNull());
    EXPECT_EQ(out.lines[0].replaced, "b$1n$1n$1");  // taken literally

    in.pattern = QString(1001, QLatin1Char('a'));
    out = evaluateRegexTester(in);
    EXPECT_EQ(out.error, "Pattern too long (max 1000 characters)");
    in.pattern = QStringLiteral("(");
    out = evaluateRegexTester(in);
    EXPECT_TRUE(out.error.has_value());
    EXPECT_TRUE(out.lines.isEmpty());
    EXPECT_EQ(out.matchCount, 0);

    in.pattern = QStringLiteral("(a+)+$");
    in.replacement.clear();
    in.testStrings = QString(40, QLatin1Char('a')) + QLatin1Char('b');
    QElapsedTimer t;
    t.start();
    out = evaluateRegexTester(in);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(out.error.has_value());
    ASSERT_TRUE(out.warning.has_value());
    EXPECT_EQ(out.matchCount, 0);

    // A PCRE pattern that compiles once rewritten runs as rewritten, and the
    // warning names every rewrite; a backtracking risk comes first.
    in.pattern = QStringLiteral("\\A(?P<n>a)(?i)");
    in.testStrings = QStringLiteral("ab");
    out = evaluateRegexTester(in);
    EXPECT_FALSE(out.error.has_value());
    EXPECT_EQ(out.matchCount, 1);
    EXPECT_EQ(out.warning, QStringLiteral("Auto-translated PCRE → ECMAScript: PCRE named group (?P<name>) converted to "
                                          "ECMAScript (?<name>). PCRE \\A anchor converted to ^. Inline flags (?i) "
                                          "removed. Apply case-insensitive or multiline settings via the toggle "
                                          "switches instead"));
    in.pattern = QStringLiteral("(?P<n>a+)+$");
    out = evaluateRegexTester(in);
    ASSERT_TRUE(out.warning.has_value());
    const QStringList parts = out.warning->split(QLatin1Char('\n'));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], regexBacktrackingWarning(in.pattern));
    EXPECT_TRUE(parts[1].startsWith(QStringLiteral("Auto-translated PCRE → ECMAScript: PCRE named group")));

    // A line the pattern gives up on is named, not shown as a plain "no match".
    in.pattern = QStringLiteral("(?:a|.){0,20}$");
    in.testStrings = QString(40, QLatin1Char('a')) + QStringLiteral("\naaa\n") + QString(50, QLatin1Char('a'));
    out = evaluateRegexTester(in);
    EXPECT_TRUE(out.hitLimit);
    ASSERT_TRUE(out.warning.has_value());
    EXPECT_TRUE(out.warning->startsWith(
        QStringLiteral("Matching gave up on 2 lines: the pattern is too costly there, so a rule leaves such names "
                       "unchanged (shown as no match)\n")))
        << out.warning->toStdString();
    EXPECT_TRUE(out.warning->contains(regexCostWarning(in.pattern)));
    EXPECT_EQ(out.matchingLines, 1);

    EXPECT_EQ(trackRecordSampleText({QStringLiteral("a"), QStringLiteral("b")}), "a\nb");
    QStringList many;
    for (int i = 0; i < 350; ++i)
        many.append(QString::number(i));
    EXPECT_EQ(trackRecordSampleText(many).split('\n').size(), 200);
}

TEST(RegexTester, RunnerDeliversOnlyTheNewestInput)
{
    RegexTesterRunner runner;
    QSignalSpy spy(&runner, &RegexTesterRunner::evaluated);
    RegexTesterInput slow;
    slow.pattern = QStringLiteral("(a+)+$");
    slow.testStrings = (QString(30, QLatin1Char('a')) + QStringLiteral("b\n")).repeated(50);
    runner.evaluate(slow);
    RegexTesterInput quick;
    quick.pattern = QStringLiteral("b");
    quick.testStrings = QStringLiteral("abc");
    runner.evaluate(quick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.isBusy(); }, 30000));
    ASSERT_EQ(spy.size(), 1);
    const auto outcome = spy.at(0).at(0).value<RegexTesterOutcome>();
    EXPECT_EQ(outcome.matchCount, 1);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "naming/rules/RuleEnums.h"
#include "tests/naming/NamingTestPrint.h"

#include "naming/rules/RenameProfile.h"
#include "naming/rules/RuleChecks.h"

using namespace pel;

TEST(RuleChecks, PatternChecks)
{
    const QString nested = QStringLiteral("Warning: nested quantifiers can cause catastrophic backtracking");
    const QString overlap =
        QStringLiteral("Warning: overlapping alternatives with quantifier can cause exponential matching");
    const QString multi = QStringLiteral("Warning: multiple .* in a pattern can be very slow on long inputs");
    struct Case {
        QString pattern;
        QString expected;
    };
    const Case cases[] = {
        {QString(1000, QLatin1Char('a')), QString()},
        {QString(1001, QLatin1Char('a')), QStringLiteral("Pattern too long (max 1000 characters)")},
        {QStringLiteral("(ab"), QStringLiteral("Invalid regex pattern")},
        {QStringLiteral("(a+)+"), nested},
        {QStringLiteral("(ab|abc)+"), overlap},
        {QStringLiteral("(ab|cd)+"), QString()},
        {QStringLiteral("(a|)+"), overlap},
        {QStringLiteral("(x)+(ab|abc)+"), QString()},
        {QStringLiteral("(.*)+"), nested},
        {QStringLiteral("(a.*b)*"), nested},
        {QStringLiteral("(a.*b){2}"), nested},
        {QStringLiteral("a.*b.*c.*"), multi},
        {QStringLiteral("a.*b.*"), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkRulePattern(c.pattern), c.expected) << c.pattern.left(20).toStdString();
        EXPECT_EQ(patternPassesGate(c.pattern), c.expected.isNull()) << c.pattern.left(20).toStdString();
    }
    EXPECT_EQ(regexBacktrackingWarning(QStringLiteral("(ab.*)(c)+")), QString());
    EXPECT_EQ(regexBacktrackingWarning(QStringLiteral("(a.*)+")), nested);
}

// Patterns whose cost explodes with the name's length, which the shape
// heuristics miss, are caught by trying them on long names; ordinary ones pass.
TEST(RuleChecks, PatternsTooCostlyOnLongNames)
{
    const QString costly = QStringLiteral(
        "Warning: this pattern's matching cost explodes with the name's length; it gives up on long names (no "
        "change is made to them)");
    struct Case {
        const char* pattern;
        bool flagged;
    } cases[] = {
        {"(?:a|.){0,20}$", true},
        {"(?:\\w|\\d){0,25}x", true},
        {"(?P<n>[a-z]|.){0,22}$", true},  // as the rule will run it, translated
        {"^(.+?)[ .]+-[ .]+(.+)$", false},
        {"^(.*?)[. _-]*(\\d{3,4}p).*$", false},
        {"(.+)\\.(19|20)\\d{2}\\.(.+)", false},
        {"\\s+", false},
        {"^\\[(.*?)\\]\\s*(.*)$", false},
        {"[._]+", false},
        {"\\b(\\d{3,4}p)\\b", false},
        {"^(.+?)[. ](\\d{4})[. ]", false},
        {"S(\\d{1,2})E(\\d{1,3})", false},
        {"a.*b.*", false},
        // A match at every character, each with a named group: cheap, and not flagged.
        {"(?<show>.+?)", false},
    };
    for (const Case& c : cases) {
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(regexCostWarning(pattern), c.flagged ? costly : QString()) << c.pattern;
        EXPECT_EQ(patternPassesGate(pattern), !c.flagged) << c.pattern;
    }

    // On saving or importing, the rule is flagged with a warning and not kept.
    RenameRule r;
    r.pattern = QStringLiteral("(?:a|.){0,20}$");
    QList<RuleIssue> issues;
    RenameProfileValidator::validateRule(QStringLiteral("P"), 0, r, issues);
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues.first().severity, RuleImportSeverity::warning);
    EXPECT_EQ(issues.first().message, costly);
    EXPECT_EQ(RenameRule::fromJson(r.toJson()).pattern, QString());
}

TEST(RuleChecks, DestinationTemplates)
{
    const QString reserved =
        QStringLiteral("destination template contains a Windows reserved name (CON, PRN, NUL, COM*, LPT*)");
    struct Case {
        QString templ;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("Shows/a..b"), QString()},
        {QStringLiteral("Shows/../x"), QStringLiteral("destination template contains parent traversal (..)")},
        {QStringLiteral("..\\x"), QStringLiteral("destination template contains parent traversal (..)")},
        {QStringLiteral("C:\\x"), QStringLiteral("destination template uses an absolute Windows path")},
        {QStringLiteral("C:/x"), QStringLiteral("destination template uses an absolute Windows path")},
        {QStringLiteral("/x"), QStringLiteral("destination template uses an absolute path")},
        {QStringLiteral("\\x"), QStringLiteral("destination template uses an absolute path")},
        {QStringLiteral("a/con.txt"), reserved},
        {QStringLiteral("Lpt1"), reserved},
        {QStringLiteral("COM0"), QString()},
        {QStringLiteral("a:b/c"),
         QStringLiteral("destination template contains a colon in a path segment (NTFS alternate data stream marker)")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
         QStringLiteral("destination template contains a null byte")},
        {QStringLiteral("a\x01"), QStringLiteral("destination template contains control characters")},
        {QStringLiteral("a\tb"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkDestinationTemplate(c.templ), c.expected) << c.templ.toStdString();
}

TEST(RuleChecks, ValidateRulesAndProfiles)
{
    // Rules built in code (the editor) are checked as they are.
    RenameRule badRearrange;
    badRearrange.type = RenameRuleType::rearrange;
    badRearrange.pattern = QStringLiteral("(ab");
    RenameRule absolute;
    absolute.type = RenameRuleType::template_;
    absolute.destinationTemplate = QStringLiteral("/etc");
    RenameRule nestedRearrange;
    nestedRearrange.type = RenameRuleType::rearrange;
    nestedRearrange.pattern = QStringLiteral("(a+)+");
    RenameRule matchesValue;
    matchesValue.conditionOperator = QStringLiteral("matches");
    matchesValue.conditionValue = QStringLiteral("[");
    matchesValue.fileFilter = QString(1001, QLatin1Char('x'));

    QList<RuleIssue> issues;
    RenameProfileValidator::validateRule(QStringLiteral("P"), 0, badRearrange, issues);
    RenameProfileValidator::validateRule(QStringLiteral("P"), 1, absolute, issues);
    RenameProfileValidator::validateRule(QStringLiteral("P"), 2, nestedRearrange, issues);
    RenameProfileValidator::validateRule(QStringLiteral("P"), 3, matchesValue, issues);
    ASSERT_EQ(issues.size(), 5);
    EXPECT_EQ(issues[0].toString(), QStringLiteral("[ERROR] \"P\" rule #1 (pattern): Invalid regex pattern"));
    EXPECT_EQ(
        issues[1].toString(),
        QStringLiteral("[ERROR] \"P\" rule #2 (destinationTemplate): destination template uses an absolute path"));
    EXPECT_EQ(issues[2].severity, RuleImportSeverity::warning);
    EXPECT_EQ(issues[2].toString(), QStringLiteral("[WARN] \"P\" rule #3 (pattern): Warning: nested quantifiers can "
                                                   "cause catastrophic backtracking"));
    EXPECT_EQ(issues[3].field, QStringLiteral("fileFilter"));
    EXPECT_EQ(issues[3].severity, RuleImportSeverity::error);
    EXPECT_EQ(issues[4].field, QStringLiteral("conditionValue"));

    // Stored rules pass the reading gate first: the faulty patterns are already
    // empty, so only the destination template remains to report.
    RenameProfile stored;
    stored.name = QStringLiteral("Stored");
    stored.setRules({badRearrange, absolute});
    const ProfileCheckReport report = RenameProfileValidator::validateProfile(stored);
    ASSERT_EQ(report.size(), 1);
    EXPECT_EQ(report[0].ruleIndex, 1);
    EXPECT_EQ(report[0].field, QStringLiteral("destinationTemplate"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include "naming/rules/RenameRule.h"
#include "naming/rules/RuleEnums.h"

namespace pel {

struct RenameProfile;

constexpr qsizetype kMaxRulePatternLength = 1000;

// Nothing (null QString) when the pattern is empty or fine, else the message.
QString checkRulePattern(const QString& pattern);
// Heuristics for patterns prone to catastrophic backtracking, then the
// pattern's trial on long names (regexCostWarning).
QString regexBacktrackingWarning(const QString& pattern);
// The pattern tried on long generated names under the regex budget: a warning
// when it gives up on any, as it then would on real names.
QString regexCostWarning(const QString& pattern);
QString checkDestinationTemplate(const QString& templ);

// The one gate every stored or typed user pattern passes before it may run: not
// longer than 1000, compiles, and draws no backtracking warning. An empty pattern
// passes.
bool patternPassesGate(const QString& pattern);

struct RuleIssue {
    RuleImportSeverity severity = RuleImportSeverity::error;
    QString profileName;
    int ruleIndex = 0;
    QString field;
    QString message;

    // [ERROR] "Name" rule #1 (pattern): message
    QString toString() const;
    bool operator==(const RuleIssue&) const = default;
};

using ProfileCheckReport = QList<RuleIssue>;

class RenameProfileValidator {
public:
    static ProfileCheckReport validateProfile(const RenameProfile& profile);
    static void validateRule(const QString& profileName, int ruleIndex, const RenameRule& rule,
                             QList<RuleIssue>& issues);
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "core/types/NamingEnums.h"
#include "naming/patterns/PatternEnums.h"
#include "naming/rules/RenameRule.h"
#include "naming/rules/RuleEnums.h"

namespace pel {

// A rule proposed by a pattern tool or Pattern Assist, with the rules that
// follow it in a multi-step suggestion.
struct PatternSuggestion {
    QString label;
    RenameRule rule;
    std::optional<QList<RenameRule>> followingRules;
    double confidence = 0;
    QString source;
    std::optional<PatternCategory> category;

    // The rule followed by its following rules, in order.
    QList<RenameRule> steps() const;
    bool operator==(const PatternSuggestion&) const = default;
};

// Highest confidence first; equal ones keep their order.
void sortByConfidence(QList<PatternSuggestion>& suggestions);

// A rule with the defaults except the fields given.
RenameRule makeRule(RenameRuleType type, RenameRuleScope scope, const QString& pattern, const QString& replacement);

}  // namespace pel

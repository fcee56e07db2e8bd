// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The editor's one-line texts of rules: checks shown under fields, summaries
// on card headers and the display texts of types and operators. None of them
// blocks saving.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/types/NoticeSeverity.h"
#include "naming/rules/RenameRule.h"
#include "naming/rules/RuleEnums.h"

namespace pel {

QStringList templateProblems(const QString& templ);
bool isKnownTemplatePlaceholder(const QString& inner);

struct CheckLine {
    QString text;
    NoticeSeverity severity = NoticeSeverity::Success;
    bool operator==(const CheckLine&) const = default;
};
enum class CheckKind { regex, templateText };
std::optional<CheckLine> checkResultLine(const QString& text, CheckKind kind);

QString describeRuleCondition(const RenameRule& rule);
QString ruleSummary(const RenameRule& rule);
QString ruleTypeLabel(RenameRuleType type);
// The text of an operator; a value outside the eleven is shown as itself.
QString conditionOperatorLabels(const QString& op);
// The eleven operators in selector order.
const QStringList& conditionOperators();

// The rule "Add rule" and "Insert rule here" create.
RenameRule defaultRenameRule();

struct QuickCondition {
    QString label;
    QString condition;
    QString op;
    QString value;
};
const QList<QuickCondition>& quickConditions();

// Case modes of a caseTransform rule: value and text.
const QList<QPair<QString, QString>>& caseModes();

}  // namespace pel

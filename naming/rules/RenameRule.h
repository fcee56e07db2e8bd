// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "core/json/Json.h"

#include <optional>
#include <stdexcept>

#include "core/types/NamingEnums.h"
#include "naming/rules/RuleEnums.h"

namespace pel {

QString renameRuleTypeName(RenameRuleType type);
std::optional<RenameRuleType> parseRenameRuleType(const QString& name);
QList<RenameRuleType> allRenameRuleTypes();
QString renameRuleScopeName(RenameRuleScope scope);
std::optional<RenameRuleScope> parseRenameRuleScope(const QString& name);

// A rule field of the wrong JSON type (a flag that is not a boolean, a number that
// is not an integer). Readers of a whole list turn it into an empty list; an import
// lets it end the import.
class RenameRuleFormatError : public std::runtime_error {
public:
    explicit RenameRuleFormatError(const QString& message);
    QString message() const { return QString::fromStdString(what()); }
};

// One rename rule; a value type.
struct RenameRule {
    RenameRuleType type = RenameRuleType::regexReplace;
    QString pattern;
    QString replacement;
    RenameRuleScope scope = RenameRuleScope::filenameOnly;
    bool enabled = true;
    bool caseSensitive = true;
    bool firstMatchOnly = false;
    QString fileFilter;
    int position = 0;
    int count = 0;
    QString destinationTemplate;
    QString condition;
    QString conditionOperator = QStringLiteral("truthy");
    QString conditionValue;
    bool conditionNegate = false;

    bool operator==(const RenameRule&) const = default;

    // Sparse form: the five main keys always, the others only when not default.
    Json toJson() const;
    // Cleans texts, applies the length limits and empties patterns that fail the
    // pattern gate. Throws RenameRuleFormatError for a flag or number of the wrong
    // JSON type.
    static RenameRule fromJson(const Json& json);
    // Lenient reader of a suggested rule: no cleaning, limits or pattern checks.
    static RenameRule fromSuggestionJson(const Json& json);

    // The new file name by this rule. Never fails: anything that goes wrong gives
    // the name back unchanged.
    QString apply(const QString& fileName, qint64 counter = 1, const std::optional<QDateTime>& fileDate = {},
                  const std::optional<QString>& filePath = {}) const;

private:
    QString applyEnabled(const QString& fileName, qint64 counter, const std::optional<QDateTime>& fileDate,
                         const std::optional<QString>& filePath) const;
};

// Compact JSON text of the rules, in order.
QString encodeRenameRules(const QList<RenameRule>& rules);

// Removes control (other than tab, LF, CR), zero-width and direction characters
// and keeps at most maxCodePoints code points; no trimming.
QString clampRuleText(const QString& text, int maxCodePoints);

// The first match of the rule's pattern replaced by its replacement, in which {N}
// and {$N} stand for group N. Compiled without dialect translation.
QString applyRearrangeRule(const RenameRule& rule, const QString& text);

// The guarded regexReplace of one text (window of 4096, time log, dialect translation).
QString guardedRegexReplace(const RenameRule& rule, const QString& text, qint64 counter, const QString& extension,
                            const std::optional<QDateTime>& fileDate, const std::optional<QString>& filePath);

// Applies the rules in order, each to the result of the one before.
QString applyRenameRules(const QList<RenameRule>& rules, const QString& fileName, qint64 counter = 1,
                         const std::optional<QString>& filePath = {}, const std::optional<QDateTime>& fileDate = {});

// Splits a file name at its last dot (unless that dot is its first character):
// stem and extension with the dot (empty when none).
std::pair<QString, QString> splitFileExtension(const QString& fileName);

}  // namespace pel

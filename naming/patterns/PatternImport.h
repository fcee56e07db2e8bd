// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "naming/patterns/PatternSuggestion.h"

namespace pel {

// A pattern pasted from another renaming tool: a rule or a message, never both.
struct PatternImportResult {
    std::optional<RenameRule> rule;
    std::optional<QString> message;
    QString source = QStringLiteral("imported");
};

PatternImportResult importPattern(const QString& pasted);
// "$1" and "\1" (digits 1 to 9) become "{$1}".
QString convertGroupReferences(const QString& replacement);
// Simpler rules and advice for a complex expression; never empty.
QList<PatternSuggestion> flattenRegex(const QString& expression);

}  // namespace pel

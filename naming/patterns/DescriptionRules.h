// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include "naming/patterns/PatternSuggestion.h"

namespace pel {

// Phrase suggestions first, then the library's best keyword matches; empty for a blank text.
QList<PatternSuggestion> suggestFromDescription(const QString& description);
// At most one suggestion per phrase kind, for a lower-cased description.
QList<PatternSuggestion> parseDescriptionPhrases(const QString& lowerDescription);

}  // namespace pel

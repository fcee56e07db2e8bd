// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "naming/patterns/PatternSuggestion.h"

namespace pel {

// (before, after), both trimmed and non-empty.
using RenameExample = QPair<QString, QString>;

// Rules that would turn the befores into the afters; empty only for no examples.
QList<PatternSuggestion> suggestFromExamples(const QList<RenameExample>& examples);
// The structural detectors: swap, replace, move, insert, remove.
QList<PatternSuggestion> compareExamples(const QList<RenameExample>& examples);

}  // namespace pel

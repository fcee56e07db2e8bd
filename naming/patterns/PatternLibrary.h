// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "naming/patterns/PatternSuggestion.h"
#include "naming/patterns/PatternEnums.h"

namespace pel {

struct PatternLibraryEntry {
    PatternCategory category = PatternCategory::general;
    QStringList keywords;
    QString name;
    RenameRule rule;
    // Needs values the rename engine never has (metadata, a year): shown, never applied.
    bool needsMetadata = false;
};

QString patternCategoryLabel(PatternCategory category);
QString patternCategoryDescription(PatternCategory category);

namespace PatternLibrary {

// The 34 ready-made patterns, built once and shared read-only.
const QList<PatternLibraryEntry>& entries();
// Suggestions of one category, in library order (confidence 0.9, source "local").
QList<PatternSuggestion> forCategory(PatternCategory category);
// At most five suggestions, best first, for a description already in lower case.
QList<PatternSuggestion> rankByKeywords(const QString& lowerDescription);

}  // namespace PatternLibrary

}  // namespace pel

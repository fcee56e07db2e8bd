// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns a rename recipe into a new name per chosen file, with a file-name
// sanitiser of its own, and checks the names against each other and the
// folders' listings. Pure: the facts are read once, outside.

#include "naming/recipes/RenameRecipe.h"
#include "naming/recipes/RecipeEnums.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace pel::recipes {

struct RecipeFileFact {
    QString path;
    std::optional<qint64> id;
    std::optional<QDateTime> modified;
    std::optional<QDateTime> taken;
};

struct RecipeRenderResult {
    QString name;
    bool cleaned = false;
    bool missingValue = false;
};

using pel::RecipeIssue;
QString recipeIssueText(RecipeIssue issue);

struct RecipePreviewRow {
    RecipeFileFact facts;
    QString newName;
    QList<RecipeIssue> issues;  // in the order they were added
};

struct SanitizedName {
    QString text;
    bool changed = false;
};

RecipeRenderResult renderRecipeName(const RenameRecipe& recipe, int index, const RecipeFileFact& facts,
                                    const QDateTime& now);
QList<RecipePreviewRow> buildRecipePreview(const RenameRecipe& recipe, const QList<RecipeFileFact>& files,
                                           const QSet<QString>& existingPaths, const QDateTime& now);
SanitizedName sanitizeRecipeFileName(const QString& text, int cap = 200);
SanitizedName replaceUnsafeNameChars(const QString& text);
QString tidyRecipeFileName(const QString& text, int cap);
QString formatRecipeDate(RecipeDateFormat format, const QDateTime& time);
QString pickNamePart(const QString& name, const RecipePartToken& part);
bool recipeBlocksRename(const RecipePreviewRow& row);

}  // namespace pel::recipes

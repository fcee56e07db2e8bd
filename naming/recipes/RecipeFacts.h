// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Custom rename dialog reads outside itself: the chosen files' times
// and their folders' listings (once, off the interface thread), the recipe
// used last time, and recipe texts from files.

#include "core/settings/PreferenceKey.h"
#include "naming/recipes/RecipeBuilder.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

namespace pel {
class PreferencesAccess;
}

namespace pel::recipes {

inline constexpr TextPreference kRenameRecipeLastKey{"rename_recipe_last"};
inline const QString kRecipeTooLarge = QStringLiteral("This file is too large to be a rename recipe.");
inline constexpr qsizetype kMaxRecipeTextLength = 65536;

// A chosen Sortbay row: its queue item id and the file's path.
struct RecipeRow {
    qint64 id = 0;
    QString path;
};

// The recipe of a text, or the reader's error.
RecipeImportResult decodeRenameRecipeText(const QString& text);

// The chosen files' facts, in their order, and every entry of their folders.
// Blocking: runs on a pool thread through `RecipeFacts`.
RecipeFactsResult readRecipeFacts(const QList<RecipeRow>& rows);
QCoro::Task<RecipeFactsResult> RecipeFacts(QList<RecipeRow> rows);

// The remembered recipe when one is stored and readable; a failure is logged.
std::optional<RenameRecipe> lastRecipe(const PreferencesAccess* preferences);
QCoro::Task<> rememberLastRecipe(PreferencesAccess* preferences, RenameRecipe recipe);

// Starts from the builder's recipe, takes the remembered one when readable,
// waits for the facts (`load`, else `RecipeFacts`) and hands both over
// while the builder still exists.
using RecipeFactsLoader = std::function<QCoro::Task<RecipeFactsResult>(QList<RecipeRow> rows)>;
QCoro::Task<> loadLastRecipeAndFacts(QPointer<RecipeBuilder> builder, const PreferencesAccess* preferences,
                                     QList<RecipeRow> rows, RecipeFactsLoader load = {});

}  // namespace pel::recipes

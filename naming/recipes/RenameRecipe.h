// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A rename recipe: a file name built from pieces (text, the current name, a
// part of it, a counter, a date, the extension, a version), with its
// exchange file "pel-rename-recipe" and a reader that never throws.

#include "core/json/Json.h"
#include "core/types/NamingEnums.h"
#include "naming/recipes/RecipeEnums.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace pel::recipes {

using pel::RecipeDateFormat;
using pel::RecipeDateSource;

struct RecipeTextToken {
    QString v;
    bool operator==(const RecipeTextToken&) const = default;
};
struct RecipeNameToken {
    bool operator==(const RecipeNameToken&) const = default;
};
struct RecipePartToken {
    QString sep = QStringLiteral("_");
    int n = 1;
    bool end = false;
    bool operator==(const RecipePartToken&) const = default;
};
struct RecipeCounterToken {
    int start = 1;
    int step = 1;
    int digits = 3;
    bool operator==(const RecipeCounterToken&) const = default;
};
struct RecipeDateToken {
    RecipeDateSource src = RecipeDateSource::taken;
    RecipeDateFormat fmt = RecipeDateFormat::date;
    bool operator==(const RecipeDateToken&) const = default;
};
struct RecipeExtToken {
    bool operator==(const RecipeExtToken&) const = default;
};
struct RecipeVersionToken {
    QString pre = QStringLiteral("v");
    int n = 1;
    bool operator==(const RecipeVersionToken&) const = default;
};

using RecipeToken = std::variant<RecipeTextToken, RecipeNameToken, RecipePartToken, RecipeCounterToken, RecipeDateToken,
                                 RecipeExtToken, RecipeVersionToken>;

inline constexpr int kMaxRecipeTokens = 24;
inline constexpr int kMaxRecipeNameLength = 60;

QString recipeTokenTitle(const RecipeToken& token);
Json recipeTokenToJson(const RecipeToken& token);
// The piece of a JSON object, or none when it is not a valid piece.
std::optional<RecipeToken> decodeRecipeToken(const Json& json);
// A text value cleaned of control and invisible characters and cut to `n`
// code points, blanks kept; none for any other kind of value.
std::optional<QString> clampRecipeText(const Json& value, int n);

QString recipeDateSourceName(RecipeDateSource source);
QString recipeDateSourceLabel(RecipeDateSource source);
QString recipeDateFormatName(RecipeDateFormat format);
QList<RecipeDateSource> allRecipeDateSources();
QList<RecipeDateFormat> allRecipeDateFormats();

struct RecipeImportResult;

struct RenameRecipe {
    QString name;
    QList<RecipeToken> tokens;
    bool operator==(const RenameRecipe&) const = default;

    // The document: schema, version 1, exportedAt (UTC), name, tokens.
    Json toJson() const;
    QString toPrettyJson() const;
    static RecipeImportResult fromJson(const Json& json);
    // The recipe a state that never held another starts with.
    static RenameRecipe example();
};

struct RecipeImportResult {
    std::optional<RenameRecipe> recipe;
    QString error;  // set exactly when `recipe` is not
};

inline const QString kRecipeNotARecipe = QStringLiteral("This file is not a rename recipe.");
inline const QString kRecipeDamaged = QStringLiteral("This recipe is damaged and could not be opened.");
inline const QString kRecipeTooNew =
    QStringLiteral("This recipe was saved by a newer version of PEL. Update PEL to open it.");

}  // namespace pel::recipes

// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/recipes/RenameRecipe.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::recipes;

namespace {

Json document(Json tokens, Json version = 1)
{
    return Json{{"schema", "pel-rename-recipe"}, {"version", version}, {"name", "Trip"}, {"tokens", tokens}};
}

}  // namespace

TEST(RenameRecipeReader, DocumentLevelChecks)
{
    struct Case {
        const char* name;
        Json json;
        QString error;  // empty: read
    };
    Json full = Json::array();
    for (int i = 0; i < 24; ++i)
        full.push_back(Json{{"t", "ext"}});
    Json tooMany = full;
    tooMany.push_back(Json{{"t", "ext"}});
    Json otherSchema = document(Json::array());
    otherSchema["schema"] = "pel-rename-profile";
    Json noSchema = document(Json::array());
    noSchema.erase("schema");
    const QList<Case> cases{
        {"24 pieces", document(full), {}},
        {"25 pieces", document(tooMany), kRecipeDamaged},
        {"version 0", document(Json::array(), 0), kRecipeDamaged},
        {"version as text", document(Json::array(), "1"), kRecipeDamaged},
        {"version 1.5", document(Json::array(), 1.5), kRecipeDamaged},
        {"version 2", document(Json::array(), 2), kRecipeTooNew},
        {"another schema", otherSchema, kRecipeNotARecipe},
        {"no schema", noSchema, kRecipeNotARecipe},
        {"tokens not a list", document(Json::object()), kRecipeDamaged},
        {"not an object", Json::array(), kRecipeNotARecipe},
    };
    for (const Case& c : cases) {
        const RecipeImportResult r = RenameRecipe::fromJson(c.json);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.recipe.has_value(), c.error.isEmpty()) << c.name;
    }
}

TEST(RenameRecipeReader, PieceLimits)
{
    struct Case {
        Json piece;
        bool accepted;
    };
    const QList<Case> cases{
        {Json{{"t", "part"}, {"sep", "_"}, {"n", 50}, {"end", true}}, true},
        {Json{{"t", "part"}, {"sep", "_"}, {"n", 51}, {"end", true}}, false},
        {Json{{"t", "part"}, {"sep", ""}, {"n", 1}, {"end", true}}, false},
        {Json{{"t", "part"}, {"sep", "_"}, {"n", 1}, {"end", "true"}}, false},
        {Json{{"t", "part"}, {"sep", "_"}, {"n", 1}}, false},
        {Json{{"t", "counter"}, {"start", 0}, {"step", 1000}, {"digits", 6}}, true},
        {Json{{"t", "counter"}, {"start", 0}, {"step", 0}, {"digits", 6}}, false},
        {Json{{"t", "counter"}, {"start", 0}, {"step", 1}, {"digits", 7}}, false},
        {Json{{"t", "counter"}, {"start", 1000000}, {"step", 1}, {"digits", 1}}, false},
        {Json{{"t", "counter"}, {"start", 1.5}, {"step", 1}, {"digits", 1}}, false},
        {Json{{"t", "date"}, {"src", "taken"}, {"fmt", "dateHourMinute"}}, true},
        {Json{{"t", "date"}, {"src", "taken"}, {"fmt", "Date"}}, false},
        {Json{{"t", "version"}, {"pre", ""}, {"n", 0}}, true},
        {Json{{"t", "version"}, {"n", 0}}, false},
        {Json{{"t", "version"}, {"pre", "v"}, {"n", 10000}}, false},
        {Json{{"t", "text"}, {"v", ""}}, true},
        {Json{{"t", "text"}, {"v", 3}}, false},
        {Json{{"t", "name"}, {"extra", 1}}, true},
        {Json{{"t", "Name"}}, false},
        {Json{{"v", "x"}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeRecipeToken(c.piece).has_value(), c.accepted) << c.piece.dump();
}

TEST(RenameRecipeReader, CleansTextsAndNames)
{
    const RecipeImportResult r = RenameRecipe::fromJson(
        document(Json::array({Json{{"t", "text"}, {"v", toJsonString(QStringLiteral(" a\u200Bb\u0007 "))}}})));
    ASSERT_TRUE(r.recipe);
    EXPECT_EQ(std::get<RecipeTextToken>(r.recipe->tokens[0]).v, " ab ");

    Json named = document(Json::array());
    named["name"] = toJsonString(QStringLiteral("  ") + QString(78, u'x'));
    EXPECT_EQ(RenameRecipe::fromJson(named).recipe->name, QString(58, u'x'));
    named["name"] = 12;
    EXPECT_EQ(RenameRecipe::fromJson(named).recipe->name, "");
}

TEST(RenameRecipeWriter, RoundTripsAndKeepsKeyOrder)
{
    RenameRecipe recipe = RenameRecipe::example();
    recipe.name = QStringLiteral("Holiday");
    recipe.tokens << RecipeNameToken{} << RecipePartToken{QStringLiteral("-"), 2, true} << RecipeCounterToken{5, 10, 4}
                  << RecipeExtToken{};
    const Json json = recipe.toJson();
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"schema", "version", "exportedAt", "name", "tokens"}));
    EXPECT_EQ(json["tokens"][2].dump(), R"({"t":"date","src":"taken","fmt":"dateHourMinute"})");
    EXPECT_EQ(json["tokens"][6].dump(), R"({"t":"part","sep":"-","n":2,"end":true})");
    const RecipeImportResult back = RenameRecipe::fromJson(Json::parse(recipe.toPrettyJson().toStdString()));
    ASSERT_TRUE(back.recipe);
    EXPECT_EQ(*back.recipe, recipe);
    EXPECT_EQ(recipeTokenTitle(recipe.tokens[2]), "Date taken");
    EXPECT_EQ(recipeTokenTitle(recipe.tokens[5]), "Original name");
}

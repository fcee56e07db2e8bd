// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/recipes/RecipeRender.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::recipes;

namespace {

const QDateTime kTaken(QDate(2026, 8, 4), QTime(18, 30, 12));
const QDateTime kModified(QDate(2025, 1, 2), QTime(3, 4, 5));

RecipeFileFact facts(const QString& path, std::optional<QDateTime> taken = std::nullopt)
{
    return RecipeFileFact{path, 1, kModified, taken};
}

RenameRecipe recipe(QList<RecipeToken> tokens)
{
    return RenameRecipe{{}, std::move(tokens)};
}

RecipeTextToken text(const QString& v)
{
    return RecipeTextToken{v};
}

}  // namespace

TEST(RecipeRender, NamesOfEachPieceAndTheSanitiser)
{
    struct Case {
        const char* name;
        RenameRecipe recipe;
        QString path;
        int index;
        QString expected;
        bool cleaned;
        bool missing;
    };
    const QString photo = QStringLiteral("/p/IMG_0001.jpg");
    const QList<Case> cases{
        {"counter at 0", recipe({text("Holiday "), RecipeCounterToken{1, 1, 3}}), photo, 0, "Holiday 001.jpg", false,
         false},
        {"counter at 9", recipe({text("Holiday "), RecipeCounterToken{1, 1, 3}}), photo, 9, "Holiday 010.jpg", false,
         false},
        {"longer number is not cut", recipe({RecipeCounterToken{100, 1, 2}}), photo, 0, "100.jpg", false, false},
        {"unsafe character", recipe({text("a:b")}), photo, 0, "a_b.jpg", true, false},
        {"reserved device name", recipe({text("CON")}), photo, 0, "_CON.jpg", true, false},
        {"reserved with ext piece", recipe({text("con.txt"), RecipeExtToken{}}), photo, 0, "_con.txt.jpg", true, false},
        {"blanks collapse", recipe({text("  Trip   2026 ")}), photo, 0, "Trip 2026.jpg", false, false},
        {"leading dots go", recipe({text("..."), text("hidden")}), photo, 0, "hidden.jpg", false, false},
        {"ext first loses its dot", recipe({RecipeExtToken{}, text("-copy")}), "/v/clip.mp4", 0, "mp4-copy", false,
         false},
        {"taken on a video uses modified", recipe({RecipeDateToken{RecipeDateSource::taken, RecipeDateFormat::date}}),
         "/v/clip.mp4", 0, "2025-01-02.mp4", false, false},
        {"part out of range", recipe({text("x"), RecipePartToken{"_", 3, false}}), photo, 0, "x.jpg", false, true},
        {"ext on a file without one", recipe({text("x"), RecipeExtToken{}}), "/p/README", 0, "x", false, false},
        {"example recipe", RenameRecipe::example(), photo, 0, "Trip - 2026-08-04 18-30 - v1.jpg", false, false},
        {"nothing left", recipe({text("...")}), photo, 0, "", false, false},
        {"version zero", recipe({RecipeVersionToken{"", 0}}), photo, 0, "0.jpg", false, false},
    };
    for (const Case& c : cases) {
        const RecipeRenderResult r = renderRecipeName(c.recipe, c.index, facts(c.path, kTaken), kTaken);
        SCOPED_TRACE(c.name);
        // A video has no taken date: its facts carry none.
        if (c.path.endsWith(".mp4")) {
            const RecipeRenderResult v = renderRecipeName(c.recipe, c.index, facts(c.path), kTaken);
            EXPECT_EQ(v.name, c.expected);
            continue;
        }
        EXPECT_EQ(r.name, c.expected);
        EXPECT_EQ(r.cleaned, c.cleaned);
        EXPECT_EQ(r.missingValue, c.missing);
    }
    const RecipeRenderResult longName =
        renderRecipeName(recipe({text(QString(199, u'a') + QStringLiteral(". b"))}), 0, facts(photo), kTaken);
    EXPECT_EQ(longName.name, QString(199, u'a') + QStringLiteral(".jpg"));
}

TEST(RecipeRender, DatesAndNameParts)
{
    const QList<std::pair<RecipeDateFormat, QString>> formats{
        {RecipeDateFormat::dateTime, "2026-08-04 18-30-12"},
        {RecipeDateFormat::dateHourMinute, "2026-08-04 18-30"},
        {RecipeDateFormat::date, "2026-08-04"},
        {RecipeDateFormat::compactDateTime, "20260804_183012"},
        {RecipeDateFormat::compactDate, "20260804"},
        {RecipeDateFormat::dotted, "2026.08.04"},
        {RecipeDateFormat::readable, "4 Aug 2026"},
        {RecipeDateFormat::monthYear, "2026-08"},
        {RecipeDateFormat::year, "2026"},
        {RecipeDateFormat::time, "18-30-12"},
    };
    for (const auto& [format, expected] : formats)
        EXPECT_EQ(formatRecipeDate(format, kTaken), expected);
    EXPECT_EQ(pickNamePart("Trip_2026__beach", RecipePartToken{"_", 1, true}), "beach");
    EXPECT_EQ(pickNamePart("Trip_2026__beach", RecipePartToken{"_", 2, false}), "2026");
    EXPECT_EQ(pickNamePart("Trip_2026__beach", RecipePartToken{"_", 4, false}), "");
    EXPECT_EQ(pickNamePart("Trip", RecipePartToken{"", 1, false}), "");
}

TEST(RecipePreview, IssuesOfEachRow)
{
    const RenameRecipe same = recipe({text("Same")});
    const QList<RecipeFileFact> files{facts("/a/one.jpg"), facts("/a/two.jpg"), facts("/b/three.jpg")};
    QList<RecipePreviewRow> rows = buildRecipePreview(same, files, {}, kTaken);
    EXPECT_EQ(rows[0].issues, QList<RecipeIssue>{RecipeIssue::duplicateInBatch});
    EXPECT_EQ(rows[1].issues, QList<RecipeIssue>{RecipeIssue::duplicateInBatch});
    EXPECT_TRUE(rows[2].issues.isEmpty());
    EXPECT_TRUE(recipeBlocksRename(rows[0]));

    rows = buildRecipePreview(recipe({RecipeNameToken{}}), {facts("/a/one.jpg")}, {"/a/one.jpg"}, kTaken);
    EXPECT_EQ(rows[0].issues, QList<RecipeIssue>{RecipeIssue::unchanged});
    EXPECT_FALSE(recipeBlocksRename(rows[0]));

    rows = buildRecipePreview(recipe({text("One")}), {facts("/a/one.jpg")}, {"/a/one.jpg"}, kTaken);
    EXPECT_TRUE(rows[0].issues.isEmpty());  // differs in capitals only: not that exact spelling on disk
    rows = buildRecipePreview(recipe({text("One")}), {facts("/a/one.jpg")}, {"/a/one.jpg", "/a/One.jpg"}, kTaken);
    EXPECT_EQ(rows[0].issues, QList<RecipeIssue>{RecipeIssue::existsOnDisk});

    rows = buildRecipePreview(recipe({}), {facts("/a/one.jpg")}, {}, kTaken);
    EXPECT_EQ(rows[0].issues, QList<RecipeIssue>{RecipeIssue::empty});
    rows = buildRecipePreview(recipe({text("a:b"), RecipeDateToken{}}), {RecipeFileFact{"/a/x.jpg", 1, {}, {}}}, {},
                              kTaken);
    EXPECT_EQ(rows[0].issues, (QList<RecipeIssue>{RecipeIssue::missingValue, RecipeIssue::cleaned}));
    EXPECT_EQ(rows[0].newName, "a_b.jpg");
}

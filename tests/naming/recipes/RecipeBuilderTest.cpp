// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferencesAccess.h"
#include "naming/recipes/RecipeBuilder.h"
#include "naming/recipes/RecipeFacts.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::recipes;

namespace {

RecipeFactsResult factsOf(const QStringList& paths, const QSet<QString>& existing = {})
{
    RecipeFactsResult facts;
    qint64 id = 1;
    for (const QString& p : paths)
        facts.facts << RecipeFileFact{p, id++, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), std::nullopt};
    facts.existingPaths = existing;
    return facts;
}

// The kinds in order, as "text,counter,…".
QString kinds(const RecipeBuilder& b)
{
    QStringList out;
    for (const RecipeToken& t : b.recipe().tokens)
        out << recipeTokenKind(t);
    return out.join(u',');
}

QString texts(const RecipeBuilder& b)
{
    QStringList out;
    for (const RecipeToken& t : b.recipe().tokens)
        out << (std::holds_alternative<RecipeTextToken>(t) ? std::get<RecipeTextToken>(t).v : recipeTokenKind(t));
    return out.join(u',');
}

RecipeBuilder& emptyBuilder(RecipeBuilder& b)
{
    b.setRecipe(RenameRecipe{QStringLiteral("Mine"), {}});
    return b;
}

}  // namespace

TEST(RecipeBuilder, StartsWithTheExampleAndNoFacts)
{
    RecipeBuilder b;
    EXPECT_EQ(b.recipe(), RenameRecipe::example());
    EXPECT_FALSE(b.state().facts);
    EXPECT_TRUE(b.state().rows.isEmpty());
    // Without facts there is nothing to preview.
    b.insertPiece(RecipeCounterToken{});
    EXPECT_TRUE(b.state().rows.isEmpty());
}

TEST(RecipeBuilder, InsertsClampsAndStopsAtTwentyFourPieces)
{
    RecipeBuilder b;
    emptyBuilder(b);
    for (int i = 0; i < 3; ++i)
        b.insertPiece(RecipeCounterToken{});
    EXPECT_EQ(kinds(b), "counter,counter,counter");
    b.insertPiece(RecipeTextToken{"a"}, -5);
    b.insertPiece(RecipeTextToken{"z"}, 99);
    EXPECT_EQ(texts(b), "a,counter,counter,counter,z");
    EXPECT_EQ(b.recipe().name, "Mine");
    while (b.recipe().tokens.size() < 24)
        b.insertPiece(RecipeNameToken{});
    QSignalSpy changed(&b, &RecipeBuilder::changed);
    b.insertPiece(RecipeExtToken{});
    EXPECT_EQ(b.recipe().tokens.size(), 24);
    EXPECT_EQ(changed.count(), 0);
}

TEST(RecipeBuilder, MovesRemovesAndReplacesOnlyValidPositions)
{
    struct Case {
        const char* name;
        std::function<void(RecipeBuilder&)> act;
        QString expected;
    };
    const QList<Case> cases{
        {"move first to last", [](RecipeBuilder& b) { b.movePiece(0, 2); }, "b,c,a"},
        {"move last to first", [](RecipeBuilder& b) { b.movePiece(2, 0); }, "c,a,b"},
        {"move clamps the target", [](RecipeBuilder& b) { b.movePiece(0, 40); }, "b,c,a"},
        {"move from nowhere", [](RecipeBuilder& b) { b.movePiece(3, 0); }, "a,b,c"},
        {"remove middle", [](RecipeBuilder& b) { b.removePiece(1); }, "a,c"},
        {"remove out of range", [](RecipeBuilder& b) { b.removePiece(-1); }, "a,b,c"},
        {"replace", [](RecipeBuilder& b) { b.replacePiece(2, RecipeTextToken{"x"}); }, "a,b,x"},
        {"replace out of range", [](RecipeBuilder& b) { b.replacePiece(3, RecipeTextToken{"x"}); }, "a,b,c"},
        {"clear keeps the name", [](RecipeBuilder& b) { b.clear(); }, ""},
    };
    for (const Case& c : cases) {
        RecipeBuilder b;
        emptyBuilder(b);
        for (const char* t : {"a", "b", "c"})
            b.insertPiece(RecipeTextToken{QString::fromLatin1(t)});
        c.act(b);
        EXPECT_EQ(texts(b), c.expected) << c.name;
        EXPECT_EQ(b.recipe().name, "Mine") << c.name;
    }
}

TEST(RecipeBuilder, PreviewFollowsEveryEditAndCountsRows)
{
    RecipeBuilder b;
    b.setClock([] { return QDateTime(QDate(2026, 8, 4), QTime(18, 30, 12)); });
    b.setRecipeAndFacts(RenameRecipe{{}, {RecipeTextToken{"Trip "}, RecipeCounterToken{1, 1, 2}}},
                        factsOf({"/m/a.jpg", "/m/b.jpg", "/m/c.jpg"}, {"/m/Trip 02.jpg"}));
    ASSERT_EQ(b.state().rows.size(), 3);
    EXPECT_EQ(b.state().rows[0].newName, "Trip 01.jpg");
    // The second file would land on a name already in the folder.
    EXPECT_EQ(b.blockedCount(), 1);
    EXPECT_EQ(b.willRenameCount(), 2);
    b.replacePiece(1, RecipeCounterToken{5, 1, 2});
    EXPECT_EQ(b.state().rows[0].newName, "Trip 05.jpg");
    EXPECT_EQ(b.blockedCount(), 0);
    const QHash<qint64, QString> names = b.renamedNames();
    EXPECT_EQ(names.size(), 3);
    EXPECT_EQ(names.value(3), "Trip 07.jpg");
    // A recipe that keeps the names renames nothing and blocks nothing.
    b.setRecipe(RenameRecipe{{}, {RecipeNameToken{}}});
    EXPECT_EQ(b.willRenameCount(), 0);
    EXPECT_EQ(b.blockedCount(), 0);
    EXPECT_TRUE(b.renamedNames().isEmpty());
    // An empty recipe blocks every row.
    b.clear();
    EXPECT_EQ(b.blockedCount(), 3);
    for (const RecipePreviewRow& row : b.state().rows)
        EXPECT_TRUE(row.issues.contains(RecipeIssue::empty));
}

TEST(RecipeTexts, SummariesOrdinalsSeparatorsAndButtonTexts)
{
    const QList<std::pair<RecipeToken, QString>> summaries{
        {RecipeTextToken{""}, "(empty)"},
        {RecipeTextToken{" - "}, "\" - \""},
        {RecipeNameToken{}, "as it is now"},
        {RecipePartToken{"-", 2, false}, "2nd split at a dash (-)"},
        {RecipePartToken{" ", 1, true}, "last split at a space"},
        {RecipePartToken{"x", 3, true}, "3rd from last split at \"x\""},
        {RecipeCounterToken{1, 1, 3}, "001"},
        {RecipeCounterToken{1234, 1, 2}, "1234"},
        {RecipeDateToken{RecipeDateSource::today, RecipeDateFormat::readable}, "4 Aug 2026"},
        {RecipeDateToken{RecipeDateSource::taken, RecipeDateFormat::compactDateTime}, "20260804_183012"},
        {RecipeVersionToken{"draft", 3}, "draft3"},
        {RecipeExtToken{}, ".ext"},
    };
    for (const auto& [token, expected] : summaries)
        EXPECT_EQ(recipeTokenSummary(token), expected) << recipeTokenKind(token).toStdString();

    const QList<std::pair<int, QString>> ordinals{{1, "1st"},   {2, "2nd"},     {3, "3rd"},     {4, "4th"},
                                                  {11, "11th"}, {12, "12th"},   {13, "13th"},   {21, "21st"},
                                                  {22, "22nd"}, {101, "101st"}, {111, "111th"}, {0, "0th"}};
    for (const auto& [n, expected] : ordinals)
        EXPECT_EQ(ordinalText(n), expected) << n;

    EXPECT_EQ(separatorLabel(" - "), "a spaced dash ( - )");
    EXPECT_EQ(separatorLabel(","), "a comma (,)");
    EXPECT_EQ(separatorLabel("--"), "\"--\"");

    EXPECT_EQ(renameButtonText(0), "Rename");
    EXPECT_EQ(renameButtonText(1), "Rename 1 file");
    EXPECT_EQ(renameButtonText(3), "Rename 3 files");
    EXPECT_EQ(recipePreviewSummary(2, 5, 2), "2 of 5 will be renamed. 2 need a fix before anything is renamed.");
    EXPECT_EQ(recipePreviewSummary(3, 3, 0), "3 of 3 will be renamed.");
}

TEST(RecipeTexts, PreviewRowListsBlockingIssuesFirst)
{
    RecipePreviewRow row;
    row.newName = QStringLiteral("x.jpg");
    row.issues = {RecipeIssue::missingValue, RecipeIssue::cleaned, RecipeIssue::duplicateInBatch};
    EXPECT_EQ(shownRecipeIssues(row),
              (QList<RecipeIssue>{RecipeIssue::duplicateInBatch, RecipeIssue::missingValue, RecipeIssue::cleaned}));
    row.issues = {RecipeIssue::unchanged};
    EXPECT_TRUE(shownRecipeIssues(row).isEmpty());
    EXPECT_EQ(previewNewNameText(row), "x.jpg (no change)");
    row.newName.clear();
    row.issues = {RecipeIssue::empty};
    EXPECT_EQ(previewNewNameText(row), "(no name)");
}

TEST(RecipeFacts, ReadsTimesAndListsEachFolderOnce)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.mkv");
    const QString photo = dir.filePath("IMG_2024-05-06.JPG");
    const QString gone = dir.filePath("gone.jpg");
    for (const QString& p : {a, photo, dir.filePath("other.txt")})
        QFile(p).open(QIODevice::WriteOnly);
    const RecipeFactsResult facts = test::await(RecipeFacts({{7, a}, {8, photo}, {9, gone}}));
    ASSERT_EQ(facts.facts.size(), 3);
    EXPECT_EQ(facts.facts[0].id, 7);
    EXPECT_TRUE(facts.facts[0].modified);
    EXPECT_FALSE(facts.facts[0].taken) << "not a picture";
    EXPECT_TRUE(facts.facts[1].taken) << "the extension is compared without case";
    EXPECT_FALSE(facts.facts[2].modified);
    EXPECT_FALSE(facts.facts[2].taken);
    EXPECT_EQ(facts.existingPaths, (QSet<QString>{a, photo, dir.filePath("other.txt")}));
}

TEST(RecipeFacts, DecodesRecipeTextsAndRemembersTheLastRecipe)
{
    EXPECT_EQ(decodeRenameRecipeText(QString(65537, u' ')).error, kRecipeTooLarge);
    EXPECT_EQ(decodeRenameRecipeText("not json").error, kRecipeNotARecipe);
    EXPECT_EQ(decodeRenameRecipeText("[1]").error, kRecipeNotARecipe);
    const RenameRecipe mine{QStringLiteral("Mine"), {RecipeNameToken{}, RecipeCounterToken{}}};
    EXPECT_EQ(decodeRenameRecipeText(mine.toPrettyJson()).recipe, mine);

    MemoryPreferences prefs;
    EXPECT_FALSE(lastRecipe(&prefs));
    test::await(rememberLastRecipe(&prefs, mine));
    EXPECT_EQ(lastRecipe(&prefs), mine);
    EXPECT_TRUE(kRenameRecipeLastKey.stored(prefs)->contains("\n  \"schema\""));

    // A damaged stored recipe leaves the builder's own.
    test::await(kRenameRecipeLastKey.store(prefs, "{broken"));
    RecipeBuilder b;
    const RecipeFactsLoader none = [](QList<RecipeRow>) -> QCoro::Task<RecipeFactsResult> {
        co_return RecipeFactsResult{};
    };
    test::await(loadLastRecipeAndFacts(&b, &prefs, {}, none));
    EXPECT_EQ(b.recipe(), RenameRecipe::example());
    EXPECT_TRUE(b.state().facts);

    test::await(rememberLastRecipe(&prefs, mine));
    RecipeBuilder again;
    test::await(loadLastRecipeAndFacts(&again, &prefs, {}, none));
    EXPECT_EQ(again.recipe(), mine);
}

TEST(RecipeFacts, ABuilderGoneBeforeTheFactsIsLeftAlone)
{
    auto* b = new RecipeBuilder;
    QPointer<RecipeBuilder> guard(b);
    bool ran = false;
    const RecipeFactsLoader slow = [&ran, b](QList<RecipeRow>) -> QCoro::Task<RecipeFactsResult> {
        delete b;
        ran = true;
        co_return RecipeFactsResult{};
    };
    test::await(loadLastRecipeAndFacts(guard, nullptr, {}, slow));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(guard);
}

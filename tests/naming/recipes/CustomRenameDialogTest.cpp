// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "naming/recipes/ui/CustomRenameDialog.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::recipes;

namespace {

// A dialog over three files in /m whose facts arrive when the test says.
struct Fixture {
    // The dialog's links hold a pointer to this store and callbacks that use the fixture. `dialog`
    // is declared last so that it is destroyed first, while everything it refers to still exists.
    MemoryPreferences prefs;
    // The ids differ from the list positions on purpose of the lookup: results are keyed by id, so
    // mixing up the two would show.
    QList<RecipeRow> rows{{11, "/m/a.jpg"}, {12, "/m/b.jpg"}, {13, "/m/c.jpg"}};
    // Read when the facts are loaded, so a test has to fill it before `show()`, which means
    // constructing the fixture with `showNow` false.
    QSet<QString> existing;
    // What the two file choosers answer. Both are read at the time of the call, so a test can
    // change them between one open or save and the next.
    std::optional<QString> openPath;
    std::optional<QString> savePath;
    std::unique_ptr<CustomRenameDialog> dialog;

    explicit Fixture(bool showNow = true)
    {
        CustomRenameLinks links;
        links.preferences = &prefs;
        links.loadFacts = [this](QList<RecipeRow> chosen) -> QCoro::Task<RecipeFactsResult> {
            RecipeFactsResult facts;
            // Gives every chosen row the same modified date and no taken date, which is what makes
            // recipes that ask for the taken date need a fix.
            for (const RecipeRow& r : chosen)
                facts.facts << RecipeFileFact{r.path, r.id, QDateTime(QDate(2025, 1, 2), QTime(3, 4)), std::nullopt};
            facts.existingPaths = existing;
            co_return facts;
        };
        links.chooseOpenFile = [this](QWidget*, QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(openPath);
        };
        links.chooseSaveFile = [this](QWidget*, QString, QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(savePath);
        };
        dialog = std::make_unique<CustomRenameDialog>(links, rows);
        if (showNow)
            show();
    }
    // Spins the event loop until the facts have arrived, so tests can check the dialog directly
    // afterwards. On a timeout the macro returns from the enclosing function, which therefore has
    // to return void.
    void show()
    {
        dialog->show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->builder().state().facts.has_value(), 5000);
    }
    RecipeBuilder& builder() { return dialog->builder(); }
    void setTokens(QList<RecipeToken> tokens) { builder().setRecipe(RenameRecipe{{}, std::move(tokens)}); }
    // Finds a tile by its palette label and relies on `tiles()` having the same order as
    // `recipePalette()`. An unknown label gives null.
    RecipePieceTile* tile(const QString& label)
    {
        const QList<PaletteEntry>& palette = recipePalette();
        for (qsizetype i = 0; i < palette.size(); ++i)
            if (palette[i].label == label)
                return dialog->tiles()[i];
        return nullptr;
    }
};

// Flattens the chips into `title:summary` pairs joined by commas, so order, kind and settings are
// checked in one comparison.
QString chipTitles(const CustomRenameDialog& d)
{
    QStringList out;
    for (RecipeTokenChip* chip : d.chips())
        out << chip->titleText() + ":" + chip->summaryText();
    return out.join(u',');
}

}  // namespace

TEST(CustomRenameDialog, ReadsTheFilesBeforeItCanRename)
{
    // Not shown yet, so the facts are not there and the waiting state can be seen.
    Fixture f(false);
    EXPECT_EQ(f.dialog->windowTitle(), "Custom rename");
    EXPECT_EQ(f.dialog->preview()->summaryText(), "Reading the files…");
    EXPECT_FALSE(f.dialog->renameButton()->isEnabled());
    f.show();
    // The example recipe over three photos without a taken date: each gets its modified date.
    EXPECT_EQ(f.dialog->preview()->summaryText(), "0 of 3 will be renamed. 3 need a fix before anything is renamed.");
    // Rows that need a fix are still listed in the preview.
    EXPECT_EQ(f.dialog->preview()->list()->model()->rowCount(), 3);
}

TEST(CustomRenameDialog, PaletteTilesAddAtTheEndUpToTwentyFour)
{
    Fixture f;
    f.setTokens({RecipeNameToken{}});
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(f.tile("Counter"), Qt::LeftButton);
    EXPECT_EQ(chipTitles(*f.dialog), "Original name:as it is now,Counter:001,Counter:001,Counter:001");
    // There is a slot before each chip and one after the last, so four chips make five slots.
    EXPECT_EQ(f.dialog->slots_().size(), 5);
    // Ends only because each click adds a piece while there are fewer than 24.
    while (f.builder().recipe().tokens.size() < 24)
        QTest::mouseClick(f.tile("Extension"), Qt::LeftButton);
    // The click that would add piece 25 has no effect.
    QTest::mouseClick(f.tile("Text"), Qt::LeftButton);
    EXPECT_EQ(f.dialog->chips().size(), 24);
}

TEST(CustomRenameDialog, DropsLandWhereTheyWereDropped)
{
    // A drop carries either a new piece or the index of a chip already in the recipe, and the
    // other field stays empty.
    struct Case {
        const char* name;
        int slot;
        RecipeDrop drop;
        QString expected;
    };
    // Slots are numbered as they stand before the move. Dropping chip 0 on slot 2 of `a,b,c` first
    // takes out `a`, which shifts the target to index 1 and gives `b,a,c`. Moving chip 2 to slot 0
    // needs no such shift.
    const QList<Case> cases{
        {"first chip before the third", 2, RecipeDrop{std::nullopt, 0}, "b,a,c"},
        {"third chip before the first", 0, RecipeDrop{std::nullopt, 2}, "c,a,b"},
        {"first chip on the end slot", 3, RecipeDrop{std::nullopt, 0}, "b,c,a"},
        {"a tile between the first two", 1, RecipeDrop{RecipeToken{RecipeTextToken{"n"}}, std::nullopt}, "a,n,b,c"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.setTokens({RecipeTextToken{"a"}, RecipeTextToken{"b"}, RecipeTextToken{"c"}});
        f.dialog->slots_()[c.slot]->acceptDrop(c.drop);
        QStringList got;
        for (const RecipeToken& t : f.builder().recipe().tokens)
            got << std::get<RecipeTextToken>(t).v;
        EXPECT_EQ(got.join(u','), c.expected) << c.name;
        EXPECT_EQ(f.dialog->chips().size(), got.size()) << c.name;
    }
}

TEST(CustomRenameDialog, ChipButtonsMoveAndRemove)
{
    Fixture f;
    f.setTokens({RecipeTextToken{"a"}, RecipeNameToken{}, RecipeExtToken{}});
    QList<RecipeTokenChip*> chips = f.dialog->chips();
    EXPECT_FALSE(chips.front()->moveLeftButton()->isEnabled());
    EXPECT_TRUE(chips.front()->moveRightButton()->isEnabled());
    EXPECT_FALSE(chips.back()->moveRightButton()->isEnabled());
    // The key joins the chip's position and its kind.
    EXPECT_EQ(chips[1]->key(), "chip-1-name");
    chips[1]->moveLeftButton()->click();
    EXPECT_EQ(chipTitles(*f.dialog), "Original name:as it is now,Text:\"a\",Extension:.ext");
    // Asks for the chips again, since the move may have replaced those in the list taken earlier.
    f.dialog->chips()[2]->removeButton()->click();
    EXPECT_EQ(f.dialog->chips().size(), 2);
    EXPECT_FALSE(f.dialog->chips().back()->moveRightButton()->isEnabled());
}

TEST(CustomRenameDialog, AnEmptyRecipeOffersNothingToSaveOrRename)
{
    Fixture f;
    f.dialog->clearButton()->click();
    EXPECT_FALSE(f.dialog->saveButton()->isEnabled());
    EXPECT_FALSE(f.dialog->clearButton()->isEnabled());
    EXPECT_TRUE(f.dialog->openButton()->isEnabled());
    // With no chips the single remaining slot doubles as the prompt.
    ASSERT_EQ(f.dialog->slots_().size(), 1);
    EXPECT_EQ(f.dialog->slots_()[0]->text(), "Drop pieces here");
    EXPECT_FALSE(f.dialog->renameButton()->isEnabled());
    for (const RecipePreviewRow& row : f.builder().state().rows)
        EXPECT_EQ(row.issues, QList<RecipeIssue>{RecipeIssue::empty});
}

TEST(CustomRenameDialog, RenameButtonFollowsTheRows)
{
    struct Case {
        const char* name;
        QList<RecipeToken> tokens;
        QSet<QString> existing;
        QString text;
        bool enabled;
    };
    // The label counts the rows that would be renamed, and the button is enabled only if no row is
    // blocked. The default counter gives the second file `x002.jpg`, which exists in the second
    // case: two files are counted, yet the button is off. With no row to rename, the label drops
    // the number.
    const QList<Case> cases{
        {"all renamed", {RecipeTextToken{"x"}, RecipeCounterToken{}}, {}, "Rename 3 files", true},
        {"one blocked by a file on disk",
         {RecipeTextToken{"x"}, RecipeCounterToken{}},
         {"/m/x002.jpg"},
         "Rename 2 files",
         false},
        {"all unchanged", {RecipeNameToken{}}, {}, "Rename", false},
        {"duplicates", {RecipeTextToken{"same"}}, {}, "Rename", false},
    };
    for (const Case& c : cases) {
        Fixture f(false);
        // Must come before `show()`, because that is when the existing paths are read.
        f.existing = c.existing;
        f.show();
        f.setTokens(c.tokens);
        EXPECT_EQ(f.dialog->renameButton()->text(), c.text) << c.name;
        EXPECT_EQ(f.dialog->renameButton()->isEnabled(), c.enabled) << c.name;
    }
}

TEST(CustomRenameDialog, RenameHandsBackTheNamesAndRemembersTheRecipe)
{
    Fixture f;
    // The counter takes start, step and digits in that order, giving 01, 02, 03.
    f.setTokens({RecipeTextToken{"Trip "}, RecipeCounterToken{1, 1, 2}});
    test::await(f.dialog->rename());
    ASSERT_TRUE(f.dialog->result());
    // Keyed by row id. The recipe has no extension piece, yet the names keep `.jpg`.
    const QHash<qint64, QString> expected{{11, "Trip 01.jpg"}, {12, "Trip 02.jpg"}, {13, "Trip 03.jpg"}};
    EXPECT_EQ(*f.dialog->result(), expected);
    EXPECT_FALSE(f.dialog->isVisible());
    // The next dialog starts from it.
    Fixture reopened(false);
    // The second fixture has its own store, so the remembered recipe is copied over. This has to
    // happen before `show()` so that the dialog can start from it.
    test::await(kRenameRecipeLastKey.store(reopened.prefs, *kRenameRecipeLastKey.stored(f.prefs)));
    reopened.show();
    EXPECT_EQ(reopened.builder().recipe().tokens.size(), 2);
    EXPECT_EQ(reopened.dialog->renameButton()->text(), "Rename 3 files");
}

namespace {

using Names = std::optional<QHash<qint64, QString>>;

// Takes the links and rows by value so that they live in the coroutine's own frame. `got` and
// `done` point at the caller's variables, which have to outlive the task; `done` is set last, so
// once it is true the result is in place.
QCoro::Task<> openAndKeep(QWidget* parent, CustomRenameLinks links, QList<RecipeRow> rows, Names* got, bool* done)
{
    *got = co_await showCustomRenameDialog(parent, std::move(links), std::move(rows));
    *done = true;
}

}  // namespace

TEST(CustomRenameDialog, CancelGivesNothingAndRemembersNothing)
{
    MemoryPreferences prefs;
    QWidget parent;
    // Starts out holding an empty hash, so that finding it empty of any value later proves the
    // dialog returned nothing, not that it never answered.
    Names got{QHash<qint64, QString>{}};
    bool done = false;
    CustomRenameLinks links;
    links.preferences = &prefs;
    links.loadFacts = [](QList<RecipeRow>) -> QCoro::Task<RecipeFactsResult> { co_return RecipeFactsResult{}; };
    const QList<RecipeRow> rows{RecipeRow{1, QStringLiteral("/m/a.jpg")}};
    // The task starts running at once and stops at its first real wait, so the dialog already
    // exists as a child of `parent` on the next line.
    auto task = openAndKeep(&parent, links, rows, &got, &done);
    CustomRenameDialog* dialog = parent.findChild<CustomRenameDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->cancelButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    EXPECT_FALSE(got);
    EXPECT_FALSE(kRenameRecipeLastKey.stored(prefs));
}

TEST(CustomRenameDialog, OpensAndSavesRecipeFiles)
{
    test::TempDir dir;
    Fixture f;
    const RenameRecipe mine{QStringLiteral("Mine"), {RecipeNameToken{}, RecipeTextToken{"-x"}}};
    f.openPath = dir.write("mine.json", mine.toPrettyJson().toUtf8());
    test::await(f.dialog->openRecipeFile());
    EXPECT_EQ(f.builder().recipe(), mine);

    // The recipe loaded just before is still in the builder, so a refused file that cleared or
    // replaced it would be noticed.
    f.openPath = dir.write("big.json", QByteArray(70000, ' '));
    test::await(f.dialog->openRecipeFile());
    EXPECT_EQ(f.builder().recipe(), mine) << "a refused file changes nothing";

    f.savePath = dir.filePath("saved.json");
    test::await(f.dialog->saveRecipeFile());
    QFile saved(*f.savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Reading the saved file back has to give an equal recipe, name included.
    EXPECT_EQ(decodeRenameRecipeText(QString::fromUtf8(saved.readAll())).recipe, mine);
}

TEST(RecipeTokenEditor, EveryControlHandsOnAWholePiece)
{
    // Collects the pieces handed on by the editors below. They share this list, so each check of
    // `seen.back()` has to follow its own action directly.
    QList<RecipeToken> seen;
    const auto record = [&](RecipeToken t) { seen << t; };

    RecipeTokenEditor part(RecipePartToken{"_", 2, false}, record);
    part.customSeparatorBox()->setFocus();
    // The typed letter replaces the old separator instead of joining it. As `x` is not among the
    // listed choices, the combo box then shows no selection.
    QTest::keyClick(part.customSeparatorBox(), Qt::Key_X);
    EXPECT_EQ(seen.back(), RecipeToken(RecipePartToken{"x", 2, false}));
    EXPECT_EQ(part.separatorBox()->currentIndex(), -1);
    const int dot = part.separatorBox()->findText("a dot (.)");
    part.separatorBox()->setCurrentIndex(dot);
    // `setCurrentIndex` does not emit `activated`, which Qt reserves for a choice made by the
    // user, so the test emits it by hand.
    emit part.separatorBox()->activated(dot);
    EXPECT_EQ(seen.back(), RecipeToken(RecipePartToken{".", 2, false}));
    EXPECT_EQ(part.separatorBox()->currentText(), "a dot (.)");
    part.fromEndBox()->click();
    EXPECT_EQ(seen.back(), RecipeToken(RecipePartToken{".", 2, true}));

    // A part read from a file with a number past ten shows no choice.
    RecipeTokenEditor far(RecipePartToken{"--", 14, false}, record);
    EXPECT_EQ(far.partBox()->currentIndex(), -1);
    EXPECT_EQ(far.separatorBox()->placeholderText(), "\"--\"");
    EXPECT_EQ(far.customSeparatorBox()->text(), "--");

    RecipeTokenEditor counter(RecipeCounterToken{5, 3, 2}, record);
    counter.startBox()->setFocus();
    counter.startBox()->selectAll();
    // Emptying a number box still hands on a complete piece: the start falls back to 0, and the
    // step, below, to 1.
    QTest::keyClick(counter.startBox(), Qt::Key_Backspace);
    EXPECT_EQ(seen.back(), RecipeToken(RecipeCounterToken{0, 3, 2}));
    counter.stepBox()->setFocus();
    counter.stepBox()->selectAll();
    QTest::keyClick(counter.stepBox(), Qt::Key_Backspace);
    EXPECT_EQ(seen.back(), RecipeToken(RecipeCounterToken{0, 1, 2}));
    // The digits choice is shown as a sample number, so two digits read `01`.
    EXPECT_EQ(counter.digitsBox()->currentText(), "01");

    RecipeTokenEditor date(RecipeDateToken{RecipeDateSource::taken, RecipeDateFormat::date}, record);
    // Uses `isHidden` because the editor is never shown here, and `isVisible` would be false
    // regardless of the note's own state.
    EXPECT_FALSE(date.takenNote()->isHidden());
    const int modified = date.dateSourceBox()->findText("Date modified");
    date.dateSourceBox()->setCurrentIndex(modified);
    emit date.dateSourceBox()->activated(modified);
    EXPECT_TRUE(date.takenNote()->isHidden());
    EXPECT_EQ(date.dateFormatBox()->count(), 10);
    EXPECT_EQ(date.dateFormatBox()->itemText(0), "2026-08-04 18-30-12");

    RecipeTokenEditor version(RecipeVersionToken{"v", 4}, record);
    version.versionNumberBox()->setFocus();
    version.versionNumberBox()->selectAll();
    QTest::keyClick(version.versionNumberBox(), Qt::Key_Backspace);
    // An emptied version number falls back to 1, not 0.
    EXPECT_EQ(seen.back(), RecipeToken(RecipeVersionToken{"v", 1}));
}

TEST(RecipeTokenChip, EditorChangesReachTheDialogAtOnce)
{
    Fixture f;
    f.setTokens({RecipeTextToken{"a"}, RecipeCounterToken{}});
    RecipeTokenChip* chip = f.dialog->chips()[1];
    chip->openEditor();
    ASSERT_NE(chip->editor(), nullptr);
    // Sends the change through the chip to the builder, and the checks follow without waiting.
    // Start 7 with three digits gives `007`, so the first row becomes `a007.jpg`.
    chip->editor()->changeToken(RecipeCounterToken{7, 1, 3});
    // Same place and kind: the chip and its open editor stay.
    EXPECT_EQ(f.dialog->chips()[1], chip);
    EXPECT_EQ(chip->summaryText(), "007");
    EXPECT_EQ(f.builder().state().rows[0].newName, "a007.jpg");
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The state of the Custom rename dialog: the recipe being built, the facts of
// the chosen files and the preview over them, replaced as a whole on every
// change so that palette, placed pieces, editors and preview agree. Also the
// texts derived from a piece and from the preview.

#include "naming/recipes/RecipeRender.h"
#include "naming/recipes/RecipeEnums.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

namespace pel::recipes {

struct RecipeFactsResult {
    QList<RecipeFileFact> facts;
    QSet<QString> existingPaths;
};

struct RecipeBuilderState {
    RenameRecipe recipe = RenameRecipe::example();
    std::optional<RecipeFactsResult> facts;  // none while the files are read
    QList<RecipePreviewRow> rows;            // empty while `facts` is none
};

class RecipeBuilder : public QObject {
    Q_OBJECT
public:
    explicit RecipeBuilder(QObject* parent = nullptr);

    const RecipeBuilderState& state() const { return m_state; }
    const RenameRecipe& recipe() const { return m_state.recipe; }

    // Positions are 0-based; out-of-range positions and a 25th piece change nothing.
    void insertPiece(const RecipeToken& piece, std::optional<int> position = std::nullopt);
    void movePiece(int from, int to);
    void removePiece(int position);
    void replacePiece(int position, const RecipeToken& piece);
    void clear();
    void setRecipe(const RenameRecipe& recipe);
    // Recipe and facts in one change, as the loader hands them over.
    void setRecipeAndFacts(const RenameRecipe& recipe, RecipeFactsResult facts);
    void refreshPreview();

    int willRenameCount() const;
    int blockedCount() const;
    QHash<qint64, QString> renamedNames() const;

    // The preview's time of day; the wall clock unless a test sets one.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    void changed();

private:
    void replaceRecipe(QList<RecipeToken> tokens);

    RecipeBuilderState m_state;
    std::function<QDateTime()> m_now;
};

// "1st", "2nd", "3rd", "4th", "11th", "21st", "111th".
QString ordinalText(int n);
// "a space", "a dash (-)", … ; any other text in double quotes.
QString separatorLabel(const QString& sep);
// The six separators the part editor offers, in order.
const QStringList& offeredSeparators();
// What a placed piece does, in a few words ("001", "2nd split at a dash (-)").
QString recipeTokenSummary(const RecipeToken& token);
// "text", "name", "part", "counter", "date", "ext", "version".
QString recipeTokenKind(const RecipeToken& token);
// The label of a date layout: the layout applied to 4 August 2026, 18:30:12.
QString recipeDateFormatLabel(RecipeDateFormat format);

// "Rename", "Rename 1 file", "Rename 3 files".
QString renameButtonText(int willRename);
// "3 of 5 will be renamed." with " 2 need a fix before anything is renamed." when rows are blocked.
QString recipePreviewSummary(int willRename, int rows, int blocked);
// A row's issues other than `unchanged`, blocking ones first, else in the order they were added.
QList<RecipeIssue> shownRecipeIssues(const RecipePreviewRow& row);
// The new name as the preview shows it.
QString previewNewNameText(const RecipePreviewRow& row);

}  // namespace pel::recipes

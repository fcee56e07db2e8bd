// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/recipes/RecipeBuilder.h"

#include <algorithm>

namespace pel::recipes {

// Holds the rename recipe being edited and keeps a per-file preview in step with it. The piece
// edits work on a copy of the token list and pass it to replaceRecipe, which stores it, recomputes
// the rows and then emits changed; setRecipe and setRecipeAndFacts follow the same order. The
// counts and renamedNames read the stored rows, so they are only as fresh as the last
// refreshPreview. The free functions below turn tokens, rows and counts into display text and keep
// no state of their own.
RecipeBuilder::RecipeBuilder(QObject* parent) : QObject(parent), m_now([] { return QDateTime::currentDateTime(); }) {}

// Swaps only the token list inside the recipe, whereas setRecipe swaps the whole recipe. The
// signal comes last so that directly connected slots read rows that match the new tokens.
void RecipeBuilder::replaceRecipe(QList<RecipeToken> tokens)
{
    RecipeBuilderState next = m_state;
    next.recipe.tokens = std::move(tokens);
    m_state = std::move(next);
    refreshPreview();
    emit changed();
}

void RecipeBuilder::insertPiece(const RecipeToken& piece, std::optional<int> position)
{
    QList<RecipeToken> tokens = m_state.recipe.tokens;
    if (tokens.size() >= kMaxRecipeTokens)
        return;
    const int count = int(tokens.size());
    // No position means append. Others are clamped: with 3 pieces, 9 becomes 3 and -2 becomes 0.
    const int at = std::clamp(position.value_or(count), 0, count);
    tokens.insert(at, piece);
    replaceRecipe(std::move(tokens));
}

void RecipeBuilder::movePiece(int from, int to)
{
    QList<RecipeToken> tokens = m_state.recipe.tokens;
    if (from < 0 || from >= tokens.size())
        return;
    const RecipeToken piece = tokens.takeAt(from);
    // The target counts in the list with the piece already taken out. Moving 0 to 2 in A, B, C
    // leaves B, C and inserts at 2, giving B, C, A.
    const int at = std::clamp(to, 0, int(tokens.size()));
    tokens.insert(at, piece);
    replaceRecipe(std::move(tokens));
}

void RecipeBuilder::removePiece(int position)
{
    QList<RecipeToken> tokens = m_state.recipe.tokens;
    if (position < 0 || position >= tokens.size())
        return;
    tokens.removeAt(position);
    replaceRecipe(std::move(tokens));
}

void RecipeBuilder::replacePiece(int position, const RecipeToken& piece)
{
    QList<RecipeToken> tokens = m_state.recipe.tokens;
    if (position < 0 || position >= tokens.size())
        return;
    tokens[position] = piece;
    replaceRecipe(std::move(tokens));
}

void RecipeBuilder::clear()
{
    // Keeps the facts, so the preview is recomputed for a recipe without pieces.
    replaceRecipe({});
}

void RecipeBuilder::setRecipe(const RenameRecipe& recipe)
{
    RecipeBuilderState next = m_state;
    next.recipe = recipe;
    m_state = std::move(next);
    refreshPreview();
    emit changed();
}

void RecipeBuilder::setRecipeAndFacts(const RenameRecipe& recipe, RecipeFactsResult facts)
{
    RecipeBuilderState next = m_state;
    next.recipe = recipe;
    // Both are set before the refresh, so the new recipe is never previewed against the old facts
    // and listeners get one signal.
    next.facts = std::move(facts);
    m_state = std::move(next);
    refreshPreview();
    emit changed();
}

// Emits nothing itself; a direct caller, for instance after setClock, has to update its views. The
// clock is read anew on each run.
void RecipeBuilder::refreshPreview()
{
    if (!m_state.facts)
        return;
    m_state.rows = buildRecipePreview(m_state.recipe, m_state.facts->facts, m_state.facts->existingPaths, m_now());
}

int RecipeBuilder::willRenameCount() const
{
    // A row that is both blocked and unchanged counts only as blocked. Of 5 rows with 1 blocked
    // and 1 merely unchanged, 3 are counted.
    return int(std::count_if(m_state.rows.begin(), m_state.rows.end(), [](const RecipePreviewRow& row) {
        return !recipeBlocksRename(row) && !row.issues.contains(RecipeIssue::unchanged);
    }));
}

int RecipeBuilder::blockedCount() const
{
    return int(std::count_if(m_state.rows.begin(), m_state.rows.end(), recipeBlocksRename));
}

QHash<qint64, QString> RecipeBuilder::renamedNames() const
{
    QHash<qint64, QString> out;
    // Uses the same test as willRenameCount but also skips rows without an id, so the map can hold
    // fewer entries than that count.
    for (const RecipePreviewRow& row : m_state.rows)
        if (row.facts.id && !recipeBlocksRename(row) && !row.issues.contains(RecipeIssue::unchanged))
            out.insert(*row.facts.id, row.newName);
    return out;
}

QString ordinalText(int n)
{
    // Adding the modulus and reducing again keeps the result non-negative, since % in C++ takes
    // the sign of n.
    const int hundred = ((n % 100) + 100) % 100;
    const int ten = ((n % 10) + 10) % 10;
    QString suffix = QStringLiteral("th");
    // 11 to 13 keep "th" whatever their last digit: 112 gives "112th", while 122 gives "122nd".
    if (hundred < 11 || hundred > 13) {
        if (ten == 1)
            suffix = QStringLiteral("st");
        else if (ten == 2)
            suffix = QStringLiteral("nd");
        else if (ten == 3)
            suffix = QStringLiteral("rd");
    }
    return QString::number(n) + suffix;
}

const QStringList& offeredSeparators()
{
    static const QStringList separators{QStringLiteral(" "), QStringLiteral("-"),   QStringLiteral("_"),
                                        QStringLiteral("."), QStringLiteral(" - "), QStringLiteral(",")};
    return separators;
}

QString separatorLabel(const QString& sep)
{
    // Parallel to offeredSeparators: the index found there picks the label here, so both lists
    // must keep the same length and order.
    static const QStringList labels{
        QStringLiteral("a space"),   QStringLiteral("a dash (-)"),          QStringLiteral("an underscore (_)"),
        QStringLiteral("a dot (.)"), QStringLiteral("a spaced dash ( - )"), QStringLiteral("a comma (,)")};
    const qsizetype at = offeredSeparators().indexOf(sep);
    return at >= 0 ? labels[at] : u'"' + sep + u'"';
}

QString recipeDateFormatLabel(RecipeDateFormat format)
{
    return formatRecipeDate(format, QDateTime(QDate(2026, 8, 4), QTime(18, 30, 12)));
}

QString recipeTokenKind(const RecipeToken& token)
{
    // Indexed by the variant's alternative, so the order must match that of the types in
    // RecipeToken.
    static const char* const kinds[] = {"text", "name", "part", "counter", "date", "ext", "version"};
    return QString::fromLatin1(kinds[token.index()]);
}

QString recipeTokenSummary(const RecipeToken& token)
{
    if (const auto* t = std::get_if<RecipeTextToken>(&token))
        return t->v.isEmpty() ? QStringLiteral("(empty)") : u'"' + t->v + u'"';
    if (std::holds_alternative<RecipeNameToken>(token))
        return QStringLiteral("as it is now");
    if (const auto* p = std::get_if<RecipePartToken>(&token)) {
        QString where;
        // Counting from the end, 1 reads "last" and 2 reads "2nd from last".
        if (p->end && p->n == 1)
            where = QStringLiteral("last");
        else if (p->end)
            where = ordinalText(p->n) + QStringLiteral(" from last");
        else
            where = ordinalText(p->n);
        return where + QStringLiteral(" split at ") + separatorLabel(p->sep);
    }
    if (const auto* c = std::get_if<RecipeCounterToken>(&token))
        return QStringLiteral("%1").arg(c->start, c->digits, 10, QChar(u'0'));
    if (const auto* d = std::get_if<RecipeDateToken>(&token))
        return recipeDateFormatLabel(d->fmt);
    if (const auto* v = std::get_if<RecipeVersionToken>(&token))
        return v->pre + QString::number(v->n);
    // Reached by whatever alternative was not tested above, so a new token type needs its own
    // branch before this.
    return QStringLiteral(".ext");
}

QString renameButtonText(int willRename)
{
    if (willRename <= 0)
        return QStringLiteral("Rename");
    return QStringLiteral("Rename ") + QString::number(willRename) +
           (willRename == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString recipePreviewSummary(int willRename, int rows, int blocked)
{
    QString text = QString::number(willRename) + QStringLiteral(" of ") + QString::number(rows) +
                   QStringLiteral(" will be renamed.");
    if (blocked > 0)
        text += u' ' + QString::number(blocked) + QStringLiteral(" need a fix before anything is renamed.");
    return text;
}

QList<RecipeIssue> shownRecipeIssues(const RecipePreviewRow& row)
{
    const auto blocks = [](RecipeIssue i) {
        return i == RecipeIssue::empty || i == RecipeIssue::duplicateInBatch || i == RecipeIssue::existsOnDisk;
    };
    QList<RecipeIssue> out;
    // Two passes over the same list put blocking issues first while each group keeps its order.
    for (RecipeIssue i : row.issues)
        if (blocks(i))
            out << i;
    for (RecipeIssue i : row.issues)
        if (!blocks(i) && i != RecipeIssue::unchanged)
            out << i;
    return out;
}

QString previewNewNameText(const RecipePreviewRow& row)
{
    // Tested first, so an empty name reads "(no name)" even if the row is also marked unchanged.
    if (row.newName.isEmpty())
        return QStringLiteral("(no name)");
    if (row.issues.contains(RecipeIssue::unchanged))
        return row.newName + QStringLiteral(" (no change)");
    return row.newName;
}

}  // namespace pel::recipes

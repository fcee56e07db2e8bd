// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/recipes/RecipeFacts.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "library/pictures/PhotoTakenDate.h"

#include <QDir>
#include <QFileInfo>

namespace pel::recipes {

namespace {

// Gathers the dates of the chosen files and the entries of their folders, and turns stored or
// imported text into a recipe. loadLastRecipeAndFacts ties this together: it starts from the
// builder's recipe, swaps in the remembered one if that decodes, awaits the facts and hands both
// to the builder. The remembered recipe is read through decodeRenameRecipeText, so it meets the
// same size and format checks as any text passed there.
const QString kController = QStringLiteral("CustomRenameController");
const QString kFacts = QStringLiteral("RecipeFacts");

// Goes by the ending alone, in upper or lower case. Files that fail keep an unset taken date, so a
// "taken" date piece falls back to their modified date.
bool isPicture(const QString& path)
{
    static const QStringList extensions{".jpg", ".jpeg", ".png", ".tif", ".tiff", ".heic", ".heif", ".webp", ".dng"};
    const QString lower = path.toLower();
    return std::any_of(extensions.begin(), extensions.end(), [&](const QString& e) { return lower.endsWith(e); });
}

}  // namespace

RecipeImportResult decodeRenameRecipeText(const QString& text)
{
    // Counted in UTF-16 units and tested before parsing, so an oversized text costs no parse;
    // exactly 65536 still passes.
    if (text.size() > kMaxRecipeTextLength)
        return RecipeImportResult{std::nullopt, kRecipeTooLarge};
    const std::optional<Json> json = parseJson(text);
    if (!json || !json->is_object())
        return RecipeImportResult{std::nullopt, kRecipeNotARecipe};
    return RenameRecipe::fromJson(*json);
}

RecipeFactsResult readRecipeFacts(const QList<RecipeRow>& rows)
{
    RecipeFactsResult facts;
    QStringList folders;
    // Each row yields one fact, even when its file is gone, because buildRecipePreview uses the
    // position in this list as the counter index.
    for (const RecipeRow& row : rows) {
        RecipeFileFact file;
        file.path = row.path;
        file.id = row.id;
        const QFileInfo info(row.path);
        const QString folder = info.absolutePath();
        if (!folders.contains(folder))
            folders << folder;
        if (info.exists()) {
            const QDateTime modified = info.lastModified();
            if (modified.isValid())
                file.modified = modified;
            else
                logLine(kFacts, row.path + QStringLiteral(": the modification time cannot be read"));
            if (isPicture(row.path))
                file.taken = PhotoTakenDate::readNow(row.path);
        }
        facts.facts << file;
    }
    for (const QString& folder : folders) {
        QDir dir(folder);
        if (!dir.exists() || !dir.isReadable()) {
            logLine(kFacts, QStringLiteral("list ") + folder + QStringLiteral(": the folder cannot be read"));
            continue;
        }
        // Folders, hidden and system entries are listed too, since their names are just as taken.
        // A folder skipped above adds no paths, so existsOnDisk cannot be raised for it.
        const QStringList names =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QString& name : names)
            facts.existingPaths.insert(dir.filePath(name));
    }
    return facts;
}

QCoro::Task<RecipeFactsResult> RecipeFacts(QList<RecipeRow> rows)
{
    // The lambda holds its own copy of the rows, so the pool thread does not depend on the
    // caller's list.
    std::function<RecipeFactsResult()> reading = [rows] { return readRecipeFacts(rows); };
    return runInPool(std::move(reading));
}

std::optional<RenameRecipe> lastRecipe(const PreferencesAccess* preferences)
{
    if (!preferences)
        return std::nullopt;
    const std::optional<QString> text = kRenameRecipeLastKey.stored(*preferences);
    if (!text)
        return std::nullopt;
    RecipeImportResult read = decodeRenameRecipeText(*text);
    if (!read.recipe) {
        logLine(kController, QStringLiteral("last recipe: ") + read.error);
        return std::nullopt;
    }
    return read.recipe;
}

QCoro::Task<> rememberLastRecipe(PreferencesAccess* preferences, RenameRecipe recipe)
{
    if (!preferences)
        co_return;
    // A std::exception from building or storing the text ends in the log and does not reach the
    // awaiting caller.
    try {
        constexpr auto key = kRenameRecipeLastKey;
        const QString text = recipe.toPrettyJson();
        co_await key.store(*preferences, text);
    } catch (const std::exception& error) {
        logLine(kController, QStringLiteral("remember: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> loadLastRecipeAndFacts(QPointer<RecipeBuilder> builder, const PreferencesAccess* preferences,
                                     QList<RecipeRow> rows, RecipeFactsLoader load)
{
    if (!builder)
        co_return;
    RenameRecipe recipe = builder->recipe();
    if (std::optional<RenameRecipe> last = lastRecipe(preferences))
        recipe = *last;
    RecipeFactsResult facts;
    if (load)
        facts = co_await load(std::move(rows));
    else
        facts = co_await RecipeFacts(std::move(rows));
    // The builder may be destroyed during the wait, which turns the QPointer null, so it is tested
    // again before use.
    if (!builder)
        co_return;
    builder->setRecipeAndFacts(recipe, std::move(facts));
}

}  // namespace pel::recipes

// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/recipes/RenameRecipe.h"

#include "core/text/TextSanitizer.h"

#include <QDateTime>

namespace pel::recipes {

namespace {

// Converts a rename recipe between its token list and a versioned JSON document, and supplies the
// titles and names for its pieces. Writing goes from toPrettyJson through toJson to
// recipeTokenToJson, which visits the token variant with one lambda per kind. Reading goes from
// RenameRecipe::fromJson through decodeRecipeToken, which checks each field and refuses what it
// cannot accept. Both directions share the date name tables, and their keys must stay in step, or
// saved recipes stop loading.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the lambda types be deduced from the braces. std::visit needs a match for every
// alternative, so a new token kind without a lambda in the visitors below fails to compile.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Both bounds are allowed. The range is tested on the 64-bit value before narrowing, as a plain
// cast could wrap 4294967297 round to an acceptable 1. A missing key and a value out of range give
// the same empty result, so callers refuse both.
std::optional<int> intIn(const Json& object, const char* key, int low, int high)
{
    if (!object.contains(key))
        return std::nullopt;
    const std::optional<qint64> value = jsonInteger(object[key]);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return int(*value);
}

// These strings are written into recipes and looked up when reading, so changing one makes stored
// recipes that use it undecodable. The order here is also the order allRecipeDateSources returns.
const QList<std::pair<RecipeDateSource, QString>>& sourceNames()
{
    static const QList<std::pair<RecipeDateSource, QString>> names{
        {RecipeDateSource::taken, QStringLiteral("taken")},
        {RecipeDateSource::modified, QStringLiteral("modified")},
        {RecipeDateSource::today, QStringLiteral("today")},
    };
    return names;
}

// Follows the same rule as sourceNames: the strings are part of the stored format. A format
// missing here would be written with an empty name, which decodeRecipeToken then refuses.
const QList<std::pair<RecipeDateFormat, QString>>& formatNames()
{
    static const QList<std::pair<RecipeDateFormat, QString>> names{
        {RecipeDateFormat::dateTime, QStringLiteral("dateTime")},
        {RecipeDateFormat::dateHourMinute, QStringLiteral("dateHourMinute")},
        {RecipeDateFormat::date, QStringLiteral("date")},
        {RecipeDateFormat::compactDateTime, QStringLiteral("compactDateTime")},
        {RecipeDateFormat::compactDate, QStringLiteral("compactDate")},
        {RecipeDateFormat::dotted, QStringLiteral("dotted")},
        {RecipeDateFormat::readable, QStringLiteral("readable")},
        {RecipeDateFormat::monthYear, QStringLiteral("monthYear")},
        {RecipeDateFormat::year, QStringLiteral("year")},
        {RecipeDateFormat::time, QStringLiteral("time")},
    };
    return names;
}

}  // namespace

QString recipeDateSourceName(RecipeDateSource source)
{
    for (const auto& [value, name] : sourceNames())
        if (value == source)
            return name;
    return {};
}

QString recipeDateSourceLabel(RecipeDateSource source)
{
    switch (source) {
        case RecipeDateSource::taken: return QStringLiteral("Date taken");
        case RecipeDateSource::modified: return QStringLiteral("Date modified");
        case RecipeDateSource::today: break;
    }
    return QStringLiteral("Today");
}

QString recipeDateFormatName(RecipeDateFormat format)
{
    for (const auto& [value, name] : formatNames())
        if (value == format)
            return name;
    return {};
}

QList<RecipeDateSource> allRecipeDateSources()
{
    QList<RecipeDateSource> out;
    for (const auto& pair : sourceNames())
        out << pair.first;
    return out;
}

QList<RecipeDateFormat> allRecipeDateFormats()
{
    QList<RecipeDateFormat> out;
    for (const auto& pair : formatNames())
        out << pair.first;
    return out;
}

// A date piece is titled by its source, so "Date taken" and "Today" can be told apart, while its
// format plays no part.
QString recipeTokenTitle(const RecipeToken& token)
{
    return std::visit(Overloaded{
                          [](const RecipeTextToken&) { return QStringLiteral("Text"); },
                          [](const RecipeNameToken&) { return QStringLiteral("Original name"); },
                          [](const RecipePartToken&) { return QStringLiteral("Part of name"); },
                          [](const RecipeCounterToken&) { return QStringLiteral("Counter"); },
                          [](const RecipeDateToken& d) { return recipeDateSourceLabel(d.src); },
                          [](const RecipeExtToken&) { return QStringLiteral("Extension"); },
                          [](const RecipeVersionToken&) { return QStringLiteral("Version"); },
                      },
                      token);
}

// "t" names the kind and decides which other keys decodeRecipeToken expects. Enums are stored by
// name and not by number, so reordering their values leaves stored recipes intact.
Json recipeTokenToJson(const RecipeToken& token)
{
    return std::visit(Overloaded{
                          [](const RecipeTextToken& t) {
                              return Json{{"t", "text"}, {"v", toJsonString(t.v)}};
                          },
                          [](const RecipeNameToken&) {
                              return Json{{"t", "name"}};
                          },
                          [](const RecipePartToken& t) {
                              return Json{{"t", "part"}, {"sep", toJsonString(t.sep)}, {"n", t.n}, {"end", t.end}};
                          },
                          [](const RecipeCounterToken& t) {
                              return Json{{"t", "counter"}, {"start", t.start}, {"step", t.step}, {"digits", t.digits}};
                          },
                          [](const RecipeDateToken& t) {
                              return Json{{"t", "date"},
                                          {"src", toJsonString(recipeDateSourceName(t.src))},
                                          {"fmt", toJsonString(recipeDateFormatName(t.fmt))}};
                          },
                          [](const RecipeExtToken&) {
                              return Json{{"t", "ext"}};
                          },
                          [](const RecipeVersionToken& t) {
                              return Json{{"t", "version"}, {"pre", toJsonString(t.pre)}, {"n", t.n}};
                          },
                      },
                      token);
}

// A value that is not a string gives nullopt, which is distinct from an empty string: an empty
// text piece can be valid, a number in its place is not.
std::optional<QString> clampRecipeText(const Json& value, int n)
{
    if (!value.is_string())
        return std::nullopt;
    return sanitizeDisplayText(fromJson(value), n, false);
}

// Returns nullopt for an unknown kind and for any field that is missing, of the wrong type or out
// of range; no default is filled in. Keys it does not know are ignored.
std::optional<RecipeToken> decodeRecipeToken(const Json& json)
{
    if (!json.is_object() || !json.contains("t") || !json["t"].is_string())
        return std::nullopt;
    const QString t = fromJson(json["t"]);
    const auto text = [&json](const char* key, int cap) -> std::optional<QString> {
        return json.contains(key) ? clampRecipeText(json[key], cap) : std::nullopt;
    };
    if (t == QLatin1String("text")) {
        const std::optional<QString> v = text("v", 120);
        if (!v)
            return std::nullopt;
        return RecipeTextToken{*v};
    }
    if (t == QLatin1String("name"))
        return RecipeNameToken{};
    if (t == QLatin1String("ext"))
        return RecipeExtToken{};
    if (t == QLatin1String("part")) {
        const std::optional<QString> sep = text("sep", 10);
        const std::optional<int> n = intIn(json, "n", 1, 50);
        // The separator is tested after cleaning, since that may leave it empty, and pickNamePart
        // can find no piece with an empty one.
        if (!sep || sep->isEmpty() || !n || !json.contains("end") || !json["end"].is_boolean())
            return std::nullopt;
        return RecipePartToken{*sep, *n, json["end"].get<bool>()};
    }
    if (t == QLatin1String("counter")) {
        const std::optional<int> start = intIn(json, "start", 0, 999999);
        // A step of at least 1 keeps the counter moving, so each file in a batch gets a different
        // number.
        const std::optional<int> step = intIn(json, "step", 1, 1000);
        const std::optional<int> digits = intIn(json, "digits", 1, 6);
        if (!start || !step || !digits)
            return std::nullopt;
        return RecipeCounterToken{*start, *step, *digits};
    }
    if (t == QLatin1String("date")) {
        // A missing key leaves a null string, which the loops below match to no name, so the piece
        // is refused.
        const QString src = json.contains("src") ? fromJson(json["src"]) : QString();
        const QString fmt = json.contains("fmt") ? fromJson(json["fmt"]) : QString();
        std::optional<RecipeDateSource> source;
        std::optional<RecipeDateFormat> format;
        for (const auto& [value, name] : sourceNames())
            if (!src.isNull() && name == src)
                source = value;
        for (const auto& [value, name] : formatNames())
            if (!fmt.isNull() && name == fmt)
                format = value;
        if (!source || !format)
            return std::nullopt;
        return RecipeDateToken{*source, *format};
    }
    if (t == QLatin1String("version")) {
        const std::optional<QString> pre = text("pre", 20);
        const std::optional<int> n = intIn(json, "n", 0, 9999);
        if (!pre || !n)
            return std::nullopt;
        return RecipeVersionToken{*pre, *n};
    }
    return std::nullopt;
}

// exportedAt is the current UTC time, so two calls on the same recipe can differ; compare tokens,
// not the text. fromJson does not read it back.
Json RenameRecipe::toJson() const
{
    Json list = Json::array();
    for (const RecipeToken& token : tokens)
        list.push_back(recipeTokenToJson(token));
    return Json{{"schema", "pel-rename-recipe"},
                {"version", 1},
                {"exportedAt", toJsonString(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))},
                {"name", toJsonString(name)},
                {"tokens", std::move(list)}};
}

QString RenameRecipe::toPrettyJson() const
{
    return QString::fromUtf8(dumpJson(toJson(), 2));
}

// Checks run from the outside in: schema, version, then content. A recipe of a later version is
// therefore reported as too new before its unfamiliar pieces could make it look damaged. The free
// function is written pel::fromJson because this member hides it.
RecipeImportResult RenameRecipe::fromJson(const Json& json)
{
    const auto fail = [](const QString& error) { return RecipeImportResult{std::nullopt, error}; };
    if (!json.is_object() || !json.contains("schema") || !json["schema"].is_string() ||
        pel::fromJson(json["schema"]) != QLatin1String("pel-rename-recipe"))
        return fail(kRecipeNotARecipe);
    // A version that is missing, not an integer or below 1 counts as damaged; only a number above
    // 1 means too new. Raise this limit together with the number toJson writes.
    const std::optional<qint64> version = json.contains("version") ? jsonInteger(json["version"]) : std::nullopt;
    if (!version || *version <= 0)
        return fail(kRecipeDamaged);
    if (*version > 1)
        return fail(kRecipeTooNew);
    RenameRecipe recipe;
    // The name is optional: when missing or not a string it keeps its default and the recipe still
    // loads.
    if (json.contains("name") && json["name"].is_string())
        recipe.name = sanitizeDisplayText(pel::fromJson(json["name"]), kMaxRecipeNameLength, true);
    // The number of pieces is limited before any is decoded. An empty array passes and gives a
    // recipe whose names all render empty.
    if (!json.contains("tokens") || !json["tokens"].is_array() || json["tokens"].size() > size_t(kMaxRecipeTokens))
        return fail(kRecipeDamaged);
    for (const Json& entry : json["tokens"]) {
        const std::optional<RecipeToken> token = decodeRecipeToken(entry);
        // One bad piece refuses the whole recipe, as leaving it out would silently produce
        // different file names.
        if (!token)
            return fail(kRecipeDamaged);
        recipe.tokens.append(*token);
    }
    return RecipeImportResult{recipe, {}};
}

// For a photo taken on 3 May 2024 at 14:07 this renders "Trip - 2024-05-03 14-07 - v1", and the
// file's extension follows because there is no extension piece.
RenameRecipe RenameRecipe::example()
{
    RenameRecipe recipe;
    recipe.tokens = {RecipeTextToken{QStringLiteral("Trip")}, RecipeTextToken{QStringLiteral(" - ")},
                     RecipeDateToken{RecipeDateSource::taken, RecipeDateFormat::dateHourMinute},
                     RecipeTextToken{QStringLiteral(" - ")}, RecipeVersionToken{QStringLiteral("v"), 1}};
    return recipe;
}

}  // namespace pel::recipes

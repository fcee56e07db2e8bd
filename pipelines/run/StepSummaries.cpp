// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/run/StepSummaries.h"

#include "pipelines/steps/TranscodeStep.h"

#include "media/encoding/AudioTune.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace pel {

namespace {

// Sums up a step's JSON settings in one line and translates between language codes and readable
// names. The entry point first deals with missing or empty settings, then picks a summary builder
// by step kind, with a plain key=value listing for unknown kinds. The builders read settings
// through small helpers that tolerate missing keys and wrong types, and take display names from
// the lookups passed in. Most wording marks departures from a default, so an otherwise silent
// summary falls back to the default text of its kind. The translation summary relies on the
// language functions at the end.
const QString kDot = QStringLiteral(" · ");

// Reads an id that may have been stored as a fraction: 3.9 gives 3. A missing key, another type or
// a value that is not finite gives nothing.
std::optional<qint64> integerPart(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_number())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    const double d = it->get<double>();
    return std::isfinite(d) ? std::optional<qint64>(qint64(std::trunc(d))) : std::nullopt;
}

// True only for an explicit false. A missing key or another type keeps the default, so this is not
// the opposite of isTrue; use it for options that are on unless switched off.
bool isFalse(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    return it != settings.end() && it->is_boolean() && !it->get<bool>();
}

// The counterpart for options that are off by default: only an explicit true counts.
bool isTrue(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    return it != settings.end() && it->is_boolean() && it->get<bool>();
}

// Missing, wrongly typed and empty values all come back as an empty string, so callers need just
// one isEmpty check.
QString textOf(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    return it != settings.end() && it->is_string() ? fromJson(*it) : QString();
}

// Serves steps without settings and also builders that find nothing worth telling. A kind that is
// not in the table gives an empty string.
QString emptySummary(const QString& kind)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("regex_rename"), QStringLiteral("No profile selected — click ✎ to pick one.")},
        {QStringLiteral("lookup"), QStringLiteral("Defaults: any type, skip non-video, fall back to filename.")},
        {QStringLiteral("rename"), QStringLiteral("Auto-accept ≥0.80 confidence — click ✎ to tune.")},
        {QStringLiteral("move_to_library"), QStringLiteral("No library root selected — click ✎ to pick one.")},
        {QStringLiteral("subtitle_generate"), QStringLiteral("No languages selected — click ✎ to pick at least one.")},
        {QStringLiteral("subtitle_translate"), QStringLiteral("No target language set — click ✎ to configure.")},
        {QStringLiteral("transcode"), QStringLiteral("No transcode profile selected — click ✎ to pick one.")},
        {QStringLiteral("notify_servers"), QStringLiteral("Notifies every configured server (default).")},
    };
    return texts.value(kind);
}

QString presetPart(const Json& settings, const StepSummaryLookups& lookups)
{
    const QString id = textOf(settings, "namingPresetId");
    if (id.isEmpty())
        return {};
    // If the preset's name is not in the lookups, its id is shown instead.
    return QStringLiteral("Preset: ") + lookups.namingPresets.value(id, id);
}

// Any value other than the two known types gives an empty part, which joined() drops.
QString typePart(const Json& settings)
{
    const QString type = textOf(settings, "requireType");
    if (type == QLatin1String("Movie"))
        return QStringLiteral("Movies only");
    if (type == QLatin1String("TV"))
        return QStringLiteral("TV only");
    return {};
}

// Takes the list by value because it removes the empty parts. Callers can therefore add an empty
// string for an absent part without getting two separators in a row.
QString joined(QStringList parts)
{
    parts.removeAll(QString());
    return parts.join(kDot);
}

// Needs an object, since it.key() is not available for other JSON values; stepSummary makes sure
// of that. It stops after three entries, so {"a":[1,2],"b":true} reads "a=2 items, b=true".
QString genericSummary(const Json& settings)
{
    QStringList entries;
    for (auto it = settings.begin(); it != settings.end() && entries.size() < 3; ++it) {
        QString value;
        if (it->is_array() || it->is_object())
            value =
                QString::number(it->size()) + (it->size() == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
        else if (it->is_string())
            value = fromJson(*it);
        else
            value = QString::fromStdString(it->dump());
        // A value of exactly 32 characters stays whole; a longer one keeps its first 32 and gets
        // an ellipsis.
        if (value.size() > 32)
            value = value.left(32) + QStringLiteral("…");
        entries << QString::fromStdString(it.key()) + QLatin1Char('=') + value;
    }
    return entries.join(QStringLiteral(", "));
}

QString regexSummary(const Json& settings, const StepSummaryLookups& lookups)
{
    // Without a usable id the other settings are listed, as the settings are known not to be empty
    // here.
    const std::optional<qint64> id = integerPart(settings, "renameProfileId");
    if (!id)
        return genericSummary(settings);
    // The id is still stored but its profile is not in the lookups, so the number is shown to help
    // identify it.
    const auto it = lookups.renameProfiles.constFind(*id);
    if (it == lookups.renameProfiles.constEnd())
        return QStringLiteral("Profile #") + QString::number(*id) +
               QStringLiteral(" — not found. Click ✎ to pick another.");
    return QStringLiteral("Profile: ") + it->name + QStringLiteral(" (") + QString::number(it->rules) +
           (it->rules == 1 ? QStringLiteral(" rule)") : QStringLiteral(" rules)"));
}

QString lookupSummary(const Json& settings, const StepSummaryLookups& lookups)
{
    // Both flags are mentioned only when explicitly false, so settings that merely repeat the
    // defaults end up with the default text.
    const QString s =
        joined({presetPart(settings, lookups), typePart(settings),
                isFalse(settings, "skipIfNotVideo") ? QStringLiteral("Includes non-video") : QString(),
                isFalse(settings, "fallbackToFilename") ? QStringLiteral("No filename fallback") : QString()});
    return s.isEmpty() ? emptySummary(QStringLiteral("lookup")) : s;
}

QString renameSummary(const Json& settings, const StepSummaryLookups& lookups)
{
    QStringList parts{presetPart(settings, lookups)};
    // The gate is a nested object; when it is missing or of another type, neither the threshold
    // nor the type limit is shown.
    if (const auto gate = settings.find("autoAccept"); gate != settings.end() && gate->is_object()) {
        // Two decimals are fixed, so 0.9 reads "≥0.90".
        if (const auto min = gate->find("minConfidence"); min != gate->end() && min->is_number())
            parts << QStringLiteral("Auto-accept ≥") + QString::number(min->get<double>(), 'f', 2);
        // The type limit is read from inside the gate, unlike in the lookup summary, where it
        // stands at the top level.
        parts << typePart(*gate);
    }
    parts << (isTrue(settings, "applyNfo") ? QStringLiteral("Writes .nfo") : QString())
          << (isTrue(settings, "embedTags") ? QStringLiteral("Embeds tags") : QString());
    const QString s = joined(parts);
    return s.isEmpty() ? emptySummary(QStringLiteral("rename")) : s;
}

QString moveSummary(const Json& settings, const StepSummaryLookups& lookups)
{
    // A folder given directly takes precedence over a library root, even if both are stored. One
    // made only of spaces counts as not set.
    const QString folder = textOf(settings, "destinationDir").trimmed();
    if (!folder.isEmpty())
        return folder +
               QStringLiteral(" (as it is, outside the library layout) · subtitles and .nfo move with the file");
    const std::optional<qint64> id = integerPart(settings, "libraryRootId");
    if (!id)
        return emptySummary(QStringLiteral("move_to_library"));
    // A root that is not in the lookups is named by its number, so the user can see that the
    // choice has gone stale.
    const auto it = lookups.libraryRoots.constFind(*id);
    if (it == lookups.libraryRoots.constEnd())
        return QStringLiteral("Library root #") + QString::number(*id) +
               QStringLiteral(" (no longer exists — click ✎ to pick another)");
    // The arrow text shows the folder pattern for the root's type. Any type other than the three
    // named ones shows both the show and the movie pattern.
    QString layout;
    if (it->type == QLatin1String("TV"))
        layout = QStringLiteral("<Show>\\Season NN");
    else if (it->type == QLatin1String("Movie"))
        layout = QStringLiteral("<Title (Year)>");
    else if (it->type == QLatin1String("Home"))
        layout = QStringLiteral("YYYY\\YYYY-MM by date taken");
    else
        layout = QStringLiteral("TV Shows\\<Show>\\Season NN or Movies\\<Title (Year)>");
    return it->path + QStringLiteral(" → ") + layout + QStringLiteral(" · subtitles and .nfo move with the file");
}

QString generateSummary(const Json& settings)
{
    QStringList parts;
    // An empty array is treated like a missing one, which leaves room for the default text.
    if (const auto list = settings.find("languages"); list != settings.end() && list->is_array() && !list->empty()) {
        QStringList names;
        // An entry that is not a string is shown as its JSON text instead of being dropped, so the
        // "more" count still matches the list.
        for (const Json& l : *list)
            names << (l.is_string() ? fromJson(l) : QString::fromStdString(l.dump()));
        // At most three entries are written out: five languages read like "en, fr, de +2 more".
        QString text = names.mid(0, 3).join(QStringLiteral(", "));
        if (names.size() > 3)
            text += QStringLiteral(" +") + QString::number(names.size() - 3) + QStringLiteral(" more");
        parts << QStringLiteral("Languages: ") + text;
    }
    const QString model = textOf(settings, "modelProfileId");
    if (!model.isEmpty())
        parts << QStringLiteral("Model: ") + model;
    if (isFalse(settings, "skipIfExists"))
        parts << QStringLiteral("Re-generates existing");
    if (isFalse(settings, "skipIfNotVideo"))
        parts << QStringLiteral("Includes non-video");
    // Only filled parts were added above, so an empty list means that nothing was set and joined()
    // is not needed.
    return parts.isEmpty() ? emptySummary(QStringLiteral("subtitle_generate")) : parts.join(kDot);
}

QString translateSummary(const Json& settings)
{
    const QString target = textOf(settings, "targetLang");
    // Without a target the source alone says nothing useful, so the text asks for configuration
    // whatever else is set.
    if (target.isEmpty())
        return emptySummary(QStringLiteral("subtitle_translate"));
    const QString source = textOf(settings, "sourceLang");
    // An empty source and "auto" mean the same here. With "en" and "fr" stored the result is
    // "English → French".
    QString text = (source.isEmpty() || source == QLatin1String("auto") ? QStringLiteral("Detected language")
                                                                        : languageDisplayName(source)) +
                   QStringLiteral(" → ") + languageDisplayName(target);
    if (isFalse(settings, "skipIfExists"))
        text += kDot + QStringLiteral("Re-translates existing");
    return text;
}

QString transcodeSummary(const Json& settings, const StepSummaryLookups& lookups)
{
    QStringList parts;
    if (const std::optional<qint64> id = integerPart(settings, "profileId")) {
        // An unset transcodeProfiles differs from one that lacks the id: only a list that is
        // present can show that a profile is missing. Without a list the neutral "Transcode
        // profile" is used.
        if (lookups.transcodeProfiles && lookups.transcodeProfiles->contains(*id))
            parts << lookups.transcodeProfiles->value(*id);
        else
            parts << (lookups.transcodeProfiles ? QStringLiteral("Profile not found — click ✎ to pick another")
                                                : QStringLiteral("Transcode profile"));
    } else {
        parts << QStringLiteral("No profile selected — click ✎ to pick one");
    }
    // No value means the stored choice is not recognised. That must be tested before the
    // comparisons below, which dereference it.
    const std::optional<QString> after = transcodeOriginalAfter(settings);
    if (!after) {
        parts << QStringLiteral("Unknown choice for the original — click ✎");
    } else if (*after == QLatin1String("version")) {
        QString text = QStringLiteral("Original stays as a second version");
        const QString tag = textOf(settings, "versionTag");
        if (!tag.isEmpty())
            text += QStringLiteral(" (\"") + tag + QStringLiteral("\")");
        parts << text;
    } else if (*after == QLatin1String("move")) {
        parts << QStringLiteral("Original moved to another place");
    } else if (*after == QLatin1String("trash")) {
        parts << QStringLiteral("Original moved to the PEL trash");
    } else {
        // Any remaining recognised value lands here, so a newly added choice needs its own branch
        // above or it will be described as this one.
        parts << QStringLiteral("Original kept in an _originals folder");
    }
    // Only the Speech Boost preset is mentioned; other presets and values that are not strings
    // leave the line as it is.
    if (const auto preset = settings.find("audioPresetId"); preset != settings.end() && preset->is_string())
        if (parseAudioPresetName(fromJson(*preset)) == AudioPresetName::speechBoost)
            parts << QStringLiteral("Speech Boost audio");
    return parts.join(kDot);
}

QString notifySummary(const Json& settings)
{
    // A missing, empty or wrongly typed list means there is no filter, so the text speaks of every
    // server.
    const auto ids = settings.find("serverIds");
    if (ids != settings.end() && ids->is_array() && !ids->empty())
        return QStringLiteral("Notifies ") + QString::number(ids->size()) +
               (ids->size() == 1 ? QStringLiteral(" server (filtered).") : QStringLiteral(" servers (filtered)."));
    return QStringLiteral("Notifies every configured server.");
}

}  // namespace

QString stepSummary(const PipelineStep& step, const StepSummaryLookups& lookups)
{
    const Json& s = step.settings;
    // The builders below can count on an object with at least one key. Settings edited into
    // another JSON type are treated as empty.
    if (!s.is_object() || s.empty())
        return emptySummary(step.kind);
    const QString& k = step.kind;
    if (k == QLatin1String("regex_rename"))
        return regexSummary(s, lookups);
    if (k == QLatin1String("lookup"))
        return lookupSummary(s, lookups);
    if (k == QLatin1String("rename"))
        return renameSummary(s, lookups);
    if (k == QLatin1String("move_to_library"))
        return moveSummary(s, lookups);
    if (k == QLatin1String("subtitle_generate"))
        return generateSummary(s);
    if (k == QLatin1String("subtitle_translate"))
        return translateSummary(s);
    if (k == QLatin1String("transcode"))
        return transcodeSummary(s, lookups);
    if (k == QLatin1String("notify_servers"))
        return notifySummary(s);
    // A kind without a builder still shows its raw settings.
    return genericSummary(s);
}

// An unknown kind gives an empty hint.
QString editSettingsHint(const QString& kind)
{
    static const QHash<QString, QString> hints{
        {QStringLiteral("regex_rename"), QStringLiteral("Pick the regex profile to apply")},
        {QStringLiteral("lookup"), QStringLiteral("Edit lookup settings")},
        {QStringLiteral("rename"), QStringLiteral("Edit rename + auto-accept settings")},
        {QStringLiteral("move_to_library"), QStringLiteral("Pick the library root to move to")},
        {QStringLiteral("subtitle_generate"), QStringLiteral("Edit subtitle generation settings")},
        {QStringLiteral("subtitle_translate"), QStringLiteral("Edit subtitle translation settings")},
        {QStringLiteral("transcode"), QStringLiteral("Edit transcode settings")},
        {QStringLiteral("notify_servers"), QStringLiteral("Pick which servers to notify")},
    };
    return hints.value(kind);
}

// Turns a two- or three-letter code, or a few regional ones, into the engine form such as
// "eng_Latn". It returns nothing if the code is empty or unknown.
std::optional<QString> toTranslationLanguageCode(const QString& code)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return std::nullopt;
    // A code already in engine form is returned unchanged, even if the table lacks it. The pattern
    // is case-sensitive: three small letters, an underscore, then a capital and three small
    // letters.
    static const QRegularExpression engineForm(QStringLiteral("^[a-z]{3}_[A-Z][a-z]{3}$"));
    if (engineForm.match(c).hasMatch())
        return c;
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        // Each row lists an engine code with its short forms, and the loop below turns this round
        // into one entry per short form. Short forms must be in lower case, because the search
        // lowers its input.
        const QList<std::pair<const char*, QStringList>> rows{
            {"eng_Latn", {"en", "eng"}},        {"spa_Latn", {"es", "spa"}},
            {"fra_Latn", {"fr", "fra", "fre"}}, {"deu_Latn", {"de", "deu", "ger"}},
            {"jpn_Jpan", {"ja", "jpn"}},        {"zho_Hans", {"zh", "zho", "chi", "zh-hans"}},
            {"zho_Hant", {"zh-hant"}},          {"por_Latn", {"pt", "por", "pt-br"}},
            {"ita_Latn", {"it", "ita"}},        {"kor_Hang", {"ko", "kor"}},
            {"arb_Arab", {"ar", "ara"}},        {"rus_Cyrl", {"ru", "rus"}},
            {"nld_Latn", {"nl", "nld", "dut"}}, {"pol_Latn", {"pl", "pol"}},
            {"tur_Latn", {"tr", "tur"}},        {"swe_Latn", {"sv", "swe"}},
            {"dan_Latn", {"da", "dan"}},        {"nob_Latn", {"no", "nb", "nor"}},
            {"fin_Latn", {"fi", "fin"}},        {"ces_Latn", {"cs", "ces", "cze"}},
            {"ell_Grek", {"el", "ell", "gre"}}, {"heb_Hebr", {"he", "heb"}},
            {"hin_Deva", {"hi", "hin"}},        {"hun_Latn", {"hu", "hun"}},
            {"ind_Latn", {"id", "ind"}},        {"ron_Latn", {"ro", "ron", "rum"}},
            {"tha_Thai", {"th", "tha"}},        {"ukr_Cyrl", {"uk", "ukr"}},
            {"vie_Latn", {"vi", "vie"}},
        };
        for (const auto& [engine, codes] : rows)
            for (const QString& c : codes)
                t.insert(c, QString::fromLatin1(engine));
        return t;
    }();
    // "PT-BR" is lowered and found as "por_Latn". "en-US" is not found, since regions are not
    // stripped here; languageDisplayName does that itself.
    const auto it = table.constFind(c.toLower());
    return it == table.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// Finds the name by way of the engine code, whose first three letters are the key into the names
// table.
QString languageDisplayName(const QString& code)
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> n;
        // Languages with two three-letter codes list both, so the key is found whichever one the
        // engine code begins with.
        const QList<std::pair<QStringList, const char*>> rows{
            {{"afr"}, "Afrikaans"},
            {{"alb", "sqi"}, "Albanian"},
            {{"ara"}, "Arabic"},
            {{"aze"}, "Azerbaijani"},
            {{"ben"}, "Bengali"},
            {{"bul"}, "Bulgarian"},
            {{"cat"}, "Catalan"},
            {{"chi", "zho"}, "Chinese"},
            {{"cze", "ces"}, "Czech"},
            {{"dan"}, "Danish"},
            {{"dut", "nld"}, "Dutch"},
            {{"eng"}, "English"},
            {{"est"}, "Estonian"},
            {{"fin"}, "Finnish"},
            {{"fre", "fra"}, "French"},
            {{"ger", "deu"}, "German"},
            {{"gre", "ell"}, "Greek"},
            {{"heb"}, "Hebrew"},
            {{"hin"}, "Hindi"},
            {{"hrv"}, "Croatian"},
            {{"hun"}, "Hungarian"},
            {{"ice", "isl"}, "Icelandic"},
            {{"ind"}, "Indonesian"},
            {{"ita"}, "Italian"},
            {{"jpn"}, "Japanese"},
            {{"kor"}, "Korean"},
            {{"lav"}, "Latvian"},
            {{"lit"}, "Lithuanian"},
            {{"mac", "mkd"}, "Macedonian"},
            {{"may", "msa"}, "Malay"},
            {{"nor"}, "Norwegian"},
            {{"nob"}, "Norwegian Bokmål"},
            {{"per", "fas"}, "Persian"},
            {{"pol"}, "Polish"},
            {{"por"}, "Portuguese"},
            {{"rum", "ron"}, "Romanian"},
            {{"rus"}, "Russian"},
            {{"srp"}, "Serbian"},
            {{"slo", "slk"}, "Slovak"},
            {{"slv"}, "Slovenian"},
            {{"spa"}, "Spanish"},
            {{"swa"}, "Swahili"},
            {{"swe"}, "Swedish"},
            {{"tam"}, "Tamil"},
            {{"tel"}, "Telugu"},
            {{"tha"}, "Thai"},
            {{"tur"}, "Turkish"},
            {{"ukr"}, "Ukrainian"},
            {{"urd"}, "Urdu"},
            {{"vie"}, "Vietnamese"},
            {{"wel", "cym"}, "Welsh"},
            {{"fil"}, "Filipino"},
            {{"tgl"}, "Tagalog"},
            {{"mul"}, "Multiple languages"},
            {{"zxx"}, "No linguistic content"},
        };
        // The names are read as UTF-8 because "Norwegian Bokmål" is not plain ASCII.
        for (const auto& [codes, name] : rows)
            for (const QString& c : codes)
                n.insert(c, QString::fromUtf8(name));
        return n;
    }();
    const QString c = code.trimmed();
    // The whole code is tried first, so that "zh-hant" keeps its script instead of being cut to
    // "zh".
    std::optional<QString> engine = toTranslationLanguageCode(c);
    if (!engine) {
        static const QRegularExpression separator(QStringLiteral("[-_]"));
        // The second try uses only the part before the first hyphen or underscore: "en-US" becomes
        // "en", then "eng_Latn", and reads "English".
        engine = toTranslationLanguageCode(c.section(separator, 0, 0));
    }
    if (engine) {
        // These three cannot go through the first three letters: "zho" would lose the script,
        // "arb" has no entry in the names, and "nob" would say Bokmål even for a plain "no".
        if (*engine == QLatin1String("zho_Hant"))
            return QStringLiteral("Chinese (Traditional)");
        if (*engine == QLatin1String("arb_Arab"))
            return QStringLiteral("Arabic");
        if (*engine == QLatin1String("nob_Latn"))
            return QStringLiteral("Norwegian");
        // Codes passed through in engine form reach names beyond the short-form table: "hrv_Latn"
        // gives "hrv" and reads "Croatian".
        if (const auto it = names.constFind(engine->left(3)); it != names.constEnd())
            return *it;
    }
    // Without an engine code or a name the trimmed input is shown in capitals, region included, so
    // the user still sees what is stored. An empty code stays empty.
    return c.toUpper();
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/StepOptions.h"

#include "media/encoding/AudioTune.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pel {

namespace step_options {

// Turns the JSON settings of pipeline steps into option structs and back. The readers start from a
// struct's defaults and put values through a few shared checks of type and allowed spelling, so an
// unusable value gives way to a default. The writers often leave a default out, which works only
// while both sides agree: a flag that reads as true when missing has to be written when it is
// false. Some keys are written regardless, such as the auto-accept outcomes and the translation
// languages. No changing state is kept between calls.
bool onUnlessFalse(const Json& settings, const char* key)
{
    if (!settings.is_object())
        return true;
    const auto it = settings.find(key);
    return it == settings.end() || !it->is_boolean() || it->get<bool>();
}

// The counterpart of onUnlessFalse for flags that start switched off. Only a JSON boolean counts,
// so the number 1 or the text "true" still reads as false.
bool onOnlyIfTrue(const Json& settings, const char* key)
{
    if (!settings.is_object())
        return false;
    const auto it = settings.find(key);
    return it != settings.end() && it->is_boolean() && it->get<bool>();
}

// Empty text counts as not set, so a cleared field and a missing key read the same. Nothing is
// trimmed here: a single space is kept as a value.
std::optional<QString> optionalText(const Json& settings, const char* key)
{
    if (!settings.is_object())
        return std::nullopt;
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_string())
        return std::nullopt;
    const QString text = fromJson(*it);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<qint64> integerId(const Json& settings, const char* key)
{
    if (!settings.is_object())
        return std::nullopt;
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_number())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    // A number stored as floating point is cut towards zero, so 12.0 and 12.9 both read as 12.
    // Infinity and NaN have no integer form and give none.
    const double d = it->get<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    return qint64(std::trunc(d));
}

std::optional<QString> allowedText(const Json& settings, const char* key, const QStringList& allowed)
{
    if (!settings.is_object())
        return std::nullopt;
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_string())
        return std::nullopt;
    const QString text = fromJson(*it);
    return allowed.contains(text) ? std::optional<QString>(text) : std::nullopt;
}

}  // namespace step_options

using namespace step_options;

std::optional<QString> readRequireType(const Json& settings)
{
    return allowedText(settings, "requireType", {QStringLiteral("Movie"), QStringLiteral("TV")});
}

LookupStepOptions LookupStepOptions::read(const Json& settings)
{
    LookupStepOptions o;
    o.namingPresetId = optionalText(settings, "namingPresetId");
    o.requireType = readRequireType(settings);
    o.skipIfNotVideo = onUnlessFalse(settings, "skipIfNotVideo");
    o.fallbackToFilename = onUnlessFalse(settings, "fallbackToFilename");
    return o;
}

// The two flags appear only as false, because onUnlessFalse reads a missing key as true. Options
// left at their defaults therefore give an empty object.
Json LookupStepOptions::toSettings() const
{
    Json j = Json::object();
    if (namingPresetId)
        j["namingPresetId"] = *namingPresetId;
    if (requireType)
        j["requireType"] = *requireType;
    if (!skipIfNotVideo)
        j["skipIfNotVideo"] = false;
    if (!fallbackToFilename)
        j["fallbackToFilename"] = false;
    return j;
}

AutoAcceptOptions AutoAcceptOptions::read(const Json& autoAccept)
{
    AutoAcceptOptions o;
    if (!autoAccept.is_object())
        return o;
    const auto min = autoAccept.find("minConfidence");
    if (min != autoAccept.end() && min->is_number()) {
        const double d = min->get<double>();
        // Out-of-range numbers are pulled to the nearest limit: 1.7 becomes 1.0 and -0.2 becomes
        // 0.0. A non-finite number leaves the default of 0.8 in place.
        if (std::isfinite(d))
            o.minConfidence = std::clamp(d, 0.0, 1.0);
    }
    // At this point the field still holds its initial value, so value_or falls back to the default
    // declared in the struct and it need not be repeated here. The allowed words differ by case:
    // "accept" is valid only for a single candidate, "manual" only for no match.
    o.onSingleCandidate = allowedText(autoAccept, "onSingleCandidate",
                                      {QStringLiteral("accept"), QStringLiteral("review"), QStringLiteral("skip")})
                              .value_or(o.onSingleCandidate);
    o.onAmbiguous = allowedText(autoAccept, "onAmbiguous",
                                {QStringLiteral("review"), QStringLiteral("skip"), QStringLiteral("fail")})
                        .value_or(o.onAmbiguous);
    o.onNoMatch =
        allowedText(autoAccept, "onNoMatch", {QStringLiteral("fail"), QStringLiteral("skip"), QStringLiteral("manual")})
            .value_or(o.onNoMatch);
    o.requireType = readRequireType(autoAccept);
    return o;
}

Json AutoAcceptOptions::toJson() const
{
    Json j = Json::object();
    // Keeps two decimals, so 0.856 is stored as 0.86 and reads back as 0.86.
    j["minConfidence"] = std::round(minConfidence * 100.0) / 100.0;
    j["onSingleCandidate"] = onSingleCandidate;
    j["onAmbiguous"] = onAmbiguous;
    j["onNoMatch"] = onNoMatch;
    if (requireType)
        j["requireType"] = *requireType;
    return j;
}

RenameStepOptions RenameStepOptions::read(const Json& settings)
{
    RenameStepOptions o;
    o.namingPresetId = optionalText(settings, "namingPresetId");
    o.applyNfo = onOnlyIfTrue(settings, "applyNfo");
    o.embedTags = onOnlyIfTrue(settings, "embedTags");
    // A missing "autoAccept" keeps the defaults. One that is present but not an object ends the
    // same way, since AutoAcceptOptions::read returns its defaults for it.
    if (settings.is_object())
        if (const auto it = settings.find("autoAccept"); it != settings.end())
            o.autoAccept = AutoAcceptOptions::read(*it);
    return o;
}

Json RenameStepOptions::toSettings() const
{
    Json j = Json::object();
    if (namingPresetId)
        j["namingPresetId"] = *namingPresetId;
    if (applyNfo)
        j["applyNfo"] = true;
    if (embedTags)
        j["embedTags"] = true;
    // Written even when nothing was changed, so a saved rename step spells out its confidence
    // limit and its three outcomes.
    j["autoAccept"] = autoAccept.toJson();
    return j;
}

const QList<SubtitleLanguage>& subtitleStepLanguages()
{
    // Built on the first call and then shared by reference. An empty middle text keeps a language
    // out of generation while leaving it valid for translation, as with Swedish here.
    static const QList<SubtitleLanguage> languages{
        {"en", "English (en)", "English"},
        {"es", "Spanish (es)", "Spanish"},
        {"fr", "French (fr)", "French"},
        {"de", "German (de)", "German"},
        {"it", "Italian (it)", "Italian"},
        {"pt", "Portuguese (pt)", "Portuguese"},
        {"nl", "Dutch (nl)", "Dutch"},
        {"ja", "Japanese (ja)", "Japanese"},
        {"ko", "Korean (ko)", "Korean"},
        {"zh", "Chinese (zh)", "Chinese"},
        {"ru", "Russian (ru)", "Russian"},
        {"ar", "Arabic (ar)", "Arabic"},
        {"sv", "", "Swedish"},
    };
    return languages;
}

namespace {

bool offeredForGeneration(const QString& code)
{
    // Dereferencing the label reads its first character, which is the terminating zero for an
    // empty label, so such a language is passed over even when its code matches.
    for (const SubtitleLanguage& l : subtitleStepLanguages())
        if (*l.generationLabel && code == QLatin1String(l.code))
            return true;
    return false;
}

bool translationCode(const QString& code)
{
    // "auto" is not a language in the table, so it has to be accepted separately.
    if (code == QLatin1String("auto"))
        return true;
    for (const SubtitleLanguage& l : subtitleStepLanguages())
        if (code == QLatin1String(l.code))
            return true;
    return false;
}

std::optional<QString> translationLang(const Json& settings, const char* key)
{
    if (!settings.is_object())
        return std::nullopt;
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_string())
        return std::nullopt;
    // Normalised before the check, so " EN " reads as "en". The whole code must match, so "en-us"
    // gives none.
    const QString code = fromJson(*it).trimmed().toLower();
    return translationCode(code) ? std::optional<QString>(code) : std::nullopt;
}

}  // namespace

SubtitleGenerateOptions SubtitleGenerateOptions::read(const Json& settings)
{
    SubtitleGenerateOptions o;
    if (settings.is_object())
        if (const auto it = settings.find("languages"); it != settings.end() && it->is_array()) {
            // The set starts with "en", which must go once a stored list is found, or ["fr"] would
            // read as English and French. A value that is not an array leaves the default alone.
            o.languages.clear();
            for (const Json& item : *it)
                if (item.is_string())
                    if (const QString code = fromJson(item); !code.isEmpty())
                        o.languages.insert(code);
        }
    o.skipIfNotVideo = onUnlessFalse(settings, "skipIfNotVideo");
    o.skipIfExists = onUnlessFalse(settings, "skipIfExists");
    o.modelProfileId = optionalText(settings, "modelProfileId");
    return o;
}

QString SubtitleGenerateOptions::otherLanguagesText() const
{
    QStringList others;
    for (const QString& code : languages)
        if (!offeredForGeneration(code))
            others << code;
    // A QSet has no fixed order, so sorting keeps the text the same from one call to the next.
    others.sort();
    return others.join(QStringLiteral(", "));
}

// Both sources go through one set, which removes duplicates between them. With "en" chosen and the
// free text "SV, en pl", the result is en, pl, sv.
QStringList SubtitleGenerateOptions::languagesFrom(const QSet<QString>& chosen, const QString& freeText)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QSet<QString> codes;
    for (const QString& part : freeText.split(separators, Qt::SkipEmptyParts))
        if (const QString code = part.trimmed().toLower(); !code.isEmpty())
            codes.insert(code);
    for (const QString& code : chosen)
        codes.insert(code.toLower());
    QStringList out(codes.begin(), codes.end());
    out.sort();
    return out;
}

Json SubtitleGenerateOptions::toSettings() const
{
    Json j = Json::object();
    QStringList list(languages.begin(), languages.end());
    // The language set is a public field and can be filled without read, which is where empty
    // codes are otherwise dropped.
    list.removeAll(QString());
    list.sort();
    if (!list.isEmpty())
        j["languages"] = list;
    if (modelProfileId)
        j["modelProfileId"] = *modelProfileId;
    if (!skipIfNotVideo)
        j["skipIfNotVideo"] = false;
    if (!skipIfExists)
        j["skipIfExists"] = false;
    return j;
}

SubtitleTranslateOptions SubtitleTranslateOptions::read(const Json& settings)
{
    SubtitleTranslateOptions o;
    o.sourceLang = translationLang(settings, "sourceLang").value_or(QStringLiteral("auto"));
    o.targetLang = translationLang(settings, "targetLang");
    o.skipIfExists = onUnlessFalse(settings, "skipIfExists");
    o.modelProfileId = optionalText(settings, "modelProfileId");
    return o;
}

std::optional<Json> SubtitleTranslateOptions::toSettings() const
{
    // A target is required, so the caller must handle an empty result before storing anything.
    // Once there is one, the source language and skipIfExists are written even at their defaults.
    if (!targetLang)
        return std::nullopt;
    Json j = Json::object();
    j["sourceLang"] = sourceLang.isEmpty() ? QStringLiteral("auto") : sourceLang;
    j["targetLang"] = *targetLang;
    j["skipIfExists"] = skipIfExists;
    if (modelProfileId)
        j["modelProfileId"] = *modelProfileId;
    return j;
}

bool isKnownAudioPresetKey(const QString& key)
{
    // The parser itself decides, so there is no second list of preset names to keep in step with
    // it.
    return parseAudioPresetName(key).has_value();
}

TranscodeStepOptions TranscodeStepOptions::read(const Json& settings)
{
    TranscodeStepOptions o;
    o.profileId = integerId(settings, "profileId");
    const QString after = settings.is_object() ? jsonText(settings, "originalAfter") : QString();
    static const QStringList choices{QStringLiteral("keep"), QStringLiteral("version"), QStringLiteral("move"),
                                     QStringLiteral("trash")};
    // "originalAfter" takes precedence whenever it holds text, and an unknown word there becomes
    // "keep" without a look at "outputMode". Only when it is empty does an "outputMode" of
    // "spawnVersion" select "version".
    if (!after.isEmpty())
        o.originalAfter = choices.contains(after) ? after : QStringLiteral("keep");
    else if (settings.is_object() && jsonText(settings, "outputMode") == QLatin1String("spawnVersion"))
        o.originalAfter = QStringLiteral("version");
    if (settings.is_object()) {
        o.versionTag = jsonText(settings, "versionTag");
        const QString preset = jsonText(settings, "audioPresetId").trimmed();
        // An unknown preset becomes empty text, which toSettings leaves out, so saving the step
        // drops the key.
        o.audioPresetId = isKnownAudioPresetKey(preset) ? preset : QString();
        o.moveFolder = jsonText(settings, "moveFolder");
    }
    o.skipIfNotVideo = onUnlessFalse(settings, "skipIfNotVideo");
    o.moveTo =
        allowedText(settings, "moveTo", {QStringLiteral("tier"), QStringLiteral("source"), QStringLiteral("folder")})
            .value_or(o.moveTo);
    o.moveTierId = integerId(settings, "moveTierId");
    o.moveSourceId = integerId(settings, "moveSourceId");
    o.keepFolders = onUnlessFalse(settings, "keepFolders");
    return o;
}

Json TranscodeStepOptions::toSettings() const
{
    Json j = Json::object();
    // The key is present even without a profile, holding JSON null. integerId reads null as none,
    // so the round trip keeps the meaning.
    j["profileId"] = profileId ? Json(*profileId) : Json();
    j["originalAfter"] = originalAfter;
    // Derived from originalAfter so that the two keys agree: "version" gives "spawnVersion", while
    // "keep", "move" and "trash" all give "replaceOriginal".
    j["outputMode"] = originalAfter == QLatin1String("version") ? "spawnVersion" : "replaceOriginal";
    if (originalAfter == QLatin1String("version"))
        j["versionTag"] = versionTag.trimmed();
    if (!audioPresetId.isEmpty())
        j["audioPresetId"] = audioPresetId;
    if (!skipIfNotVideo)
        j["skipIfNotVideo"] = false;
    // Move settings are stored only while the original is to be moved, and then only the target
    // that moveTo names. With moveTo "tier", a source id or folder still held in the struct is not
    // written.
    if (originalAfter == QLatin1String("move")) {
        j["moveTo"] = moveTo;
        if (moveTo == QLatin1String("tier") && moveTierId)
            j["moveTierId"] = *moveTierId;
        if (moveTo == QLatin1String("source") && moveSourceId)
            j["moveSourceId"] = *moveSourceId;
        if (moveTo == QLatin1String("folder"))
            j["moveFolder"] = moveFolder.trimmed();
        if (!keepFolders)
            j["keepFolders"] = false;
    }
    return j;
}

MoveToLibraryOptions MoveToLibraryOptions::read(const Json& settings)
{
    MoveToLibraryOptions o;
    o.libraryRootId = integerId(settings, "libraryRootId");
    o.destinationDir = optionalText(settings, "destinationDir");
    return o;
}

Json MoveToLibraryOptions::toSettings() const
{
    Json j = Json::object();
    // The folder wins when both are set, so the stored settings name a single destination.
    if (destinationDir)
        j["destinationDir"] = *destinationDir;
    else if (libraryRootId)
        j["libraryRootId"] = *libraryRootId;
    return j;
}

NotifyServersOptions NotifyServersOptions::read(const Json& settings)
{
    NotifyServersOptions o;
    if (!settings.is_object())
        return o;
    const auto it = settings.find("serverIds");
    if (it == settings.end() || !it->is_array() || it->empty())
        return o;
    QList<qint64> ids;
    // Entries that are not JSON integers are skipped, so [3, "x", 7] reads as 3 and 7. Fractions
    // are skipped too, unlike in integerId. If nothing remains, serverIds stays none, which stands
    // for every server.
    for (const Json& v : *it)
        if (v.is_number_integer())
            ids << v.get<qint64>();
    if (!ids.isEmpty())
        o.serverIds = ids;
    return o;
}

Json NotifyServersOptions::toSettings() const
{
    Json j = Json::object();
    if (serverIds && !serverIds->isEmpty()) {
        QList<qint64> sorted = *serverIds;
        // std::unique removes only neighbouring repeats, so the sort must come first: 7, 3, 7
        // becomes 3, 7, 7 and then 3, 7.
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        Json ids = Json::array();
        for (qint64 id : sorted)
            ids.push_back(id);
        j["serverIds"] = std::move(ids);
    }
    return j;
}

}  // namespace pel

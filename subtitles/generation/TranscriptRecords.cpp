// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/TranscriptRecords.h"

#include <cmath>

namespace pel {

namespace {

// Turns generation settings into JSON and back, so that a stored job can be read again and
// compared with a new request. Writing nests the JSON of three option groups inside one outer
// object that carries a schema name and a version. Reading is strict about that outer object,
// where a wrong schema, version or model id gives no result. It is lenient about the groups, where
// a missing or mistyped value falls back to a default. The text forms wrap the same pair of
// conversions, and matching a request starts from the stored text.
const char* const kSettingsSchema = "pel-subtitle-gen-settings";

// An empty string that is present comes back as an empty QString, not as nullopt, so callers that
// need text must test for emptiness themselves.
std::optional<QString> stringAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromJson(*it);
}

// Only a JSON integer counts: 2000 is taken, while 2000.0 or "2000" gives the fallback. The sign
// is not tested, so negative integers pass through.
qint64 integerOr(const Json& object, const char* key, qint64 fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<qint64>() : fallback;
}

// A number of 0 or more, rounded to whole milliseconds.
qint64 millisOr(const Json& object, const char* key, qint64 fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return fallback;
    // Integers skip the conversion to double and so keep their exact value.
    if (it->is_number_integer())
        return it->get<qint64>() >= 0 ? it->get<qint64>() : fallback;
    const double v = it->get<double>();
    // The upper bound keeps llround inside the range of qint64, and NaN fails the comparison and
    // gives the fallback. For example 1499.6 becomes 1500, while -0.2 gives the fallback instead
    // of rounding to 0.
    return v >= 0 && v < 9e15 ? std::llround(v) : fallback;
}

}  // namespace

Json transcriptionParamsToJson(const TranscriptionParams& params)
{
    Json j = Json::object();
    // An unset language leaves the key out, which reads back as unset.
    if (params.language)
        j["language"] = *params.language;
    j["threads"] = params.threads;
    j["temperature"] = params.temperature;
    j["translate"] = params.translate;
    j["max_tokens_per_segment"] = params.maxTokensPerSegment;
    return j;
}

// Inside an object, a missing thread count or token limit becomes 0 and a missing translate flag
// becomes false, whereas a missing temperature keeps the struct's own default.
TranscriptionParams transcriptionParamsFromJson(const Json& value)
{
    TranscriptionParams p;
    if (!value.is_object())
        return p;
    p.language = stringAt(value, "language");
    p.threads = integerOr(value, "threads", 0);
    p.maxTokensPerSegment = integerOr(value, "max_tokens_per_segment", 0);
    if (const auto t = value.find("temperature"); t != value.end() && t->is_number())
        p.temperature = t->get<double>();
    const auto tr = value.find("translate");
    p.translate = tr != value.end() && tr->is_boolean() && tr->get<bool>();
    return p;
}

Json SuperChunkPlanOptions::toJson() const
{
    Json j = Json::object();
    j["target_super_chunk_ms"] = targetSuperChunkMs;
    j["min_super_chunk_ms"] = minSuperChunkMs;
    j["slack_ms"] = slackMs;
    j["sub_chunk_ms"] = subChunkMs;
    j["overlap_ms"] = overlapMs;
    j["min_silence_duration_ms"] = minSilenceDurationMs;
    return j;
}

// Each fallback is the member's own initial value, so {"slack_ms": 45000} changes the slack and
// leaves the target at 420000. New defaults need changing in the header only.
SuperChunkPlanOptions SuperChunkPlanOptions::fromJson(const Json& value)
{
    SuperChunkPlanOptions o;
    if (!value.is_object())
        return o;
    o.targetSuperChunkMs = integerOr(value, "target_super_chunk_ms", o.targetSuperChunkMs);
    o.minSuperChunkMs = integerOr(value, "min_super_chunk_ms", o.minSuperChunkMs);
    o.slackMs = integerOr(value, "slack_ms", o.slackMs);
    o.subChunkMs = integerOr(value, "sub_chunk_ms", o.subChunkMs);
    o.overlapMs = integerOr(value, "overlap_ms", o.overlapMs);
    o.minSilenceDurationMs = integerOr(value, "min_silence_duration_ms", o.minSilenceDurationMs);
    return o;
}

Json SubtitleTimingOptions::toJson() const
{
    Json j = Json::object();
    j["min_duration_ms"] = minDurationMs;
    j["max_duration_ms"] = maxDurationMs;
    j["chars_per_second"] = charsPerSecond;
    j["gap_ms"] = gapMs;
    j["extend_to_next_cue"] = extendToNextCue;
    return j;
}

SubtitleTimingOptions SubtitleTimingOptions::fromJson(const Json& value)
{
    SubtitleTimingOptions o;
    if (!value.is_object())
        return o;
    // These three fallbacks repeat the member initialisers in the header. Change both places
    // together, or an empty object and a non-object would give different timings.
    o.minDurationMs = millisOr(value, "min_duration_ms", 1500);
    o.maxDurationMs = millisOr(value, "max_duration_ms", 6000);
    o.gapMs = millisOr(value, "gap_ms", 80);
    // Zero is accepted here; a negative or non-numeric rate keeps the default of 14.
    if (const auto c = value.find("chars_per_second"); c != value.end() && c->is_number() && c->get<double>() >= 0)
        o.charsPerSecond = c->get<double>();
    if (const auto e = value.find("extend_to_next_cue"); e != value.end() && e->is_boolean())
        o.extendToNextCue = e->get<bool>();
    return o;
}

Json SubtitleGenJobSettings::toJson() const
{
    Json j = Json::object();
    j["schema"] = kSettingsSchema;
    // The writer stamps 2, but fromJson takes 1 as well. Raising this number means widening the
    // check there, or freshly written settings would be refused.
    j["version"] = 2;
    j["model_profile_id"] = modelProfileId;
    j["transcribe_options"] = transcriptionParamsToJson(transcribe);
    j["chunk_plan_options"] = chunkPlan.toJson();
    j["force_regenerate"] = forceRegenerate;
    j["cue_timing"] = cueTiming.toJson();
    return j;
}

std::optional<SubtitleGenJobSettings> SubtitleGenJobSettings::fromJson(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    // A missing or non-string schema is an empty optional, which compares unequal to the name and
    // is refused too.
    if (stringAt(object, "schema") != QLatin1String(kSettingsSchema))
        return std::nullopt;
    const auto version = object.find("version");
    if (version == object.end() || !version->is_number_integer() ||
        (version->get<qint64>() != 1 && version->get<qint64>() != 2))
        return std::nullopt;
    // Refusing an empty id here is what keeps modelProfileId from being empty in settings that
    // were read back.
    const auto model = stringAt(object, "model_profile_id");
    if (!model || model->isEmpty())
        return std::nullopt;
    SubtitleGenJobSettings s;
    s.modelProfileId = *model;
    // An absent key yields a null Json. The group readers see a non-object and return their
    // defaults, so settings stored without cue_timing still load.
    const auto member = [&object](const char* key) {
        const auto it = object.find(key);
        return it == object.end() ? Json() : *it;
    };
    s.transcribe = transcriptionParamsFromJson(member("transcribe_options"));
    s.chunkPlan = SuperChunkPlanOptions::fromJson(member("chunk_plan_options"));
    const Json force = member("force_regenerate");
    s.forceRegenerate = force.is_boolean() && force.get<bool>();
    s.cueTiming = SubtitleTimingOptions::fromJson(member("cue_timing"));
    return s;
}

QString SubtitleGenJobSettings::toJsonText() const
{
    return QString::fromUtf8(dumpJson(toJson(), -1));
}

std::optional<SubtitleGenJobSettings> SubtitleGenJobSettings::fromJsonText(const QString& text)
{
    const std::optional<Json> parsed = parseJson(text);
    if (!parsed)
        return std::nullopt;
    return fromJson(*parsed);
}

// Only language and translate flag are compared; a different model or timing does not prevent a
// match. Text that cannot be read as settings never matches.
bool SubtitleGenJobSettings::matchesRequest(const QString& settingsJson, const QString& requestLanguage,
                                            bool requestTranslate)
{
    const auto stored = fromJsonText(settingsJson);
    if (!stored)
        return false;
    const QString storedLanguage = stored->transcribe.language.value_or(QString());
    const bool storedAuto = storedLanguage.isEmpty();
    const bool requestAuto = requestLanguage.isEmpty() || requestLanguage == QLatin1String("auto");
    // The texts are compared only when neither side is automatic, because a stored empty language
    // and a requested "auto" differ as strings yet mean the same. A stored "ja" fails against a
    // request for "en" or for automatic.
    if (storedAuto != requestAuto || (!storedAuto && storedLanguage != requestLanguage))
        return false;
    return stored->transcribe.translate == requestTranslate;
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/BuiltInPipelines.h"

#include "core/settings/PreferencesAccess.h"

#include <map>

namespace pel {

namespace {

PipelineStep step(const char* kind, Json settings = Json::object(), bool enabled = true)
{
    PipelineStep s;
    s.kind = QString::fromLatin1(kind);
    s.settings = std::move(settings);
    s.enabled = enabled;
    return s;
}

PipelineTemplate builtIn(qint64 id, const QString& name, const QString& description, const QList<PipelineStep>& steps)
{
    PipelineTemplate t;
    t.id = id;
    t.name = name;
    t.description = description;
    t.isBuiltIn = true;
    t.setSteps(steps);
    return t;
}

const QStringList& legacyLayout()
{
    static const QStringList layout{QStringLiteral("lookup"), QStringLiteral("rename"),
                                    QStringLiteral("subtitle_generate"), QStringLiteral("move_to_library"),
                                    QStringLiteral("notify_servers")};
    return layout;
}

}  // namespace

QList<PipelineTemplate> builtInPipelines()
{
    const Json defaultProfile = Json{{"profileId", -1}};
    const QList<PipelineStep> movie{step("lookup"),
                                    step("rename"),
                                    step("transcode", defaultProfile, false),
                                    step("subtitle_generate"),
                                    step("move_to_library"),
                                    step("notify_servers")};
    QList<PipelineStep> tv = movie;
    tv[5].settings = Json{{"debounceSeconds", 60}};
    const Json autoAccept = Json{{"autoAccept",
                                  {{"minConfidence", 0.85},
                                   {"onSingleCandidate", "accept"},
                                   {"onAmbiguous", "review"},
                                   {"onNoMatch", "manual"}}}};
    return {
        builtIn(-1, QStringLiteral("Default Movie"),
                QStringLiteral("Look up metadata, smart-rename, transcode (off until you switch it on), generate "
                               "subtitles, move to library, notify media servers. Recommended for single-movie "
                               "downloads."),
                movie),
        builtIn(-2, QStringLiteral("Default TV"),
                QStringLiteral("Look up episode metadata, smart-rename, transcode (off until you switch it on), "
                               "generate subtitles, move to library, notify media servers (debounced so multiple "
                               "episodes batch into one rescan)."),
                tv),
        builtIn(-5, QStringLiteral("Regex clean + smart rename (auto-accept \u22650.85)"),
                QStringLiteral("Apply your chosen regex profile to strip junk from the filename, look up metadata, "
                               "then auto-accept the smart-rename result only when confidence is at least 0.85. "
                               "Ambiguous and no-match cases land in the Sortbay for review. Duplicate to choose a "
                               "different regex profile or tighten the threshold."),
                {step("regex_rename"), step("lookup"), step("rename", autoAccept)}),
        builtIn(-101, QStringLiteral("Apply regex profile"),
                QStringLiteral("Apply one of your regex rename profiles to the file name. Pick the profile with the "
                               "pencil on the step."),
                {step("regex_rename")}),
        builtIn(-102, QStringLiteral("Transcode"),
                QStringLiteral("Re-encode the file with a transcode profile (Streaming Optimized until you pick "
                               "another with the pencil on the step)."),
                {step("transcode", defaultProfile)}),
        builtIn(-103, QStringLiteral("Generate subtitles"),
                QStringLiteral("Make subtitles from the audio, on this computer. Pick the languages with the pencil "
                               "on the step."),
                {step("subtitle_generate")}),
        builtIn(-104, QStringLiteral("Move to library"),
                QStringLiteral("Move the file into the library you pick: an episode into its show and season folder, "
                               "a film into a Title (Year) folder. Pick the library with the pencil on the step."),
                {step("move_to_library")}),
    };
}

PipelineTemplate regexProfileAction(qint64 profileId, const QString& name, const QString& description)
{
    const QString sentence = QStringLiteral(
        "Your regex profile as a one-step action. Change its rules in the Regex tab, or duplicate it to build on it.");
    return builtIn(-(profileId + 1000), name,
                   description.isEmpty() ? sentence : description + QStringLiteral("\n\n") + sentence,
                   {step("regex_rename", Json{{"renameProfileId", profileId}})});
}

PreferenceKeyAt<QString> builtInOverrideKey(qint64 id)
{
    return kBuiltInOverrides.at(QString::number(id < 0 ? -id : id));
}

QMap<int, Json> mapOverrideToSteps(qint64 id, const QList<PipelineStep>& steps, const Json& override)
{
    QMap<int, Json> out;
    if (!override.is_object())
        return out;
    const bool legacy = id == -1 || id == -2;
    std::map<qint64, const Json*> members;
    for (auto it = override.begin(); it != override.end(); ++it) {
        bool ok = false;
        const qint64 index = QString::fromStdString(it.key()).toLongLong(&ok);
        if (!ok || index < 0 || !it.value().is_object())
            continue;
        members.emplace(index, &it.value());
    }
    QHash<QString, int> seen;
    for (const auto& [index, member] : members) {
        QString kind;
        const auto k = member->find("kind");
        if (k != member->end() && k->is_string())
            kind = fromJson(*k);
        else if (legacy)
            kind = index < legacyLayout().size() ? legacyLayout()[index] : QString();
        else
            kind = index < steps.size() ? steps[index].kind : QString();
        if (kind.isEmpty())
            continue;
        const int n = seen.value(kind, 0);
        seen.insert(kind, n + 1);
        int occurrence = 0;
        for (int s = 0; s < steps.size(); ++s) {
            if (steps[s].kind != kind)
                continue;
            if (occurrence++ == n) {
                out.insert(s, *member);
                break;
            }
        }
    }
    return out;
}

PipelineTemplate applyBuiltInOverride(const PipelineTemplate& t, const PreferencesAccess& preferences)
{
    if (!t.isBuiltIn)
        return t;
    try {
        const std::optional<QString> text = builtInOverrideKey(t.id).stored(preferences);
        if (!text || text->isEmpty())
            return t;
        const std::optional<Json> override = parseJson(*text);
        if (!override || !override->is_object())
            return t;
        QList<PipelineStep> steps = t.steps();
        const QMap<int, Json> mapped = mapOverrideToSteps(t.id, steps, *override);
        for (auto it = mapped.begin(); it != mapped.end(); ++it) {
            PipelineStep& s = steps[it.key()];
            const Json& m = it.value();
            Json object = Json::object();
            object["kind"] = toJsonString(s.kind);
            const auto settings = m.find("settings");
            object["settings"] = settings != m.end() && settings->is_object() ? *settings : Json::object();
            const auto carry = m.find("continueOnFailure");
            object["continueOnFailure"] = carry != m.end() ? *carry : Json(s.continueOnFailure);
            const auto enabled = m.find("enabled");
            object["enabled"] = enabled != m.end() && enabled->is_boolean() ? *enabled : Json(s.enabled);
            const std::optional<PipelineStep> read = PipelineStep::fromJson(object);
            if (!read)
                continue;
            s.settings = read->settings;
            s.continueOnFailure = read->continueOnFailure;
            s.enabled = read->enabled;
        }
        PipelineTemplate out = t;
        out.setSteps(steps);
        return out;
    } catch (const std::exception&) {
        return t;
    }
}

QString builtInOverrideText(const QList<PipelineStep>& steps)
{
    Json out = Json::object();
    for (int i = 0; i < steps.size(); ++i)
        out[std::to_string(i)] = Json{{"kind", toJsonString(steps[i].kind)},
                                      {"settings", steps[i].settings},
                                      {"continueOnFailure", steps[i].continueOnFailure},
                                      {"enabled", steps[i].enabled}};
    return QString::fromUtf8(dumpJson(out, -1));
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/PipelineTemplate.h"

#include "core/text/TextSanitizer.h"
#include "database/schema/Records.h"

namespace pel {

namespace {

QString n(int v)
{
    return QString::number(v);
}

}  // namespace

QString pipelineNoun(const PipelineTemplate& t)
{
    return t.steps().size() == 1 ? QStringLiteral("action") : QStringLiteral("pipeline");
}

std::optional<QString> validateRunConditions(const QList<PipelineStep>& steps)
{
    for (int i = 0; i < steps.size(); ++i) {
        const PipelineStep& s = steps[i];
        const QString N = n(i + 1);
        const bool forward = std::any_of(s.inputs.begin(), s.inputs.end(), [i](int x) { return x >= i; });
        if (s.runWhen == QLatin1String("always")) {
            if (forward)
                return QStringLiteral("Step ") + N +
                       QStringLiteral(" runs after another step, so it must name steps above it.");
        } else if (s.runWhen == QLatin1String("succeeded")) {
            if (forward)
                return QStringLiteral("Step ") + N +
                       QStringLiteral(
                           " names a step that is not above it. Steps run from top to bottom, so a step can "
                           "only follow steps above it.");
        } else {
            if (s.inputs.size() != 1)
                return QStringLiteral("Step ") + N +
                       QStringLiteral(" runs when another step fails, so it must name exactly one step to watch.");
            const int w = s.inputs.first();
            if (w >= i)
                return QStringLiteral("Step ") + N +
                       QStringLiteral(" runs when another step fails, so it must watch a step above it.");
            if (steps[w].continueOnFailure)
                return QStringLiteral("Step ") + n(w + 1) + QStringLiteral(" carries on when it fails, so step ") + N +
                       QStringLiteral(", which runs when it fails, could never run.");
            if (s.continueOnFailure)
                return QStringLiteral("Step ") + N +
                       QStringLiteral(
                           " is a fallback, so it cannot carry on when it fails: if it fails, nothing was "
                           "saved.");
        }
    }
    return std::nullopt;
}

std::optional<PipelineTemplate> PipelineTemplate::fromJson(
    const Json& o, const QDateTime& now, const std::function<bool(const QString&)>& isAllowedDestination)
{
    if (!o.is_object())
        return std::nullopt;
    const auto schema = o.find("schema");
    if (schema == o.end() || !schema->is_string() || schema->get<std::string>() != kPipelineTemplateSchema)
        return std::nullopt;
    const auto versionIt = o.find("version");
    if (versionIt == o.end() || !versionIt->is_number_integer())
        return std::nullopt;
    const std::optional<qint64> version = jsonInteger(*versionIt);
    if (!version || *version < 1 || *version > kPipelineTemplateVersion)
        return std::nullopt;

    PipelineTemplate t;
    const auto name = o.find("name");
    if (name == o.end() || !name->is_string())
        return std::nullopt;
    t.name = sanitizeDisplayText(pel::fromJson(*name), 256, true);
    if (t.name.isEmpty())
        return std::nullopt;
    const auto description = o.find("description");
    if (description != o.end() && description->is_string())
        t.description = sanitizeDisplayText(pel::fromJson(*description), 1024, true);

    const auto stepsIt = o.find("steps");
    if (stepsIt == o.end() || !stepsIt->is_array() || stepsIt->size() > std::size_t(kMaxPipelineSteps))
        return std::nullopt;
    QList<PipelineStep> steps;
    for (const Json& e : *stepsIt) {
        if (!e.is_object())
            return std::nullopt;
        if (*version < 5 && e.contains("runWhen"))
            return std::nullopt;
        std::optional<PipelineStep> step = PipelineStep::fromJson(e);
        if (!step)
            return std::nullopt;
        if (step->kind == QLatin1String("move_to_library") && step->settings.contains("destinationDir")) {
            const Json& dest = step->settings["destinationDir"];
            if (*version != 7 || !dest.is_string())
                return std::nullopt;
            if (step->enabled && isAllowedDestination && !isAllowedDestination(pel::fromJson(dest)))
                step->enabled = false;
        }
        steps << std::move(*step);
    }
    if (steps.isEmpty() || validateRunConditions(steps))
        return std::nullopt;

    if (const auto triggers = o.find("triggers"); triggers != o.end()) {
        if (*version < 6 || !triggers->is_array() || triggers->size() > std::size_t(kMaxPipelineTriggers))
            return std::nullopt;
        for (const Json& e : *triggers) {
            if (!e.is_object())
                return std::nullopt;
            const auto kind = e.find("kind");
            const QString kindText = kind != e.end() && kind->is_string() ? pel::fromJson(*kind) : QString();
            if (*version < 7 && kindText == QLatin1String("drive_attached"))
                return std::nullopt;
            std::optional<PipelineTrigger> trigger = PipelineTrigger::fromConfig(e, kindText, 0, 0, false, now);
            if (!trigger)
                return std::nullopt;
            t.triggers << std::move(*trigger);
        }
    }

    t.createdAt = now;
    t.updatedAt = now;
    t.setSteps(steps);
    return t;
}

Json PipelineTemplate::toGuideJson() const
{
    Json j = Json::object();
    j["schema"] = kPipelineTemplateSchema;
    j["version"] = kPipelineTemplateVersion;
    j["name"] = name;
    j["description"] = description;
    Json list = Json::array();
    for (const PipelineStep& s : steps())
        list.push_back(s.toJson());
    j["steps"] = std::move(list);
    return j;
}

Json PipelineTemplate::toExportJson(std::optional<QDateTime> exportedAt) const
{
    Json out = Json::object();
    out["schema"] = kPipelineTemplateSchema;
    out["version"] = kPipelineTemplateVersion;
    out["name"] = toJsonString(name);
    out["description"] = toJsonString(description);
    Json steps = Json::array();
    for (const PipelineStep& s : this->steps())
        steps.push_back(s.toJson());
    out["steps"] = steps;
    if (!triggers.isEmpty()) {
        Json list = Json::array();
        for (const PipelineTrigger& tr : triggers) {
            Json entry = Json::object();
            entry["kind"] = toJsonString(enumKey(tr.kind));
            const Json config = tr.toConfigJson();
            for (auto it = config.begin(); it != config.end(); ++it)
                entry[it.key()] = it.value();
            list.push_back(entry);
        }
        out["triggers"] = list;
    }
    if (exportedAt)
        out["exportedAt"] = toJsonString(exportedAt->toUTC().toString(Qt::ISODateWithMs));
    return out;
}

PipelineTemplate PipelineTemplate::fromRow(const db::PipelineTemplateRow& row)
{
    PipelineTemplate t;
    t.id = row.id;
    t.name = row.name;
    t.description = row.description;
    t.stepsJson = row.stepsJson;
    t.isBuiltIn = row.isBuiltIn;
    t.createdAt = row.createdAt;
    t.updatedAt = row.updatedAt;
    return t;
}

QList<Json> orderEntriesForRestore(const Json& value)
{
    QList<Json> keep, rest;
    if (!value.is_array())
        return {};
    for (const Json& e : value) {
        if (!e.is_object())
            continue;
        const auto id = e.find("id");
        std::optional<qint64> n;
        if (id != e.end() && id->is_number_integer())
            n = jsonInteger(*id);
        (n && *n > 0 ? keep : rest) << e;
    }
    return keep + rest;
}

}  // namespace pel

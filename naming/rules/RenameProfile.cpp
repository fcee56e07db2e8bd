// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/rules/RenameProfile.h"

#include "core/text/TextSanitizer.h"

namespace pel {
namespace rename_profile_detail {

std::string utf8(const QString& s)
{
    return s.toStdString();
}

QString cleanedDisplayText(const QString& text, int cap)
{
    return sanitizeDisplayText(text, qsizetype(cap));
}

QString textFormOf(const Json& value)
{
    if (value.is_null())
        return QString(QLatin1String(""));
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

}  // namespace rename_profile_detail

bool isValidExtensionFilter(const QString& filter)
{
    if (filter == QLatin1String("*"))
        return true;
    if (!filter.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : filter)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() == 0)
            return false;
    return true;
}

QList<RenameRule> RenameProfile::rulesFromJson(const QString& rulesJson)
{
    if (rulesJson.isEmpty())
        return {};
    const std::optional<Json> parsed = parseJson(rulesJson);
    if (!parsed || !parsed->is_array())
        return {};
    const Json& json = *parsed;
    QList<RenameRule> rules;
    try {
        for (const Json& element : json) {
            if (!element.is_object())
                return {};
            rules.append(RenameRule::fromJson(element));
        }
    } catch (const RenameRuleFormatError&) {
        return {};
    }
    return rules;
}

void RenameProfile::setRules(const QList<RenameRule>& list)
{
    rulesJson = encodeRenameRules(list);
}

QStringList RenameProfile::extensionFilterList() const
{
    const QStringList fallback{QStringLiteral("*")};
    const std::optional<Json> parsed = parseJson(extensionFilters);
    if (!parsed || !parsed->is_array())
        return fallback;
    const Json& json = *parsed;
    QStringList out;
    for (const Json& e : json) {
        if (!e.is_string())
            return fallback;
        out.append(QString::fromStdString(e.get<std::string>()));
    }
    return out;
}

void RenameProfile::setExtensionFilters(const QStringList& filters)
{
    Json arr = Json::array();
    for (const QString& f : filters)
        arr.push_back(f.toStdString());
    extensionFilters = QString::fromStdString(arr.dump());
}

QString exportTimestamp(const QDateTime& when)
{
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

Json RenameProfile::toExportJson(const QDateTime& exportedAt) const
{
    using namespace rename_profile_detail;
    Json j = Json::object();
    j["schema"] = "pel-rename-profile";
    j["version"] = 1;
    j["name"] = utf8(name);
    j["description"] = utf8(description);
    Json exts = Json::array();
    for (const QString& e : extensionFilterList())
        exts.push_back(utf8(e));
    j["extensions"] = exts;
    j["autoApply"] = autoApply;
    Json rules = Json::array();
    for (const RenameRule& r : rulesFromJson(rulesJson))
        rules.push_back(r.toJson());
    j["rules"] = rules;
    j["exportedAt"] = utf8(exportTimestamp(exportedAt));
    return j;
}

std::optional<RenameProfile> RenameProfile::fromExportJson(const Json& json)
{
    using namespace rename_profile_detail;
    if (!json.is_object())
        return std::nullopt;
    const auto schema = json.find("schema");
    if (schema == json.end() || !schema->is_string() || schema->get<std::string>() != "pel-rename-profile")
        return std::nullopt;
    const auto version = json.find("version");
    if (version != json.end() && !version->is_null() && !(version->is_number_integer() && version->dump() == "1"))
        return std::nullopt;
    const auto nameIt = json.find("name");
    if (nameIt == json.end() || !nameIt->is_string())
        return std::nullopt;
    const QString rawName = QString::fromStdString(nameIt->get<std::string>());
    if (rawName.trimmed().isEmpty())
        return std::nullopt;
    RenameProfile p;
    p.name = cleanedDisplayText(rawName, 256);
    if (p.name.isEmpty())
        return std::nullopt;
    const auto desc = json.find("description");
    p.description = (desc != json.end() && desc->is_string())
                        ? cleanedDisplayText(QString::fromStdString(desc->get<std::string>()), 1024)
                        : QString(QLatin1String(""));

    const auto rulesIt = json.find("rules");
    if (rulesIt == json.end() || !rulesIt->is_array())
        return std::nullopt;
    QList<RenameRule> rules;
    int taken = 0;
    for (const Json& element : *rulesIt) {
        if (taken++ >= 50)
            break;
        if (!element.is_object())
            continue;
        rules.append(RenameRule::fromJson(element));
    }

    QStringList filters;
    const auto exts = json.find("extensions");
    if (exts != json.end() && exts->is_array()) {
        int seen = 0;
        for (const Json& e : *exts) {
            if (seen++ >= 100)
                break;
            const QString f = clampCodePoints(sanitizeDisplayText(textFormOf(e)), 20);
            if (!f.isEmpty())
                filters.append(f);
        }
    }
    if (filters.isEmpty())
        filters = {QStringLiteral("*")};
    QStringList valid;
    for (const QString& f : filters)
        if (isValidExtensionFilter(f))
            valid.append(f);
    if (valid.isEmpty())
        valid = {QStringLiteral("*")};

    const auto autoApply = json.find("autoApply");
    p.autoApply = autoApply != json.end() && autoApply->is_boolean() && autoApply->get<bool>();
    p.isBuiltIn = false;
    p.id = 0;
    p.createdAt = QDateTime::currentDateTime();
    p.updatedAt = p.createdAt;
    p.setExtensionFilters(valid);
    p.setRules(rules);
    return p;
}

QString encodeRenameProfilesExport(const QList<RenameProfile>& profiles, const QDateTime& exportedAt)
{
    Json j = Json::object();
    j["schema"] = "pel-rename-profiles";
    j["version"] = 1;
    Json list = Json::array();
    for (const RenameProfile& p : profiles)
        list.push_back(p.toExportJson(exportedAt));
    j["profiles"] = list;
    j["exportedAt"] = exportTimestamp(exportedAt).toStdString();
    return QString::fromStdString(j.dump(2));
}

QString applyRenameProfile(const RenameProfile& profile, const QString& fileName, qint64 index,
                           const std::optional<QString>& filePath, const std::optional<QDateTime>& modified)
{
    return applyRenameRules(profile.rules(), fileName, index, filePath, modified);
}

}  // namespace pel

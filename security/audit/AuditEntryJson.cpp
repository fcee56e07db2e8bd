// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/audit/AuditEntryJson.h"

namespace pel {

// Writes an audit entry as a JSON object and reads one back. Writing emits all six keys each time,
// while reading refuses an entry without a usable time and operation but tolerates gaps elsewhere.
Json auditEntryToJson(const AuditEntryJsonFields& e)
{
    Json j = Json::object();
    j["id"] = e.id;
    j["timestamp"] = isoLocalText(e.timestamp).toStdString();
    j["operation"] = e.operation.toStdString();
    j["targetPath"] = jsonOrNull(e.targetPath);
    j["details"] = jsonOrNull(e.details);
    j["sessionId"] = jsonOrNull(e.sessionId);
    return j;
}

std::optional<AuditEntryJsonFields> auditEntryFromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto ts = j.find("timestamp");
    const auto op = j.find("operation");
    if (ts == j.end() || !ts->is_string() || op == j.end() || !op->is_string())
        return std::nullopt;
    const auto time = parseIsoTime(fromJson(*ts));
    if (!time)
        return std::nullopt;
    // A missing key, a null or a number all read as no value, so a damaged optional field costs
    // only itself and not the whole entry.
    const auto optionalText = [&](const char* k) -> std::optional<QString> {
        const auto it = j.find(k);
        if (it == j.end() || !it->is_string())
            return std::nullopt;
        return fromJson(*it);
    };
    AuditEntryJsonFields e;
    e.timestamp = *time;
    e.operation = fromJson(*op);
    e.targetPath = optionalText("targetPath");
    e.details = optionalText("details");
    e.sessionId = optionalText("sessionId");
    return e;
}

}  // namespace pel

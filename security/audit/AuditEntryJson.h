// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The JSON object of an audit log entry, shared by the audit export and backups.

#include "core/types/TextForms.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace pel {

struct AuditEntryJsonFields {
    qint64 id = 0;
    QDateTime timestamp;
    QString operation;
    std::optional<QString> targetPath;
    std::optional<QString> details;  // itself JSON text
    std::optional<QString> sessionId;
};

// Keys "id", "timestamp", "operation", "targetPath", "details", "sessionId".
Json auditEntryToJson(const AuditEntryJsonFields& e);

// Takes every key but "id" (the entry read has id 0); nothing when "timestamp"
// is not a readable text or "operation" is not a text.
std::optional<AuditEntryJsonFields> auditEntryFromJson(const Json& j);

}  // namespace pel

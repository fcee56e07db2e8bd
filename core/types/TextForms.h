// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small formatting rules shared by the text forms of the value types.

#include "core/json/Json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace pel {

// A real number as the platform writes it: shortest round-trip digits, and a
// whole number keeps ".0" (1.0, 0.25, 1e-7).
QString realText(double v);

// An optional integer, "null" when absent.
QString optionalText(const std::optional<qint64>& v);

// ISO 8601 local time with milliseconds, and microseconds only when not zero
// (QDateTime keeps milliseconds, so never here).
QString isoLocalText(const QDateTime& t);

// Reads an ISO 8601 text; an offset or "Z" is honoured and the result is local.
std::optional<QDateTime> parseIsoTime(const QString& text);

// A text, or null when absent.
inline Json jsonOrNull(const std::optional<QString>& s)
{
    return s ? Json(toJsonString(*s)) : Json(nullptr);
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small formatting rules shared by the text forms of the value types.

#include "core/json/Json.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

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

// One UTF-16 unit lower-cased the way Qt's case-insensitive patterns see
// ASCII: besides A-Z, the long s and the Kelvin sign fold to ASCII letters.
inline char16_t foldedAsciiUnit(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + 32);
    if (c == 0x017F)
        return u's';
    if (c == 0x212A)
        return u'k';
    return c;
}

// Whether the lower-case ASCII word stands at that place of the text, folded
// as above.
inline bool foldedWordAt(QStringView text, qsizetype at, QLatin1StringView word)
{
    if (at < 0 || at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (foldedAsciiUnit(text[at + i].unicode()) != char16_t(word[i].unicode()))
            return false;
    return true;
}

}  // namespace pel

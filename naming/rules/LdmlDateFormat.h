// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace pel {

// Formats a date with a Unicode LDML date pattern in the English (United States)
// locale. Supported fields: G y M L d D E a h H k K m s S; text in single quotes
// is literal and '' is an apostrophe; other ASCII letters are not fields.
// Nothing when the pattern is not valid (an unknown field letter, an unclosed
// quote or an empty pattern), so the caller can keep what the user typed.
std::optional<QString> formatLdmlDate(const QDateTime& when, const QString& pattern);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Making outside text safe to show, store or log. Lengths count UTF-16 units
// unless a function says code points.

#include <QString>

#include <optional>

namespace pel {

// Removes control characters (keeping tab, line feed and carriage return) and
// invisible or direction-changing marks; optionally caps to `maxCodePoints`
// code points and trims white space at both ends.
QString sanitizeDisplayText(const QString& text, std::optional<qsizetype> maxCodePoints = std::nullopt,
                            bool trim = true);

// The first `maximum` code points; a character outside the BMP is never split.
QString clampCodePoints(const QString& text, qsizetype maximum);

// Line breaks and tabs become blanks; other controls, invisible marks and
// pictographs (emoji, variation selectors, tag characters) go.
QString stripInvisibleCharacters(const QString& text);

// The text on one line, white-space runs folded to one blank, capped.
QString singleLineText(const QString& text, qsizetype maximum = 200);

// For logs and the error journal: sanitised, file paths replaced by "<path>",
// cut to 300 UTF-16 units (never inside a surrogate pair).
QString logSafeText(const QString& text);

// The text without markup tags: every "<" up to the next ">" goes, unless
// the two are side by side ("<>" stays; an unclosed "<" keeps the rest).
QString withoutMarkupTags(const QString& text);
// The text without every `open` up to the next `close`; with `keepEmpty` the
// two side by side stay. An unclosed `open` keeps the rest.
QString withoutEnclosed(const QString& text, QChar open, QChar close, bool keepEmpty);

// White space as JavaScript's \s and String.prototype.trim understand it.
bool isEcmaWhiteSpace(char16_t c);

}  // namespace pel

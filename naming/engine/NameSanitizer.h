// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// File-name cleaning itself (sanitizeFileName, dropCharacters, foldFullWidth,
// collapseWhitespace) lives in core/text/TitleText.h; these are the checks and
// keys built on it.
#include "core/text/TitleText.h"

namespace pel {

// Tidies a typed name: control, zero-width, direction and pictograph characters
// go, white space collapses, and the text is cut to maxCodePoints code points.
QString clampNameLength(const QString& text, int maxCodePoints = 200);

// Null when the typed folder name is acceptable, else the sentence for the user.
QString validateFolderName(const QString& input);

// Comparison key of a title: case, leading article, punctuation, full-width
// forms, "&"/"and" and common abbreviations do not count. Holds no blanks.
QString normalizeTitleKey(const QString& title);

// Replaces the process-wide drop set with one entry per code point of text.
void setNamingDropCharacters(const QString& text);

}  // namespace pel

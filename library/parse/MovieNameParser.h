// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/parse/ParsedFacts.h"

#include <QString>

namespace pel {

// The Movie kind's parse: title, release year and edition. The path never
// matters. currentYear 0 means the current local year.
ParsedContext parseMovieFileName(const QString& fileName, int currentYear = 0);

}  // namespace pel

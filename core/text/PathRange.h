// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace pel {

// With a folder prefix P, "column >= P AND column < bound" selects exactly the
// texts that start with P under SQLite's byte-wise comparison of UTF-8, for
// every code point that may follow (astral ones included). Every range over
// stored paths takes its bound from here.
QString prefixRangeUpperBound(const QString& prefix);

}  // namespace pel

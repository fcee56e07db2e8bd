// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace pel {

// The folder that holds a show: the file's folder, or the folder above it when
// that is a season, series, specials or extras folder (at most three levels
// climbed, never above the root). Splits at slashes and backslashes.
QString showFolderOf(const QString& filePath);

}  // namespace pel

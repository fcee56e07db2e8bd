// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace pel {

// The path itself when nothing exists there (no file, folder or link), else
// the first free "<name> (n)<.ext>" beside it for n = 2, 3, ... It reserves
// nothing, and it reads the disk: call it off the interface thread.
QString uniqueSiblingPath(const QString& path);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What each footprint category of the data folder holds, and its hint.

#include "jobs/cleanup/CleanupEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// Folder or file names in the application data folder that make up a footprint
// category (empty for `other`, which is everything else), and the hint under
// its label (empty where there is none).
QStringList footprintKindEntries(FootprintKind kind);
QString footprintKindHint(FootprintKind kind);

}  // namespace pel

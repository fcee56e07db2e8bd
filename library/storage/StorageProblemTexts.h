// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Texts of a library folder's storage state.

#include "library/storage/StorageEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// Short label of a folder's state; nothing means reachable. A network folder
// that does not answer reads "Network share not answering".
QString storageProblemLabel(std::optional<StorageProblem> problem, bool networkFolder = false);
// The same as a sentence part: "the drive is not connected", "it can be reached".
QString storageProblemSentence(std::optional<StorageProblem> problem, bool networkFolder = false);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/StorageProblemTexts.h"

namespace pel {

QString storageProblemLabel(std::optional<StorageProblem> problem, bool networkFolder)
{
    if (!problem)
        return QStringLiteral("Reachable");
    if (*problem == StorageProblem::notAnswering && networkFolder)
        return QStringLiteral("Network share not answering");
    return enumLabel(*problem);
}

QString storageProblemSentence(std::optional<StorageProblem> problem, bool networkFolder)
{
    if (!problem)
        return QStringLiteral("it can be reached");
    switch (*problem) {
        case StorageProblem::driveMissing: return QStringLiteral("the drive is not connected");
        case StorageProblem::notAnswering:
            return networkFolder ? QStringLiteral("the network share is not answering")
                                 : QStringLiteral("the drive is not answering");
        case StorageProblem::folderMissing: return QStringLiteral("the folder can't be found");
        case StorageProblem::noAccess: return QStringLiteral("PEL isn't allowed to open the folder");
        case StorageProblem::emptyButIndexed: break;
    }
    return QStringLiteral("the folder is empty, as if its drive is not mounted");
}

}  // namespace pel

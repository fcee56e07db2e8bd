// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Failures the Sortbay's list actions branch on.

#include "core/types/PelError.h"

namespace pel {

class TrashMoveException : public PelError {
public:
    // `reason`: the OS message of a file-system failure when it has one, else the
    // failure's own message, or the text form of any other failure.
    TrashMoveException(QString path, QString reason);
    QString path, reason;
};

}  // namespace pel

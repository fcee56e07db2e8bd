// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's trash as the conversion code reaches it. The trash service
// sits above this folder, so the composition root hands its call down; it
// writes the trash's own note and Track Record entry.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

struct OriginalsTrashRequest {
    QString path;
    QString source;                       // the Track Record source of the "trash" entry
    std::optional<QString> originalPath;  // what the trash records and restores to
    std::optional<QString> batchId;
    // True: deleted for good when the user turned the trash off (the path
    // itself comes back then). False: always into the trash.
    bool deleteWhenOff = true;
};

// The path in the trash, the path itself when it was deleted for good, none
// when nothing was there. Throws when the file could not be moved.
using OriginalsTrash = std::function<QCoro::Task<std::optional<QString>>(OriginalsTrashRequest request)>;

}  // namespace pel

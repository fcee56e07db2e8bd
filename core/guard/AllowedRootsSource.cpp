// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guard/AllowedRootsSource.h"

#include <QStandardPaths>

namespace pel {

std::optional<QString> AllowedRootsSource::documentsFolder()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

std::optional<QString> AllowedRootsSource::temporaryFolder()
{
    const QString tmp = qEnvironmentVariable("TMPDIR");
    return tmp.isEmpty() ? QStringLiteral("/tmp") : tmp;
}

}  // namespace pel

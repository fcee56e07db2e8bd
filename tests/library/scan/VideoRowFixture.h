// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileInfo>
#include <QString>

namespace pel::test {

// An episode or film row for `path` with only the fields the table insists on.
template <class Row>
Row videoRow(const QString& path)
{
    Row r;
    r.filePath = path;
    r.fileName = QFileInfo(path).fileName();
    r.extension = QStringLiteral(".mkv");
    r.matchStatus = QStringLiteral("Unknown");
    r.integrityStatus = QStringLiteral("Unknown");
    r.qualityVerdict = QStringLiteral("unknown");
    return r;
}

}  // namespace pel::test

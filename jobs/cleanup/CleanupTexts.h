// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The count and failure texts the Cleanup pages share.

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace pel {

// "1 file", otherwise "<n> files" (also for 0).
QString fileCountText(qint64 n);
// A short reason for a caught failure that never shows a path.
QString describeCleanupFailure(const std::exception& failure);
// The reasons folded into one line: the three most frequent, "<n> × " before
// a repeated one, joined with " · ".
QString summarizeFailureReasons(const QList<std::optional<QString>>& reasons,
                                const QString& emptyLabel = QStringLiteral("no reason given"));

}  // namespace pel

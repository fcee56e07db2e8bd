// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

namespace pel::queue_status {

// The queue keeps an item's place in its life as this text in its `status`
// column; the values are stored exactly as written here.
inline const QString pending = QStringLiteral("Pending");
inline const QString processing = QStringLiteral("Processing...");
inline const QString ready = QStringLiteral("Ready");
inline const QString localReady = QStringLiteral("Local Ready");
inline const QString review = QStringLiteral("Review");
inline const QString ambiguous = QStringLiteral("Ambiguous");
inline const QString unsure = QStringLiteral("Unsure");
inline const QString noAction = QStringLiteral("No Action");
inline const QString duplicate = QStringLiteral("Duplicate");
inline const QString versionConflict = QStringLiteral("Version Conflict");
inline const QString error = QStringLiteral("Error");
inline const QString conflict = QStringLiteral("Conflict");

// `newName` texts of a manual match in progress; never a real proposal.
inline const QString fetchingDetails = QStringLiteral("Fetching details...");
inline const QString queued = QStringLiteral("Queued...");

inline bool isPlaceholderName(QStringView name)
{
    return name == fetchingDetails || name == queued;
}

// The duplicate check takes any status that holds "Ready" ("Local Ready" too);
// everything else compares whole values.
inline bool countsAsReady(QStringView status)
{
    return status.contains(ready);
}

}  // namespace pel::queue_status

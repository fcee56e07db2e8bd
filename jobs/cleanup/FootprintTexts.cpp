// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/FootprintTexts.h"

namespace pel {

// Gives each footprint category its names in the data folder and its hint, through switches
// without a default, so that a compiler can warn when a new category is not handled.
QStringList footprintKindEntries(FootprintKind kind)
{
    switch (kind) {
        case FootprintKind::models: return {QStringLiteral("ai/models")};
        case FootprintKind::artworkCache: return {QStringLiteral("cache/poster_art")};
        case FootprintKind::debugReports: return {QStringLiteral("debug"), QStringLiteral("dev_screenshots")};
        case FootprintKind::database:
            // SQLite keeps its write-ahead log and shared memory in the -wal and -shm files beside
            // the database, so they belong to its footprint.
            return {QStringLiteral("pelorin.sqlite"), QStringLiteral("pelorin.sqlite-wal"),
                    QStringLiteral("pelorin.sqlite-shm")};
        case FootprintKind::other: break;
    }
    return {};
}

QString footprintKindHint(FootprintKind kind)
{
    switch (kind) {
        case FootprintKind::models: return QString::fromUtf8("Remove individual models in Settings → AI Models.");
        case FootprintKind::database: return QStringLiteral("Your library. Back it up under Backup schedule.");
        case FootprintKind::other: return QStringLiteral("Preferences, history and small state files.");
        // No hint for these two: the empty text below is returned.
        case FootprintKind::artworkCache:
        case FootprintKind::debugReports: break;
    }
    return QString();
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/fs/MoveFileSafely.h"

#include <QString>

#include <optional>

namespace pel::db {

inline constexpr const char* kDatabaseFileName = "pelorin.sqlite";
inline constexpr const char* kBundleMarkerName = ".pel-bundle-migration";

// Where the database file and its older copies live. The defaults come from
// the platform; tests point every folder into a temporary one.
struct DatabaseLocations {
    QString appDataDir;                   // empty: the platform gave none
    std::optional<QString> documentsDir;  // none: the platform gave none
    QString legacyDataDir;                // the older per-application data folder

    static DatabaseLocations platform();
};

// The application data folder of the platform, looked up once; throws
// std::runtime_error("Unable to get application support directory") without one.
QString appDataDirectory();

class DatabaseFiles {
public:
    // `fs`: the file calls of the copy from an older location (tests replace them).
    explicit DatabaseFiles(DatabaseLocations locations = DatabaseLocations::platform(), MoveFileSystem fs = {});

    const DatabaseLocations& locations() const { return m_locations; }
    // The database path (creating the data folder), after copying an older
    // database into place once when none is there yet.
    QString resolveDatabaseFile() const;
    std::optional<QString> legacyDocumentsDatabasePath() const;
    // The recorded source of a carried-forward copy ("" without a record),
    // none without a marker; the marker is consumed.
    std::optional<QString> readBundleMigrationMarker() const;
    QString databasePathNoCopy() const;

private:
    DatabaseLocations m_locations;
    MoveFileSystem m_fs;
};

}  // namespace pel::db

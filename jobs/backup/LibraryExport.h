// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The reading side of the library export: what a decoded backup must look
// like before a restore may count or read it.

#include <nlohmann/json.hpp>

#include <QString>

namespace pel::backup {

inline constexpr int kLibraryExportVersion = 5;
inline constexpr int kMaxRestoredTemplates = 1000;

// A decoded export the validator accepted.
struct LibraryExportDocument {
    nlohmann::ordered_json object;
    // Length of a section's list; 0 when it is missing or not a list.
    qsizetype count(const char* section) const;
};

// The text that names another kind of exchange file.
QString describeExchangeSchema(const QString& schema);

// Throws BackupOpenError (keyProblem false) with the first check that fails.
LibraryExportDocument validateLibraryExport(nlohmann::ordered_json value);

}  // namespace pel::backup

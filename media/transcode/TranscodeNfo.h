// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The `.nfo` of a converted file, rewritten from its library row when the
// user asked for NFO files after renames (`auto_write_nfo_after_rename`).

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace pel {

class PathAccessGuard;
class PreferencesAccess;
namespace db {
class AppDatabase;
}

// Writes the episode or film NFO of the library row whose file is
// `videoPath`; nothing when the setting is off, no row has that file or the
// row lacks what the NFO needs. Never throws: failures are logged.
QCoro::Task<> autoWriteNfoAfterTranscode(db::AppDatabase& database, const PreferencesAccess* preferences,
                                         PathAccessGuard* guard, QString videoPath);

// The library row of a converted copy kept beside its original: the
// original's episode or film row copied for the new file, its technical
// columns left for the next scan. An indexed copy keeps its row. Its NFO
// follows. Gives true when the original was an episode (shows are left to
// their own scans). Database errors are thrown.
QCoro::Task<bool> addLibraryRowForVersion(db::AppDatabase& database, const PreferencesAccess* preferences,
                                          QString inputPath, QString outputPath, std::optional<qint64> outputSize);

}  // namespace pel

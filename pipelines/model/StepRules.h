// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small rules the lookup, rename, regex-rename and move steps share.

#include "core/json/Json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace pel {

namespace db {
class AppDatabase;
struct MediaItem;
struct LibraryRoot;
}  // namespace db
class ChosenNames;
struct FolderLayouts;
enum class HomeMediaKind;

// The step's "namingPresetId" when a non-empty text, else "plex_standard".
QString stepNamingPresetId(const Json& settings);
// Whether the user chose the show's or film's name of a queued item.
bool hasChosenName(const db::MediaItem& item, const ChosenNames& chosen);
// The folder, relative to the root, a TV episode or film moves to.
std::optional<QString> libraryRelativeFolder(const db::MediaItem* item, const FolderLayouts* layouts,
                                             const db::LibraryRoot& root);
// "2024/2024-03".
QString datedFolder(const QDateTime& taken);
std::optional<HomeMediaKind> homeMediaKindOf(const QString& type);

bool isHomeRoot(const db::LibraryRoot& root);
bool isRootWithId(const db::LibraryRoot& root, const Json& settings);
bool isRootOfType(const db::LibraryRoot& root, const QString& type);

}  // namespace pel

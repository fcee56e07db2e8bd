// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small readers shared by the analysis files.

#include "core/json/Json.h"
#include "database/access/AppDatabase.h"

#include <QString>

#include <initializer_list>

namespace pel::analysis_text {

// The path the queue row names, else its file name.
QString itemPathOf(const db::MediaItem& row);
// The folder part of a path with either separator; "" for a bare name.
QString folderOfPath(const QString& path);
// The larger of the whole-title and the best-part score.
int episodeTitleScore(const QString& wanted, const QString& name);
// The first non-empty member text among the keys.
QString firstMemberText(const Json& record, std::initializer_list<const char*> keys);

}  // namespace pel::analysis_text

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files the last scan of each library root left out because their names
// are not valid UTF-8 text, kept so that Cleanup → Unreadable files can list
// them after the scan: as the scan saw them (undecodable bytes shown as the
// replacement character), by root, replaced by every finished scan of that root.

#include "core/settings/PreferenceKey.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace pel {

class PreferencesAccess;

inline constexpr TextPreference kUndecodableNamesKey{"scan_undecodable_names"};

// Replaces the names kept for `root` (none: the root's entry goes).
QCoro::Task<> storeUndecodableNames(PreferencesAccess& preferences, QString root, QStringList paths);
// Every kept name, of all roots, sorted.
QStringList storedUndecodableNames(const PreferencesAccess& preferences);

// Why such a file is listed, in words.
QString undecodableNameReason();

}  // namespace pel

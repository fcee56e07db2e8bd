// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library's views of the preferences.

#include "core/settings/PreferencesAccess.h"
#include "library/scan/LibraryScanController.h"

#include <QMap>

namespace pel::app {

// What a scan reads of the settings each time it starts.
ScanSettings scanSettingsOf(const PreferencesAccess& settings);

// Every preference that holds a text, by key (the storage check's backup
// and schedule folders).
QMap<QString, QString> textPreferencesOf(const PreferencesAccess& settings);

}  // namespace pel::app

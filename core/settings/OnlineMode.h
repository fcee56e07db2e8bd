// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether the program may reach the network. The one declaration of the
// setting: every reader and writer goes through these accessors, so the key
// and its default (on) live here only.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace pel {

class PreferencesAccess;

QString onlineModeKey();
// On when the key is missing or holds another kind of value.
bool onlineModeOn(const PreferencesAccess& preferences);
// The same, read through the awaitable path of the store.
QCoro::Task<bool> readOnlineMode(PreferencesAccess& preferences);
// Only what the user set: nothing when the key is missing.
std::optional<bool> storedOnlineMode(const PreferencesAccess& preferences);
QCoro::Task<> storeOnlineMode(PreferencesAccess& preferences, bool on);

}  // namespace pel

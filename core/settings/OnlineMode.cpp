// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/OnlineMode.h"

#include "core/settings/PreferencesAccess.h"

namespace pel {

QString onlineModeKey()
{
    return QStringLiteral("use_online_mode");
}

bool onlineModeOn(const PreferencesAccess& preferences)
{
    return storedOnlineMode(preferences).value_or(true);
}

QCoro::Task<bool> readOnlineMode(PreferencesAccess& preferences)
{
    const std::optional<bool> on = co_await preferences.readBool(onlineModeKey());
    co_return on.value_or(true);
}

std::optional<bool> storedOnlineMode(const PreferencesAccess& preferences)
{
    return preferences.getBool(onlineModeKey());
}

QCoro::Task<> storeOnlineMode(PreferencesAccess& preferences, bool on)
{
    co_await preferences.setBool(onlineModeKey(), on);
}

}  // namespace pel

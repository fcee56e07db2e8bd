// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/OnlineMode.h"

#include "core/settings/PreferenceKey.h"

namespace pel {

namespace {
// Reads and writes one boolean preference; storedOnlineMode() keeps "not set" apart, while the
// other two readers turn it into on.
constexpr BoolPreference kOnlineMode{"use_online_mode", true};
}  // namespace

QString onlineModeKey()
{
    return kOnlineMode.name();
}

bool onlineModeOn(const PreferencesAccess& preferences)
{
    // This true and the one in readOnlineMode() repeat the default in kOnlineMode, so all three
    // have to change together.
    return storedOnlineMode(preferences).value_or(true);
}

QCoro::Task<bool> readOnlineMode(PreferencesAccess& preferences)
{
    const std::optional<bool> on = kOnlineMode.stored(preferences);
    co_return on.value_or(true);
}

std::optional<bool> storedOnlineMode(const PreferencesAccess& preferences)
{
    return kOnlineMode.stored(preferences);
}

QCoro::Task<> storeOnlineMode(PreferencesAccess& preferences, bool on)
{
    co_await kOnlineMode.store(preferences, on);
}

}  // namespace pel

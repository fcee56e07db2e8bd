// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/vestibra/VtbDaily.h"

#include "core/settings/PreferencesAccess.h"

namespace pel {

bool runOncePerDay(PreferencesAccess* preferences, const IntPreference& key, bool force, qint64 nowMs)
{
    if (force)
        return true;
    if (!preferences)
        return true;
    const qint64 last = key.stored(*preferences).value_or(0);
    // With nothing stored, `last` is 0 and the difference is the whole time since the epoch, so a
    // first run passes. Exactly 86400000 ms counts as due.
    if (nowMs - last < kOneDayMs)
        return false;
    key.storeLater(*preferences, nowMs);
    return true;
}

}  // namespace pel

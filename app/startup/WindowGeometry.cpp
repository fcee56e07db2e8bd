// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/WindowGeometry.h"

#include "core/settings/PreferencesAccess.h"

#include <algorithm>
#include <cmath>

namespace pel::app {

// Turns the position and size stored by the last run into options for the main window, gives the
// recovery window a fixed size, and reads and stores the four numbers involved. Each stored number
// is optional, and a missing or non-finite width or height replaces both by the default size. The
// position is judged after the size, because its left limit depends on the clamped width.
WindowOptions mainWindowOptions(const SavedGeometry& saved)
{
    WindowOptions options;
    if (!saved.w || !saved.h || !std::isfinite(*saved.w) || !std::isfinite(*saved.h)) {
        options.size = {kDefaultWindowWidth, kDefaultWindowHeight};
    } else {
        options.size = {std::clamp(*saved.w, kMinWindowWidth, kMaxWindowSide),
                        std::clamp(*saved.h, kMinWindowHeight, kMaxWindowSide)};
    }
    // Both coordinates are needed, otherwise the window stays centred. At a width of 1280 the left
    // limit is 100 - 1280 = -1180, so x = -1100 is accepted and x = -1180 is not.
    if (saved.x && saved.y) {
        const double x = *saved.x, y = *saved.y;
        // Comparisons with NaN are false, so a value that is not a number fails.
        if (x > 100 - options.size.width() && y > -50 && x < 8000 && y < 4000) {
            options.position = QPointF(x, y);
            options.centre = false;
        }
    }
    return options;
}

WindowOptions recoveryWindowOptions()
{
    WindowOptions options;
    options.size = {kRecoveryWindowWidth, kRecoveryWindowHeight};
    options.centre = true;
    return options;
}

SavedGeometry readSavedGeometry(const PreferencesAccess& settings)
{
    return {kWindowXKey.stored(settings), kWindowYKey.stored(settings), kWindowWKey.stored(settings),
            kWindowHKey.stored(settings)};
}

void saveWindowGeometry(PreferencesAccess& settings, const QPointF& topLeft, const QSizeF& size)
{
    kWindowXKey.storeLater(settings, topLeft.x());
    kWindowYKey.storeLater(settings, topLeft.y());
    kWindowWKey.storeLater(settings, size.width());
    kWindowHKey.storeLater(settings, size.height());
}

}  // namespace pel::app

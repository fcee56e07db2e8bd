// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/WindowGeometry.h"

#include "core/settings/PreferencesAccess.h"

#include <algorithm>
#include <cmath>

namespace pel::app {

WindowOptions mainWindowOptions(const SavedGeometry& saved)
{
    WindowOptions options;
    if (!saved.w || !saved.h || !std::isfinite(*saved.w) || !std::isfinite(*saved.h)) {
        options.size = {kDefaultWindowWidth, kDefaultWindowHeight};
    } else {
        options.size = {std::clamp(*saved.w, kMinWindowWidth, kMaxWindowSide),
                        std::clamp(*saved.h, kMinWindowHeight, kMaxWindowSide)};
    }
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
    return {settings.getNumber(QString::fromLatin1(kWindowXKey)), settings.getNumber(QString::fromLatin1(kWindowYKey)),
            settings.getNumber(QString::fromLatin1(kWindowWKey)), settings.getNumber(QString::fromLatin1(kWindowHKey))};
}

void saveWindowGeometry(PreferencesAccess& settings, const QPointF& topLeft, const QSizeF& size)
{
    settings.setLater(QString::fromLatin1(kWindowXKey), topLeft.x());
    settings.setLater(QString::fromLatin1(kWindowYKey), topLeft.y());
    settings.setLater(QString::fromLatin1(kWindowWKey), size.width());
    settings.setLater(QString::fromLatin1(kWindowHKey), size.height());
}

}  // namespace pel::app

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace pel {
class PreferencesAccess;
}  // namespace pel

namespace pel::app {

inline constexpr double kMinWindowWidth = 800;
inline constexpr double kMinWindowHeight = 500;
inline constexpr double kMaxWindowSide = 4096;
inline constexpr double kDefaultWindowWidth = 1280;
inline constexpr double kDefaultWindowHeight = 720;
inline constexpr double kRecoveryWindowWidth = 1000;
inline constexpr double kRecoveryWindowHeight = 700;

inline constexpr NumberPreference kWindowXKey{"window_x"};
inline constexpr NumberPreference kWindowYKey{"window_y"};
inline constexpr NumberPreference kWindowWKey{"window_w"};
inline constexpr NumberPreference kWindowHKey{"window_h"};

// One window set-up: minimum size and title are the same for every window.
struct WindowOptions {
    QSizeF size;
    bool centre = true;
    std::optional<QPointF> position;  // applied by the ready action when accepted
    QSizeF minimumSize{kMinWindowWidth, kMinWindowHeight};
    QString title = QStringLiteral("Pelorin");
};

struct SavedGeometry {
    std::optional<double> x, y, w, h;
};

// The main window from what the last run saved: size clamped to
// 800..4096 x 500..4096 (1280 x 720 without one), a position only when it is
// plausibly on a screen, else centred.
WindowOptions mainWindowOptions(const SavedGeometry& saved);
WindowOptions recoveryWindowOptions();

SavedGeometry readSavedGeometry(const PreferencesAccess& settings);
void saveWindowGeometry(PreferencesAccess& settings, const QPointF& topLeft, const QSizeF& size);

}  // namespace pel::app

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The appearance keys and the library view's own, each with its stored kind
// and default.

#include "core/settings/PreferenceKey.h"

namespace pel {

struct AppearanceSettings {
    // "light" or "dark".
    static constexpr TextPreference themeMode{"theme_mode", "dark"};
    static constexpr TextPreference accentScheme{"accent_scheme", "ocean"};
    // 0xRRGGBB, only for the "custom" scheme.
    static constexpr IntPreference customAccent{"custom_accent", 0};
    static constexpr TextPreference accessibilityPalette{"accessibility_palette", "default"};
    static constexpr TextPreference colorPalette{"color_palette", "default"};
    static constexpr BoolPreference complementaryAccents{"experimental_complementary_accents", false};
};

struct LibraryViewSettings {
    static constexpr BoolPreference tvSeasonsStartCollapsed{"tv_seasons_start_collapsed", true};
};

}  // namespace pel

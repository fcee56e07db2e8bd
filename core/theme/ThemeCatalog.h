// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/theme/AppPalette.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel {

// Seven shades around one colour: blends toward black and white by
// 0.15, 0.3 and 0.38, kept unrounded.
AccentSwatch swatchFromColor(const ColorF& c);

const QList<ColorPalette>& colorPalettes();
const QList<AccessibilityPalette>& accessibilityPalettes();
const QList<AccentScheme>& accentSchemes();

std::optional<ColorPalette> findColorPalette(const QString& id);
std::optional<AccessibilityPalette> findAccessibilityPalette(const QString& id);
std::optional<AccentScheme> findAccentScheme(const QString& id);

// The palette generated from the accent ("seed", shown as "Dynamic").
ColorPalette dynamicPalette(const AccentSwatch& userAccent, bool complementaryAccents);

// The five look settings as stored.
struct ThemeChoice {
    Brightness mode = Brightness::Dark;
    QString colorPaletteId = QStringLiteral("default");
    QString accentSchemeId = QStringLiteral("ocean");
    std::optional<std::uint32_t> customAccent;  // 0xAARRGGBB
    QString accessibilityPaletteId = QStringLiteral("default");
    bool complementaryAccents = false;
};

AccentSwatch userAccentSwatch(const ThemeChoice& choice);
AppPalette buildAppPalette(const ThemeChoice& choice, Brightness brightness);
AccentSwatch effectiveAccentSwatch(const ThemeChoice& choice);
// Whether the user's accent scheme applies (the palette has no accent of its own).
bool accentSchemeChoiceEnabled(const QString& colorPaletteId);

inline constexpr const char* kAccentSchemeLockedNote =
    "This palette defines its own accent. Switch the palette to Default or Dynamic to choose an "
    "accent scheme.";

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/theme/ColorF.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace pel {

enum class Brightness { Dark, Light };

// Seven shades of one accent, darkest first.
struct AccentSwatch {
    enum Shade { Darkest, Darker, Dark, Normal, Light, Lighter, Lightest };
    std::array<ColorF, 7> shades{};

    const ColorF& operator[](Shade s) const { return shades[s]; }
    ColorF& operator[](Shade s) { return shades[s]; }
    // Keys "darkest" .. "lightest"; an unknown key gives "normal".
    ColorF shade(const QString& key) const;
    static const std::array<const char*, 7>& keys();
    friend bool operator==(const AccentSwatch&, const AccentSwatch&) = default;
};

struct AccentScheme {
    QString id;
    QString label;
    AccentSwatch swatch;
};

// Colour slots of a palette, in role order (see PaletteSlot).
enum PaletteSlot {
    InsetBackground,
    PanelBackground,
    ControlFill,
    HoverFill,
    CardBackground,
    SubtleFill,
    RecessedBackground,
    SunkenFill,
    Border,
    StrongBorder,
    PrimaryText,
    SecondaryText,
    MutedText,
    Accent,
    SuccessFill,
    SuccessInk,
    CautionFill,
    CautionInk,
    WarningFill,
    WarningInk,
    InfoFill,
    InfoInk,
    DuplicateFill,
    DuplicateInk,
    VersionConflictFill,
    VersionConflictInk,
    ErrorFill,
    ErrorInk,
    SlotCount
};
constexpr int kStatusSlotCount = 14;

struct PaletteColorSet {
    std::array<std::optional<ColorF>, SlotCount> colors{};
    const std::optional<ColorF>& operator[](int slot) const { return colors[slot]; }
    std::optional<ColorF>& operator[](int slot) { return colors[slot]; }
    friend bool operator==(const PaletteColorSet&, const PaletteColorSet&) = default;
};

struct ColorPalette {
    QString id;
    QString label;
    QString description;
    std::optional<PaletteColorSet> light;
    std::optional<PaletteColorSet> dark;
};

struct AccessibilityPalette {
    QString id;
    QString label;
    QString description;
    ColorF lightAccent;
    std::optional<ColorF> darkAccent;
    // Status slots in the order of the palette set (fill then ink, seven tones).
    std::array<std::optional<ColorF>, kStatusSlotCount> lightStatus{};
    std::array<std::optional<ColorF>, kStatusSlotCount> darkStatus{};
};

struct Shadow {
    ColorF color;
    double offsetX = 0, offsetY = 0, blurRadius = 0, spreadRadius = 0;
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct GradientStop {
    double position;
    ColorF color;
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A linear gradient between two points given as fractions of the box
// (0,0 top-left; 1,1 bottom-right); end colours continue past the ends.
struct LinearGradientSpec {
    double startX = 0.5, startY = 0.0, endX = 0.5, endY = 1.0;
    QList<GradientStop> stops;
};

// The colour roles of the interface for one brightness.
class AppPalette {
public:
    AppPalette() = default;
    AppPalette(Brightness brightness, AccentSwatch accent, std::optional<ColorPalette> colorPalette,
               std::optional<AccessibilityPalette> accessibility);

    Brightness brightness() const { return m_brightness; }
    bool isDark() const { return m_brightness == Brightness::Dark; }
    const AccentSwatch& accentSwatch() const { return m_accent; }
    const std::optional<ColorPalette>& colorPalette() const { return m_colorPalette; }
    const std::optional<AccessibilityPalette>& accessibilityPalette() const { return m_accessibility; }

    // The palette's set for this brightness; none for "default".
    const PaletteColorSet* colorSet() const;

    ColorF insetBackgroundColor() const { return surface(InsetBackground); }
    ColorF panelBackgroundColor() const { return surface(PanelBackground); }
    ColorF controlFillColor() const { return surface(ControlFill); }
    ColorF hoverFillColor() const { return surface(HoverFill); }
    ColorF cardBackgroundColor() const { return surface(CardBackground); }
    ColorF subtleFillColor() const { return surface(SubtleFill); }
    ColorF recessedBackgroundColor() const { return surface(RecessedBackground); }
    ColorF sunkenFillColor() const { return surface(SunkenFill); }
    ColorF borderColor() const;
    ColorF strongBorderColor() const;
    ColorF primaryTextColor() const { return plain(PrimaryText); }
    ColorF secondaryTextColor() const { return plain(SecondaryText); }
    ColorF mutedTextColor() const { return plain(MutedText); }
    ColorF accentColor() const;

    ColorF successBackground() const { return status(SuccessFill); }
    ColorF successForeground() const { return status(SuccessInk); }
    // Success as text or a symbol on the window's own surfaces: the light ink
    // of the success chips reads on dark ones, their strong green on light ones.
    ColorF successTextColor() const { return isDark() ? successForeground() : successBackground(); }
    ColorF cautionBackground() const { return status(CautionFill); }
    ColorF cautionForeground() const { return status(CautionInk); }
    // The caution pair under the names the queue's chips use.
    ColorF ambiguousBackground() const { return status(CautionFill); }
    ColorF accentForeground() const { return status(CautionInk); }
    ColorF noticeHighlightColor() const { return status(WarningFill); }
    ColorF warningForeground() const { return status(WarningInk); }
    ColorF infoTintColor() const { return status(InfoFill); }
    ColorF infoInkColor() const { return status(InfoInk); }
    ColorF duplicateBackground() const { return status(DuplicateFill); }
    ColorF duplicateForeground() const { return status(DuplicateInk); }
    ColorF versionConflictBackground() const { return status(VersionConflictFill); }
    ColorF versionConflictForeground() const { return status(VersionConflictInk); }
    ColorF errorBackground() const { return status(ErrorFill); }
    ColorF errorForeground() const { return status(ErrorInk); }

    // Any role by slot, with its adjustment applied.
    ColorF role(PaletteSlot slot) const;
    static ColorF defaultColor(PaletteSlot slot, Brightness brightness);

    ColorF resolveColor(const std::optional<ColorF>& setValue, const std::optional<ColorF>& accessibilityLight,
                        const std::optional<ColorF>& accessibilityDark, const ColorF& fallback) const;

    ColorF tintSurface(const ColorF& c) const;
    ColorF tintBorder(const ColorF& c, bool strong) const;

    ColorF shadowColor() const;
    QList<Shadow> cardShadows() const;
    Shadow elevatedShadow() const;
    ColorF accentBorderColor() const;
    LinearGradientSpec cardGradient() const;
    LinearGradientSpec subtleFillGradient() const;

private:
    ColorF slotOrDefault(PaletteSlot slot) const;
    ColorF surface(PaletteSlot slot) const { return tintSurface(slotOrDefault(slot)); }
    ColorF plain(PaletteSlot slot) const { return slotOrDefault(slot); }
    ColorF status(PaletteSlot slot) const;
    bool paletteKeepsColours() const;

    Brightness m_brightness = Brightness::Dark;
    AccentSwatch m_accent{};
    std::optional<ColorPalette> m_colorPalette;
    std::optional<AccessibilityPalette> m_accessibility;
};

ColorF shiftLightness(const ColorF& c, double delta);
LinearGradientSpec verticalGradient(const ColorF& c, bool dark);
LinearGradientSpec accentGradient(const ColorF& c, bool dark);
ColorF contrastingTextColor(const ColorF& c);

// Ink and fill of a queue status chip (exact status texts; others: primary
// text on nothing).
ColorF queueStatusForeground(const AppPalette& palette, const QString& status);
ColorF queueStatusBackground(const AppPalette& palette, const QString& status);

}  // namespace pel

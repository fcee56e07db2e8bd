// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/AppPalette.h"

#include <algorithm>

namespace pel {

namespace app_palette_detail {

// Turns a colour role into a concrete colour for one brightness. A request first takes the slot
// from the chosen palette's set for that brightness, then from the built-in table; accent and
// status slots may also draw on the accessibility palette in between. Surfaces and borders then
// pass through a tint step that changes them only in light mode. The tint reads the accent, which
// is itself never tinted, so the two cannot call each other in a loop. Nothing is cached: each
// call works the colour out again from the object's fields.
struct DefaultPair {
    const char* dark;
    const char* light;
};

// Built-in colours per slot, used where the palettes give none.
constexpr std::array<DefaultPair, SlotCount> kDefaults = {{
    {"#18181A", "#E5E5E7"}, {"#1F1F21", "#F8F8FA"}, {"#2B2B2F", "#EDEDF0"}, {"#38383D", "#DDDDE1"},
    {"#252528", "#FFFFFF"}, {"#323236", "#F0F0F4"}, {"#1A1A1C", "#F0F0F4"}, {"#232326", "#E8E8EC"},
    {"#404045", "#D0D0D6"}, {"#505056", "#B8B8C0"}, {"#FFFFFF", "#000000"}, {"#B0B0B0", "#4C4C4C"},
    {"#808080", "#6B6B6B"}, {nullptr, nullptr},     {"#0E6B0E", "#107C10"}, {"#9BF29B", "#DFF6DF"},
    {"#FFB840", "#E8D4E8"}, {"#1A0F00", "#4A1942"}, {"#FFE566", "#FFF4CE"}, {"#1A1300", "#5D4E00"},
    {"#66B2FF", "#CCE5FF"}, {"#001F3D", "#003366"}, {"#FF8585", "#FDE7E9"}, {"#330000", "#5C1010"},
    {"#4FD1C5", "#F3D6F3"}, {"#002923", "#4A1A4A"}, {"#5C1010", "#FDE7E9"}, {"#F4A0A0", "#B50A0A"},
}};

// Surfaces and borders skip the light-mode tint for these four palette ids. The match is on the
// exact id, so a renamed palette would start being tinted.
bool isUntintedPaletteId(const QString& id)
{
    return id == QLatin1String("high_contrast") || id == QLatin1String("deuteranopia") ||
           id == QLatin1String("protanopia") || id == QLatin1String("tritanopia");
}

}  // namespace app_palette_detail

const std::array<const char*, 7>& AccentSwatch::keys()
{
    // The order must match the Shade enum, because shade() uses a key's position here directly as
    // the index into shades.
    static const std::array<const char*, 7> k = {"darkest", "darker", "dark", "normal", "light", "lighter", "lightest"};
    return k;
}

ColorF AccentSwatch::shade(const QString& key) const
{
    for (int i = 0; i < 7; ++i)
        if (key == QLatin1String(keys()[i]))
            return shades[i];
    return shades[Normal];
}

AppPalette::AppPalette(Brightness brightness, AccentSwatch accent, std::optional<ColorPalette> colorPalette,
                       std::optional<AccessibilityPalette> accessibility)
    : m_brightness(brightness),
      m_accent(accent),
      m_colorPalette(std::move(colorPalette)),
      m_accessibility(std::move(accessibility))
{}

// Null means "use the built-in colours", and the tint steps also test it. The result points into
// m_colorPalette, so it must not outlive this object or an assignment to it.
const PaletteColorSet* AppPalette::colorSet() const
{
    if (!m_colorPalette || m_colorPalette->id == QLatin1String("default"))
        return nullptr;
    const auto& set = isDark() ? m_colorPalette->dark : m_colorPalette->light;
    return set ? &*set : nullptr;
}

ColorF AppPalette::defaultColor(PaletteSlot slot, Brightness brightness)
{
    const auto& pair = app_palette_detail::kDefaults[slot];
    const char* hex = brightness == Brightness::Dark ? pair.dark : pair.light;
    // The pair for Accent holds null pointers, so that slot yields a default-constructed ColorF
    // here; accentColor() supplies the real accent.
    return hex ? ColorF::fromHex(QLatin1String(hex)) : ColorF{};
}

ColorF AppPalette::slotOrDefault(PaletteSlot slot) const
{
    // The fallback works slot by slot, so a set may fill only some slots and leave the rest to the
    // built-in table.
    if (const PaletteColorSet* set = colorSet(); set && (*set)[slot])
        return *(*set)[slot];
    return defaultColor(slot, m_brightness);
}

ColorF AppPalette::role(PaletteSlot slot) const
{
    switch (slot) {
        case Border: return borderColor();
        case StrongBorder: return strongBorderColor();
        case PrimaryText:
        case SecondaryText:
        case MutedText: return plain(slot);
        case Accent: return accentColor();
        default: break;
    }
    // Relies on the enum order: the status slots run from SuccessFill to the end, and what remains
    // for surface() lies before Border. A new slot must be placed to fit this split.
    if (slot >= SuccessFill)
        return status(slot);
    return surface(slot);
}

ColorF AppPalette::borderColor() const
{
    return tintBorder(slotOrDefault(Border), false);
}
ColorF AppPalette::strongBorderColor() const
{
    return tintBorder(slotOrDefault(StrongBorder), true);
}

// The palette's own accent wins, then a non-default accessibility palette, then the swatch. In
// dark mode an accessibility palette without a dark accent lends its light one.
ColorF AppPalette::accentColor() const
{
    if (const PaletteColorSet* set = colorSet(); set && (*set)[Accent])
        return *(*set)[Accent];
    if (m_accessibility && m_accessibility->id != QLatin1String("default")) {
        if (isDark() && m_accessibility->darkAccent)
            return *m_accessibility->darkAccent;
        return m_accessibility->lightAccent;
    }
    return isDark() ? m_accent[AccentSwatch::Lighter] : m_accent[AccentSwatch::Dark];
}

ColorF AppPalette::status(PaletteSlot slot) const
{
    // The accessibility arrays hold status slots only, so the index is rebased to SuccessFill:
    // WarningInk is slot 19 and SuccessFill 14, which gives entry 5.
    const int i = slot - SuccessFill;
    const PaletteColorSet* set = colorSet();
    const std::optional<ColorF> setValue = set ? (*set)[slot] : std::nullopt;
    std::optional<ColorF> light, dark;
    if (m_accessibility) {
        light = m_accessibility->lightStatus[i];
        dark = m_accessibility->darkStatus[i];
    }
    return resolveColor(setValue, light, dark, defaultColor(slot, m_brightness));
}

// Picks in order: the palette's value, the accessibility colour for this brightness, the one for
// the other brightness, the fallback. An accessibility palette with the id "default" is ignored
// even if its entries are filled.
ColorF AppPalette::resolveColor(const std::optional<ColorF>& setValue, const std::optional<ColorF>& accessibilityLight,
                                const std::optional<ColorF>& accessibilityDark, const ColorF& fallback) const
{
    if (setValue)
        return *setValue;
    if (!m_accessibility || m_accessibility->id == QLatin1String("default"))
        return fallback;
    const auto& first = isDark() ? accessibilityDark : accessibilityLight;
    const auto& second = isDark() ? accessibilityLight : accessibilityDark;
    if (first)
        return *first;
    if (second)
        return *second;
    return fallback;
}

bool AppPalette::paletteKeepsColours() const
{
    return m_colorPalette && app_palette_detail::isUntintedPaletteId(m_colorPalette->id);
}

// Softens light surfaces and gives them a trace of the accent; dark mode and the untinted palettes
// return the colour as it came.
ColorF AppPalette::tintSurface(const ColorF& c) const
{
    if (isDark() || paletteKeepsColours())
        return c;
    Hsl hsl = toHsl(c);
    double l = hsl.l;
    // Only lightness above 0.9 is lowered, by half the excess: white at 1.0 loses 0.05 and becomes
    // 0.95.
    if (l > 0.9)
        l = std::clamp(l - std::min(std::max((l - 0.9) * 0.5, 0.0), 0.06), 0.0, 1.0);
    if (!colorSet()) {
        const Hsl accent = toHsl(accentColor());
        // A nearly grey accent has no useful hue (toHsl reports 0, which is red, for pure grey),
        // so the surface then keeps its own hue.
        if (accent.s >= 0.08) {
            // Saturation grows as the surface darkens, from 0.03 at lightness 0.985 to 0.14 at
            // 0.86. White, lowered to 0.95, gets t = 0.28 and a saturation of about 0.06.
            const double t = std::clamp((0.985 - l) / 0.125, 0.0, 1.0);
            return fromHsl({accent.h, t * (0.14 - 0.03) + 0.03, l, 1.0});
        }
    }
    hsl.l = l;
    return fromHsl(hsl);
}

// Recolours light-mode borders with the accent's hue, keeping only their lightness, slightly
// lowered. A palette with a set for this brightness keeps its border colours unchanged, even for
// slots it left to the defaults.
ColorF AppPalette::tintBorder(const ColorF& c, bool strong) const
{
    if (isDark() || paletteKeepsColours() || colorSet())
        return c;
    const Hsl accent = toHsl(accentColor());
    if (accent.s < 0.08)
        return c;
    // The built-in light border #D0D0D6 has lightness of about 0.827 and ends near 0.797; the
    // limits keep other inputs from getting too dark or too pale.
    const double l = std::clamp(toHsl(c).l - (strong ? 0.06 : 0.03), 0.62, 0.88);
    return fromHsl({accent.h, strong ? 0.28 : 0.2, l, 1.0});
}

ColorF AppPalette::shadowColor() const
{
    return {0, 0, 0, isDark() ? 0.4 : 0.12};
}

QList<Shadow> AppPalette::cardShadows() const
{
    return {Shadow{{0, 0, 0, isDark() ? 0.3 : 0.08}, 0, 3, 10, 0},
            Shadow{{0, 0, 0, isDark() ? 0.2 : 0.05}, 0, 1, 2, 0}};
}

Shadow AppPalette::elevatedShadow() const
{
    return {shadowColor(), 0, 6, 16, 0};
}

ColorF AppPalette::accentBorderColor() const
{
    // Starts from the already tinted border, so in light mode the accent can enter twice: through
    // the hue and through this blend.
    return borderColor().blend(accentColor(), isDark() ? 0.35 : 0.25);
}

LinearGradientSpec AppPalette::cardGradient() const
{
    return verticalGradient(cardBackgroundColor(), isDark());
}

LinearGradientSpec AppPalette::subtleFillGradient() const
{
    return verticalGradient(subtleFillColor(), isDark());
}

// Caps the shift at 0.045 either way, whatever the caller asks for. The result is clamped too, so
// white cannot get lighter and a gradient on it stays flat.
ColorF shiftLightness(const ColorF& c, double delta)
{
    Hsl hsl = toHsl(c);
    hsl.l = std::clamp(hsl.l + std::clamp(delta, -0.045, 0.045), 0.0, 1.0);
    return fromHsl(hsl);
}

LinearGradientSpec verticalGradient(const ColorF& c, bool dark)
{
    LinearGradientSpec g{0.5, 0.0, 0.5, 1.0, {}};
    // Only the top is lightened; the bottom stop is the exact input colour.
    g.stops = {{0.0, shiftLightness(c, dark ? 0.03 : 0.02)}, {1.0, c}};
    return g;
}

LinearGradientSpec accentGradient(const ColorF& c, bool dark)
{
    LinearGradientSpec g{0.0, 0.0, 1.0, 1.0, {}};
    // The unshifted colour sits at 45 percent of the diagonal, between a lighter top-left and a
    // darker bottom-right corner.
    g.stops = {
        {0.0, shiftLightness(c, dark ? 0.035 : 0.02)}, {0.45, c}, {1.0, shiftLightness(c, dark ? -0.03 : -0.045)}};
    return g;
}

ColorF contrastingTextColor(const ColorF& c)
{
    // Alpha plays no part, so a translucent fill is judged as if opaque. Mid grey #808080 has a
    // luminance of about 0.216 and gets the dark text.
    return c.relativeLuminance() > 0.1907 ? ColorF::fromHex(QStringLiteral("#111111"))
                                          : ColorF::fromHex(QStringLiteral("#FFFFFF"));
}

// The comparison is exact and case-sensitive, so callers must pass the untranslated status. Each
// status here needs its partner in queueStatusBackground(), or its ink would be drawn on a
// transparent fill.
ColorF queueStatusForeground(const AppPalette& p, const QString& status)
{
    // The "Ready" chip is the light success colour on the strong green.
    if (status == QLatin1String("Ready"))
        return p.successForeground();
    if (status == QLatin1String("Ambiguous"))
        return p.accentForeground();
    if (status == QLatin1String("Local Ready") || status == QLatin1String("Review"))
        return p.warningForeground();
    if (status == QLatin1String("No Action"))
        return p.infoInkColor();
    if (status == QLatin1String("Duplicate"))
        return p.duplicateForeground();
    if (status == QLatin1String("Version Conflict"))
        return p.versionConflictForeground();
    if (status == QLatin1String("Error") || status == QLatin1String("Conflict"))
        return p.errorForeground();
    return p.primaryTextColor();
}

ColorF queueStatusBackground(const AppPalette& p, const QString& status)
{
    if (status == QLatin1String("Ready"))
        return p.successBackground();
    if (status == QLatin1String("Ambiguous"))
        return p.ambiguousBackground();
    if (status == QLatin1String("Local Ready") || status == QLatin1String("Review"))
        return p.noticeHighlightColor();
    if (status == QLatin1String("No Action"))
        return p.infoTintColor();
    if (status == QLatin1String("Duplicate"))
        return p.duplicateBackground();
    if (status == QLatin1String("Version Conflict"))
        return p.versionConflictBackground();
    if (status == QLatin1String("Error") || status == QLatin1String("Conflict"))
        return p.errorBackground();
    return {0, 0, 0, 0};
}

}  // namespace pel

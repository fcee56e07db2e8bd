// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ThemeCatalog.h"

#include "core/theme/Hct.h"

#include <QStringList>

#include <cmath>

namespace pel {

namespace theme_catalog_detail {

// Fills slots first.. from a row of "#RRGGBB" texts separated by spaces.
void fill(PaletteColorSet& set, int first, const char* row)
{
    // The position in the row decides the slot: the third colour goes to first + 2. Rows must
    // therefore follow the slot order and must not run past the end of the set.
    const QStringList hexes = QString::fromLatin1(row).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < hexes.size(); ++i)
        set[first + i] = ColorF::fromHex(hexes[i]);
}

// Combines one row of surface, text and accent colours with one row of status colours. A null
// surfaces row leaves those slots unset, which accessibilityPalettes uses when it needs only the
// status part.
PaletteColorSet makeSet(const char* surfaces, const char* status)
{
    PaletteColorSet s;
    if (surfaces)
        fill(s, InsetBackground, surfaces);
    fill(s, SuccessFill, status);
    return s;
}

// Sets the accent and the status slots and leaves the other slots empty, so the palette says
// nothing about surfaces or text.
PaletteColorSet makeAccentAndStatus(const char* accent, const char* status)
{
    PaletteColorSet s;
    fill(s, Accent, accent);
    fill(s, SuccessFill, status);
    return s;
}

// Shared by all the tinted palettes and also the base of the default accessibility palette, so an
// edit here shows up in both lists.
constexpr const char* kTintedLightStatus =
    "#107C10 #DFF6DF #E8D4E8 #4A1942 #FFF4CE #5D4E00 #CCE5FF #003366 #FDE7E9 #5C1010 #F3D6F3 "
    "#4A1A4A #FDE7E9 #B50A0A";
constexpr const char* kTintedDarkStatus =
    "#0E6B0E #9BF29B #4A1942 #E8B5E0 #5D4E00 #FFE566 #003366 #99CCFF #5C1010 #F4A0A0 #4A1A4A "
    "#E8B5E8 #5C1010 #F4A0A0";
// This row and the colour-vision rows after it reach users twice: through colorPalettes, and
// through accessibilityPalettes, which copies them out of the finished colour palettes.
constexpr const char* kDeuterLight =
    "#1A6BB3 #E6F2FF #9B3D8C #FFE6FA #E68619 #1A0F00 #0E7C7C #E6FFFF #96ECEC #14141F #6B3A6B "
    "#F0E0F0 #B22222 #FFE0E0";
constexpr const char* kDeuterDark =
    "#0E4A7A #B3D9FF #6B2A62 #E8B5E0 #B07500 #1A0F00 #004D4D #99CCCC #89EAEA #0E2A2A #4A284A "
    "#E8B5E8 #5A0F1F #F4A0A0";
constexpr const char* kProtLight =
    "#1E7E1E #E8F5E9 #8B008B #F8E0F8 #D2691E #1A0F00 #007E7E #E0FFFF #2F3FD6 #EEF0FF #4B0082 "
    "#E6E6FA #8B0000 #FFCCCC";
constexpr const char* kProtDark =
    "#0E5E0E #B8E6B8 #5C005C #E8B5E8 #8B4500 #FFD699 #157F7F #F0FFFF #3A4BE0 #E8EBFF #33005C "
    "#C9B5E8 #5C0000 #F4A0A0";
constexpr const char* kTritLight =
    "#2A8150 #E0FFF0 #8B008B #F8E0F8 #FF69B4 #1A0010 #00CED1 #001A1A #AA4C4C #FFE4E4 #7A5CB5 "
    "#F5F0FF #B22222 #FFE0E0";
constexpr const char* kTritDark =
    "#1A5C38 #A3E6C8 #5C005C #E8B5E8 #A92A6A #FFCCE5 #00787A #99FFFF #733030 #E8A0A0 #5C48A8 "
    "#D4C8F0 #7A1717 #F4A0A0";
constexpr const char* kHighContrastLightStatus =
    "#2D2D2D #FFFFFF #4A4A4A #FFFFFF #5C5C5C #FFFFFF #3D3D3D #FFFFFF #1A1A1A #FFFFFF #363636 "
    "#FFFFFF #0D0D0D #FFFFFF";
constexpr const char* kHighContrastDarkStatus =
    "#3D3D3D #FFFFFF #5A5A5A #FFFFFF #6C6C6C #FFFFFF #4D4D4D #FFFFFF #2A2A2A #FFFFFF #464646 "
    "#FFFFFF #1A1A1A #FFFFFF";

// Raw character pointers let the table be a compile-time constant; colorPalettes turns them into
// QStrings and colours. light and dark each hold 14 colours for the slots from InsetBackground on,
// and the status colours are added from the shared rows.
struct TintedRow {
    const char* id;
    const char* label;
    const char* description;
    const char* light;
    const char* dark;
};

constexpr TintedRow kTinted[] = {
    {"ocean", "Ocean", "Blue-tinted UI. Surfaces, text, and accent in ocean blue.",
     "#D8E8F0 #E8F2F8 #E0EEF6 #C8E0EE #FFFFFF #F0F8FC #E4F0F8 #DCEAF4 #B8D4E6 #90B8D0 #0A1628 "
     "#2A4A6A #507090 #0078D4",
     "#1A2433 #1E2A3A #243344 #2E4054 #252F3D #2C3848 #18202D #222D3C #3A4D66 #4A6080 #E8F0F8 "
     "#B0C8E0 #8098B8 #4DA6FF"},
    {"forest", "Forest", "Green-tinted UI. Calm, natural surfaces and accent.",
     "#D8ECD8 #E8F4E8 #E0F0E0 #C8E4C8 #FFFFFF #F0FCF0 #E4F2E4 #DCEADC #B0D4B0 #88B888 #0A1F0A "
     "#2A4A2A #507050 #107C10",
     "#1A2E1A #1E3420 #243C28 #2E4A32 #253028 #2C3830 #182418 #222E24 #3A5240 #4A6850 #E8F4E8 "
     "#B0D0B0 #809880 #6BC06B"},
    {"sunset", "Sunset", "Warm orange/amber UI. Cozy surfaces and accent.",
     "#F0E8D8 #F8F4E8 #F6F0E0 #EEDCC8 #FFFFFF #FFFCF0 #F8F2E4 #F4ECDC #E6D4B8 #D0B890 #28180A "
     "#6A4A2A #907050 #B85B00",
     "#332A1A #3A3220 #443C28 #544A32 #3D3528 #484030 #2D2618 #3C3424 #665240 #806850 #F8F4E8 "
     "#D0C0A0 #B89880 #FFB84D"},
    {"twilight", "Twilight", "Purple-tinted UI. Surfaces and accent in twilight purple.",
     "#E8E0F0 #F2EEF8 #EEE8F6 #DDD0EE #FFFFFF #F8F4FC #F0EAF8 #EAE4F4 #D4C8E6 #B8A8D0 #1A0A28 "
     "#4A2A6A #706090 #5B2C91",
     "#251A33 #2A1E3A #342444 #422E54 #2F253D #382C48 #1D182D #2C223C #4D3A66 #604A80 #F0E8F8 "
     "#C8B0E0 #9880B8 #B080FF"},
    {"coral", "Coral", "Red/coral-tinted UI. Warm, bold surfaces and accent.",
     "#F0E4E0 #F8F0EE #F6ECEA #EED8D4 #FFFFFF #FFF4F2 #F8EEEC #F4E8E6 #E6D0CC #D0B0A8 #280A0A "
     "#6A2A2A #905050 #C50F1F",
     "#331A1A #3A2020 #442828 #543232 #3D2828 #483030 #2D1818 #3C2424 #664040 #805050 #F8E8E8 "
     "#D0A0A0 #B88080 #FF6B7A"},
    {"teal", "Teal", "Teal/cyan-tinted UI. Cool, balanced surfaces and accent.",
     "#D8ECEC #E8F4F4 #E0F0F0 #C8E4E4 #FFFFFF #F0FCFC #E4F2F2 #DCEAEA #B0D4D4 #88B8B8 #0A1F1F "
     "#2A4A4A #507070 #008080",
     "#1A2E2E #1E3434 #243C3C #2E4A4A #253030 #2C3838 #182424 #222E2E #3A5252 #4A6868 #E8F4F4 "
     "#B0D0D0 #809898 #4DD4D4"},
    {"rose", "Rose", "Rose/magenta-tinted UI. Soft, distinctive surfaces and accent.",
     "#F0E4EC #F8F0F4 #F6ECF2 #EED8E4 #FFFFFF #FFF4FA #F8EEF4 #F4E8F0 #E6D0DC #D0A8C0 #28101A "
     "#6A2A4A #905070 #BF0077",
     "#331A28 #3A202E #442836 #543244 #3D2838 #483040 #2D1824 #3C2430 #664050 #805068 #F8E8F0 "
     "#D0A0B8 #B88098 #E066B0"},
};

std::array<std::optional<ColorF>, kStatusSlotCount> statusOf(const PaletteColorSet& set)
{
    std::array<std::optional<ColorF>, kStatusSlotCount> out{};
    // Re-bases the slots so that index 0 is SuccessFill. Anything indexing the result must
    // subtract SuccessFill, as accessibilityPalettes does. Slots unset in the source stay unset.
    for (int i = 0; i < kStatusSlotCount; ++i)
        out[i] = set[SuccessFill + i];
    return out;
}

AccentSwatch storedSwatch(const char* row)
{
    // Unlike fill, this keeps empty parts and then reads exactly seven entries, so a row needs at
    // least seven colours with single spaces between them.
    const QStringList hexes = QString::fromLatin1(row).split(QLatin1Char(' '));
    AccentSwatch s;
    for (int i = 0; i < 7; ++i)
        s.shades[i] = ColorF::fromHex(hexes[i]);
    return s;
}

// Used by both the ocean and the high_contrast accent schemes. The values are close to what
// swatchFromColor makes of #0078D4 but not equal: the last shade stores red as 0x60, or 96, while
// a 0.38 blend toward white gives 96.9. Generating the swatch instead would shift colours
// slightly.
constexpr const char* kOceanSwatch = "#004A83 #005494 #0066B4 #0078D4 #268CDA #4CA0E0 #60ABE4";

}  // namespace theme_catalog_detail

// Derives the darker and lighter shades by blending toward black and white, leaving the results
// unrounded. For #0078D4 the green channel of 120 becomes 120 * 0.62 = 74.4 in Darkest. The black
// and white are opaque, so a translucent input gives shades more opaque than Normal.
AccentSwatch swatchFromColor(const ColorF& c)
{
    const ColorF black{0, 0, 0, 1}, white{1, 1, 1, 1};
    AccentSwatch s;
    s[AccentSwatch::Darkest] = c.blend(black, 0.38);
    s[AccentSwatch::Darker] = c.blend(black, 0.3);
    s[AccentSwatch::Dark] = c.blend(black, 0.15);
    s[AccentSwatch::Normal] = c;
    s[AccentSwatch::Light] = c.blend(white, 0.15);
    s[AccentSwatch::Lighter] = c.blend(white, 0.3);
    s[AccentSwatch::Lightest] = c.blend(white, 0.38);
    return s;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The "seed" palette is not in it because it depends on the user's accent;
// chosenColorPalette builds that one on demand.
const QList<ColorPalette>& colorPalettes()
{
    using namespace theme_catalog_detail;
    static const QList<ColorPalette> list = [] {
        QList<ColorPalette> l;
        // This entry has neither a light nor a dark set. Code that reads a palette's sets must
        // test them first, as effectiveAccentSwatch does.
        l.append({QStringLiteral("default"), QStringLiteral("Default (accent only)"),
                  QStringLiteral("Standard surfaces and text. Accent and accessibility colors apply "
                                 "only to accent/status."),
                  std::nullopt, std::nullopt});
        for (const TintedRow& r : kTinted)
            l.append({QString::fromLatin1(r.id), QString::fromLatin1(r.label), QString::fromLatin1(r.description),
                      makeSet(r.light, kTintedLightStatus), makeSet(r.dark, kTintedDarkStatus)});
        l.append({QStringLiteral("high_contrast"), QStringLiteral("High contrast"),
                  QStringLiteral("Grayscale UI. High contrast for low vision or preference."),
                  makeSet("#E0E0E0 #F5F5F5 #EBEBEB #D5D5D5 #FFFFFF #EEEEEE #E8E8E8 #DEDEDE #B0B0B0 "
                          "#808080 #000000 #404040 #606060 #000000",
                          kHighContrastLightStatus),
                  makeSet("#1A1A1A #0D0D0D #252525 #353535 #1A1A1A #2A2A2A #121212 #1F1F1F #505050 "
                          "#707070 #FFFFFF #C0C0C0 #909090 #FFFFFF",
                          kHighContrastDarkStatus)});
        l.append({QStringLiteral("deuteranopia"), QStringLiteral("Deuteranopia-friendly"),
                  QStringLiteral("For red-green color vision. Status and accent only; surfaces "
                                 "unchanged."),
                  makeAccentAndStatus("#0078D4", kDeuterLight), makeAccentAndStatus("#4DA6FF", kDeuterDark)});
        l.append({QStringLiteral("protanopia"), QStringLiteral("Protanopia-friendly"),
                  QStringLiteral("For red-blind color vision. Status and accent only; surfaces "
                                 "unchanged."),
                  makeAccentAndStatus("#0070D0", kProtLight), makeAccentAndStatus("#5EB0FF", kProtDark)});
        l.append({QStringLiteral("tritanopia"), QStringLiteral("Tritanopia-friendly"),
                  QStringLiteral("For blue-yellow color vision. Status and accent only; surfaces "
                                 "unchanged."),
                  makeAccentAndStatus("#DC143C", kTritLight), makeAccentAndStatus("#FF4D6A", kTritDark)});
        return l;
    }();
    return list;
}

const QList<AccessibilityPalette>& accessibilityPalettes()
{
    using namespace theme_catalog_detail;
    // Building this list calls findColorPalette and so builds colorPalettes first. The dependency
    // must stay one-way: if colorPalettes ever looked something up here, the two static
    // initialisers would re-enter each other, which is undefined behaviour.
    static const QList<AccessibilityPalette> list = [] {
        QList<AccessibilityPalette> l;
        // The dark accent and the dark status colours are left empty on purpose of the data: only
        // light values follow below.
        AccessibilityPalette def{QStringLiteral("default"),
                                 QStringLiteral("Default"),
                                 QStringLiteral("Standard colors. Accent and status use theme "
                                                "defaults."),
                                 ColorF::fromHex(QStringLiteral("#0078D4")),
                                 std::nullopt,
                                 {},
                                 {}};
        def.lightStatus = statusOf(makeSet(nullptr, kTintedLightStatus));
        // Replaces two colours of the shared tinted row for this palette only. The subtraction is
        // needed because lightStatus starts at SuccessFill and not at the first palette slot.
        def.lightStatus[DuplicateFill - SuccessFill] = ColorF::fromHex(QStringLiteral("#EDE3FF"));
        def.lightStatus[DuplicateInk - SuccessFill] = ColorF::fromHex(QStringLiteral("#3D2266"));
        l.append(def);

        // Takes accents and status colours from an existing colour palette so the values are kept
        // in one place. The id must name a listed palette that has both sets and a light accent,
        // because these are dereferenced without a test; a missing dark accent is simply carried
        // over as empty.
        auto fromColorPalette = [](const char* id, const char* label, const char* description, const char* paletteId) {
            const ColorPalette p = *findColorPalette(QString::fromLatin1(paletteId));
            AccessibilityPalette a{
                QString::fromLatin1(id), QString::fromLatin1(label), QString::fromLatin1(description),
                *(*p.light)[Accent],     (*p.dark)[Accent],          statusOf(*p.light),
                statusOf(*p.dark)};
            return a;
        };
        l.append(fromColorPalette("deuteranopia", "Deuteranopia-friendly",
                                  "For red-green color vision deficiency. Blue/orange/magenta palette.",
                                  "deuteranopia"));
        l.append(fromColorPalette("protanopia", "Protanopia-friendly",
                                  "For red-blind color vision. Blue/orange/cyan palette.", "protanopia"));
        l.append(fromColorPalette("tritanopia", "Tritanopia-friendly",
                                  "For blue-yellow color vision deficiency. Red/green/cyan palette.", "tritanopia"));
        AccessibilityPalette hc = fromColorPalette(
            "high_contrast", "High contrast", "Grayscale. For low vision or total color blindness.", "high_contrast");
        // Both accents are set outright, so changing the Accent slot of the high_contrast colour
        // palette does not change them here.
        hc.lightAccent = ColorF::fromHex(QStringLiteral("#000000"));
        hc.darkAccent = ColorF::fromHex(QStringLiteral("#FFFFFF"));
        l.append(hc);
        return l;
    }();
    return list;
}

const QList<AccentScheme>& accentSchemes()
{
    using namespace theme_catalog_detail;
    static const QList<AccentScheme> list = [] {
        // For schemes that have only a base colour. Their shades stay unrounded, while the stored
        // swatches hold exact 8-bit values.
        auto gen = [](const char* hex) { return swatchFromColor(ColorF::fromHex(QLatin1String(hex))); };
        return QList<AccentScheme>{
            {QStringLiteral("ocean"), QStringLiteral("Ocean (blue)"), storedSwatch(kOceanSwatch)},
            {QStringLiteral("forest"), QStringLiteral("Forest (green)"), gen("#2E7D32")},
            {QStringLiteral("sunset"), QStringLiteral("Sunset (orange)"),
             storedSwatch("#993D07 #AC4508 #D1540A #F7630C #F87A30 #F99154 #FA9E68")},
            {QStringLiteral("twilight"), QStringLiteral("Twilight (purple)"),
             storedSwatch("#472F68 #513576 #644293 #744DA9 #8664B4 #9D82C2 #A890C9")},
            {QStringLiteral("coral"), QStringLiteral("Coral"), gen("#F26B5E")},
            {QStringLiteral("teal"), QStringLiteral("Teal"), gen("#008B8B")},
            {QStringLiteral("rose"), QStringLiteral("Rose (pink)"), gen("#D64878")},
            {QStringLiteral("high_contrast"), QStringLiteral("High contrast"), storedSwatch(kOceanSwatch)},
        };
    }();
    return list;
}

// Compares ids exactly, including case, and returns a copy, so a caller may change or move the
// result without touching the shared list. An unknown id gives an empty result.
std::optional<ColorPalette> findColorPalette(const QString& id)
{
    for (const auto& p : colorPalettes())
        if (p.id == id)
            return p;
    return std::nullopt;
}

std::optional<AccessibilityPalette> findAccessibilityPalette(const QString& id)
{
    for (const auto& p : accessibilityPalettes())
        if (p.id == id)
            return p;
    return std::nullopt;
}

// "custom" is not a listed scheme, so it gives an empty result here; userAccentSwatch deals with
// that id before and after this lookup.
std::optional<AccentScheme> findAccentScheme(const QString& id)
{
    for (const auto& s : accentSchemes())
        if (s.id == id)
            return s;
    return std::nullopt;
}

// Takes only hue, chroma and tone from the accent's Normal shade, then fills each slot from a few
// tonal palettes of fixed chroma. The status slots are not part of the tone lists.
ColorPalette dynamicPalette(const AccentSwatch& userAccent, bool complementaryAccents)
{
    const Hct seed = Hct::fromColor(userAccent[AccentSwatch::Normal]);
    const TonalPalette n(seed.hue, 20.0);
    const TonalPalette v(seed.hue, 32.0);
    // The floor of 48 gives a pale or grey seed a clearly coloured accent; a stronger seed keeps
    // its own chroma.
    const TonalPalette p(seed.hue, std::max(seed.chroma, 48.0));
    // Turns the hue by 120 degrees and wraps it: a seed at 300 gives 420, which becomes 60.
    const TonalPalette complementary(std::fmod(seed.hue + 120.0, 360.0), 40.0);
    const TonalPalette& x = complementaryAccents ? complementary : v;
    // Keeps the light accent in the middle tones: a seed of tone 85 is drawn at 60 and one of tone
    // 20 at 40. The dark set uses a fixed 80 instead.
    const int accentTone = std::clamp(static_cast<int>(std::round(seed.tone)), 40, 60);

    // Slots are filled from 0 in list order, so each list must follow the slot order. Passing
    // pointers lets the light and dark sets share each palette's cache; for example, tones 10 and
    // 93 of n occur in both and are solved once.
    auto build = [](std::initializer_list<std::pair<const TonalPalette*, int>> tones) {
        PaletteColorSet s;
        int slot = 0;
        for (const auto& [palette, tone] : tones)
            s[slot++] = palette->toneColor(tone);
        return s;
    };
    PaletteColorSet light = build({{&n, 88},
                                   {&n, 95},
                                   {&n, 93},
                                   {&x, 85},
                                   {&n, 97},
                                   {&x, 92},
                                   {&n, 90},
                                   {&n, 87},
                                   {&x, 75},
                                   {&x, 60},
                                   {&n, 10},
                                   {&n, 30},
                                   {&v, 45},
                                   {&p, accentTone}});
    // Uses the same tonal palette as the light list at every position and changes only the tones,
    // so a slot keeps its hue family when the brightness switches.
    PaletteColorSet dark = build({{&n, 17},
                                  {&n, 10},
                                  {&n, 14},
                                  {&x, 24},
                                  {&n, 13},
                                  {&x, 19},
                                  {&n, 7},
                                  {&n, 16},
                                  {&x, 28},
                                  {&x, 40},
                                  {&n, 93},
                                  {&n, 80},
                                  {&v, 65},
                                  {&p, 80}});
    return {QStringLiteral("seed"), QStringLiteral("Dynamic"),
            QStringLiteral("Generated from your accent color \u2014 surfaces, borders, and depth all "
                           "key off one seed."),
            light, dark};
}

AccentSwatch userAccentSwatch(const ThemeChoice& choice)
{
    // Both conditions are needed: with "custom" but no stored colour, the lookup below finds
    // nothing and the result is ocean.
    if (choice.accentSchemeId == QLatin1String("custom") && choice.customAccent)
        return swatchFromColor(ColorF::fromArgb32(*choice.customAccent));
    if (auto scheme = findAccentScheme(choice.accentSchemeId))
        return scheme->swatch;
    // Last resort for an unknown id. The dereference relies on "ocean" staying in accentSchemes.
    return findAccentScheme(QStringLiteral("ocean"))->swatch;
}

namespace theme_catalog_detail {

std::optional<ColorPalette> chosenColorPalette(const ThemeChoice& choice)
{
    // The list does contain a "default" entry, but returning it would look like a chosen palette
    // and keep buildAppPalette from ever applying an accessibility palette.
    if (choice.colorPaletteId == QLatin1String("default"))
        return std::nullopt;
    if (choice.colorPaletteId == QLatin1String("seed"))
        return dynamicPalette(userAccentSwatch(choice), choice.complementaryAccents);
    return findColorPalette(choice.colorPaletteId);
}

}  // namespace theme_catalog_detail

// A colour palette takes precedence over an accessibility palette, and at most one of them is
// passed on. The brightness comes from the argument and not from choice.mode, so either variant
// can be built from the same choice.
AppPalette buildAppPalette(const ThemeChoice& choice, Brightness brightness)
{
    std::optional<ColorPalette> palette = theme_catalog_detail::chosenColorPalette(choice);
    std::optional<AccessibilityPalette> accessibility;
    // An unknown colour palette id also leaves palette empty, so the accessibility choice still
    // applies then.
    if (!palette && choice.accessibilityPaletteId != QLatin1String("default"))
        accessibility = findAccessibilityPalette(choice.accessibilityPaletteId);
    return AppPalette(brightness, userAccentSwatch(choice), std::move(palette), std::move(accessibility));
}

// Finds the accent in the same order of precedence as buildAppPalette: colour palette, then
// accessibility palette, then the user's own swatch. Here the variant is chosen by choice.mode, so
// that field must be up to date.
AccentSwatch effectiveAccentSwatch(const ThemeChoice& choice)
{
    const bool dark = choice.mode == Brightness::Dark;
    if (choice.colorPaletteId != QLatin1String("default")) {
        if (auto palette = theme_catalog_detail::chosenColorPalette(choice)) {
            const auto& set = dark ? palette->dark : palette->light;
            // A palette without a set for this mode, or without an accent in it, does not end the
            // search; the accessibility palette is tried next.
            if (set && (*set)[Accent])
                return swatchFromColor(*(*set)[Accent]);
        }
    }
    // "default" must be skipped although it is a listed palette, since its light accent of #0078D4
    // would otherwise replace the accent the user picked.
    if (choice.accessibilityPaletteId != QLatin1String("default")) {
        if (auto a = findAccessibilityPalette(choice.accessibilityPaletteId)) {
            // An accessibility palette without a dark accent uses its light accent in dark mode as
            // well.
            if (dark && a->darkAccent)
                return swatchFromColor(*a->darkAccent);
            return swatchFromColor(a->lightAccent);
        }
    }
    return userAccentSwatch(choice);
}

// These are the two colour palette ids with which the user's swatch can matter: "default" leaves
// it in use, and "seed" generates its colours from it. The listed palettes other than "default"
// supply their own accent. A new palette derived from the user's accent would have to be added
// here and in chosenColorPalette.
bool accentSchemeChoiceEnabled(const QString& colorPaletteId)
{
    return colorPaletteId == QLatin1String("default") || colorPaletteId == QLatin1String("seed");
}

}  // namespace pel

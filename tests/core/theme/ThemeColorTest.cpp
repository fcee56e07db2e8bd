// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/AppPalette.h"
#include "core/theme/Hct.h"
#include "core/theme/ThemeCatalog.h"
#include "core/theme/ThemeState.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pel {
namespace {

// These tests pin the colours the theme code computes, mostly as hex strings so that a failure
// shows a readable colour. The main path runs from a ThemeChoice through buildAppPalette to an
// AppPalette, whose roles draw on the colour palette, the accessibility palette, the accent swatch
// and built-in defaults. Other tests cover the pieces around that path: swatch generation, the
// catalogues, HCT conversion and the palette generated from an accent. ThemeState comes last,
// holding a choice, deriving values from it and signalling changes.
QString hex(const ColorF& c)
{
    return c.toHex();
}
ColorF col(const char* h)
{
    return ColorF::fromHex(QLatin1String(h));
}

// The default arguments describe a user who has chosen nothing. Fields not set here, such as
// customAccent and complementaryAccents, keep the defaults of ThemeChoice.
ThemeChoice choiceWith(Brightness mode, const char* palette = "default", const char* accessibility = "default",
                       const char* accent = "ocean")
{
    ThemeChoice c;
    c.mode = mode;
    c.colorPaletteId = QLatin1String(palette);
    c.accessibilityPaletteId = QLatin1String(accessibility);
    c.accentSchemeId = QLatin1String(accent);
    return c;
}

// The mode is passed twice, inside the choice and as the brightness to build for, and the two are
// kept equal here.
AppPalette paletteFor(Brightness mode, const char* palette = "default", const char* accessibility = "default")
{
    return buildAppPalette(choiceWith(mode, palette, accessibility), mode);
}

TEST(ColorF, HexRoundTripAndHalfStepsRoundUp)
{
    EXPECT_EQ(hex(col("#0066B4")), "#0066B4");
    EXPECT_EQ(hex(col("#800066B4")), "#800066B4");
    // Both channels sit exactly on a half step: 0.3 * 255 = 76.5 must become 77 (4D), and
    // 0.6294... * 255 = 160.5 must become 161 (A1). Rounding down or to even would give 4C or A0.
    EXPECT_EQ(hex(ColorF{0.3, 0.6294117647058823, 0.0, 1.0}), "#4DA100");
}

TEST(ColorF, HslOfTheOceanAccent)
{
    // Worked by hand: the channels are 0, 102 and 180 with blue the largest, so hue = 60 * (4 -
    // 102/180) = 206. The smallest channel is 0, which makes saturation 1.
    const Hsl h = toHsl(col("#0066B4"));
    EXPECT_NEAR(h.h, 206.0, 1e-9);
    EXPECT_DOUBLE_EQ(h.s, 1.0);
    // White has no spread between its channels, so hue and saturation are undefined by the formula
    // and must come out as 0 rather than NaN.
    const Hsl white = toHsl(col("#FFFFFF"));
    EXPECT_EQ(white.s, 0.0);
    EXPECT_EQ(white.h, 0.0);
}

// Dark mode with nothing chosen: every role is its built-in default.
TEST(AppPaletteRoles, DarkDefaultsAreReturnedUnchanged)
{
    const AppPalette p = paletteFor(Brightness::Dark);
    for (int slot = 0; slot < SlotCount; ++slot) {
        // The accent is left out because it comes from the chosen swatch, not from the table of
        // defaults. It is checked separately after the loop.
        if (slot == Accent)
            continue;
        EXPECT_EQ(hex(p.role(PaletteSlot(slot))), hex(AppPalette::defaultColor(PaletteSlot(slot), Brightness::Dark)))
            << "slot " << slot;
    }
    // Dark mode uses the Lighter shade of ocean as its accent, not the Normal shade #0078D4.
    EXPECT_EQ(hex(p.accentColor()), "#4CA0E0");
    EXPECT_EQ(hex(p.panelBackgroundColor()), "#1F1F21");
    EXPECT_EQ(hex(p.errorForeground()), "#F4A0A0");
}

// The name becomes the suffix of the generated test name, so it must be unique in the table and
// use just letters, digits and underscores, as GoogleTest requires.
struct RoleCase {
    const char* name;
    Brightness mode;
    const char* palette;
    const char* accessibility;
    PaletteSlot slot;
    const char* expected;
};

// The fixture is empty; it exists to bind the parameter type to the TEST_P below.
class AppPaletteRoleTable : public ::testing::TestWithParam<RoleCase> {};

TEST_P(AppPaletteRoleTable, ResolvesTheWorkedColour)
{
    const RoleCase& c = GetParam();
    EXPECT_EQ(hex(paletteFor(c.mode, c.palette, c.accessibility).role(c.slot)), c.expected);
}

// #F2F2F2 is a lightness of 242/255, about 0.95, the level the cap brings light cards down to. The
// same id can behave differently by role: high_contrast as a colour palette keeps its card at
// #FFFFFF, while as an accessibility palette it leaves the default card subject to the cap. The
// last rows fix precedence: a known colour palette is consulted before the accessibility palette,
// and an unknown id does not block it.
INSTANTIATE_TEST_SUITE_P(
    Worked, AppPaletteRoleTable,
    ::testing::Values(
        // Light, default palettes, ocean accent: faint tint toward hue 206.
        RoleCase{"light_ocean_card", Brightness::Light, "default", "default", CardBackground, "#F1F2F3"},
        RoleCase{"light_ocean_panel", Brightness::Light, "default", "default", PanelBackground, "#EEEFF0"},
        RoleCase{"light_ocean_hover", Brightness::Light, "default", "default", HoverFill, "#DBE0E3"},
        RoleCase{"light_ocean_border", Brightness::Light, "default", "default", Border, "#C1CDD6"},
        RoleCase{"light_ocean_strong_border", Brightness::Light, "default", "default", StrongBorder, "#96B0C4"},
        RoleCase{"light_ocean_accent_is_dark_shade", Brightness::Light, "default", "default", Accent, "#0066B4"},
        RoleCase{"light_text_untinted", Brightness::Light, "default", "default", PrimaryText, "#000000"},
        // A palette with sets: lightness cap only, borders as given.
        RoleCase{"ocean_palette_card", Brightness::Light, "ocean", "default", CardBackground, "#F2F2F2"},
        RoleCase{"ocean_palette_border", Brightness::Light, "ocean", "default", Border, "#B8D4E6"},
        RoleCase{"ocean_palette_dark_card", Brightness::Dark, "ocean", "default", CardBackground, "#252F3D"},
        RoleCase{"forest_palette_card", Brightness::Light, "forest", "default", CardBackground, "#F2F2F2"},
        // Colour-vision palettes: surfaces untouched, accent and status their own.
        RoleCase{"deuter_card", Brightness::Light, "deuteranopia", "default", CardBackground, "#FFFFFF"},
        RoleCase{"deuter_border", Brightness::Light, "deuteranopia", "default", Border, "#D0D0D6"},
        RoleCase{"deuter_accent_light", Brightness::Light, "deuteranopia", "default", Accent, "#0078D4"},
        RoleCase{"deuter_accent_dark", Brightness::Dark, "deuteranopia", "default", Accent, "#4DA6FF"},
        RoleCase{"deuter_success", Brightness::Light, "deuteranopia", "default", SuccessFill, "#1A6BB3"},
        RoleCase{"tritanopia_accent_dark", Brightness::Dark, "tritanopia", "default", Accent, "#FF4D6A"},
        RoleCase{"high_contrast_palette_surface", Brightness::Light, "high_contrast", "default", CardBackground,
                 "#FFFFFF"},
        // High-contrast accessibility palette: grey accent, so no tint.
        RoleCase{"a11y_hc_light_card", Brightness::Light, "default", "high_contrast", CardBackground, "#F2F2F2"},
        RoleCase{"a11y_hc_light_border", Brightness::Light, "default", "high_contrast", Border, "#D0D0D6"},
        RoleCase{"a11y_hc_dark_accent", Brightness::Dark, "default", "high_contrast", Accent, "#FFFFFF"},
        RoleCase{"a11y_hc_dark_success_fill", Brightness::Dark, "default", "high_contrast", SuccessFill, "#3D3D3D"},
        RoleCase{"a11y_hc_dark_success_ink", Brightness::Dark, "default", "high_contrast", SuccessInk, "#FFFFFF"},
        // A palette with sets wins over the accessibility palette.
        RoleCase{"set_beats_a11y", Brightness::Light, "deuteranopia", "tritanopia", Accent, "#0078D4"},
        // An unknown palette id behaves as "default" and lets the accessibility palette apply.
        RoleCase{"unknown_palette_a11y_applies", Brightness::Light, "nope", "protanopia", Accent, "#0070D0"},
        RoleCase{"unknown_palette_surfaces_default", Brightness::Dark, "nope", "protanopia", CardBackground,
                 "#252528"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppPaletteRoles, StatusFallsBackAcrossBrightnessAndSkipsDefaultPalette)
{
    // Filled by position, so inserting a field into the struct would shift these values.
    AccessibilityPalette onlyLight{QStringLiteral("mine"), {}, {}, col("#123456"), std::nullopt, {}, {}};
    // Status arrays start at SuccessFill, so index 0 is the success background. Setting it for
    // light alone leaves the dark side empty.
    onlyLight.lightStatus[0] = col("#ABCDEF");
    // Building the palette directly, with no colour palette, allows an accessibility palette that
    // is not in the catalogue.
    const AppPalette dark(Brightness::Dark, userAccentSwatch({}), std::nullopt, onlyLight);
    // The dark palette has no value of its own here, so it borrows the light one before turning to
    // the built-in default.
    EXPECT_EQ(hex(dark.successBackground()), "#ABCDEF");
    EXPECT_EQ(hex(dark.successForeground()), "#9BF29B");  // neither value: default

    // The "default" accessibility palette carries values but is never consulted.
    const AppPalette withDefault(Brightness::Light, userAccentSwatch({}), std::nullopt,
                                 *findAccessibilityPalette(QStringLiteral("default")));
    // The catalogue entry holds #EDE3FF for this slot, so getting #FDE7E9 shows that its values
    // are skipped.
    EXPECT_EQ(hex(withDefault.duplicateBackground()), "#FDE7E9");
    EXPECT_EQ(hex(withDefault.accentColor()), "#0066B4");
}

// Success shown as text on the window reads in both themes (the light chip
// ink on a light window did not), and error text already did.
TEST(AppPaletteRoles, SuccessTextReadsOnThePanelInBothThemes)
{
    // This is the WCAG contrast ratio, lighter over darker with 0.05 added to both. It runs from 1
    // for equal colours to 1.05 / 0.05 = 21 for black on white, and taking max and min makes the
    // argument order irrelevant.
    const auto contrast = [](const ColorF& a, const ColorF& b) {
        const double x = a.relativeLuminance(), y = b.relativeLuminance();
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    for (const Brightness b : {Brightness::Dark, Brightness::Light}) {
        const AppPalette p(b, userAccentSwatch({}), std::nullopt, std::nullopt);
        // 3.0 is the WCAG minimum for large text; body text would need 4.5.
        EXPECT_GE(contrast(p.successTextColor(), p.panelBackgroundColor()), 3.0) << int(b);
        EXPECT_GE(contrast(p.errorForeground(), p.panelBackgroundColor()), 3.0) << int(b);
    }
}

TEST(AppPaletteDecorations, ContrastShiftBlendAndShadows)
{
    EXPECT_EQ(hex(contrastingTextColor(col("#FFE566"))), "#111111");
    EXPECT_EQ(hex(contrastingTextColor(col("#107C10"))), "#FFFFFF");

    const ColorF grey = col("#808080");
    // A request for 0.1 is limited to 0.045, and the next lines show the same limit for negative
    // shifts. The tolerance of 1/255 allows for one 8-bit step.
    EXPECT_NEAR(toHsl(shiftLightness(grey, 0.1)).l, toHsl(grey).l + 0.045, 1.0 / 255);
    EXPECT_EQ(shiftLightness(grey, 0.1), shiftLightness(grey, 0.045));
    EXPECT_EQ(shiftLightness(grey, -0.5), shiftLightness(grey, -0.045));

    const AppPalette dark = paletteFor(Brightness::Dark);
    const ColorF b = dark.borderColor(), a = dark.accentColor();
    // The blend is 65% border and 35% accent. It is compared as a fraction because hex would hide
    // a result that had been rounded too early.
    const ColorF blended = dark.accentBorderColor();
    EXPECT_DOUBLE_EQ(blended.r, b.r * 0.65 + a.r * 0.35);  // unrounded
    EXPECT_DOUBLE_EQ(dark.shadowColor().a, 0.4);
    EXPECT_DOUBLE_EQ(paletteFor(Brightness::Light).shadowColor().a, 0.12);
    const auto shadows = paletteFor(Brightness::Light).cardShadows();
    // The size is asserted first because indexing a shorter list would be out of bounds.
    ASSERT_EQ(shadows.size(), 2);
    EXPECT_EQ(shadows[0], (Shadow{{0, 0, 0, 0.08}, 0, 3, 10, 0}));
    EXPECT_EQ(shadows[1], (Shadow{{0, 0, 0, 0.05}, 0, 1, 2, 0}));
    EXPECT_EQ(dark.elevatedShadow(), (Shadow{{0, 0, 0, 0.4}, 0, 6, 16, 0}));

    const auto g = accentGradient(col("#0078D4"), true);
    ASSERT_EQ(g.stops.size(), 3);
    EXPECT_EQ(g.stops[1].position, 0.45);
    // A shift of 0.03 lies within the 0.045 limit, so it applies in full.
    EXPECT_EQ(g.stops[2].color, shiftLightness(col("#0078D4"), -0.03));
    const auto v = dark.cardGradient();
    EXPECT_EQ(v.stops[0].color, shiftLightness(dark.cardBackgroundColor(), 0.03));
    EXPECT_EQ(v.stops[1].color, dark.cardBackgroundColor());
}

TEST(AccentSwatches, CustomAccentSwatchKeepsFractions)
{
    ThemeChoice c;
    c.accentSchemeId = QStringLiteral("custom");
    // The value is ARGB with full alpha, and the seed itself becomes the fourth of the seven
    // shades, which run from darkest to lightest.
    c.customAccent = 0xFF0078D4u;
    const AccentSwatch s = userAccentSwatch(c);
    QStringList hexes;
    for (const ColorF& shade : s.shades)
        hexes << hex(shade);
    EXPECT_EQ(hexes, QStringList({"#004A83", "#005494", "#0066B4", "#0078D4", "#268CDA", "#4DA1E1", "#61ABE4"}));
    // Lighter moves each channel 30% of the way to 1. Red goes from 0 to 0.3, and green from
    // 120/255 = 0.4706 to 0.4706 + 0.3 * 0.5294 = 0.6294. The fractions must survive, since
    // storing 8-bit values would turn 0.3 into 77/255.
    EXPECT_EQ(s[AccentSwatch::Lighter].r, 0.3);
    EXPECT_DOUBLE_EQ(s[AccentSwatch::Lighter].g, 0.6294117647058823);
    EXPECT_DOUBLE_EQ(s[AccentSwatch::Lighter].b, 0.8819607843137254);
    const AccentSwatch ocean = findAccentScheme(QStringLiteral("ocean"))->swatch;
    // Ocean has its own fixed shades: #4CA0E0 here, where generating from the same #0078D4 gives
    // #4DA1E1. Replacing it with a generated swatch would change the default look.
    EXPECT_EQ(hex(ocean[AccentSwatch::Lighter]), "#4CA0E0");
    EXPECT_EQ(hex(ocean[AccentSwatch::Lightest]), "#60ABE4");
}

TEST(AccentSwatches, FallBackToOcean)
{
    const AccentSwatch ocean = findAccentScheme(QStringLiteral("ocean"))->swatch;
    // "custom" without a stored colour has nothing to generate from, so it falls back just as an
    // unknown id does.
    ThemeChoice customWithout;
    customWithout.accentSchemeId = QStringLiteral("custom");
    EXPECT_EQ(userAccentSwatch(customWithout), ocean);
    ThemeChoice unknown;
    unknown.accentSchemeId = QStringLiteral("plaid");
    EXPECT_EQ(userAccentSwatch(unknown), ocean);
    EXPECT_EQ(findAccentScheme(QStringLiteral("high_contrast"))->swatch, ocean);
    // The forest accent scheme is built from #2E7D32, whereas the forest colour palette has the
    // accent #107C10. The two share an id but not a colour.
    EXPECT_EQ(findAccentScheme(QStringLiteral("forest"))->swatch, swatchFromColor(col("#2E7D32")));
}

TEST(Catalogues, ListsInOrderWithLabels)
{
    QStringList ids;
    for (const auto& p : colorPalettes())
        ids << p.id;
    // The comparison covers order as well as content, so adding or moving a palette means updating
    // this list.
    EXPECT_EQ(ids, QStringList({"default", "ocean", "forest", "sunset", "twilight", "coral", "teal", "rose",
                                "high_contrast", "deuteranopia", "protanopia", "tritanopia"}));
    ids.clear();
    for (const auto& p : accessibilityPalettes())
        ids << p.id;
    EXPECT_EQ(ids, QStringList({"default", "deuteranopia", "protanopia", "tritanopia", "high_contrast"}));
    ids.clear();
    for (const auto& s : accentSchemes())
        ids << s.id;
    EXPECT_EQ(ids, QStringList({"ocean", "forest", "sunset", "twilight", "coral", "teal", "rose", "high_contrast"}));
    // "seed" is a valid choice but has no catalogue entry, because its palette is generated by
    // dynamicPalette.
    EXPECT_FALSE(findColorPalette(QStringLiteral("seed")));
    const auto deuter = *findColorPalette(QStringLiteral("deuteranopia"));
    // The set exists but this slot is empty, which is how the colour-vision palettes leave
    // surfaces at their defaults. The two dereferences below are for the optional set and then the
    // optional slot.
    EXPECT_FALSE((*deuter.light)[CardBackground]);
    EXPECT_EQ(hex(*(*deuter.dark)[ErrorFill]), "#5A0F1F");
    const auto def = *findAccessibilityPalette(QStringLiteral("default"));
    // Subtracting SuccessFill turns a palette slot into an index of the status array, which has no
    // entries for the earlier slots.
    EXPECT_EQ(hex(*def.lightStatus[DuplicateFill - SuccessFill]), "#EDE3FF");
    EXPECT_FALSE(def.darkAccent);
    const auto hc = *findAccessibilityPalette(QStringLiteral("high_contrast"));
    EXPECT_EQ(hex(*hc.darkStatus[ErrorFill - SuccessFill]), "#1A1A1A");
}

struct EffectiveCase {
    const char* name;
    Brightness mode;
    const char* palette;
    const char* accessibility;
    const char* expectedNormal;
};

class EffectiveAccentTable : public ::testing::TestWithParam<EffectiveCase> {};

// This checks the swatch handed to the controls, which can differ from the palette's accent role:
// with nothing stored its Normal shade is #0078D4, while the dark accent role is #4CA0E0.
TEST_P(EffectiveAccentTable, PicksTheKitAccent)
{
    const EffectiveCase& c = GetParam();
    const AccentSwatch s = effectiveAccentSwatch(choiceWith(c.mode, c.palette, c.accessibility));
    EXPECT_EQ(hex(s[AccentSwatch::Normal]), c.expectedNormal);
}

// The order of precedence matches the role table: forest beats protanopia, and an unknown palette
// id lets the accessibility accent through. With neither supplying an accent, the user's own
// scheme is used.
INSTANTIATE_TEST_SUITE_P(
    Worked, EffectiveAccentTable,
    ::testing::Values(EffectiveCase{"nothing_stored", Brightness::Dark, "default", "default", "#0078D4"},
                      EffectiveCase{"forest_light", Brightness::Light, "forest", "protanopia", "#107C10"},
                      EffectiveCase{"deuter_dark", Brightness::Dark, "deuteranopia", "default", "#4DA6FF"},
                      EffectiveCase{"a11y_dark_accent", Brightness::Dark, "default", "high_contrast", "#FFFFFF"},
                      EffectiveCase{"a11y_light_accent", Brightness::Light, "default", "tritanopia", "#DC143C"},
                      EffectiveCase{"unknown_palette_uses_a11y", Brightness::Dark, "nope", "protanopia", "#5EB0FF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EffectiveAccent, OceanSwatchWhenNothingStored)
{
    EXPECT_EQ(effectiveAccentSwatch(ThemeChoice{}), findAccentScheme(QStringLiteral("ocean"))->swatch);
    // Comparing whole swatches shows that the remaining shades are generated from the palette's
    // accent too, not left over from ocean.
    EXPECT_EQ(effectiveAccentSwatch(choiceWith(Brightness::Light, "forest")), swatchFromColor(col("#107C10")));
}

TEST(AccentSchemeChoice, EnabledOnlyForDefaultAndSeed)
{
    EXPECT_TRUE(accentSchemeChoiceEnabled(QStringLiteral("default")));
    EXPECT_TRUE(accentSchemeChoiceEnabled(QStringLiteral("seed")));
    EXPECT_FALSE(accentSchemeChoiceEnabled(QStringLiteral("deuteranopia")));
    // An unknown id counts as not enabled here, even though such an id is drawn like "default".
    EXPECT_FALSE(accentSchemeChoiceEnabled(QStringLiteral("nope")));
}

// Published CAM16/HCT reference values (sRGB primaries, white, and the tonal
// palette of pure blue).
struct HctCase {
    std::uint32_t argb;
    // Hue is in degrees, tone runs from 0 to 100, and chroma has no fixed upper limit.
    double hue, chroma, tone;
};

TEST(Hct, MatchesReferenceCorrelates)
{
    // White does not come out with zero chroma: under the model's viewing conditions it keeps
    // 2.869, which is expected and not a rounding error.
    const HctCase cases[] = {{0xFFFF0000u, 27.408, 113.358, 53.233},
                             {0xFF00FF00u, 142.139, 108.410, 87.737},
                             {0xFF0000FFu, 282.788, 87.230, 32.302},
                             {0xFFFFFFFFu, 209.492, 2.869, 100.0}};
    for (const HctCase& c : cases) {
        const Hct h = Hct::fromColor(ColorF::fromArgb32(c.argb));
        EXPECT_NEAR(h.hue, c.hue, 0.01) << std::hex << c.argb;
        EXPECT_NEAR(h.chroma, c.chroma, 0.01) << std::hex << c.argb;
        EXPECT_NEAR(h.tone, c.tone, 0.01) << std::hex << c.argb;
    }
    // Hue is not checked for black, since it means nothing when chroma is zero.
    const Hct black = Hct::fromColor(col("#000000"));
    EXPECT_NEAR(black.chroma, 0.0, 1e-9);
    EXPECT_NEAR(black.tone, 0.0, 1e-9);
}

TEST(Hct, TonalPaletteOfBlue)
{
    const Hct blue = Hct::fromColor(col("#0000FF"));
    // Hue and chroma are fixed for the palette and just the tone varies, from white at 100 to
    // black at 0.
    const TonalPalette p(blue.hue, blue.chroma);
    const std::pair<int, std::uint32_t> tones[] = {
        {100, 0xFFFFFFFF}, {95, 0xFFF1EFFF}, {90, 0xFFE0E0FF}, {80, 0xFFBEC2FF}, {70, 0xFF9DA3FF}, {60, 0xFF7C84FF},
        {50, 0xFF5A64FF},  {40, 0xFF343DFF}, {30, 0xFF0000EF}, {20, 0xFF0001AC}, {10, 0xFF00006E}, {0, 0xFF000000}};
    for (const auto& [tone, expected] : tones) {
        const std::uint32_t got = p.tone(tone);
        // Red, green and blue are compared one by one with a tolerance of 1, so 0x34 accepts 0x33
        // to 0x35. Comparing the packed integers would make a one-step difference in red look like
        // 65536.
        for (int shift : {16, 8, 0})
            EXPECT_LE(std::abs(int((got >> shift) & 0xFF) - int((expected >> shift) & 0xFF)), 1) << "tone " << tone;
    }
}

TEST(Hct, SolvedColoursKeepHueAndTone)
{
    for (double hue : {0.0, 73.0, 150.0, 206.0, 300.0}) {
        for (int tone : {10, 30, 50, 70, 90}) {
            // The solver returns 8-bit channels, so converting back cannot be exact. The
            // tolerances cover that rounding, which weighs more on hue at such a low chroma.
            const ColorF c = ColorF::fromArgb32(Hct::solveToArgb(hue, 16.0, tone));
            const Hct back = Hct::fromColor(c);
            EXPECT_NEAR(back.tone, tone, 0.5) << hue << " " << tone;
            EXPECT_NEAR(back.chroma, 16.0, 2.0) << hue << " " << tone;
            double d = std::abs(back.hue - hue);
            // Hue is circular: 359 and 1 differ by 358 on paper but by 2 in fact, so the shorter
            // way round is taken. Without this the rows for hue 0 could fail on a tiny error.
            EXPECT_LT(std::min(d, 360.0 - d), 6.0) << hue << " " << tone;
        }
    }
}

TEST(DynamicPalette, FollowsTheAccentHueAndComplementChangesOnlyFourSlots)
{
    const AccentSwatch ocean = findAccentScheme(QStringLiteral("ocean"))->swatch;
    const ColorPalette plain = dynamicPalette(ocean, false);
    EXPECT_EQ(plain.id, "seed");
    EXPECT_EQ(plain.label, "Dynamic");
    const double seedHue = Hct::fromColor(ocean[AccentSwatch::Normal]).hue;
    // The pointers refer into the optionals of the local palette, so it has to stay alive and hold
    // both sets.
    for (const auto* set : {&*plain.light, &*plain.dark}) {
        for (int slot : {int(PanelBackground), int(Border), int(Accent)}) {
            const Hct h = Hct::fromColor(*(*set)[slot]);
            double d = std::abs(h.hue - seedHue);
            EXPECT_LT(std::min(d, 360.0 - d), 8.0) << slot;
        }
        // Status slots stay empty on purpose, so success and error colours come from the defaults
        // and do not follow the accent hue.
        for (int slot = SuccessFill; slot < SlotCount; ++slot)
            EXPECT_FALSE((*set)[slot]);
    }
    // Tones: light panel N95, dark panel N10, light accent at the seed's tone 50 (clamped 40..60).
    EXPECT_NEAR(Hct::fromColor(*(*plain.light)[PanelBackground]).tone, 95, 0.5);
    EXPECT_NEAR(Hct::fromColor(*(*plain.dark)[PanelBackground]).tone, 10, 0.5);
    EXPECT_NEAR(Hct::fromColor(*(*plain.light)[Accent]).tone, 50, 0.5);
    EXPECT_NEAR(Hct::fromColor(*(*plain.dark)[Accent]).tone, 80, 0.5);

    const ColorPalette comp = dynamicPalette(ocean, true);
    for (int slot = 0; slot <= Accent; ++slot) {
        const bool changes = slot == HoverFill || slot == SubtleFill || slot == Border || slot == StrongBorder;
        // Comparing "differs" with "should differ" catches both a slot that changed unexpectedly
        // and one that failed to change.
        EXPECT_EQ((*plain.light)[slot] != (*comp.light)[slot], changes) << slot;
        EXPECT_EQ((*plain.dark)[slot] != (*comp.dark)[slot], changes) << slot;
    }
}

TEST(DynamicPalette, SelectedThroughSeedIdAndNotTintedBeyondTheLightnessCap)
{
    const AppPalette light = paletteFor(Brightness::Light, "seed");
    // Asserted because the set is dereferenced below. It also proves that the "seed" id reached
    // the generated palette without a catalogue entry.
    ASSERT_TRUE(light.colorSet());
    EXPECT_EQ(light.colorPalette()->id, "seed");
    EXPECT_EQ(light.cardBackgroundColor(), light.tintSurface(*(*light.colorSet())[CardBackground]));
    EXPECT_EQ(hex(light.successBackground()), "#107C10");  // status slots empty: defaults
    // The swatch is generated from the dark set's accent, at tone 80, and not from the ocean seed
    // that the set was made from.
    EXPECT_EQ(effectiveAccentSwatch(choiceWith(Brightness::Dark, "seed")),
              swatchFromColor(*(*dynamicPalette(userAccentSwatch({}), false).dark)[Accent]));
}

TEST(ThemeStateHolders, DerivedValuesFollowHoldersAndEqualSetsAreSilent)
{
    ThemeState state;
    int changes = 0;
    // A lambda connected without a context object is called directly, so the counter is already up
    // to date when the setter returns.
    QObject::connect(&state, &ThemeState::changed, [&] { ++changes; });
    EXPECT_TRUE(state.currentAppPalette().isDark());
    EXPECT_EQ(hex(state.currentAppPalette().accentColor()), "#4CA0E0");
    // The state starts out dark, so this sets an equal value and must not emit the signal.
    state.setThemeMode(Brightness::Dark);
    EXPECT_EQ(changes, 0);
    state.setThemeMode(Brightness::Light);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(state.currentAppPalette().isDark());
    state.setColorPaletteId(QStringLiteral("forest"));
    // Derived values follow the new palette with no separate refresh call.
    EXPECT_EQ(state.effectiveAccentSwatch(), swatchFromColor(col("#107C10")));
    // Matching is exact and case-sensitive, and anything other than "light" falls back to dark.
    EXPECT_EQ(ThemeState::themeModeFromStored(QStringLiteral("LIGHT")), Brightness::Dark);
    EXPECT_EQ(ThemeState::themeModeFromStored(QStringLiteral("light")), Brightness::Light);
}

TEST(ThemeStateHolders, StoredSettingsAtStartUp)
{
    // An empty set of stored values stands for a first start and must give a complete, usable
    // choice.
    const ThemeChoice none = ThemeState::choiceFromStored({});
    EXPECT_EQ(none.mode, Brightness::Dark);
    EXPECT_EQ(none.colorPaletteId, "default");
    EXPECT_EQ(none.accentSchemeId, "ocean");
    EXPECT_FALSE(none.customAccent);
    EXPECT_EQ(none.accessibilityPaletteId, "default");
    EXPECT_FALSE(none.complementaryAccents);
    ThemeState::Stored stored;
    stored.themeMode = QStringLiteral("light");
    stored.accentScheme = QStringLiteral("custom");
    // The stored number is a 64-bit integer because 0xFF0078D4 is 4278221012, more than a signed
    // 32-bit integer can hold.
    stored.customAccent = qint64(0xFF0078D4);
    stored.complementaryAccents = true;
    const ThemeChoice c = ThemeState::choiceFromStored(stored);
    EXPECT_EQ(c.mode, Brightness::Light);
    EXPECT_EQ(c.customAccent, 0xFF0078D4u);
    EXPECT_TRUE(c.complementaryAccents);
    // The other stored fields stay as they were, so this checks the mode alone: an unrecognised
    // word gives dark.
    stored.themeMode = QStringLiteral("sepia");
    EXPECT_EQ(ThemeState::choiceFromStored(stored).mode, Brightness::Dark);
    // Nothing stored: dark, default palette, ocean accent whose lighter shade is the accent.
    ThemeState state;
    // Feeds the start-up choice into a state object, joining the reading of settings to the
    // colours finally drawn.
    state.setChoice(none);
    EXPECT_EQ(state.currentAppPalette().accentColor().toHex(), "#4CA0E0");
    EXPECT_EQ(state.effectiveAccentSwatch(), findAccentScheme(QStringLiteral("ocean"))->swatch);
    EXPECT_EQ(state.currentAppPalette().cardBackgroundColor().toHex(), "#252528");
}

}  // namespace
}  // namespace pel

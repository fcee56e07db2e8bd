// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

namespace pel {

// A colour with channels kept as fractions 0..1. Theme colours are computed
// with blends that must not be rounded to 8 bits (accent swatches, border
// blends), which QColor's 16-bit storage cannot carry exactly; widgets convert
// at the last moment.
struct ColorF {
    double r = 0.0, g = 0.0, b = 0.0, a = 1.0;

    static ColorF fromArgb32(std::uint32_t argb);
    // "#RRGGBB" or "#AARRGGBB"; an invalid text gives opaque black.
    static ColorF fromHex(const QString& hex);
    static ColorF fromRgb8(int r, int g, int b, int a = 255);

    // Each channel to the nearest of 256 steps, halves rounded up.
    std::uint32_t toArgb32() const;
    // "#RRGGBB" when opaque after rounding, else "#AARRGGBB"; upper case.
    QString toHex() const;

    // Channel-wise linear blend toward `to` by t, clamped to 0..1, unrounded.
    ColorF blend(const ColorF& to, double t) const;
    ColorF withAlpha(double alpha) const { return {r, g, b, alpha}; }
    // Rounded to 8 bits a channel (what a colour made from HSL values holds).
    ColorF rounded8() const { return fromArgb32(toArgb32()); }

    // sRGB relative luminance with the 0.03928 linearisation threshold.
    double relativeLuminance() const;

    friend bool operator==(const ColorF&, const ColorF&) = default;
};

struct Hsl {
    double h = 0.0, s = 0.0, l = 0.0, a = 1.0;  // h in degrees 0..360, others 0..1
};

Hsl toHsl(const ColorF& c);
// Channels rounded to the nearest of 256 steps; alpha carried as given.
ColorF fromHsl(const Hsl& hsl);

}  // namespace pel

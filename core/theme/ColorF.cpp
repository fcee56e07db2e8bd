// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ColorF.h"

#include <algorithm>
#include <cmath>

namespace pel {

namespace colorf_detail {

// Converts colours between channel fractions from 0 to 1, packed 8-bit ARGB, hex text and HSL, and
// offers blending and luminance on the fractions. Packing and fromHsl() share one clamp-and-round
// step, so a colour sent through HSL and back lands on 8-bit steps, while blend() keeps full
// precision.
int toStep(double x)
{
    return static_cast<int>(std::round(std::clamp(x, 0.0, 1.0) * 255.0));
}

// std::fmod keeps the sign of its first argument, which would give negative hues. A red with more
// blue than green, at -0.5, becomes 5.5 and so 330 degrees.
double positiveMod(double a, double m)
{
    const double r = std::fmod(a, m);
    return r < 0 ? r + m : r;
}

double linearise(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace colorf_detail

ColorF ColorF::fromArgb32(std::uint32_t argb)
{
    return fromRgb8((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

ColorF ColorF::fromRgb8(int r, int g, int b, int a)
{
    return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
}

// Eight digits are read with alpha first: "#80FF0000" is red at about half opacity.
ColorF ColorF::fromHex(const QString& hex)
{
    QString digits = hex.startsWith(QLatin1Char('#')) ? hex.mid(1) : hex;
    bool ok = false;
    const std::uint32_t v = digits.toUInt(&ok, 16);
    if (!ok)
        return {0, 0, 0, 1};
    if (digits.size() == 6)
        return fromArgb32(0xFF000000u | v);
    if (digits.size() == 8)
        return fromArgb32(v);
    // Text that parses but has another length, such as the short form "#FFF", ends as opaque
    // black, just like unreadable text.
    return {0, 0, 0, 1};
}

std::uint32_t ColorF::toArgb32() const
{
    using colorf_detail::toStep;
    return (std::uint32_t(toStep(a)) << 24) | (std::uint32_t(toStep(r)) << 16) | (std::uint32_t(toStep(g)) << 8) |
           std::uint32_t(toStep(b));
}

QString ColorF::toHex() const
{
    const std::uint32_t v = toArgb32();
    // Alpha is written only when the colour is not fully opaque; fromHex() reads both forms.
    if ((v >> 24) == 0xFF)
        return QStringLiteral("#%1").arg(v & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("#%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

ColorF ColorF::blend(const ColorF& to, double t) const
{
    // The factor itself is not limited, only each mixed channel, alpha included.
    auto mix = [t](double x, double y) { return std::clamp(x * (1.0 - t) + y * t, 0.0, 1.0); };
    return {mix(r, to.r), mix(g, to.g), mix(b, to.b), mix(a, to.a)};
}

double ColorF::relativeLuminance() const
{
    using colorf_detail::linearise;
    return 0.2126 * linearise(r) + 0.7152 * linearise(g) + 0.0722 * linearise(b);
}

Hsl toHsl(const ColorF& c)
{
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double delta = mx - mn;
    double hue = 0.0;
    if (mx != 0.0 && delta != 0.0) {
        if (mx == c.r)
            hue = 60.0 * colorf_detail::positiveMod((c.g - c.b) / delta, 6.0);
        else if (mx == c.g)
            hue = 60.0 * ((c.b - c.r) / delta + 2.0);
        else
            hue = 60.0 * ((c.r - c.g) / delta + 4.0);
    }
    const double l = (mx + mn) / 2.0;
    // White would divide by zero and is caught here; black gives 0/0, and the NaN check below
    // turns that into 0.
    const double s = l == 1.0 ? 0.0 : std::clamp(delta / (1.0 - std::abs(2.0 * l - 1.0)), 0.0, 1.0);
    return {hue, std::isnan(s) ? 0.0 : s, l, c.a};
}

// Expects a hue from 0 up to 360. For hue 210, saturation 1 and lightness 0.5, chroma is 1,
// secondary 0.5 and match 0, giving #0080FF.
ColorF fromHsl(const Hsl& hsl)
{
    const double chroma = (1.0 - std::abs(2.0 * hsl.l - 1.0)) * hsl.s;
    const double h = hsl.h;
    const double secondary = chroma * (1.0 - std::abs(colorf_detail::positiveMod(h / 60.0, 2.0) - 1.0));
    const double match = hsl.l - chroma / 2.0;
    double r = 0, g = 0, b = 0;
    if (h < 60.0) {
        r = chroma;
        g = secondary;
    } else if (h < 120.0) {
        r = secondary;
        g = chroma;
    } else if (h < 180.0) {
        g = chroma;
        b = secondary;
    } else if (h < 240.0) {
        g = secondary;
        b = chroma;
    } else if (h < 300.0) {
        r = secondary;
        b = chroma;
    } else {
        r = chroma;
        b = secondary;
    }
    using colorf_detail::toStep;
    return ColorF::fromRgb8(toStep(r + match), toStep(g + match), toStep(b + match), toStep(hsl.a));
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/theme/ColorF.h"

#include <cstdint>
#include <map>

namespace pel {

// Hue and chroma from the CAM16 colour appearance model (default viewing
// conditions: D65 white, adapting luminance from L* 50 grey, average
// surround) with CIE L* as tone.
struct Hct {
    double hue = 0.0;  // degrees 0..360
    double chroma = 0.0;
    double tone = 0.0;  // L*, 0..100

    static Hct fromColor(const ColorF& c);
    // The sRGB colour with this hue and tone and the requested chroma, or the
    // largest chroma that sRGB can show at that hue and tone. 8-bit channels.
    static std::uint32_t solveToArgb(double hue, double chroma, double tone);
};

// CAM16 correlates of one colour, as far as hue and chroma need them.
struct Cam16 {
    double hue = 0.0, chroma = 0.0, j = 0.0;
    static Cam16 fromLinearRgb(double r, double g, double b);  // channels 0..1, linear
};

double lstarFromY(double y);  // y 0..100
double yFromLstar(double lstar);

// Fixed hue and chroma; each tone's colour is computed once and kept.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    std::uint32_t tone(int t) const;
    ColorF toneColor(int t) const { return ColorF::fromArgb32(tone(t)); }
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue, m_chroma;
    mutable std::map<int, std::uint32_t> m_cache;
};

}  // namespace pel

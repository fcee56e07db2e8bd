// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/setup/SetupAppearance.h"

#include <algorithm>

namespace pel {

// Scores how far two colours stand apart in luminance and judges an accent by its weaker score
// against two backgrounds. The lighter luminance is always divided by the darker, so argument
// order does not matter and equal colours give 1.
double setupContrastRatio(const ColorF& a, const ColorF& b)
{
    // Channels are taken at their 8-bit steps, as the colours are shown.
    const double la = a.rounded8().relativeLuminance();
    const double lb = b.rounded8().relativeLuminance();
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

SetupAccentContrast setupAccentContrast(const ColorF& accent, const ColorF& panelBackground,
                                        const ColorF& cardBackground)
{
    const double r1 = setupContrastRatio(accent, panelBackground);
    const double r2 = setupContrastRatio(accent, cardBackground);
    SetupAccentContrast c;
    c.ratio = std::min(r1, r2);
    // Compares the unrounded ratios: 2.96 is refused although the text prints it as 3.0.
    c.acceptable = r1 >= 3.0 && r2 >= 3.0;
    const QString number = QString::number(c.ratio, 'f', 1);
    c.text = c.acceptable
                 ? QStringLiteral("Contrast OK — ") + number + QStringLiteral(":1.")
                 : QStringLiteral("Low contrast — ") + number + QStringLiteral(":1. Accent UI may be hard to see.");
    return c;
}

}  // namespace pel

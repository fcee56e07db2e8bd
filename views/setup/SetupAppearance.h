// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The appearance page's contrast check of a custom accent colour against the
// two main backgrounds.

#include "core/theme/ColorF.h"

#include <QString>

#include <cstdint>

namespace pel {

// The fallback of a custom accent that has not been picked yet.
inline constexpr std::uint32_t kSetupFallbackAccent = 0xFF0078D4u;

double setupContrastRatio(const ColorF& a, const ColorF& b);

struct SetupAccentContrast {
    double ratio = 0.0;  // the lower of the two
    bool acceptable = false;
    QString text;
};
SetupAccentContrast setupAccentContrast(const ColorF& accent, const ColorF& panelBackground,
                                        const ColorF& cardBackground);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/StatusTones.h"

namespace pel::dashboard {

namespace {

// Picks one of the two fixed shades handed in by the status functions below; anything other than
// Light gets the dark-view shade, so a further Brightness value would need its own case here.
ColorF tone(Brightness brightness, ColorF light, ColorF dark)
{
    return brightness == Brightness::Light ? light : dark;
}

}  // namespace

ColorF statusGoodColor(Brightness brightness)
{
    // A light view gets the deep green (22, 101, 52), a dark view the pale (134, 239, 172).
    return tone(brightness, ColorF::fromRgb8(22, 101, 52), ColorF::fromRgb8(134, 239, 172));
}

ColorF statusWarningColor(Brightness brightness)
{
    return tone(brightness, ColorF::fromRgb8(133, 77, 14), ColorF::fromRgb8(253, 224, 71));
}

ColorF statusErrorColor(Brightness brightness)
{
    return tone(brightness, ColorF::fromRgb8(153, 27, 27), ColorF::fromRgb8(252, 165, 165));
}

ColorF statusCriticalColor(Brightness brightness)
{
    return tone(brightness, ColorF::fromRgb8(150, 18, 18), ColorF::fromRgb8(255, 176, 166));
}

}  // namespace pel::dashboard

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fixed tones the dashboard marks states with. Unlike the theme's
// success colours they follow neither the user's colour set nor a preset:
// only the brightness the view was built in.

#include "core/theme/AppPalette.h"
#include "core/theme/ColorF.h"

namespace pel::dashboard {

// Good, reachable, ran normally, matched.
ColorF statusGoodColor(Brightness brightness);
// Needs attention, mismatch, unsafe setting, a job running again.
ColorF statusWarningColor(Brightness brightness);
// Failed, unreachable, a changed certificate, the dashboard's load failure.
ColorF statusErrorColor(Brightness brightness);
// Critical: low compliance, integrity issues, missing files, bad values,
// error lines and delete buttons of the page editor.
ColorF statusCriticalColor(Brightness brightness);

}  // namespace pel::dashboard

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pel {

// How a notice reads: its icon and colour on screen. Services choose it for
// the results they describe, so it lives apart from the widgets that show it.
enum class NoticeSeverity { Info, Success, Warning, Error };

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What leaves the machine in a crash report: no machine name, no trail of
// earlier steps, and no file paths in the exception texts.

#include "core/json/Json.h"

#include <QString>

#include <optional>

namespace pel {

// File paths (drive letters, network shares, the usual user and mount roots)
// become "<path>", keeping a short extension: "<path.mkv>".
std::optional<QString> scrubCrashReportPaths(const std::optional<QString>& text);

// The crash client's before-send hook over its event (an object with
// "server_name", "breadcrumbs" and "exception": {"values": [{"value": ...}]}).
// None drops the event.
std::optional<Json> redactCrashReportEvent(const Json& event);

}  // namespace pel

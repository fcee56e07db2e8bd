// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace pel {

class NoticeOverlay;

// Tells how saving the diagnostics file went: a warning when it failed, the
// saved file's path when it was written, nothing when the user cancelled.
// `attachTo` names where the user attaches the file ("your ticket").
void showDiagnosticsOutcome(NoticeOverlay& overlay, bool failed, const std::optional<QString>& path,
                            const QString& attachTo);

}  // namespace pel

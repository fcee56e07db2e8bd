// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pel {

// What the background work indicators show: nothing runs, work runs, or work
// waits behind a pause. Each indicator decides it from its own counts.
enum class WorkStatus { idle, processing, paused };

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/ShellServices.h"

namespace pel::app {

// Background work as the shared job gate of the process holds it. No video
// player exists in this build, so none reports playing.
class GateWorkControl final : public BackgroundWorkControl {
public:
    void setPaused(bool paused) override;
    int playbackHolds() const override;
    void clearPlaybackHolds() override;
    bool anyPlayerPlaying() const override { return false; }
};

}  // namespace pel::app

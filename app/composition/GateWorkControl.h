// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/ShellServices.h"

namespace pel {
class BackgroundJobGate;
}  // namespace pel

namespace pel::app {

// Background work as the program's job gate holds it. No video player exists
// in this build, so none reports playing.
class GateWorkControl final : public BackgroundWorkControl {
public:
    explicit GateWorkControl(BackgroundJobGate& gate) : m_gate(gate) {}
    void setPaused(bool paused) override;
    int playbackHolds() const override;
    void clearPlaybackHolds() override;
    bool anyPlayerPlaying() const override { return false; }

private:
    BackgroundJobGate& m_gate;
};

}  // namespace pel::app

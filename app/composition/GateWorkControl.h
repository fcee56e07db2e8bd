// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/startup/ShellServices.h"

namespace pel {
class BackgroundJobGate;
}  // namespace pel
namespace pel::player {
class PlayingSurfaces;
}  // namespace pel::player

namespace pel::app {

// Background work as the program's job gate holds it, and whether any
// player surface plays (so stale playback holds can be released).
class GateWorkControl final : public BackgroundWorkControl {
public:
    GateWorkControl(BackgroundJobGate& gate, const player::PlayingSurfaces& playing) : m_gate(gate), m_playing(playing)
    {}
    void setPaused(bool paused) override;
    int playbackHolds() const override;
    void clearPlaybackHolds() override;
    bool anyPlayerPlaying() const override;

private:
    BackgroundJobGate& m_gate;
    const player::PlayingSurfaces& m_playing;
};

}  // namespace pel::app

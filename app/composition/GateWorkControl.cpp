// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/GateWorkControl.h"

#include "core/work/BackgroundJobGate.h"
#include "media/player/PlayingSurfaces.h"

namespace pel::app {

// Passes pause and hold calls on to the job gate and the playing question to the player surfaces,
// keeping no state itself, so both must outlive it.
void GateWorkControl::setPaused(bool paused)
{
    m_gate.setPaused(paused);
}

int GateWorkControl::playbackHolds() const
{
    return m_gate.playbackHolds();
}

bool GateWorkControl::anyPlayerPlaying() const
{
    return m_playing.isAnySurfacePlaying();
}

void GateWorkControl::clearPlaybackHolds()
{
    m_gate.clearPlaybackHolds();
}

}  // namespace pel::app

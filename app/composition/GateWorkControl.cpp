// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/GateWorkControl.h"

#include "core/work/BackgroundJobGate.h"

namespace pel::app {

void GateWorkControl::setPaused(bool paused)
{
    BackgroundJobGate::instance().setPaused(paused);
}

int GateWorkControl::playbackHolds() const
{
    return BackgroundJobGate::instance().playbackHolds();
}

void GateWorkControl::clearPlaybackHolds()
{
    BackgroundJobGate::instance().clearPlaybackHolds();
}

}  // namespace pel::app

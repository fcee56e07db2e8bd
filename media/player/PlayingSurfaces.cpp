// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/PlayingSurfaces.h"

#include "core/work/BackgroundJobGate.h"

namespace pel::player {

// Pairs set membership with holds on the gate: only a call that really changes the set takes or
// returns a hold and emits changed, and surface pointers serve as mere keys.
PlayingSurfaces::PlayingSurfaces(BackgroundJobGate& gate, QObject* parent) : QObject(parent), m_gate(gate) {}

void PlayingSurfaces::join(const void* surface)
{
    if (m_playing.contains(surface))
        return;
    m_playing.insert(surface);
    m_gate.holdForPlayback();
    emit changed();
}

void PlayingSurfaces::leave(const void* surface)
{
    if (!m_playing.remove(surface))
        return;
    m_gate.releasePlaybackHold();
    emit changed();
}

}  // namespace pel::player

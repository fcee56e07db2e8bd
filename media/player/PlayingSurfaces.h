// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's set of playing player surfaces. A surface that plays joins it
// and takes one playback hold on the background job gate, so background file
// work waits; it leaves and gives the hold back when it stops or goes. Made
// once by the composition root and handed to every screen that plays video.

#include <QObject>
#include <QSet>

namespace pel {
class BackgroundJobGate;
}

namespace pel::player {

class PlayingSurfaces : public QObject {
    Q_OBJECT
public:
    explicit PlayingSurfaces(BackgroundJobGate& gate, QObject* parent = nullptr);

    // Each once per surface: a second join or a leave without a join changes nothing.
    void join(const void* surface);
    void leave(const void* surface);
    bool isAnySurfacePlaying() const { return !m_playing.isEmpty(); }
    int count() const { return int(m_playing.size()); }
    BackgroundJobGate& gate() const { return m_gate; }

signals:
    void changed();

private:
    BackgroundJobGate& m_gate;
    QSet<const void*> m_playing;
};

}  // namespace pel::player

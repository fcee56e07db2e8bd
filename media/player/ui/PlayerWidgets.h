// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pieces a player surface is drawn from: the video view, the load
// overlay over it, the skip-segment strip, the copyable error line and the
// read-only list of a file's tracks.

#include "library/probe/ProbeOutput.h"
#include "media/player/PlayerBackend.h"
#include "media/player/PlayerLoadState.h"
#include "media/player/SkipSegments.h"
#include "media/tracks/TrackPlan.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pel {
class ProgressRing;
}

namespace pel::player {

void ensurePlayerIcons();

// The player's latest picture fitted whole on black (letterboxed, a
// low-cost filter). A click asks to toggle playback.
class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(PlayerBackend* player, QWidget* parent = nullptr);
    PlayerBackend* player() const { return m_player; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<PlayerBackend> m_player;
};

// What a source's load state says, over its video.
class PlayerLoadOverlay : public QWidget {
    Q_OBJECT
public:
    PlayerLoadOverlay(PlayerLoadState* state, bool mayShowBuffering, QWidget* parent = nullptr);
    void setPlaying(bool playing);
    QString titleText() const;
    bool showsCard() const;

private:
    void rebuild();
    QPointer<PlayerLoadState> m_state;
    bool m_mayShowBuffering;
    bool m_playing = false;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    QLabel* m_title = nullptr;
};

// The ranges of the playing file as blocks on a thin bar, and a button that
// jumps to the end of a confident range the position is in.
class SkipSegmentStrip : public QWidget {
    Q_OBJECT
public:
    explicit SkipSegmentStrip(QWidget* parent = nullptr);
    void setState(QList<Segment> segments, qint64 durationMs, qint64 positionMs);
    QPushButton* skipButton() const { return m_skip; }
    const QList<Segment>& segments() const { return m_segments; }
    // The hover text at a point of the bar (the last block drawn there).
    QString toolTipAt(int x) const;

signals:
    void seekRequested(qint64 ms);

protected:
    bool event(QEvent* event) override;

private:
    class Bar;
    void refresh();
    QList<Segment> m_segments;
    qint64 m_durationMs = 0;
    qint64 m_positionMs = 0;
    std::optional<Segment> m_active;
    QPushButton* m_skip;
    Bar* m_bar;
};

// One line per audio and subtitle track (A1, S1, …), read-only; with a plan
// each line also says whether the remux keeps or drops the track.
class TrackKeepDropList : public QWidget {
    Q_OBJECT
public:
    explicit TrackKeepDropList(const TrackInventory& inventory, QWidget* parent = nullptr);
    TrackKeepDropList(const TrackInventory& inventory, const std::optional<TrackPlan>& plan, QWidget* parent = nullptr);
    QStringList labels() const { return m_labels; }
    // Per line: "keep", "drop", or empty without a plan.
    QStringList marks() const { return m_marks; }

private:
    QStringList m_labels;
    QStringList m_marks;
};

QString trackLabel(const MediaTrack& track, int ordinal);

// The audio and subtitle tracks of one file: reading, the list, or a notice.
class PlayerTrackPanel : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<std::optional<TrackInventory>>()>;
    // Loads once, at creation; the result serves the panel's whole life.
    explicit PlayerTrackPanel(Loader loader, QWidget* parent = nullptr);
    QString noticeText() const;
    TrackKeepDropList* list() const { return m_list; }

private:
    QCoro::Task<> load(Loader loader);
    void showNotice(const QString& text);
    QVBoxLayout* m_layout;
    QLabel* m_notice = nullptr;
    TrackKeepDropList* m_list = nullptr;
};

}  // namespace pel::player

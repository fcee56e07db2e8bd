// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's video view: one file with transport, frame steps, volume,
// subtitles and a strip of skippable segments, or two files side by side.
// What it does beside drawing lives in its PlayerSession.

#include "media/player/PlayerSession.h"
#include "media/player/SkipSegments.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace pel::db {
class AppDatabase;
}

namespace pel::player {

class PelPlayerController;
class PlayerLoadOverlay;
class SkipSegmentStrip;
class VideoView;

struct SurfaceOptions {
    bool showControls = true;
    // The database the strip's segments are read from; none: no strip.
    db::AppDatabase* segments = nullptr;
};

class PelPlayerSurface : public QWidget {
    Q_OBJECT
public:
    PelPlayerSurface(PlayerEnvironment environment, PlayerSessionOptions options, SurfaceOptions surface = {},
                     QWidget* parent = nullptr);
    ~PelPlayerSurface() override;

    PlayerSession& session() { return *m_session; }
    // Releases everything now (also done when the surface is destroyed).
    void dispose();

    // Controls, for tests and for screens that reach into the surface.
    QPushButton* playButton() const { return m_play; }
    QPushButton* stepBackButton() const { return m_stepBack; }
    QPushButton* stepForwardButton() const { return m_stepForward; }
    QSlider* seekSlider() const { return m_seek; }
    QLabel* positionText() const { return m_positionText; }
    QLabel* durationText() const { return m_durationText; }
    QComboBox* subtitlePicker() const { return m_subtitles; }
    SkipSegmentStrip* segmentStrip() const { return m_strip; }
    QSlider* volumeSlider(int i) const { return m_volumeSliders.value(i); }
    QPushButton* muteButton(int i) const { return m_muteButtons.value(i); }
    VideoView* videoView(int i) const { return m_views.value(i); }
    PlayerLoadOverlay* loadOverlay(int i) const { return m_overlays.value(i); }
    QLabel* comparePositionText(int i) const { return m_comparePositions.value(i); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildVideoArea(int i, bool single);
    QWidget* buildVolumeRow(int i);
    QWidget* buildTransportBar();
    QWidget* buildComparePanel(int i);
    void refresh();
    void onPosition(double ms);
    void refreshStrip();
    void placeOverlays();
    void run(QCoro::Task<> task);
    void onNotice(const QString& title, const QString& text);

    SurfaceOptions m_surface;
    std::unique_ptr<PlayerSession> m_session;
    std::unique_ptr<SegmentFeed> m_feed;
    bool m_built = false;
    QList<VideoView*> m_views;
    QList<PlayerLoadOverlay*> m_overlays;
    QList<QWidget*> m_videoAreas;
    QList<QSlider*> m_volumeSliders;
    QList<QPushButton*> m_muteButtons;
    QList<QLabel*> m_volumeTexts;
    QList<QLabel*> m_comparePositions;
    QPushButton* m_play = nullptr;
    QPushButton* m_stepBack = nullptr;
    QPushButton* m_stepForward = nullptr;
    QSlider* m_seek = nullptr;
    QLabel* m_positionText = nullptr;
    QLabel* m_durationText = nullptr;
    QComboBox* m_subtitles = nullptr;
    QWidget* m_subtitleBox = nullptr;
    SkipSegmentStrip* m_strip = nullptr;
    bool m_refreshingPicker = false;
};

// What a preview dialog does as it goes: the player paused first, so nothing
// plays on (how the pause ends is of no interest), then the surface let go.
void pauseAndDispose(PelPlayerController* controller, PelPlayerSurface* surface);

// What both preview dialogs start with: the window's title, modality and
// width bounds, and the column their contents go into.
QVBoxLayout* startPreviewDialog(QDialog* dialog);

// What both preview dialogs end with: the player for one file, playing at
// once with its controls, and under it a Close button that rejects `dialog`.
struct PreviewPlayer {
    PelPlayerSurface* surface = nullptr;
    QPushButton* close = nullptr;
};
PreviewPlayer addPreviewPlayer(QVBoxLayout* column, QDialog* dialog, PlayerEnvironment environment,
                               PelPlayerController* controller, PlayerSource source, SurfaceOptions surface,
                               bool autoSubtitles);

}  // namespace pel::player

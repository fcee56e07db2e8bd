// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A look at one video before acting on it: its title and size over the
// program's player. Escape, the close mark or "Close" pause it and close.

#include "media/player/PlayerSession.h"
#include "media/player/VideoPreviewItem.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace pel {
class IconButton;
}

namespace pel::player {

class PelPlayerController;
class PelPlayerSurface;

class VideoPreviewDialog : public QDialog {
    Q_OBJECT
public:
    VideoPreviewDialog(PlayerEnvironment environment, VideoPreviewItem item, QWidget* parent = nullptr);
    ~VideoPreviewDialog() override;

    const VideoPreviewItem& item() const { return *m_item; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* sizeLabel() const { return m_size; }
    IconButton* closeMark() const { return m_closeMark; }
    QPushButton* closeButton() const { return m_close; }
    PelPlayerSurface* surface() const { return m_surface; }
    PelPlayerController* controller() const { return m_controller; }

    void reject() override;

signals:
    void sizeShown();

private:
    void showSize();
    std::shared_ptr<VideoPreviewItem> m_item;
    PelPlayerController* m_controller;
    PelPlayerSurface* m_surface;
    QLabel* m_title;
    QLabel* m_size;
    IconButton* m_closeMark;
    QPushButton* m_close;
};

// Opens the dialog window-modal and returns at once; it deletes itself when closed.
VideoPreviewDialog* showVideoPreview(PlayerEnvironment environment, VideoPreviewItem item, QWidget* parent);

}  // namespace pel::player

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The preview player: a modal dialog that plays one file at once, with the
// program's player and its controls. Escape or "Close" pauses it and closes.

#include "media/player/PelPlayerController.h"
#include "media/player/PlayerSession.h"

#include <QDialog>

class QPushButton;

namespace pel::db {
class AppDatabase;
}

namespace pel::player {

class PelPlayerSurface;

class PreviewPlayerDialog : public QDialog {
    Q_OBJECT
public:
    // `segments`: where the skip strip reads the file's segments, or none.
    PreviewPlayerDialog(PlayerEnvironment environment, const QString& path, const QString& name,
                        db::AppDatabase* segments = nullptr, QWidget* parent = nullptr);
    ~PreviewPlayerDialog() override;

    PelPlayerSurface* surface() const { return m_surface; }
    PelPlayerController& controller() { return *m_controller; }
    QPushButton* closeButton() const { return m_close; }

    void reject() override;

private:
    PelPlayerController* m_controller;
    PelPlayerSurface* m_surface;
    QPushButton* m_close;
};

// Opens the player window-modal and returns at once; the dialog deletes itself when closed.
PreviewPlayerDialog* showPreviewPlayerDialog(PlayerEnvironment environment, const QString& path, const QString& name,
                                             db::AppDatabase* segments = nullptr, QWidget* parent = nullptr);

}  // namespace pel::player

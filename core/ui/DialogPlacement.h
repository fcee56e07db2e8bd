// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the program's dialogs open: centred on the window they belong to and
// kept inside that window's screen, so a title bar is never off-screen and a
// dialog larger than the screen is cut down to it. Installed once, on the
// application, by the root of the program; every dialog with a parent is
// placed as it is shown, unless its code moved it on purpose, and every
// dialog that grows once shown (wherever it stands) is kept on its screen.

#include <QObject>
#include <QRect>

class QWidget;

namespace pel {

class DialogPlacement : public QObject {
    Q_OBJECT
public:
    // The program's one, made on first use and installed on the application.
    static DialogPlacement& install();

    // The frame of a dialog of `size` centred on `parentFrame` and moved, then
    // shrunk, to lie inside `available`.
    static QRect centred(const QRect& parentFrame, const QSize& size, const QRect& available);
    // Places `dialog` by `centred` on its parent's window; a dialog without a
    // parent, or that is not a window, stays where it is.
    static void place(QWidget* dialog);
    // True while `dialog` stands where `place` put it last (so it was not moved since).
    static bool placedByKit(const QWidget* dialog);
    // Moves, then shrinks, a dialog that reaches past its screen's available
    // area back inside it; one that lies inside stays where it is.
    static void keepOnScreen(QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DialogPlacement();
};

}  // namespace pel

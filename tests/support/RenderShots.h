// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Screenshots for a person to look at; nothing compares them. A test of the
// suite `RenderShots` runs only under the ctest label "render" and saves its
// pictures into the folder named by PEL_SHOTS_DIR; without it the test skips:
//     PEL_SHOTS_DIR=/tmp/shots ctest -L render

#include "core/theme/AppPalette.h"

#include <QSize>
#include <QString>

#include <functional>

class QWidget;

namespace pel::test {

// One picture's frame: a window size in one theme.
struct ShotFrame {
    QSize size;
    Brightness mode = Brightness::Light;
    // "light_1280x720.png": the end of each file name in this frame.
    QString suffix() const;
};

// The folder the pictures go to (made when missing); empty when none is set.
QString shotsFolder();

// Calls `render` once per frame (1280x720 and 800x500, light and dark) with
// the frame's theme applied to the control kit.
void forEachShotFrame(const std::function<void(const ShotFrame&)>& render);

// Lets a shown widget finish its layout and painting: its window is exposed
// and what was posted has run (none: only what was posted).
void settleForShot(QWidget* widget = nullptr);

// A shown window of `size` holding `content` under its own UI scale, as the
// program's window holds a screen; exposed when it returns. The caller owns it.
QWidget* showInShotWindow(QWidget* content, QSize size);

// Settles `widget` and saves it as "<name>_<suffix>" in the shots folder.
bool saveShot(QWidget* widget, const QString& name, const ShotFrame& frame);

}  // namespace pel::test

// Opens a render test: `folder` is the shots folder, or the test skips.
#define PEL_SHOTS_FOLDER_OR_SKIP(folder)               \
    const QString folder = ::pel::test::shotsFolder(); \
    if (folder.isEmpty())                              \
    GTEST_SKIP() << "set PEL_SHOTS_DIR to render the screens"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RenderShots.h"

#include "core/ui/DesktopChooser.h"
#include "tests/support/FakeFileChooserPortal.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace pel {
namespace {

// Saves a picture of the built-in folder chooser for each shot frame. Every frame gets its own
// window and chooser request; the dialog is found by its object name, sized, filled and shot, then
// rejected so that the request can finish.
TEST(RenderShots, BuiltInFolderChooser)
{
    PEL_SHOTS_FOLDER_OR_SKIP(shots);
    const test::PortalTurn turn;
    test::TempDir dir;
    // These five folders are what the wait for the list counts, so the two numbers must change
    // together.
    for (const QString& name : {QStringLiteral("Films"), QStringLiteral("Series"), QStringLiteral("Home videos"),
                                QStringLiteral("Concerts"), QStringLiteral("Zeichentrick – Klassiker")})
        QDir(dir.path()).mkpath(name);
    dir.write(QStringLiteral("notes.txt"), "x");
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        QWidget* window = test::showInShotWindow(new QWidget, frame.size);
        ChooserRequest request;
        request.title = QStringLiteral("Choose a library root");
        request.startFolder = dir.path();
        request.portalCallLimit = std::chrono::milliseconds(2000);
        QCoro::Task<std::optional<QString>> chosen = chooseWithDesktop(window, request);
        QFileDialog* dialog = nullptr;
        // A failed assert leaves only this lambda, not the whole test.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                dialog = window->findChild<QFileDialog*>(QStringLiteral("desktopChooserFallback"));
                return dialog && dialog->isVisible();
            },
            5000));
        // Leaves 80 pixels of the frame free, up to a limit: a width of 800 gives 720, while 1280
        // gives 900.
        dialog->resize(std::min(frame.size.width() - 80, 900), std::min(frame.size.height() - 80, 560));
        // The dialog lists the folder on its own thread: shot once all five folders are in its list.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
                    if (view->isVisible() && view->model() && view->model()->rowCount(view->rootIndex()) >= 5)
                        return true;
                return false;
            },
            5000));
        EXPECT_TRUE(test::saveShot(dialog, QStringLiteral("builtin_folder_chooser"), frame));
        dialog->reject();
        // The request was opened over this window, so it must finish before the window is deleted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return chosen.isReady(); }, 5000));
        delete window;
    });
}

}  // namespace
}  // namespace pel

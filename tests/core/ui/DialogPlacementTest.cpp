// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ContentDialog.h"
#include "core/ui/DialogPlacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>

#include <cstdlib>

namespace pel {
namespace {

TEST(DialogPlacement, CentresOnTheParentAndStaysOnTheScreen)
{
    const QRect screen(0, 0, 1280, 720);
    struct Case {
        const char* name;
        QRect parent;
        QSize dialog;
        QRect expected;
    };
    const Case cases[] = {
        {"centred", QRect(100, 50, 800, 600), QSize(400, 300), QRect(300, 200, 400, 300)},
        {"parent near the right edge", QRect(1000, 100, 600, 400), QSize(400, 300), QRect(880, 150, 400, 300)},
        {"parent above the screen", QRect(100, -300, 600, 400), QSize(400, 300), QRect(200, 0, 400, 300)},
        {"taller than the screen", QRect(100, 50, 800, 600), QSize(500, 900), QRect(250, 0, 500, 720)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogPlacement::centred(c.parent, c.dialog, screen), c.expected) << c.name;
}

TEST(DialogPlacement, EveryDialogOpensCentredOnItsWindowUnlessItsCodeMovedIt)
{
    DialogPlacement::install();
    const QRect available = QApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(available.left() + 40, available.top() + 30, 600, 420);
    window.show();

    auto centreGap = [&](const QWidget& d) {
        return (d.frameGeometry().center() - window.frameGeometry().center()).manhattanLength();
    };

    QDialog plain(&window);
    plain.resize(200, 120);
    plain.show();
    EXPECT_LE(centreGap(plain), 4);
    plain.hide();
    window.move(window.pos() + QPoint(30, 20));
    plain.show();
    EXPECT_LE(centreGap(plain), 4) << "shown again, it follows its window";
    plain.hide();

    // A kit dialog whose wrapped text grows it as it opens is centred at its final height.
    ContentDialog grown(QStringLiteral("Title"), &window);
    grown.setContentText(QString(QStringLiteral("A long line of words that wraps. ")).repeated(30));
    grown.show();
    EXPECT_LE(centreGap(grown), 4) << grown.geometry().height();
    EXPECT_GE(grown.frameGeometry().top(), available.top());
    grown.hide();

    // One that sets its own size as it opens is centred at that size.
    struct Sizing : QDialog {
        using QDialog::QDialog;
        void showEvent(QShowEvent* e) override
        {
            resize(420, 260);
            QDialog::showEvent(e);
        }
    } sizing(&window);
    sizing.resize(100, 80);
    sizing.show();
    EXPECT_EQ(sizing.size(), QSize(420, 260));
    EXPECT_LE(centreGap(sizing), 4);
    sizing.hide();

    // One taller than the screen is cut down to it, its title bar on the screen.
    QDialog tall(&window);
    tall.resize(300, available.height() + 200);
    tall.show();
    EXPECT_TRUE(available.contains(tall.frameGeometry())) << tall.frameGeometry().height();
    tall.hide();

    QDialog placed(&window);
    placed.resize(200, 120);
    placed.move(available.topLeft() + QPoint(5, 5));
    placed.show();
    EXPECT_EQ(placed.pos(), available.topLeft() + QPoint(5, 5));
}

// Wherever a dialog stands, by the window system, the user or its own code,
// it never reaches past its screen, also when it grows once shown.
TEST(DialogPlacement, EveryDialogStaysOnItsScreenWhereverItStands)
{
    DialogPlacement::install();
    const QRect available = QApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(available.left() + 40, available.top() + 30, 600, 420);
    window.show();

    // Centred while small, then moved a little (as a window manager adding its frame does), then grown.
    QDialog grows(&window);
    grows.resize(300, 160);
    grows.show();
    grows.move(grows.pos() + QPoint(0, 3));
    ASSERT_FALSE(DialogPlacement::placedByKit(&grows));
    grows.resize(300, available.height() - 40);
    EXPECT_TRUE(available.contains(grows.frameGeometry())) << grows.frameGeometry().bottom();
    EXPECT_EQ(grows.height(), available.height() - 40) << "it fits, so it keeps its size";
    grows.resize(300, available.height() + 100);
    EXPECT_TRUE(available.contains(grows.frameGeometry())) << "taller than the screen, it is cut down";
    grows.hide();

    // Moved by its code below the screen's bottom before it shows.
    QDialog low(&window);
    low.resize(240, 200);
    low.move(available.left() + 10, available.bottom() - 50);
    low.show();
    EXPECT_TRUE(available.contains(low.frameGeometry())) << low.frameGeometry().top();
    EXPECT_LE(std::abs(low.frameGeometry().left() - (available.left() + 10)), 4) << "up, not sideways";
    low.hide();

    // Without a parent window to centre on.
    QDialog alone;
    alone.resize(240, 200);
    alone.move(available.right() - 20, available.top() + 10);
    alone.show();
    EXPECT_TRUE(available.contains(alone.frameGeometry())) << alone.frameGeometry().left();
}

}  // namespace
}  // namespace pel

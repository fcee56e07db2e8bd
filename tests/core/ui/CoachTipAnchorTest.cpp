// SPDX-License-Identifier: GPL-3.0-or-later
// The marks that let a tip's card stand next to the control it talks about.
#include "core/ui/CoachTipAnchor.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace pel;

TEST(CoachTipAnchor, TheNewestMarkOfAnIdHoldsItUntilItGoes)
{
    QWidget window;
    window.resize(600, 400);
    auto* first = new QPushButton(QStringLiteral("Undo"), &window);
    first->setGeometry(40, 50, 100, 30);
    const QString id = QStringLiteral("track-record.revert");
    CoachTipAnchor* older = CoachTipAnchor::attach(first, id);
    EXPECT_EQ(older->objectName(), QStringLiteral("CoachTipAnchor:track-record.revert"));
    EXPECT_EQ(CoachTipAnchor::registered(id), older);
    EXPECT_FALSE(CoachTipAnchor::rectInWindow(id, &window)) << "not shown yet";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(CoachTipAnchor::rectInWindow(id, &window), QRect(40, 50, 100, 30));

    // A second screen marks its own control: it replaces the first, and the
    // first going does not take the second's mark with it.
    auto second = std::make_unique<QPushButton>(QStringLiteral("Undo"), &window);
    CoachTipAnchor* newer = CoachTipAnchor::attach(second.get(), id);
    EXPECT_EQ(CoachTipAnchor::registered(id), newer);
    delete first;
    EXPECT_EQ(CoachTipAnchor::registered(id), newer);
    second.reset();
    EXPECT_EQ(CoachTipAnchor::registered(id), nullptr);
    EXPECT_FALSE(CoachTipAnchor::rectInWindow(id, &window));
}

TEST(CoachTipAnchor, TheCardStandsUnderItsControlOrAboveItNearTheBottom)
{
    struct Case {
        const char* name;
        QRect anchor;
        QSize window;
        QPoint card;
    } cases[] = {
        {"under, centred", QRect(400, 100, 80, 30), QSize(1280, 720), QPoint(440 - 160, 138)},
        {"above near the bottom edge", QRect(500, 600, 100, 100), QSize(1280, 800), QPoint(390, 432)},
        {"kept off the left edge", QRect(0, 100, 40, 30), QSize(1280, 720), QPoint(12, 138)},
        {"kept off the right edge", QRect(1200, 100, 80, 30), QSize(1280, 720), QPoint(1280 - 332, 138)},
        {"kept off the top when above", QRect(500, 20, 100, 600), QSize(1280, 700), QPoint(390, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(anchoredTipCardPosition(c.anchor, c.window), c.card);
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/AppOverlayLayer.h"

#include "tests/support/GTestWaits.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace pel {
namespace {

QPoint inWindow(const QWidget& window, const QWidget* entry)
{
    return window.mapFromGlobal(entry->mapToGlobal(QPoint(0, 0)));
}

struct OverlayFixture : ::testing::Test {
    QWidget window;
    AppOverlayLayer* layer = nullptr;
    QPointer<QPushButton> entry = new QPushButton(QStringLiteral("Got it"));
    int clicks = 0;

    void SetUp() override
    {
        window.resize(900, 600);
        window.show();
        layer = AppOverlayLayer::install(&window);
        entry->resize(120, 40);
        QObject::connect(entry, &QPushButton::clicked, [this] { ++clicks; });
        layer->place(entry, QPoint(700, 24));
    }
    void TearDown() override { delete entry.data(); }
};

TEST_F(OverlayFixture, AnEntryFloatsAtItsPlaceInTheWindowAndLeavesWhenDeleted)
{
    EXPECT_EQ(AppOverlayLayer::install(&window), layer) << "one layer per window";
    EXPECT_EQ(AppOverlayLayer::of(entry), layer);
    EXPECT_TRUE(entry->isWindow());
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(inWindow(window, entry), QPoint(700, 24));
    QSignalSpy resized(layer, &AppOverlayLayer::windowResized);
    window.resize(1000, 600);
    EXPECT_GE(resized.count(), 1);
    EXPECT_EQ(inWindow(window, entry), QPoint(700, 24));
    delete entry.data();
    EXPECT_TRUE(layer->entries().isEmpty());
}

// A modal dialog blocks the window's clicks; the entry goes over the dialog
// and still takes them, and comes back when the dialog goes.
TEST_F(OverlayFixture, AnEntryStaysAboveAModalDialogAndTakesClicksThere)
{
    auto* dialog = new QDialog(&window);
    dialog->setModal(true);
    dialog->resize(300, 200);
    dialog->show();
    QTRY_VERIFY(layer->host() == dialog);
    EXPECT_EQ(entry->parentWidget(), dialog);
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(inWindow(window, entry), QPoint(700, 24)) << "still placed in the window's terms";
    QTest::mouseClick(entry, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    dialog->hide();
    EXPECT_EQ(entry->parentWidget(), &window);
    delete dialog;
    ASSERT_TRUE(entry) << "the dialog's end does not take the entry with it";
    EXPECT_TRUE(entry->isVisible());
    QTest::mouseClick(entry, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
}

TEST_F(OverlayFixture, ADialogDeletedWhileOpenLeavesTheEntry)
{
    auto* dialog = new QDialog(&window);
    dialog->open();
    QTRY_VERIFY(layer->host() == dialog);
    delete dialog;
    ASSERT_TRUE(entry);
    EXPECT_EQ(layer->host(), &window);
    EXPECT_TRUE(entry->isVisible());
}

}  // namespace
}  // namespace pel

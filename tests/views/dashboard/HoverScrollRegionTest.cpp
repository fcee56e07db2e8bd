// SPDX-License-Identifier: GPL-3.0-or-later
// A list in a hover-scroll region: the wheel scrolls it only while the
// pointer is over it, and never reaches the page behind it.

#include "views/dashboard/ui/DashboardBlocks.h"

#include <QCoreApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace pel::dashboard {
namespace {

// Counts the wheel events that reach it.
class Page : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->accept();
    }
};

bool sendWheel(QWidget* target, int delta)
{
    const QPointF at(10, 10);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    return QCoreApplication::sendEvent(target, &wheel);
}

TEST(HoverScrollRegion, TheWheelScrollsTheListOnlyUnderThePointerAndStopsThere)
{
    Page page;
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    auto* list = new QListView;
    list->setModel(new QStringListModel(lines, list));
    list->setFixedHeight(100);
    auto* region = new HoverScrollRegion(list, &page);
    page.resize(300, 200);
    page.show();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    sendWheel(list->viewport(), -120);
    EXPECT_EQ(bar->value(), 0) << "not hovered";
    EXPECT_EQ(page.wheels, 0);

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(region, &enter);
    EXPECT_TRUE(region->hovered());
    sendWheel(list->viewport(), -120);
    EXPECT_GT(bar->value(), 0);
    // Up past the top: the list is at its end, the page still gets nothing.
    sendWheel(list->viewport(), 1200);
    sendWheel(list->viewport(), 1200);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(page.wheels, 0);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(region, &leave);
    EXPECT_FALSE(region->hovered());
    sendWheel(list->viewport(), -120);
    EXPECT_EQ(bar->value(), 0);
}

}  // namespace
}  // namespace pel::dashboard

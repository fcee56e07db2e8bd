// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard-shortcuts list and the background-work item of screen headers.
#include "core/ui/KeyboardShortcutsDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProcessingIndicator.h"
#include "core/ui/SettingsPieces.h"
#include "core/work/BackgroundJobGate.h"
#include "tests/support/TestSupport.h"

#include <QCoroFuture>
#include <QLabel>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::test;

namespace {

QStringList groupNames(const QList<ShortcutGroup>& groups)
{
    QStringList names;
    for (const ShortcutGroup& g : groups)
        names << g.screen;
    return names;
}

}  // namespace

TEST(KeyboardShortcuts, TheOpeningScreensGroupComesFirst)
{
    const QStringList table = {QStringLiteral("Sortbay"),           QStringLiteral("Vestibra — TV Shows"),
                               QStringLiteral("Vestibra — Movies"), QStringLiteral("Vestibra — Cleanup"),
                               QStringLiteral("Track Record"),      QStringLiteral("File Index"),
                               QStringLiteral("Dashboard"),         QStringLiteral("General")};
    EXPECT_EQ(groupNames(keyboardShortcutGroups()), table);
    EXPECT_EQ(groupNames(keyboardShortcutGroups(QStringLiteral("Sortbay"))), table);
    EXPECT_EQ(groupNames(keyboardShortcutGroups(QStringLiteral("Not a screen"))), table);
    QStringList moved = table;
    moved.move(4, 0);
    EXPECT_EQ(groupNames(keyboardShortcutGroups(QStringLiteral("Track Record"))), moved);

    const QList<ShortcutEntry> sortbay = keyboardShortcutGroups().first().entries;
    ASSERT_EQ(sortbay.size(), 5);
    EXPECT_EQ(sortbay[1].keys, QStringLiteral("Ctrl+Shift+A"));
    EXPECT_EQ(sortbay[1].description, QStringLiteral("Approve selected items"));
    EXPECT_EQ(shortcutKeycaps(QStringLiteral("Ctrl+Shift+A")),
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("A")}));
    EXPECT_EQ(shortcutKeycaps(QStringLiteral("?")), QStringList{QStringLiteral("?")});
}

TEST(KeyboardShortcuts, DialogMarksTheCurrentGroupAndCloses)
{
    QWidget window;
    window.resize(800, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<KeyboardShortcutsDialog> dialog = showKeyboardShortcuts(&window, QStringLiteral("Track Record"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    const QList<QLabel*> names = dialog->findChildren<QLabel*>(QStringLiteral("shortcutGroup"));
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(names[0]->text(), QStringLiteral("Track Record"));
    const QColor accent = toneColor(TextTone::Accent);
    EXPECT_EQ(names[0]->palette().color(QPalette::WindowText), accent);
    EXPECT_NE(names[1]->palette().color(QPalette::WindowText), accent);
    // Never taller than the window it was opened on.
    EXPECT_LE(dialog->sizeHint().height(), window.height());
    EXPECT_EQ(dialog->findChildren<QLabel*>(QStringLiteral("keycap")).size(), 34);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

TEST(ProcessingIndicator, ActivityFromTheGate)
{
    using A = WorkStatus;
    const struct {
        bool paused, hold;
        int running, waiting;
        A activity;
    } cases[] = {
        {false, false, 0, 0, A::idle},  {false, false, 1, 0, A::processing}, {false, false, 0, 2, A::processing},
        {true, false, 0, 0, A::paused}, {true, false, 0, 3, A::paused},      {true, false, 1, 1, A::processing},
        {false, true, 0, 0, A::idle},   {false, true, 0, 1, A::paused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processingActivity(c.paused, c.hold, c.running, c.waiting), c.activity)
            << c.paused << c.hold << c.running << c.waiting;
    EXPECT_EQ(processingText(A::processing, 1, 0), QStringLiteral("Processing"));
    EXPECT_EQ(processingText(A::processing, 2, 1), QStringLiteral("Processing (3)"));
    EXPECT_EQ(processingText(A::paused, 0, 1), QStringLiteral("Paused"));
    EXPECT_EQ(processingText(A::idle, 0, 0), QStringLiteral("Idle"));

    BackgroundJobGate gate;
    ProcessingIndicator item(gate);
    EXPECT_EQ(item.activity(), A::idle);
    gate.setPaused(true);
    EXPECT_EQ(item.text(), QStringLiteral("Paused"));
    gate.setPaused(false);
    auto release = std::make_shared<QPromise<void>>();
    release->start();
    const std::function<QCoro::Task<int>()> job = [release]() -> QCoro::Task<int> {
        co_await release->future();
        co_return 1;
    };
    QCoro::Task<int> running = gate.run<int>(job, QStringLiteral("Library scan"));
    EXPECT_EQ(item.activity(), A::processing);
    EXPECT_TRUE(item.toolTip().contains(QStringLiteral("Running: Library scan")));
    release->finish();
    EXPECT_EQ(await(std::move(running)), 1);
    EXPECT_EQ(item.activity(), A::idle);
    EXPECT_EQ(item.text(), QStringLiteral("Idle"));
}

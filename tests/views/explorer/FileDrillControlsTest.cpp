// SPDX-License-Identifier: GPL-3.0-or-later
// The lift card of the dashboard tiles and the choice of files to send on.

#include "views/explorer/ui/FileDrillControls.h"

#include "core/theme/AppPalette.h"
#include "core/ui/KitTheme.h"
#include "tests/support/TestSupport.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

// Drives the controls as a user would, with synthetic mouse and enter events, and reads back what
// they show. The cards are compared in pairs, one with a tap action and one without. The dialog
// tests change the choice through both the dialog's methods and its list model, since both must
// update the same ordered choice, title and button. The last test awaits the dialog as a
// coroutine.
TEST(FileDrillControls, ACardLiftsOnlyWithATapAction)
{
    int taps = 0;
    LiftCard card(new QLabel(QStringLiteral("1080p")), [&taps] { ++taps; });
    LiftCard still(new QLabel(QStringLiteral("Size")));
    for (LiftCard* c : {&card, &still}) {
        c->resize(120, 60);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(c, &enter);
        EXPECT_TRUE(c->hovered());
    }
    // The lift is animated, so its end value arrives only after the event loop has run for a
    // while.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.lift() == 1.0; }, 2000));
    // 255 * 0.15 is 38.25, which rounds to an alpha of 38.
    EXPECT_EQ(card.shadow()->color().alpha(), int(std::lround(255 * 0.15)));
    EXPECT_EQ(card.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(still.lift(), 0.0);
    EXPECT_EQ(still.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(&still, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&card, &leave);
    EXPECT_FALSE(card.hovered());
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.lift() == 0.0; }, 2000));
}

TEST(FileDrillControls, FilesToSendKeepTheOrderTheyWereChosenIn)
{
    KitTheme::current().apply(buildAppPalette({}, Brightness::Light), effectiveAccentSwatch({}));
    // A slash path, a backslash path and a bare name: the row shows the last part whichever
    // separator is used, and the tooltip keeps the full path.
    const QStringList paths{QStringLiteral("/tv/a.mkv"), QStringLiteral("C:\\films\\b.mkv"), QStringLiteral("c.mkv")};
    SendFilesDialog dialog(paths);
    EXPECT_EQ(dialog.windowTitle(), "Select files to send (3/3)");
    EXPECT_EQ(dialog.sendButton()->text(), "Send 3 files");
    auto* model = static_cast<QStandardItemModel*>(dialog.list()->model());
    EXPECT_EQ(model->item(1)->text(), "b.mkv");
    EXPECT_EQ(model->item(1)->toolTip(), paths[1]);

    dialog.deselectAll();
    EXPECT_EQ(dialog.windowTitle(), "Select files to send (0/3)");
    EXPECT_FALSE(dialog.sendButton()->isEnabled());
    // Goes through the model and not through setChosen, so the dialog has to notice the change by
    // itself.
    model->item(2)->setCheckState(Qt::Checked);  // ticked by the user
    EXPECT_EQ(dialog.sendButton()->text(), "Send 1 file");
    dialog.setChosen(0, true);
    dialog.selectAll();
    // The third path was ticked first and the first one second; selectAll adds only the missing
    // one at the end and doesn't reset the order.
    EXPECT_EQ(dialog.chosen(), (QStringList{paths[2], paths[0], paths[1]}));
    dialog.setChosen(0, false);
    EXPECT_EQ(dialog.chosen(), (QStringList{paths[2], paths[1]}));
}

TEST(FileDrillControls, APathListedTwiceIsOneFileAndASeparatorAtTheEndLeavesNoName)
{
    const QStringList paths{QStringLiteral("/tv/a.mkv"), QStringLiteral("/tv/extras/"), QStringLiteral("/tv/a.mkv")};
    SendFilesDialog dialog(paths);
    // The title sets distinct chosen paths against rows: two files, three rows.
    EXPECT_EQ(dialog.windowTitle(), "Select files to send (2/3)");
    EXPECT_EQ(dialog.sendButton()->text(), "Send 2 files");
    auto* model = static_cast<QStandardItemModel*>(dialog.list()->model());
    EXPECT_EQ(model->item(1)->text(), QString());
    EXPECT_EQ(model->item(1)->toolTip(), paths[1]);
    EXPECT_EQ(model->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(model->item(2)->checkState(), Qt::Checked);

    model->item(2)->setCheckState(Qt::Unchecked);  // unticked by the user
    // Rows with the same path share one state, so unticking the last row unticks the first as
    // well.
    EXPECT_EQ(model->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog.chosen(), QStringList{paths[1]});
    dialog.selectAll();
    // The repeated path lost its place when it was unticked, so it returns behind the other.
    EXPECT_EQ(dialog.chosen(), (QStringList{paths[1], paths[0]}));
}

TEST(FileDrillControls, TheAskGivesTheChoiceOrNothing)
{
    QWidget host;
    // The outer optional tells whether the ask has finished, the inner one whether files were
    // chosen or the dialog was dismissed.
    std::optional<std::optional<QStringList>> answer;
    const QStringList one{QStringLiteral("/a.mkv")};
    const auto ask = [&]() -> QCoro::Task<> { answer = co_await askFilesToSend(&host, one); };
    // A QCoro task starts running at the call, so the dialog already exists when findChild looks
    // for it. The coroutine uses the lambda's captures, so ask, host and answer must outlive it.
    QCoro::Task<> running = ask();
    auto* dialog = host.findChild<SendFilesDialog*>();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
    EXPECT_EQ(*answer, QStringList{QStringLiteral("/a.mkv")});

    // Without this reset the next wait would end at once on the first answer.
    answer.reset();
    QCoro::Task<> again = ask();
    host.findChild<SendFilesDialog*>()->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
    EXPECT_FALSE(answer->has_value());
}

}  // namespace
}  // namespace pel::views

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/state/ui/ProgressDialogRunner.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pel;

namespace progress_test {

QCoro::Task<> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await qCoro(&timer, &QTimer::timeout);
}

// What the task saw of the dialog while it ran.
struct Seen {
    QPointer<ProgressDialog> dialog;
    bool visible = false;
};

QCoro::Task<int> work(QWidget* window, Seen* seen, bool fail)
{
    co_await pause(50);
    seen->dialog = window->findChild<ProgressDialog*>();
    seen->visible = seen->dialog && seen->dialog->isVisible();
    if (fail)
        throw std::runtime_error("restore failed");
    co_return 42;
}

}  // namespace progress_test

using namespace progress_test;

TEST(ProgressDialog, ShowsWhileTheTaskRunsAndClosesBeforeItsResult)
{
    for (const bool fail : {false, true}) {
        QWidget window;
        window.resize(400, 300);
        window.show();
        Seen seen;
        std::function<QCoro::Task<int>()> task = [&] { return work(&window, &seen, fail); };
        auto run = [&]() -> QCoro::Task<bool> {
            bool closedFirst = false;
            try {
                const int v = co_await runWithProgressDialog(task, QStringLiteral("Restoring the library…"), &window);
                EXPECT_EQ(v, 42);
                closedFirst = !seen.dialog || !seen.dialog->isVisible();
            } catch (const std::runtime_error& e) {
                EXPECT_TRUE(fail);
                EXPECT_STREQ(e.what(), "restore failed");
                closedFirst = !seen.dialog || !seen.dialog->isVisible();
            }
            co_return closedFirst;
        };
        EXPECT_TRUE(test::await(run())) << "fail=" << fail;
        ASSERT_TRUE(seen.visible) << "the dialog was up while the task ran";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.findChildren<ProgressDialog*>().isEmpty());
    }
}

TEST(ProgressDialog, CannotBeDismissedByTheUser)
{
    QWidget window;
    window.show();
    ProgressDialog dialog(QStringLiteral("Backing up the library…"), &window);
    dialog.open();
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.wasShown());
    EXPECT_EQ(dialog.shownOver(), &window);
    EXPECT_EQ(dialog.message(), QStringLiteral("Backing up the library…"));
}

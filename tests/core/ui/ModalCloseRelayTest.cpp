// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/ModalCloseRelay.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>

#include <cstring>

namespace pel {
namespace {

// Checks how a window that has dialogs open over it is closed. One test hands isCloseRequest() raw
// event records, laid out by this struct as 1+1+2+4+4+20 = 32 bytes, and checks which ones count
// as a close request for a given window. The other calls closeThroughDialogs() on real widgets:
// the dialog has to end first, and the window closes only after that.
struct Message {
    std::uint8_t responseType;
    std::uint8_t format;
    std::uint16_t sequence;
    std::uint32_t window;
    std::uint32_t type;
    std::uint32_t data32[5];
};

TEST(ModalCloseRelay, KnowsTheWindowSystemsCloseRequest)
{
    constexpr std::uint32_t window = 0x400007, protocols = 300, deleteWindow = 301;
    struct Case {
        const char* name;
        Message message;
        bool close;
    };
    // 33 | 0x80 is 161, so the top bit must not take part in comparing the type. The false rows
    // each spoil one condition of the match.
    const Case cases[] = {
        {"close request", {33, 32, 1, window, protocols, {deleteWindow, 0, 0, 0, 0}}, true},
        {"sent by another client", {33 | 0x80, 32, 1, window, protocols, {deleteWindow, 0, 0, 0, 0}}, true},
        {"another window", {33, 32, 1, window + 1, protocols, {deleteWindow, 0, 0, 0, 0}}, false},
        {"a ping", {33, 32, 1, window, protocols, {302, 0, window, 0, 0}}, false},
        {"another message type", {33, 32, 1, window, 999, {deleteWindow, 0, 0, 0, 0}}, false},
        {"not 32-bit data", {33, 8, 1, window, protocols, {deleteWindow, 0, 0, 0, 0}}, false},
        {"not a client message", {28, 32, 1, window, protocols, {deleteWindow, 0, 0, 0, 0}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModalCloseRelay::isCloseRequest(&c.message, window, protocols, deleteWindow), c.close) << c.name;
}

struct CountingWindow : QWidget {
    int closes = 0;
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        event->accept();
    }
};

// A dialog that will not end: the window must stay.
struct StubbornDialog : QDialog {
    using QDialog::QDialog;
    // QDialog's own reject() hides the dialog. With an empty body it stays visible when it is
    // cancelled.
    void reject() override {}
};

TEST(ModalCloseRelay, ClosingEndsTheDialogsAsCancelledThenTheWindow)
{
    CountingWindow window;
    window.show();
    ContentDialog dialog(QStringLiteral("Fix match"), &window);
    dialog.setPrimaryButtonText(QStringLiteral("Save"));
    auto answer = askAwaited(&dialog);
    ASSERT_TRUE(dialog.isVisible());
    ModalCloseRelay::closeThroughDialogs(&window);
    QTRY_VERIFY(!dialog.isVisible());
    EXPECT_EQ(test::await(std::move(answer)), ContentDialog::Result::None) << "ended as Cancel";
    QTRY_COMPARE(window.closes, 1);

    CountingWindow other;
    other.show();
    StubbornDialog stubborn(&other);
    stubborn.open();
    ModalCloseRelay::closeThroughDialogs(&other);
    // A count that must stay 0 cannot be waited for, so queued events get two turns first. A close
    // posted during the first would run in the second.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(stubborn.isVisible());
    EXPECT_EQ(other.closes, 0) << "a dialog that refused to end keeps its window";
}

}  // namespace
}  // namespace pel

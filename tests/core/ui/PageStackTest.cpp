// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/PageStack.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace pel {
namespace {

// A page with a text box, so focus can be followed.
QWidget* page(const QString& name)
{
    // The page starts without a parent. Whoever calls this must hand it to a stack or delete it.
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* edit = new QLineEdit(w);
    edit->setObjectName(name + QStringLiteral("Edit"));
    (new QVBoxLayout(w))->addWidget(edit);
    return w;
}

struct StackFixture : ::testing::Test {
    QWidget window;
    PageStack* stack = new PageStack(&window);
    QWidget* first = page(QStringLiteral("first"));

    void SetUp() override
    {
        (new QVBoxLayout(&window))->addWidget(stack);
        stack->setFirstPage(first);
        window.resize(400, 300);
        window.show();
        // A widget only has the keyboard focus while its window is active, so the focus checks
        // depend on this and on the wait below.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Returns the first visible page among the stack's direct children, or null. This identifies
    // the top page only as long as the stack hides the ones beneath it.
    QWidget* shown() const
    {
        for (QObject* o : stack->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible())
                return w;
        return nullptr;
    }
};

TEST_F(StackFixture, PushShowsTheNewTopAndClosingGivesTheFocusBack)
{
    auto* edit = first->findChild<QLineEdit*>();
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());

    QPointer<QWidget> a = page(QStringLiteral("a"));
    QPointer<QWidget> b = page(QStringLiteral("b"));
    stack->push(a);
    stack->push(b);
    stack->push(b);  // already in: stays where it is
    // The first page counts too: first, a and b make 3, and the second push of b adds nothing.
    EXPECT_EQ(stack->depth(), 3);
    EXPECT_EQ(stack->topPage(), b);
    EXPECT_EQ(shown(), b);
    // The lookup climbs from a widget deep inside a page to the stack around it. The window holds
    // the stack but is not inside one, so it gets null.
    EXPECT_EQ(PageStack::of(b->findChild<QLineEdit*>()), stack);
    EXPECT_EQ(PageStack::of(&window), nullptr);

    EXPECT_TRUE(stack->pop());
    EXPECT_EQ(shown(), a);
    QTRY_VERIFY(b.isNull());  // a closed page is deleted
    stack->popToFirst();
    // Deferred deletes normally wait for the event loop. Sending them here lets the next line
    // check the page at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(shown(), first);
    EXPECT_TRUE(edit->hasFocus()) << "the first page's focus comes back";
    EXPECT_FALSE(stack->pop()) << "the first page never closes";
    EXPECT_EQ(stack->depth(), 1);
}

TEST_F(StackFixture, APageClosesItselfAndWhatLiesAboveIt)
{
    QPointer<QWidget> a = page(QStringLiteral("a"));
    QPointer<QWidget> b = page(QStringLiteral("b"));
    QPointer<QWidget> c = page(QStringLiteral("c"));
    // A Back button that closes its own page from its click handler.
    auto* back = new QPushButton(QStringLiteral("Back"), a);
    // The page closes while its own button is still sending clicked, so it must not be deleted
    // before the handler returns. That is why the pointers are checked only after the deferred
    // deletes have been sent.
    QObject::connect(back, &QPushButton::clicked, back, [back] { PageStack::closePageOf(back); });
    ASSERT_TRUE(PageStack::pushFrom(first, a));
    ASSERT_TRUE(PageStack::pushFrom(a, b));
    ASSERT_TRUE(PageStack::pushFrom(b, c));
    EXPECT_EQ(stack->depth(), 4);

    EXPECT_FALSE(PageStack::closePageOf(first->findChild<QLineEdit*>())) << "not the first page";
    back->click();  // a page under others may still close itself
    // Closing a takes b and c with it, so the depth drops from 4 to 1 in one step.
    EXPECT_EQ(stack->depth(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull() && b.isNull() && c.isNull());

    QWidget outside;
    QPointer<QWidget> lost = page(QStringLiteral("lost"));
    // pushFrom() takes over the page even when it fails, and deletes it straight away. The caller
    // must not use the page after a false result.
    EXPECT_FALSE(PageStack::pushFrom(&outside, lost)) << "no stack around the caller";
    EXPECT_TRUE(lost.isNull()) << "the page is not leaked";
    EXPECT_FALSE(PageStack::closePageOf(&outside));
}

TEST_F(StackFixture, APageDeletedByItsOwnerLeavesTheStack)
{
    QPointer<QWidget> a = page(QStringLiteral("a"));
    QWidget* b = page(QStringLiteral("b"));
    stack->push(a);
    stack->push(b);
    int lastDepth = 0;
    QObject::connect(stack, &PageStack::depthChanged, stack, [&](int d) { lastDepth = d; });
    // Deleted directly, not through pop(). The stack has to notice by itself, drop from 3 to 2,
    // report the new depth and show the page below.
    delete b;
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(lastDepth, 2);
    EXPECT_EQ(shown(), a);
    delete a.data();
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(shown(), first);
}

// The window closes with tool pages open: the stack goes first and its pages
// with it, and a page's going must not reach the stack that is already gone.
TEST(PageStackTeardown, AStackDeletedWithPagesOpenGoesQuietly)
{
    for (int open = 1; open <= 3; ++open) {
        SCOPED_TRACE(open);
        auto* window = new QWidget;
        auto* stack = new PageStack(window);
        stack->setFirstPage(page(QStringLiteral("first")));
        QList<QPointer<QWidget>> pages;
        for (int i = 0; i < open; ++i) {
            pages.append(page(QStringLiteral("p%1").arg(i)));
            stack->push(pages.last());
        }
        int depthSignals = 0;
        // The listener is an object of its own that outlives the window. A signal sent during the
        // teardown would therefore still reach it and be counted.
        QObject listener;
        QObject::connect(stack, &PageStack::depthChanged, &listener, [&depthSignals] { ++depthSignals; });
        // The stack is a child of the window and goes with it, along with the first page and the
        // pushed ones.
        delete window;
        for (const QPointer<QWidget>& p : pages)
            EXPECT_TRUE(p.isNull());
        EXPECT_EQ(depthSignals, 0) << "nobody hears of pages leaving a stack that is going";
    }
}

}  // namespace
}  // namespace pel

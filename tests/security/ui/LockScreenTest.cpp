// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferencesAccess.h"
#include "security/lock/PinService.h"
#include "security/lock/ui/LockScreen.h"
#include "tests/security/ui/UiSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::security;
using namespace pel::security_test;
using pel::test::await;

namespace lock_screen_test {

// Drives the real LockScreen over a PinService with an in-memory store and clocks that move only
// when a test moves them. A test first sets its PIN or password through the service, then calls
// open(), which returns once the screen has loaded, and acts by clicks, keys or direct calls.
// Entries are checked asynchronously, so tests spin the event loop until the unlock, the failure
// or the lockout shows. Labels and buttons are found by object name.
struct LockFixture {
    LockFixture()
    {
        // The clocks read the members through this at each call, so a test changes the time by
        // assigning to them. The fixture must therefore not be moved.
        pins = std::make_unique<PinService>(store, prefs,
                                            PinService::Clocks{[this] { return now; }, [this] { return steady; }});
    }
    std::unique_ptr<LockScreen> open(std::chrono::milliseconds tick = std::chrono::milliseconds(1000))
    {
        LockScreen::Deps deps;
        deps.pins = pins.get();
        deps.biometrics = &biometrics;
        deps.preferences = &prefs;
        deps.onUnlocked = [this] { ++unlocked; };
        deps.onForgot = [this](QWidget*) -> QCoro::Task<> {
            ++forgotten;
            co_return;
        };
        deps.tick = tick;
        auto screen = std::make_unique<LockScreen>(std::move(deps));
        screen->resize(800, 500);
        screen->show();
        LockScreen* s = screen.get();
        // Before loading ends the screen does not yet reflect the stored PIN or password, so
        // checks made earlier would depend on timing.
        spinUntil([s] { return s->isLoaded(); });
        return screen;
    }
    QString textOf(QWidget* screen, const char* name)
    {
        auto* l = screen->findChild<QLabel*>(QString::fromLatin1(name));
        // A hidden label gives the same empty text as a missing one, so comparing with a sentence
        // also checks that the label is shown.
        return l && l->isVisibleTo(screen) ? l->text() : QString();
    }
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    // Counted in milliseconds: the lockout test adds 31000 here for the 31 seconds it adds to now.
    qint64 steady = 0;
    test::InMemorySecureStore store;
    MemoryPreferences prefs;
    BiometricService biometrics;
    // Declared after the store and preferences it uses, so it is destroyed before them.
    std::unique_ptr<PinService> pins;
    int unlocked = 0;
    int forgotten = 0;
};

}  // namespace lock_screen_test

using namespace lock_screen_test;

TEST(LockScreenTest, KeypadAndKeyboardDigitsUnlockAndLettersPassOn)
{
    LockFixture f;
    await(f.pins->setPin(QStringLiteral("2580")));
    auto screen = f.open();
    EXPECT_EQ(f.textOf(screen.get(), "lockPrompt"), QStringLiteral("Enter your PIN to continue"));
    // Only a PIN is set, so there is no other method to switch to.
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("switchMode"))->isVisibleTo(screen.get()));
    screen->findChild<QPushButton*>(QStringLiteral("digit2"))->click();
    // The modifier makes this a key of the numeric pad, which must count as a digit like the top
    // row.
    QTest::keyClick(screen.get(), Qt::Key_5, Qt::KeypadModifier);
    QTest::keyClick(screen.get(), Qt::Key_A);
    EXPECT_EQ(screen->typedDigits(), QStringLiteral("25"));
    QTest::keyClick(screen.get(), Qt::Key_Backspace);
    EXPECT_EQ(screen->typedDigits(), QStringLiteral("2"));
    // One 2 is left from before, so these keys complete 2580, and the fourth digit submits without
    // Enter.
    for (auto key : {Qt::Key_5, Qt::Key_8, Qt::Key_0})
        QTest::keyClick(screen.get(), key);
    ASSERT_TRUE(spinUntil([&] { return f.unlocked == 1; }));
    EXPECT_TRUE(f.pins->isSessionActive());
}

TEST(LockScreenTest, WrongEntriesCountDownToALockoutThatEnds)
{
    LockFixture f;
    await(f.pins->setPin(QStringLiteral("2580")));
    // A 5 ms tick lets the screen notice the end of the lockout almost at once, not after a full
    // second.
    auto screen = f.open(std::chrono::milliseconds(5));
    // The PIN has four digits, so the fourth one submits the entry and the loop then waits for the
    // refusal.
    auto wrong = [&] {
        for (int i = 0; i < 4; ++i)
            screen->typeDigit(QLatin1Char('1'));
        spinUntil([&] { return screen->failed(); });
    };
    for (int i = 0; i < 3; ++i) {
        wrong();
        ASSERT_TRUE(screen->failed());
        screen->deleteDigit();  // nothing typed: no change
    }
    // Five wrong entries start a lockout: after 3 of them, 5 - 3 = 2 are left. The next one checks
    // the singular wording.
    EXPECT_EQ(f.textOf(screen.get(), "failedLine"), QStringLiteral("Incorrect PIN. 2 attempts left."));
    wrong();
    EXPECT_EQ(f.textOf(screen.get(), "failedLine"), QStringLiteral("Incorrect PIN. 1 attempt left."));
    // The fifth entry is typed without the helper, because it ends in a lockout and so has another
    // state to wait for.
    for (int i = 0; i < 4; ++i)
        screen->typeDigit(QLatin1Char('1'));
    ASSERT_TRUE(spinUntil([&] { return screen->cooldownLeft() > 0; }));
    EXPECT_TRUE(f.textOf(screen.get(), "lockoutLine").startsWith(QStringLiteral("Too many attempts. Try again in ")));
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("digit1"))->isEnabled());
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("deleteKey"))->isEnabled());
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("forgotLink"))->isEnabled());
    screen->typeDigit(QLatin1Char('2'));
    EXPECT_TRUE(screen->typedDigits().isEmpty()) << "digits are ignored during a lockout";
    // The countdown runs on its tick; the lockout itself ends by the clocks.
    f.now = f.now.addSecs(31);
    // Both clocks move 31 seconds, just past the first lockout of 30, so neither one still holds
    // the screen locked.
    f.steady += 31000;
    ASSERT_TRUE(spinUntil([&] { return screen->cooldownLeft() == 0; }));
    EXPECT_FALSE(screen->failed());
    EXPECT_TRUE(screen->findChild<QPushButton*>(QStringLiteral("digit1"))->isEnabled());

    // Reopened during a lockout, the screen picks up the time left.
    for (int i = 0; i < 5; ++i)
        await(f.pins->recordFailure());
    auto again = f.open();
    // Five more failures start a second lockout, and it is longer than the first: 1 minute against
    // 30 seconds.
    EXPECT_EQ(f.textOf(again.get(), "lockoutLine"), QStringLiteral("Too many attempts. Try again in 1 minute."));
}

TEST(LockScreenTest, SixDigitPinSubmitsOnTheSixthAndIgnoresMore)
{
    LockFixture f;
    await(f.pins->setPin(QStringLiteral("123456")));
    auto screen = f.open();
    EXPECT_EQ(screen->pinLength(), 6);
    // All seven digits arrive before the event loop runs again. The sixth has already submitted
    // the entry, so the seventh must not be added to it.
    for (QChar c : QStringLiteral("1234567"))
        screen->typeDigit(c);
    EXPECT_EQ(screen->typedDigits(), QStringLiteral("123456"));
    ASSERT_TRUE(spinUntil([&] { return f.unlocked == 1; }));
}

TEST(LockScreenTest, PasswordOnlyOpensInPasswordModeWithoutASwitch)
{
    LockFixture f;
    await(f.pins->setPassword(QStringLiteral("correct horse")));
    // With a limit of 5 and the 3 failures below, 5 - 3 = 2 attempts remain before the erase,
    // which the warning must show as soon as the screen opens.
    await(f.pins->setEraseAfter(5));
    for (int i = 0; i < 3; ++i)
        await(f.pins->handleAttempt(false));
    auto screen = f.open();
    EXPECT_TRUE(screen->usePassword());
    EXPECT_EQ(f.textOf(screen.get(), "lockPrompt"), QStringLiteral("Enter your password to continue"));
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("switchMode"))->isVisibleTo(screen.get()));
    EXPECT_EQ(f.textOf(screen.get(), "eraseWarning"),
              QStringLiteral("2 more wrong attempts erase PEL's data on this computer."));
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("lockPassword"));
    field->setText(QStringLiteral("wrong one"));
    // Awaiting the call directly means the check is finished when the next lines read the screen.
    // That was failure 4, so both the lockout and the erase are one attempt away.
    await(screen->submitPassword());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(f.textOf(screen.get(), "failedLine"), QStringLiteral("Incorrect password. 1 attempt left."));
    EXPECT_EQ(f.textOf(screen.get(), "eraseWarning"),
              QStringLiteral("One more wrong attempt erases PEL's data on this computer."));
    field->setText(QStringLiteral("correct horse"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return f.unlocked == 1; }));
    // A correct entry clears the four failures, so the erase count starts again from zero.
    EXPECT_EQ(await(f.pins->totalFailures()), 0);
}

TEST(LockScreenTest, BothMethodsOfferTheSwitchAndTheKeypadTriesOnlyThePin)
{
    LockFixture f;
    await(f.pins->setPin(QStringLiteral("1111")));
    await(f.pins->setPassword(QStringLiteral("222222")));
    auto screen = f.open();
    auto* link = screen->findChild<QPushButton*>(QStringLiteral("switchMode"));
    ASSERT_TRUE(link->isVisibleTo(screen.get()));
    EXPECT_EQ(link->text(), QStringLiteral("Use password instead"));
    link->click();
    EXPECT_TRUE(screen->usePassword());
    EXPECT_EQ(link->text(), QStringLiteral("Use PIN instead"));
    // The second click returns to the keypad, so the digits below are tried as a PIN.
    link->click();
    for (QChar c : QStringLiteral("2222"))
        screen->typeDigit(c);
    // The PIN is 1111, so 2222 is refused after its fourth digit, although a password of digits is
    // also set.
    ASSERT_TRUE(spinUntil([&] { return screen->failed(); }));
    EXPECT_EQ(f.unlocked, 0);
    screen->findChild<QPushButton*>(QStringLiteral("forgotLink"))->click();
    EXPECT_TRUE(spinUntil([&] { return f.forgotten == 1; }));
}

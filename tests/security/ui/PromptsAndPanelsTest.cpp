// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secure/SecureStore.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "security/lock/PinService.h"
#include "security/lock/ui/PinPrompts.h"
#include "security/lock/ui/SetupPanels.h"
#include "security/lock/ui/WrongAttemptsPanel.h"
#include "tests/security/ui/UiSupport.h"

#include <QCoroFuture>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::security;
using namespace pel::security_test;
using pel::test::await;

namespace prompts_test {

// Tests the PIN dialogs, the setup panels and the wrong-attempts settings with a real PinService
// over an in-memory store. A prompt is started as a task that stops at its dialog; the test
// inspects and answers that dialog and only then awaits the task, since awaiting first would wait
// for an answer that nobody gives. Results are read from three places: the task's value, the
// failure count in the service and the notices on the window. HeldSecureStore adds a way to stop
// storage calls midway, so that a panel can be deleted while one is running.
struct PromptFixture {
    PromptFixture() : pins(store, prefs), prompts(pins)
    {
        window.resize(800, 500);
        window.show();
        // Notices are shown in this overlay; without it noticeTitles() would find nothing to read.
        NoticeOverlay::install(&window);
    }
    QStringList noticeTitles()
    {
        QStringList out;
        if (NoticeOverlay* o = NoticeOverlay::of(&window))
            for (NoticeBar* b : o->bars())
                out << b->title();
        return out;
    }
    // The order of the members matters: pins is built from store and prefs, and prompts from pins.
    // The window comes last and so is destroyed first, together with the panels it owns.
    test::InMemorySecureStore store;
    MemoryPreferences prefs;
    PinService pins;
    PinPrompts prompts;
    QWidget window;
};

}  // namespace prompts_test

using namespace prompts_test;

TEST(PinPromptsTest, WaitDurationsCountStartedMinutesWhole)
{
    // Up to 59 the text counts seconds; from 60 on it counts minutes rounded up, so 90 seconds are
    // 1.5 minutes and read "2 minutes". A 1 takes the singular.
    const std::pair<int, const char*> rows[] = {{1, "1 second"},  {45, "45 seconds"}, {59, "59 seconds"},
                                                {60, "1 minute"}, {90, "2 minutes"},  {900, "15 minutes"}};
    for (const auto& [s, text] : rows)
        EXPECT_EQ(formatWaitDuration(s), QString::fromLatin1(text)) << s;
}

TEST(PinPromptsTest, WithoutALockNothingIsAsked)
{
    PromptFixture f;
    EXPECT_TRUE(await(f.prompts.requirePinFor(&f.window, QStringLiteral("wipe the audit log"), QStringLiteral("t"))));
    EXPECT_TRUE(await(f.prompts.authorizeDeletion(&f.window, QStringLiteral("Delete?"))));
    // A null and an empty QString compare equal, so this does not tell the two apart.
    EXPECT_EQ(await(f.prompts.promptPinIfLocked(&f.window, QStringLiteral("m"))), QString());
    // Shows that the three calls left no dialog open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(PinPromptsTest, AdminPromptVerifiesAndAnEmptyEntryIsRefusedUncounted)
{
    PromptFixture f;
    await(f.pins.setPin(QStringLiteral("4321")));
    // An empty "Verify": refused with the notice, not counted.
    QCoro::Task<bool> first = f.prompts.requirePinFor(&f.window, QStringLiteral("wipe the audit log"),
                                                      QStringLiteral("The audit log was not wiped"));
    // The task is still waiting at this point, with its dialog open for inspection.
    ContentDialog* d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), QStringLiteral("Confirm it is you"));
    // The caller passes only "wipe the audit log"; the dialog builds the full sentence around it,
    // so callers have to word the action to fit after "You are about to".
    QStringList texts;
    for (QLabel* l : d->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("You are about to wipe the audit log.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Enter your current PIN to continue.")));
    EXPECT_EQ(d->findChild<QLineEdit*>()->echoMode(), QLineEdit::Password);
    answerDialog(QString(), Press::primary);
    EXPECT_FALSE(await(std::move(first)));
    EXPECT_EQ(await(f.pins.totalFailures()), 0);
    EXPECT_TRUE(f.noticeTitles().contains(QStringLiteral("The audit log was not wiped")));

    // Cancelling is never a wrong attempt.
    QCoro::Task<bool> cancelled = f.prompts.requirePinFor(&f.window, QStringLiteral("x"), QStringLiteral("t"));
    // Types a wrong PIN before closing, so that a close which still checked the field would show
    // up in the count.
    answerDialog(QStringLiteral("0000"), Press::close);
    EXPECT_FALSE(await(std::move(cancelled)));
    EXPECT_EQ(await(f.pins.totalFailures()), 0);

    QCoro::Task<bool> right = f.prompts.requirePinFor(&f.window, QStringLiteral("x"), QStringLiteral("t"));
    answerDialog(QStringLiteral("4321"), Press::primary);
    EXPECT_TRUE(await(std::move(right)));
    // Inside the session window the next admin action runs without asking.
    EXPECT_TRUE(await(f.prompts.requirePinFor(&f.window, QStringLiteral("x"), QStringLiteral("t"))));
}

TEST(PinPromptsTest, DeletionPromptFollowsTheDeleteRuleAndNamesTheDetail)
{
    PromptFixture f;
    await(f.pins.setPin(QStringLiteral("4321")));
    await(f.pins.setPassword(QStringLiteral("longpassword")));
    // The rule is kept in the secure store, not in the preferences, and is written there directly.
    await(f.store.write(QStringLiteral("require_pin_for_delete"), QStringLiteral("true")));
    // An open session lets admin actions through without asking, so a dialog appearing after this
    // shows that the delete rule comes first.
    f.pins.markUnlocked();
    QCoro::Task<bool> wrong =
        f.prompts.authorizeDeletion(&f.window, QStringLiteral("Delete this item?"),
                                    QStringLiteral("Nothing was deleted"), QStringLiteral("Try again."));
    ContentDialog* d = openDialog();
    ASSERT_TRUE(d) << "deletions ask inside the session window when required every time";
    EXPECT_EQ(d->title(), QStringLiteral("Authentication required"));
    EXPECT_EQ(d->findChild<QLineEdit*>()->placeholderText(), QStringLiteral("PIN or password"));
    answerDialog(QStringLiteral("9999"), Press::primary);
    EXPECT_FALSE(await(std::move(wrong)));
    // The entry may be tried as a PIN and as a password, but it counts as one wrong attempt.
    EXPECT_EQ(await(f.pins.totalFailures()), 1);
    NoticeOverlay* overlay = NoticeOverlay::of(&f.window);
    ASSERT_TRUE(overlay && !overlay->bars().isEmpty());
    // The newest notice is the last bar. Its text is the refusal followed by the caller's own "Try
    // again.".
    const QList<QLabel*> labels = overlay->bars().last()->findChildren<QLabel*>();
    bool detailShown = false;
    for (QLabel* l : labels)
        detailShown |= l->text() == QStringLiteral("That PIN or password is not right. Try again.");
    EXPECT_TRUE(detailShown);

    QCoro::Task<bool> right = f.prompts.authorizeDeletion(&f.window, QStringLiteral("Delete?"));
    // With both methods set, the one field accepts the password as well as the PIN.
    answerDialog(QStringLiteral("longpassword"), Press::primary);
    EXPECT_TRUE(await(std::move(right)));
}

TEST(PinPromptsTest, RunningLockoutShowsOnlyTheWaitDialog)
{
    PromptFixture f;
    await(f.pins.setPin(QStringLiteral("4321")));
    // Five failures start the first lockout, 30 seconds long, and the prompt must then show the
    // wait and no entry field.
    for (int i = 0; i < 5; ++i)
        await(f.pins.recordFailure());
    QCoro::Task<bool> asked = f.prompts.requirePinFor(&f.window, QStringLiteral("x"), QStringLiteral("t"));
    ContentDialog* d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), QStringLiteral("Too many attempts"));
    QStringList texts;
    for (QLabel* l : d->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Try again in 30 seconds.")));
    answerDialog(QString(), Press::close);
    EXPECT_FALSE(await(std::move(asked)));
    // Closing the wait dialog is not an attempt, so the count stays at 5.
    EXPECT_EQ(await(f.pins.totalFailures()), 5);
}

TEST(SetupPanelsTest, ValidationInItsOrder)
{
    struct Row {
        bool pin;
        const char* entry;
        const char* confirmation;
        const char* error;
    };
    // The first row is both too short and not all digits, and the length error wins, so length is
    // checked first. PINs are trimmed before comparing. Passwords are not: six spaces are
    // accepted, and "secret" differs from "secret " with a space. A null error means the entry is
    // accepted.
    const Row rows[] = {{true, "12a", "12a", "PIN must be at least 4 digits."},
                        {true, "12a4", "12a4", "PIN must contain digits only."},
                        {true, " 1234 ", "1234", nullptr},
                        {true, "1234", "1235", "PINs do not match."},
                        {false, "      ", "      ", nullptr},
                        {false, "secret", "secret ", "Passwords do not match."},
                        {false, "short", "short", "Password must be at least 6 characters."}};
    for (const Row& r : rows) {
        const auto error = r.pin
                               ? pinEntryError(QString::fromLatin1(r.entry), QString::fromLatin1(r.confirmation))
                               : passwordEntryError(QString::fromLatin1(r.entry), QString::fromLatin1(r.confirmation));
        // No error becomes an empty string on both sides, so accepted and refused rows share one
        // comparison.
        EXPECT_EQ(error.value_or(QString()), QString::fromLatin1(r.error ? r.error : "")) << r.entry;
    }
}

TEST(SetupPanelsTest, PinPanelStoresTheTrimmedDigitsAndOffersRemoval)
{
    PromptFixture f;
    int saved = 0;
    int removed = 0;
    PinSetupPanel panel(
        f.pins, [&] { ++saved; }, [&] { ++removed; });
    // The panel has to be shown first, because isVisible() is false for any child of a hidden
    // widget and the check below would then prove nothing.
    panel.show();
    EXPECT_FALSE(panel.removeButton()->isVisible());
    panel.newField()->setText(QStringLiteral("123456789"));
    EXPECT_EQ(panel.newField()->text(), QStringLiteral("12345678")) << "a ninth digit cannot be typed";
    // Six characters with the spaces, four digits without them. The stored length of 4 checked
    // below shows that the trimming comes before both storing and counting.
    panel.newField()->setText(QStringLiteral(" 4711 "));
    panel.confirmField()->setText(QStringLiteral("4711"));
    panel.setButton()->click();
    ASSERT_TRUE(spinUntil([&] { return saved == 1; }));
    EXPECT_TRUE(await(f.pins.verifyPin(QStringLiteral("4711"))));
    EXPECT_EQ(IntPreference("pin_length").stored(f.prefs), 4);
    // Removal is offered once there is a PIN to remove, without reopening the panel.
    EXPECT_TRUE(panel.removeButton()->isVisible());
    panel.removeButton()->click();
    ASSERT_TRUE(spinUntil([&] { return removed == 1; }));
    EXPECT_FALSE(await(f.pins.isPinSet()));
}

TEST(WrongAttemptsPanelTest, WithoutALockOnlyTheHintShows)
{
    PromptFixture f;
    // The audit callback is left empty, which is enough here because nothing can be changed
    // without a lock.
    WrongAttemptsPanel panel(f.pins, false,
                             [] { return QCoro::Task<bool>([]() -> QCoro::Task<bool> { co_return true; }()); }, {});
    EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("noLockText")));
    EXPECT_EQ(panel.lockoutChoice(), nullptr);
}

TEST(WrongAttemptsPanelTest, ChangesAreConfirmedStoredAuditedAndAnnounced)
{
    PromptFixture f;
    await(f.pins.setPin(QStringLiteral("4321")));
    bool allow = true;
    QList<std::pair<QString, Json>> audits;
    // The window owns the panel and deletes it. The confirm callback hands allow to its inner
    // coroutine as a parameter, because parameters are copied into the coroutine, while captures
    // would die with the temporary lambda.
    auto* panel = new WrongAttemptsPanel(
        f.pins, true, [&allow]() { return QCoro::Task<bool>([](bool a) -> QCoro::Task<bool> { co_return a; }(allow)); },
        [&audits](QString s, Json v) {
            audits.push_back({s, v});
            return QCoro::Task<>([]() -> QCoro::Task<> { co_return; }());
        },
        &f.window);
    panel->show();
    // The panel loads its values asynchronously. Waiting for the stored 30 seconds keeps a late
    // load from overwriting the choice made next.
    spinUntil([&] { return panel->lockoutChoice()->selectedValue().toInt() == 30; });

    await(panel->chooseLockout(3600));
    EXPECT_EQ(await(f.pins.lockoutBaseSeconds()), 3600);
    ASSERT_EQ(audits.size(), 1);
    EXPECT_EQ(audits[0].first, QStringLiteral("pin_lockout_seconds"));
    EXPECT_EQ(audits[0].second, Json(3600));
    EXPECT_TRUE(f.noticeTitles().contains(QStringLiteral("Lockouts now start at 1 hour")));

    // The confirm callback reads this variable at each call, so the next change is refused.
    allow = false;
    await(panel->chooseLockout(60));
    EXPECT_EQ(await(f.pins.lockoutBaseSeconds()), 3600) << "a refused confirmation changes nothing";
    allow = true;

    QCoro::Task<> cancelled = panel->switchErase(true);
    // The callback agrees again, so here it is the panel's own question that gets cancelled.
    // answerDialog returns the title of the dialog it closed.
    EXPECT_EQ(answerDialog(QString(), Press::close), QStringLiteral("Erase PEL's data after wrong attempts?"));
    await(std::move(cancelled));
    // Cancelling has to put the switch back, or it would show a limit that was never stored.
    EXPECT_FALSE(panel->eraseSwitch()->isChecked());

    QCoro::Task<> on = panel->switchErase(true);
    answerDialog(QString(), Press::primary);
    await(std::move(on));
    // Switching on without naming a number stores a limit of 10.
    EXPECT_EQ(await(f.pins.eraseAfter()), 10);
    EXPECT_TRUE(panel->eraseSwitch()->isChecked());
    EXPECT_TRUE(f.noticeTitles().contains(QStringLiteral("PEL erases its data after 10 wrong attempts in a row")));

    // Switching off can be awaited straight away, because it opens no dialog of its own.
    await(panel->switchErase(false));
    EXPECT_FALSE(await(f.pins.eraseAfter()));
    // The audit records the word "off" here, where a limit would be a number.
    EXPECT_EQ(audits.back().second, Json("off"));
    EXPECT_TRUE(f.noticeTitles().contains(QStringLiteral("The erase is off")));
}

namespace prompts_test {

// The in-memory store, with every call held while `held` until release().
class HeldSecureStore final : public SecureStore {
public:
    void hold()
    {
        // Each hold makes a new gate, since a finished promise cannot be used again.
        m_gate = std::make_shared<QPromise<void>>();
        m_gate->start();
    }
    void release()
    {
        // The gate is taken out before it is finished, so calls made from then on pass straight
        // through. A second release() finds no gate and does nothing.
        if (const auto gate = std::exchange(m_gate, {}))
            gate->finish();
    }
    // Tells a test when a call has reached the closed gate and when the held calls have moved on.
    int waiting() const { return m_waiting; }

    QCoro::Task<SecureResult> read(const QString& key) override
    {
        // The parameter is a reference, and the caller's string may be gone by the time the gate
        // opens. The copy lives in the coroutine, so it has to be made before the first co_await.
        const QString k = key;
        co_await held();
        const SecureResult r = co_await m_inner.read(k);
        co_return r;
    }
    QCoro::Task<SecureResult> write(const QString& key, const QString& value) override
    {
        const QString k = key;
        const QString v = value;
        co_await held();
        const SecureResult r = co_await m_inner.write(k, v);
        co_return r;
    }
    QCoro::Task<SecureResult> remove(const QString& key) override
    {
        const QString k = key;
        co_await held();
        const SecureResult r = co_await m_inner.remove(k);
        co_return r;
    }

private:
    QCoro::Task<> held()
    {
        if (!m_gate)
            co_return;
        ++m_waiting;
        // The future is kept in a local, because release() clears m_gate while this coroutine is
        // still waiting.
        const QFuture<void> open = m_gate->future();
        co_await open;
        --m_waiting;
    }

    test::InMemorySecureStore m_inner;
    std::shared_ptr<QPromise<void>> m_gate;
    int m_waiting = 0;
};

}  // namespace prompts_test

// The panel can be closed while it reads or stores: what was stored is still
// audited, and nothing of the gone panel is touched (AddressSanitizer would
// see it).
TEST(WrongAttemptsPanelTest, ClosedWhileItsStoreIsBusyItTouchesNothingOfItself)
{
    // The three moments at which the panel waits for the store: reading its values, storing the
    // lockout time and storing the erase limit.
    enum class Step { load, lockout, erase };
    for (const Step step : {Step::load, Step::lockout, Step::erase}) {
        SCOPED_TRACE(int(step));
        HeldSecureStore store;
        MemoryPreferences prefs;
        PinService pins(store, prefs);
        // Set before the gate closes, or this await would never finish.
        await(pins.setPin(QStringLiteral("4321")));
        QList<QString> audits;
        const WrongAttemptsPanel::ConfirmChange confirm = [] {
            return QCoro::Task<bool>([]() -> QCoro::Task<bool> { co_return true; }());
        };
        const WrongAttemptsPanel::AuditChange audit = [&audits](QString setting, Json) {
            audits << setting;
            return QCoro::Task<>([]() -> QCoro::Task<> { co_return; }());
        };
        // For the load step the gate has to close before the panel exists, so that its very first
        // read is caught.
        if (step == Step::load)
            store.hold();
        auto* panel = new WrongAttemptsPanel(pins, true, confirm, audit);
        std::optional<QCoro::Task<>> change;
        if (step != Step::load) {
            ASSERT_TRUE(spinUntil([&] { return store.waiting() == 0; }));
            store.hold();
            // Calls applyEraseLimit directly, so no dialog stands between the test and the held
            // write. Either task runs at once up to the closed gate.
            change = step == Step::lockout ? panel->chooseLockout(3600) : panel->applyEraseLimit(12);
        }
        // Deleting the panel earlier would prove nothing: its coroutine has to be waiting inside a
        // store call first.
        ASSERT_TRUE(spinUntil([&] { return store.waiting() > 0; }));
        delete panel;
        store.release();
        ASSERT_TRUE(spinUntil([&] { return store.waiting() == 0; }));
        // The task belongs to the test and outlives the panel. Awaiting it lets the rest of the
        // change run, including the audit, before the results are checked.
        if (change)
            await(std::move(*change));
        store.release();
        if (step == Step::lockout) {
            EXPECT_EQ(await(pins.lockoutBaseSeconds()), 3600);
            EXPECT_EQ(audits, QList<QString>{QStringLiteral("pin_lockout_seconds")});
        } else if (step == Step::erase) {
            EXPECT_EQ(await(pins.eraseAfter()), 12);
            EXPECT_EQ(audits, QList<QString>{QStringLiteral("pin_erase_after")});
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/StartGate.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "security/audit/AuditLog.h"
#include "security/audit/ui/AuditLogPanel.h"
#include "security/lock/PinService.h"
#include "security/lock/ui/PinPrompts.h"
#include "security/reset/FactoryResetService.h"
#include "security/reset/ui/FactoryResetFlow.h"
#include "security/ui/SecuritySettingsScreen.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/PlainGateScreens.h"
#include "tests/support/RenderShots.h"
#include "tests/security/ui/UiSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeWidget>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::security;
using namespace pel::security_test;
using pel::test::await;

namespace screens_test {

// Everything a settings page needs, backed by an in-memory store and a test database, with a real
// window for dialogs and notices. Member order matters: pins is built from store and prefs, and
// prompts from pins, so each must be declared after what it refers to. Tests create the fixture
// first and open the page from it, then read results back through the store, the audit log and the
// notices.
struct PageFixture {
    PageFixture() : pins(store, prefs), prompts(pins)
    {
        window.resize(1280, 720);
        window.show();
        // Notices appear in this overlay, which is where noticeTitles() reads them from.
        NoticeOverlay::install(&window);
    }
    std::unique_ptr<SecuritySettingsScreen> openPage()
    {
        SecuritySettingsScreen::Deps deps;
        deps.pins = &pins;
        deps.biometrics = &biometrics;
        deps.preferences = &prefs;
        deps.prompts = &prompts;
        db::AppDatabase* database = &*this->database;
        deps.database = [database] { return database; };
        // Only counts the offers, so a test can check that setting a PIN makes exactly one.
        deps.offerPinSetupTips = [this](QWidget*) { ++pinTipsOffered; };
        // The page is a child of the window but owned by the returned pointer. It must go before
        // the fixture does, otherwise the window would delete it first and the pointer would
        // delete it again.
        auto page = std::make_unique<SecuritySettingsScreen>(deps, &window);
        page->resize(1280, 720);
        page->show();
        SecuritySettingsScreen* p = page.get();
        // Loading is asynchronous. Waiting for the page and for the first audit load lets tests
        // read state() and entries() straight away.
        spinUntil([p] { return p->isLoaded() && p->auditPanel()->loadsFinished() > 0; });
        return page;
    }
    // Returns at most 100 entries of one operation, newest first.
    QList<db::AuditLogEntry> audit(const QString& op) { return await(AuditLog(*database).query(100, op)); }
    QStringList noticeTitles()
    {
        QStringList out;
        if (NoticeOverlay* o = NoticeOverlay::of(&window))
            for (NoticeBar* b : o->bars())
                out << b->title();
        return out;
    }
    dbtest::StartupDatabase database;
    test::InMemorySecureStore store;
    MemoryPreferences prefs;
    BiometricService biometrics;
    PinService pins;
    PinPrompts prompts;
    QWidget window;
    int pinTipsOffered = 0;
};

}  // namespace screens_test

using namespace screens_test;

// Pins down the values the page falls back to when neither the store nor the preferences hold
// anything.
TEST(SecurityScreenTest, DefaultsWithNothingStored)
{
    PageFixture f;
    auto page = f.openPage();
    const SecurityPageState& s = page->state();
    EXPECT_FALSE(s.biometricEnabled);
    EXPECT_EQ(s.sessionMinutes, 15);
    EXPECT_TRUE(s.lockOnMinimize);
    EXPECT_EQ(s.lockDelaySeconds, 0);
    EXPECT_FALSE(s.requireForDelete);
    EXPECT_TRUE(s.requireForAdmin);
    EXPECT_FALSE(s.autoPurge);
    EXPECT_EQ(s.autoPurgeDays, 30);
    EXPECT_TRUE(s.autoSnapshot);
    EXPECT_EQ(s.integritySchedule, QStringLiteral("manual"));
    auto* schedule = page->findChild<ChoiceBox*>(QStringLiteral("scheduleChoice"));
    EXPECT_EQ(schedule->currentText(), QStringLiteral("Manual only"));
    // The state above says admin actions need the PIN, yet the switch shows off, because without a
    // lock there is nothing to ask for.
    EXPECT_FALSE(page->findChild<ToggleSwitch*>(QStringLiteral("adminSwitch"))->isChecked()) << "no lock set";
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("noLockWarning"))->isVisibleTo(page.get()));
    auto* warn = page->findChild<NoticeCard*>(QStringLiteral("methodsWarning"));
    EXPECT_EQ(warn->text(), unlockMethodsText(0));
}

// In a small window the scale shrinks the page; each choice still shows the
// whole of the text it holds.
TEST(SecurityScreenTest, EveryChoiceShowsItsWholeTextInASmallWindow)
{
    PageFixture f;
    std::unique_ptr<SecuritySettingsScreen> page = f.openPage();
    SecuritySettingsScreen* p = page.get();
    // Ownership moves from the page's pointer to the shot window, so p stays valid only as long as
    // this window, which is destroyed before the fixture.
    const std::unique_ptr<QWidget> window(test::showInShotWindow(page.release(), QSize(800, 500)));
    test::settleForShot(window.get());
    const QList<ChoiceBox*> boxes = p->findChildren<ChoiceBox*>();
    // Without this check a page with no choices would pass, as the loop would have nothing to
    // measure.
    ASSERT_FALSE(boxes.isEmpty());
    for (ChoiceBox* box : boxes) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.currentText = box->currentText();
        // The style gives the part of the box left for text after frame and arrow. Comparing with
        // the full box width would miss text cut off by the arrow.
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->currentText()), field.width())
            << box->objectName().toStdString() << ": " << box->currentText().toStdString();
    }
}

TEST(SecurityScreenTest, WithoutALockChangesAskNothingAndTheSaveWritesTheFlags)
{
    PageFixture f;
    auto page = f.openPage();
    await(page->setLockOnMinimize(false));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(BoolPreference("lock_on_minimize").stored(f.prefs), false);
    // Only the minimize setting was changed, but the save also writes the delete flag to the
    // secure store, while the admin flag is left unwritten.
    EXPECT_EQ(f.store.entries().value(QStringLiteral("require_pin_for_delete")), QStringLiteral("false"));
    EXPECT_FALSE(f.store.entries().contains(QStringLiteral("require_pin_for_admin")));
    const auto entries = f.audit(QStringLiteral("pin_change"));
    // Just the setting that changed is audited, not the other flags written with it.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].details, QStringLiteral(R"({"setting":"lock_on_minimize","value":false})"));
}

TEST(SecurityScreenTest, LongerSessionAsksShorterDoesNotBothAudited)
{
    PageFixture f;
    // The PIN is set before the page opens, so the page loads with a lock in place and has
    // something to ask for.
    await(f.pins.setPin(QStringLiteral("8642")));
    auto page = f.openPage();
    // From the default 15 minutes down to 5 is stricter, so no dialog opens and the call can be
    // awaited directly.
    await(page->chooseSessionMinutes(5));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(IntPreference("pin_session_timeout_minutes").stored(f.prefs), 5);

    // From 5 up to 30 loosens the protection, so the task stops at a dialog. It is held here,
    // answered, and only then awaited; awaiting it first would never return.
    QCoro::Task<> longer = page->chooseSessionMinutes(30);
    ContentDialog* d = openDialog();
    ASSERT_TRUE(d);
    QStringList texts;
    for (QLabel* l : d->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(
        QStringLiteral("A longer window means protected actions ask for your PIN or password less often.")));
    answerDialog(QStringLiteral("8642"), Press::primary);
    await(std::move(longer));
    EXPECT_EQ(IntPreference("pin_session_timeout_minutes").stored(f.prefs), 30);
    const auto entries = f.audit(QStringLiteral("pin_change"));
    ASSERT_EQ(entries.size(), 2);
    // The newest entry comes first, so index 0 is the change to 30 and index 1 the earlier change
    // to 5.
    EXPECT_EQ(entries[0].details, QStringLiteral(R"({"setting":"pin_session_timeout_minutes","value":30})"));

    // A wrong entry changes nothing, counts, and says so.
    QCoro::Task<> refused = page->setRequireForAdmin(false);
    // The page asks again although the right PIN was given a moment ago. As 0000 is not 8642, the
    // setting stays on and the failure count goes to 1.
    answerDialog(QStringLiteral("0000"), Press::primary);
    await(std::move(refused));
    EXPECT_TRUE(page->state().requireForAdmin);
    EXPECT_EQ(await(f.pins.totalFailures()), 1);
    EXPECT_TRUE(f.noticeTitles().contains(QStringLiteral("Verification failed")));
}

TEST(SecurityScreenTest, PinSwitchOpensThePanelAndOffRemovesAfterConfirming)
{
    PageFixture f;
    auto page = f.openPage();
    // The first argument picks the PIN, the second turns it on. Turning it on stores nothing yet:
    // it opens the setup panel, and the PIN exists only once the panel's button is pressed with
    // both fields filled in.
    await(page->switchCredential(true, true));
    EXPECT_TRUE(page->state().pinPanelOpen);
    auto* panel = page->findChild<PinSetupPanel*>();
    ASSERT_TRUE(panel);
    panel->newField()->setText(QStringLiteral("1357"));
    panel->confirmField()->setText(QStringLiteral("1357"));
    panel->setButton()->click();
    // The click starts asynchronous work, so the result is waited for rather than read at once.
    ASSERT_TRUE(spinUntil([&] { return page->state().pinSet; }));
    EXPECT_FALSE(page->state().pinPanelOpen);
    EXPECT_TRUE(f.noticeTitles().contains(QStringLiteral("Success")));
    EXPECT_EQ(f.pinTipsOffered, 1) << "a new PIN offers its tips";
    // Starts an unlocked session, so the check after removal shows that it was ended and not that
    // it never began.
    f.pins.markUnlocked();

    QCoro::Task<> off = page->switchCredential(true, false);
    answerDialog(QStringLiteral("1357"), Press::primary);
    await(std::move(off));
    EXPECT_FALSE(page->state().pinSet);
    EXPECT_FALSE(await(f.pins.isPinSet()));
    EXPECT_FALSE(f.pins.lastUnlock()) << "switching the lock off ends the session";

    // With the PIN gone no credential is left, so biometrics are refused with a notice and stay
    // off.
    await(page->switchBiometric(true));
    EXPECT_TRUE(f.noticeTitles().contains(
        QStringLiteral("Set a PIN or password first — biometric alone cannot be the sole unlock method.")));
    EXPECT_FALSE(page->state().biometricEnabled);
}

TEST(SecurityScreenTest, LockDelayWording)
{
    EXPECT_EQ(lockDelayExplanation(false, 0), QStringLiteral("Minimizing never brings the lock screen back."));
    EXPECT_TRUE(lockDelayExplanation(true, 0).startsWith(QStringLiteral("The PIN lock screen comes back every time")));
    // Below a minute the delay is given in seconds; from there on in whole minutes rounded down,
    // so 90 seconds reads as 1 minute and 900 as 15.
    const std::pair<int, const char*> rows[] = {
        {30, "30 seconds"}, {90, "1 minute"}, {120, "2 minutes"}, {900, "15 minutes"}};
    for (const auto& [d, text] : rows) {
        EXPECT_EQ(lockDelayExplanation(true, d),
                  QStringLiteral("The PIN lock screen comes back when you restore the window after it has been "
                                 "minimized for %1 or more.")
                      .arg(QString::fromLatin1(text)));
    }
    EXPECT_EQ(
        unlockMethodsText(3),
        QStringLiteral("You have 3 unlock methods configured — good! You can always recover if one stops working."));
}

TEST(AuditPanelTest, DateBoundsAndTheWipeWord)
{
    EXPECT_EQ(parseAuditDateBound(QStringLiteral(" 2026-02-03 "), false), QDateTime(QDate(2026, 2, 3), QTime(0, 0)));
    // As an upper bound a bare date becomes the next midnight, so that 3 February as the end of a
    // range takes in the whole of that day.
    EXPECT_EQ(parseAuditDateBound(QStringLiteral("2026-02-03"), true), QDateTime(QDate(2026, 2, 4), QTime(0, 0)));
    EXPECT_EQ(parseAuditDateBound(QStringLiteral("2026-02-03T10:00:00"), false),
              QDateTime(QDate(2026, 2, 3), QTime(10, 0)));
    // Empty text, a word, a date without its day and month 13 all give no bound, rather than a
    // guessed one.
    for (const char* bad : {"", "yesterday", "2026-02", "2026-13-01"})
        EXPECT_FALSE(parseAuditDateBound(QString::fromLatin1(bad), false)) << bad;
    // Both words allow blanks around them but none inside. WIPE must be in capitals, while the
    // reset word is accepted in lower case too.
    EXPECT_TRUE(isWipeConfirmation(QStringLiteral("  WIPE ")));
    EXPECT_FALSE(isWipeConfirmation(QStringLiteral("Wipe")));
    EXPECT_FALSE(isWipeConfirmation(QStringLiteral("WIPES")));
    EXPECT_TRUE(isResetConfirmation(QStringLiteral(" reset ")));
    EXPECT_FALSE(isResetConfirmation(QStringLiteral("RESETS")));
    EXPECT_FALSE(isResetConfirmation(QStringLiteral("RE SET")));
}

TEST(AuditPanelTest, FiltersListWipeAndExport)
{
    PageFixture f;
    // The second argument stands in for the clock. The 250 deletions are one second apart, from
    // 08:00:00 to 08:04:09, so their order is fixed.
    for (int i = 0; i < 250; ++i)
        await(AuditLog(*f.database, [i] {
                  return QDateTime(QDate(2026, 2, 1), QTime(8, 0)).addSecs(i);
              }).record(QStringLiteral("delete"), QStringLiteral("/m/%1.mkv").arg(i)));
    // The newest entry, two days later, with a path of 3 + 80 = 83 characters, long enough to be
    // shortened in the list.
    await(AuditLog(*f.database, [] {
              return QDateTime(QDate(2026, 2, 3), QTime(23, 0));
          }).record(QStringLiteral("rename"), QStringLiteral("/m/") + QString(80, QLatin1Char('x'))));
    auto page = f.openPage();
    AuditLogPanel* panel = page->auditPanel();
    // The database holds 251 entries, but the panel loads at most 200, newest first.
    EXPECT_EQ(panel->entries().size(), 200);
    EXPECT_EQ(panel->list()->topLevelItemCount(), 200);
    EXPECT_EQ(panel->list()->topLevelItem(0)->text(0), QStringLiteral("2026-02-03T23:00:00"));
    EXPECT_EQ(panel->list()->topLevelItem(0)->text(2).size(), 61) << "60 characters and an ellipsis";

    // The count must be read before the filter is changed; read afterwards, a load that had
    // already finished would be missed and the wait would run out.
    auto waitLoad = [panel](int before) { return spinUntil([=] { return panel->loadsFinished() > before; }); };
    int loads = panel->loadsFinished();
    panel->operationChoice()->choose(1);  // "rename"
    ASSERT_TRUE(waitLoad(loads));
    EXPECT_EQ(panel->entries().size(), 1);
    loads = panel->loadsFinished();
    // The first choice lifts the operation filter again, so the date checks below see both kinds
    // of entry.
    panel->operationChoice()->choose(0);
    waitLoad(loads);
    loads = panel->loadsFinished();
    panel->toField()->setText(QStringLiteral("2026-02-01"));
    ASSERT_TRUE(spinUntil([=] { return panel->loadsFinished() > loads && !panel->loading(); }));
    // The bound ends with 1 February, which drops the rename of the 3rd. All 250 deletions match
    // and the limit cuts them to 200.
    EXPECT_EQ(panel->entries().size(), 200);
    EXPECT_EQ(panel->entries().front().operation, QStringLiteral("delete"));
    loads = panel->loadsFinished();
    // The range now starts after it ends, so nothing can match and the panel shows its empty
    // message.
    panel->fromField()->setText(QStringLiteral("2026-02-03"));
    ASSERT_TRUE(spinUntil([=] { return panel->loadsFinished() > loads && !panel->loading(); }));
    EXPECT_TRUE(panel->entries().isEmpty());
    EXPECT_TRUE(panel->findChild<QLabel*>(QStringLiteral("noEntries"))->isVisibleTo(panel));
    // Text that is no date counts as no bound, and with the other field cleared the full 200
    // entries return.
    panel->fromField()->setText(QStringLiteral("word"));
    panel->toField()->clear();
    ASSERT_TRUE(spinUntil([=] { return !panel->loading() && panel->entries().size() == 200; }));

    // Mixed case does nothing; blanks around WIPE are fine.
    QCoro::Task<> mixed = panel->wipe();
    // Wiping takes two dialogs, a plain question and then the typed word. answerDialog returns the
    // title of the dialog it answered, which proves the order.
    EXPECT_EQ(answerDialog(QString(), Press::primary), QStringLiteral("Wipe the audit log?"));
    EXPECT_EQ(answerDialog(QStringLiteral("Wipe"), Press::primary), QStringLiteral("Confirm wipe"));
    await(std::move(mixed));
    // The limit of 1000 is well above the 251 entries, so a partial wipe could not hide behind it.
    EXPECT_EQ(await(AuditLog(*f.database).query(1000)).size(), 251);
    QCoro::Task<> wipe = panel->wipe();
    answerDialog(QString(), Press::primary);
    answerDialog(QStringLiteral("  WIPE "), Press::primary);
    await(std::move(wipe));
    // The wipe records itself after emptying the log, so the log is never left without a trace of
    // it.
    ASSERT_EQ(panel->entries().size(), 1);
    EXPECT_EQ(panel->entries().front().operation, QStringLiteral("audit_wipe"));
    EXPECT_TRUE(f.noticeTitles().contains(QStringLiteral("Success")));

    // Export to the typed path, atomically; a failed write leaves what was there.
    test::TempDir out;
    // The file already exists with other content, so the export has to replace it and not merely
    // create it.
    const QString target = out.write(QStringLiteral("log.json"), "old");
    QCoro::Task<> exported = panel->exportLog();
    EXPECT_EQ(answerDialog(target, Press::primary), QStringLiteral("Export audit log"));
    await(std::move(exported));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto parsed = parseJson(file.readAll());
    ASSERT_TRUE(parsed && parsed->is_array() && parsed->size() == 1);
    EXPECT_EQ((*parsed)[0]["operation"], "audit_wipe");
    // Without write permission on the folder no new file can be created beside the target, which
    // makes an atomic write fail although the target itself could be written.
    QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::ExeOwner);
    QCoro::Task<> failing = panel->exportLog();
    answerDialog(target, Press::primary);
    await(std::move(failing));
    // Write permission is given back so that the temporary folder can be removed.
    QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Root is not held back by permission bits, so for root the second export succeeds and there
    // is no failure notice to look for.
    if (::geteuid() != 0) {
        EXPECT_TRUE(f.noticeTitles().contains(QStringLiteral("Export failed")));
    }
    QFile again(target);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Holds either way: after a failure the first export is still there, and after a success a new
    // one is. A truncated file would be empty and fail.
    EXPECT_TRUE(again.readAll().startsWith("["));
}

TEST(FactoryResetFlowTest, ConfirmedTwiceItAuditsResetsAndEnds)
{
    PageFixture f;
    test::TempDir data;
    data.write(QStringLiteral("app/pelorin.sqlite"), QByteArray(100, 'x'));
    FactoryResetService::Environment env;
    env.appDataFolder = data.filePath(QStringLiteral("app"));
    env.platformDataFolder = []() -> std::optional<QString> { return std::nullopt; };
    env.store = &f.store;
    FactoryResetService reset(env);
    QStringList steps;
    FactoryResetFlow::Deps deps;
    deps.reset = &reset;
    deps.prompts = &f.prompts;
    // The callbacks only note their names in steps, so the order can be compared and the test
    // process keeps running after the "exit". Each step is noted in the plain lambda, and the task
    // it returns has nothing left to do.
    deps.recordAudit = [&steps](QString kind) {
        steps << QStringLiteral("audit ") + kind;
        return QCoro::Task<>([]() -> QCoro::Task<> { co_return; }());
    };
    deps.closeDatabase = [&steps] {
        steps << QStringLiteral("close");
        return QCoro::Task<>([]() -> QCoro::Task<> { co_return; }());
    };
    deps.exitProcess = [&steps](int code) { steps << QStringLiteral("exit %1").arg(code); };
    FactoryResetFlow flow(deps);

    QCoro::Task<bool> cancelled = flow.confirmFactoryReset(&f.window, {});
    EXPECT_EQ(answerDialog(QString(), Press::primary), QStringLiteral("Factory reset"));
    ContentDialog* confirm = openDialog();
    ASSERT_TRUE(confirm);
    auto* word = confirm->findChild<QLineEdit*>();
    // One letter too many, a stray sign and a word cut short each keep the button disabled, so the
    // dialog cannot be confirmed by a near match.
    for (const char* typed : {"RESETS", "RESET!", "RE"}) {
        word->setText(QString::fromLatin1(typed));
        EXPECT_FALSE(confirm->primaryButton()->isEnabled()) << typed;
    }
    word->setText(QStringLiteral(" reset "));
    EXPECT_TRUE(confirm->primaryButton()->isEnabled());
    // The right word is typed but the dialog is closed, so the flow returns false and none of the
    // callbacks has run.
    answerDialog(QStringLiteral(" reset "), Press::close);
    EXPECT_FALSE(await(std::move(cancelled)));
    EXPECT_TRUE(steps.isEmpty());

    // The second pass goes through the lock screen's entry point, which words the first dialog for
    // someone who forgot the PIN and records the audit kind "emergency".
    QCoro::Task<> fromLock = resetFromLockScreen(flow, f.pins, &f.window);
    ContentDialog* first = openDialog();
    ASSERT_TRUE(first);
    QStringList texts;
    for (QLabel* l : first->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("Forgot your PIN or password?")));
    answerDialog(QString(), Press::primary);
    answerDialog(QStringLiteral("RESET"), Press::primary);
    await(std::move(fromLock));
    // The order is the point: the audit entry needs the database open, so it comes before the
    // close, and the exit comes last.
    EXPECT_EQ(steps,
              (QStringList{QStringLiteral("audit emergency"), QStringLiteral("close"), QStringLiteral("exit 0")}));
    EXPECT_FALSE(QFile::exists(data.filePath(QStringLiteral("app/pelorin.sqlite"))));
    // The database file is gone, but the reset leaves this marker in the app data folder.
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("app/factory_reset.pending"))));
}

namespace screens_test {

// Always idle and without a version, so updates play no part in which page the gate shows.
class NoUpdates final : public app::UpdateService {
public:
    Status status() const override { return Status::idle; }
    QString version() const override { return {}; }
    QCoro::Task<> checkForUpdates() override { co_return; }
    QCoro::Task<> installUpdate() override { co_return; }
};

// One flag answers both questions, whatever time lockOnResume is given. It starts off, so the gate
// opens without a lock, and the test turns it on later.
class SwitchableLock final : public app::AppLockService {
public:
    QCoro::Task<bool> isLockSet() override { co_return set; }
    QCoro::Task<bool> lockOnResume(qint64) override { co_return set; }
    bool set = false;
};

}  // namespace screens_test

// A dialog awaited over the running program closes when the lock engages,
// and the flow that awaited it stops as if cancelled.
TEST(LockEngageTest, AnOpenDialogClosesWhenTheLockEngages)
{
    MemoryPreferences prefs;
    SwitchableLock lock;
    NoUpdates updates;
    app::OnboardingCompletedState onboarding(prefs);
    app::StartGate gate(lock, prefs, onboarding, updates, test::plainGateScreens());
    gate.resize(800, 500);
    gate.show();
    // The gate decides on its page asynchronously; the dialog should open only once the progress
    // page is gone.
    ASSERT_TRUE(spinUntil([&] { return gate.currentPage() != app::GatePage::progress; }));
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Export audit log"), &gate));
    dialog->setPrimaryButtonText(QStringLiteral("Export"));
    // The task is left pending with its dialog open, as a real flow would be when the lock
    // engages.
    QCoro::Task<ContentDialog::Result> asked = askAwaited(dialog.get());
    ASSERT_EQ(openDialog(), dialog.get());
    // The flag alone changes nothing on screen; the gate sees it when checkAppLock() asks the
    // service again.
    lock.set = true;
    gate.checkAppLock();
    ASSERT_TRUE(spinUntil([&] { return gate.currentPage() == app::GatePage::lock; }));
    // The test never answers the dialog, so this result can come only from the lock closing it.
    EXPECT_EQ(await(std::move(asked)), ContentDialog::Result::None);
    // A modal dialog left behind would block input to the lock page.
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
}

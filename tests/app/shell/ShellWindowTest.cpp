// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/CompositionRoot.h"
#include "app/composition/ProgramStartupServices.h"
#include "app/shell/OnboardingCompletedState.h"
#include "app/shell/StartGateDecision.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/ui/AppShell.h"
#include "app/shell/ui/MainWindow.h"
#include "app/shell/ui/StartGate.h"
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "database/sqlite/DatabaseWorker.h"
#include "core/work/BackgroundJobGate.h"
#include "library/storage/StorageHealth.h"
#include "naming/rules/BuiltInProfiles.h"
#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/PageStack.h"
#include "tests/support/PlainGateScreens.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QEvent>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

TEST(StartGateChoice, FirstMatchWins)
{
    using H = Holder<bool>;
    struct Case {
        GateInputs in;
        GatePage page;
    };
    // In the order of the fields: false in the first gives progress, true in the second gives
    // lock, ready(true) in the third gives terms and ready(false) in the fourth gives onboarding.
    // A third that is still loading is passed over, while a fourth still loading holds the gate on
    // progress and a failed one lets it through to home.
    const Case cases[] = {
        {{false, false, H::ready(false), H::ready(true)}, GatePage::progress},
        {{true, true, H::ready(true), H::ready(true)}, GatePage::lock},
        {{true, false, H::ready(true), H::ready(true)}, GatePage::terms},
        {{true, false, H::failed(), H::ready(true)}, GatePage::home},
        {{true, false, H{}, H::ready(false)}, GatePage::onboarding},
        {{true, false, H::ready(false), H{}}, GatePage::progress},
        {{true, false, H::ready(false), H::failed()}, GatePage::home},
        {{true, false, H::ready(false), H::ready(false)}, GatePage::onboarding},
        {{true, false, H::ready(false), H::ready(true)}, GatePage::home},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(decideStartGatePage(c.in), c.page) << "case " << i++;
}

TEST(StartGateChoice, AcceptingTheTermsStoresTheThreeKeysOnce)
{
    MemoryPreferences settings;
    EXPECT_TRUE(termsAcceptanceNeeded(settings));
    BoolPreference("eula_accepted").storeLater(settings, true);
    EXPECT_TRUE(termsAcceptanceNeeded(settings));  // version below 1
    // Needed because the flag alone did not count as acceptance: with no version stored, the check
    // above still asked for the terms.
    acceptTerms(settings);
    EXPECT_FALSE(termsAcceptanceNeeded(settings));
    EXPECT_EQ(NumberPreference("eula_accepted_version").stored(settings), 1.0);
    const auto at = TextPreference("eula_accepted_at").stored(settings);
    ASSERT_TRUE(at.has_value());
    EXPECT_TRUE(QDateTime::fromString(*at, Qt::ISODateWithMs).isValid());
    // UTC, with three fraction digits and a trailing Z.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)")).match(*at).hasMatch())
        << at->toStdString();
    // A marker in place of the time. If the second acceptTerms wrote again, it would replace
    // "kept" with a fresh timestamp.
    TextPreference("eula_accepted_at").storeLater(settings, QStringLiteral("kept"));
    acceptTerms(settings);
    EXPECT_EQ(TextPreference("eula_accepted_at").stored(settings), QStringLiteral("kept"));
}

class SwitchLock final : public AppLockService {
public:
    // Answers from the public flag at the moment of the call, so a test can engage the lock while
    // a gate is running. The answer on resume stays false, which leaves isLockSet as the one way
    // to lock.
    QCoro::Task<bool> isLockSet() override { co_return set; }
    QCoro::Task<bool> lockOnResume(qint64) override { co_return false; }
    bool set = false;
};

class ScriptedUpdates final : public UpdateService {
public:
    Status status() const override { return m_status; }
    QString version() const override { return m_version; }
    // Checking and installing do nothing, so the status moves only when a test calls reach().
    QCoro::Task<> checkForUpdates() override { co_return; }
    QCoro::Task<> installUpdate() override { co_return; }
    void reach(Status s, QString v)
    {
        // Both fields are set before the signal, so a slot that reads status() and version() gets
        // a matching pair.
        m_status = s;
        m_version = std::move(v);
        emit statusChanged();
    }

private:
    Status m_status = Status::idle;
    QString m_version;
};

TEST(StartGateScreens, LockThenTermsThenSetupThenHome)
{
    SwitchLock lock;
    lock.set = true;
    MemoryPreferences settings;
    ScriptedUpdates updates;
    GateScreens screens = test::plainGateScreens();
    // The screen callbacks capture these locals by reference. They are declared before the gate,
    // so they are still there while it is being destroyed.
    std::optional<int> exitCode;
    std::function<void()> unlock;
    // Keeps the callback the gate hands to its lock screen; calling it later takes the place of
    // the user unlocking.
    screens.lockScreen = [&](std::function<void()> u) {
        unlock = u;
        return new QLabel(QStringLiteral("locked"));
    };
    screens.exitProcess = [&](int code) { exitCode = code; };
    QStringList checks;
    screens.whatsNew = test::launchCheckOf([&](QWidget*) { checks << QStringLiteral("whatsNew"); });
    screens.launchCoachTips = test::launchCheckOf([&](QWidget*) { checks << QStringLiteral("tips"); });
    screens.skippedUpdate = test::launchCheckOf([&](QWidget*) { checks << QStringLiteral("skipped"); });

    OnboardingCompletedState onboarding(settings);
    StartGate gate(lock, settings, onboarding, updates, screens);
    gate.resize(800, 500);
    gate.show();
    // The lock is asked through a coroutine, so the page is waited for. After unlock() the next
    // page is expected at once, without a turn of the event loop.
    QTRY_COMPARE(gate.currentPage(), GatePage::lock);
    unlock();
    EXPECT_EQ(gate.currentPage(), GatePage::terms);

    // Declining ends the process with 0 and stores nothing.
    auto* decline = gate.currentScreen()->findChild<QPushButton*>(QStringLiteral("declineTerms"));
    ASSERT_NE(decline, nullptr);
    // exitProcess here only records the code, so the gate lives on after declining and the same
    // terms page can be accepted next.
    QTest::mouseClick(decline, Qt::LeftButton);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(settings.values.isEmpty());

    // Looked up again from the current screen, so the test does not rely on the page being the
    // same widget as before the click on decline.
    auto* accept = gate.currentScreen()->findChild<QPushButton*>(QStringLiteral("acceptTerms"));
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);
    // With nothing stored under onboarding_completed the holder reads false, so the setup follows
    // the terms.
    EXPECT_EQ(gate.currentPage(), GatePage::onboarding);
    EXPECT_EQ(BoolPreference("eula_accepted").stored(settings), true);

    // The setting alone changes nothing until the holder is told to read again.
    BoolPreference("onboarding_completed").storeLater(settings, true);
    gate.rebuild();
    EXPECT_EQ(gate.currentPage(), GatePage::onboarding);
    // Makes the holder read the setting again; the gate is then expected to follow without a
    // further rebuild().
    onboarding.invalidate();
    QTRY_COMPARE(gate.currentPage(), GatePage::home);
    gate.rebuild();
    // Once per gate: a second round asked for by the rebuild would interleave its checks with these.
    QTRY_COMPARE(checks, (QStringList{"whatsNew", "tips", "skipped"}));
}

// Counts the frames a page draws.
class PaintCount final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Counts the event and lets it through: returning false below means the page still paints
        // as usual.
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// What follows a page switch waits for the new page's first frame: the launch
// checks come after it, in their order, and the page left goes (not kept).
TEST(StartGateScreens, ThePageLeftAndTheLaunchChecksWaitForTheNewPagesFirstFrame)
{
    SwitchLock lock;
    MemoryPreferences settings;
    ScriptedUpdates updates;
    GateScreens screens = test::plainGateScreens();
    PaintCount home;
    screens.home = [&home] {
        QWidget* page = test::plainGatePage(QStringLiteral("home"));
        // The counter watches the home page from its creation, so the first paint cannot be
        // missed.
        page->installEventFilter(&home);
        return page;
    };
    QStringList checks;
    // Builds a check that records its name and whether the home page had painted by then. Run too
    // early it adds "whatsNew before the frame", which the list comparison at the end rejects.
    auto check = [&checks, &home](const char* name) {
        return test::launchCheckOf([&checks, &home, name](QWidget*) {
            checks << QString::fromLatin1(name) + (home.paints > 0 ? QString() : QStringLiteral(" before the frame"));
        });
    };
    screens.whatsNew = check("whatsNew");
    screens.launchCoachTips = check("tips");
    screens.skippedUpdate = check("skipped");
    OnboardingCompletedState onboarding(settings);
    StartGate gate(lock, settings, onboarding, updates, screens);
    gate.resize(800, 500);
    gate.show();
    QTRY_COMPARE(gate.currentPage(), GatePage::terms);
    // A QPointer turns null when its widget is deleted, which is how the test sees the left page
    // go. A plain pointer would dangle.
    const QPointer<QWidget> terms = gate.currentScreen();
    auto* accept = terms->findChild<QPushButton*>(QStringLiteral("acceptTerms"));
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);
    EXPECT_EQ(gate.currentPage(), GatePage::onboarding);
    // The gate already reports the new page, but the old widget may still exist until that page
    // has drawn, so its deletion is waited for separately.
    QTRY_VERIFY(terms.isNull());

    BoolPreference("onboarding_completed").storeLater(settings, true);
    onboarding.invalidate();
    // Waits for the number first and compares the order after it, so a wrong order fails at once
    // with both lists instead of running into the timeout.
    QTRY_COMPARE(checks.size(), 3);
    EXPECT_EQ(checks, (QStringList{"whatsNew", "tips", "skipped"}));
    EXPECT_EQ(gate.currentPage(), GatePage::home);
}

// Stands for a launch prompt the user closes after a while: open until then.
QCoro::Task<> promptOpenFor(std::shared_ptr<bool> open, std::chrono::milliseconds shown)
{
    *open = true;
    // The flag is taken by value as a shared pointer, so the suspended coroutine holds its own
    // share and can clear it after the wait whatever has become of the caller.
    co_await QCoro::sleepFor(shown);
    *open = false;
}

// A launch check that opens a prompt holds the next back until the user has
// closed it, and one that fails leaves the others their turn.
TEST(StartGateScreens, EachLaunchCheckWaitsForThePromptBeforeItToClose)
{
    SwitchLock lock;
    MemoryPreferences settings;
    // With the terms accepted and the setup marked done, the gate can reach home, and so the
    // launch checks, without a click.
    acceptTerms(settings);
    BoolPreference("onboarding_completed").storeLater(settings, true);
    ScriptedUpdates updates;
    GateScreens screens = test::plainGateScreens();
    QStringList checks;
    const auto whatsNewOpen = std::make_shared<bool>(false);
    // Reads the flag when a check starts. A check that did not wait would be recorded as "tips
    // over what's new" and fail the comparison below.
    auto note = [&checks, whatsNewOpen](const char* name) {
        checks << QString::fromLatin1(name) + (*whatsNewOpen ? QStringLiteral(" over what's new") : QString());
    };
    // Far longer than the gap between two checks.
    screens.whatsNew = [note, whatsNewOpen](QWidget*) {
        // Noted before the prompt raises the flag, so this entry stays plain. The returned task
        // finishes about 300 ms later, when the prompt counts as closed.
        note("whatsNew");
        return promptOpenFor(whatsNewOpen, std::chrono::milliseconds(300));
    };
    // The co_return is not reached, but it makes the lambda a coroutine: the exception then ends
    // up in the returned task instead of leaving the call itself.
    screens.launchCoachTips = [note](QWidget*) -> QCoro::Task<> {
        note("tips");
        throw std::runtime_error("no tip state");
        co_return;
    };
    screens.skippedUpdate = test::launchCheckOf([note](QWidget*) { note("skipped"); });
    OnboardingCompletedState onboarding(settings);
    StartGate gate(lock, settings, onboarding, updates, screens);
    gate.resize(800, 500);
    gate.show();
    // Three entries prove both points: the last check ran although the one before it threw, and
    // the plain names show that none ran over the open prompt.
    QTRY_COMPARE(checks.size(), 3);
    EXPECT_EQ(checks, (QStringList{"whatsNew", "tips", "skipped"}));
}

// A reader the test answers by hand.
struct PendingReads {
    // Promises in the order the reads were asked for, so index 0 is the first read. They stay here
    // after being answered, which keeps later indexes steady.
    QList<std::shared_ptr<QPromise<bool>>> open;
    int count = 0;
    // The returned reader captures this object, so it has to outlive the holder that uses it. The
    // tests declare it first for that reason.
    OnboardingCompletedState::Reader reader()
    {
        return [this] {
            ++count;
            auto promise = std::make_shared<QPromise<bool>>();
            promise->start();
            open << promise;
            return answerOf(promise->future());
        };
    }
    // The future is a parameter and so lives in the coroutine frame. A coroutine lambda with
    // captures would depend on the lambda object still existing when the answer arrives.
    static QCoro::Task<bool> answerOf(QFuture<bool> future)
    {
        const bool value = co_await future;
        co_return value;
    }
    void answer(int i, bool value)
    {
        // The result goes in before finish(), which is what wakes the waiting coroutine; finishing
        // first would leave it nothing to read.
        open[i]->addResult(value);
        open[i]->finish();
    }
    void fail(int i)
    {
        // Ends the read with an exception, which comes out of the co_await in answerOf. As with a
        // result, it must be set before finish().
        open[i]->setException(std::make_exception_ptr(QUnhandledException()));
        open[i]->finish();
    }
};

TEST(OnboardingHolder, ReadOnFirstQuestionAndAgainAfterInvalidation)
{
    PendingReads reads;
    OnboardingCompletedState state(reads.reader());
    state.invalidate();  // nobody asked yet: nothing read
    EXPECT_EQ(reads.count, 0);
    // The first question starts the read and reports loading. The second finds that read under way
    // and must not start another, hence a count of 1.
    EXPECT_EQ(state.value().state, Holder<bool>::State::loading);
    EXPECT_EQ(state.value().state, Holder<bool>::State::loading);
    EXPECT_EQ(reads.count, 1);
    reads.answer(0, false);
    QTRY_COMPARE(state.value().state, Holder<bool>::State::ready);
    EXPECT_FALSE(state.value().value);

    // An answer overtaken by a later invalidation is dropped.
    state.invalidate();
    // After the first question an invalidation reads again at once: one read from before plus two
    // here makes 3, with reads 1 and 2 both open.
    state.invalidate();
    EXPECT_EQ(reads.count, 3);
    // Answered out of order on purpose: read 2 gives true, then the overtaken read 1 gives false.
    // The queue is drained before the check, so a late overwrite would have had time to show.
    reads.answer(2, true);
    QTRY_COMPARE(state.value().state, Holder<bool>::State::ready);
    reads.answer(1, false);
    test::drainPendingWork();
    EXPECT_TRUE(state.value().value);

    state.invalidate();
    // The invalidation above started the fourth read, which has index 3.
    reads.fail(3);
    QTRY_COMPARE(state.value().state, Holder<bool>::State::failed);

    // Over the settings: absent reads as false.
    MemoryPreferences settings;
    OnboardingCompletedState stored(settings);
    QTRY_COMPARE(stored.value().state, Holder<bool>::State::ready);
    EXPECT_FALSE(stored.value().value);
    BoolPreference("onboarding_completed").storeLater(settings, true);
    // The holder keeps its earlier false until told to read again, so storing the setting is not
    // enough by itself.
    stored.invalidate();
    QTRY_VERIFY(stored.value().value);
}

TEST(StartGateScreens, TheGateWaitsForTheOnboardingHolderAndAFailedOneShowsHome)
{
    SwitchLock lock;
    MemoryPreferences settings;
    acceptTerms(settings);
    ScriptedUpdates updates;
    PendingReads reads;
    OnboardingCompletedState onboarding(reads.reader());
    StartGate gate(lock, settings, onboarding, updates, test::plainGateScreens());
    // Lets the work already queued run before the check, so progress is shown because read 0 is
    // unanswered and not because the gate had no time to move.
    test::drainPendingWork();
    EXPECT_EQ(gate.currentPage(), GatePage::progress);
    reads.answer(0, false);
    QTRY_COMPARE(gate.currentPage(), GatePage::onboarding);
    onboarding.invalidate();
    // Checked without waiting: the gate has to go back to progress as soon as the holder is
    // loading again, instead of keeping the setup on screen.
    EXPECT_EQ(gate.currentPage(), GatePage::progress);
    // The second read has index 1. Its failure must show home, so a setting that cannot be read
    // does not hold the user on the progress page.
    reads.fail(1);
    QTRY_COMPARE(gate.currentPage(), GatePage::home);
}

TEST(StartGateScreens, TheUpdateNoticeIsShownOncePerVersion)
{
    SwitchLock lock;
    MemoryPreferences settings;
    ScriptedUpdates updates;
    OnboardingCompletedState onboarding(settings);
    StartGate gate(lock, settings, onboarding, updates, test::plainGateScreens());
    gate.resize(800, 500);
    gate.show();
    // Counts the notice bars anywhere below the gate at the moment of the call, so a bar left from
    // an earlier version is counted too.
    auto bars = [&] { return gate.findChildren<NoticeBar*>().size(); };
    updates.reach(UpdateService::Status::checking, {});
    EXPECT_EQ(bars(), 0);
    updates.reach(UpdateService::Status::readyToInstall, QStringLiteral("1.2.0"));
    // The same status and version again must add no second bar. The next check is an ASSERT
    // because front() below needs a list that is not empty.
    updates.reach(UpdateService::Status::readyToInstall, QStringLiteral("1.2.0"));
    ASSERT_EQ(bars(), 1);
    EXPECT_EQ(gate.findChildren<NoticeBar*>().front()->title(), QStringLiteral("Update 1.2.0 ready to install"));
    // A new version gets its own bar while the one for 1.2.0 stays, which makes two.
    updates.reach(UpdateService::Status::readyToInstall, QStringLiteral("1.3.0"));
    EXPECT_EQ(bars(), 2);
    EXPECT_EQ(gate.lastAnnouncedUpdate(), QStringLiteral("1.3.0"));
}

TEST(StartGateScreens, TheLockEngagingWhileRunningClosesPagesAndDialogsAboveTheGate)
{
    SwitchLock lock;
    MemoryPreferences settings;
    acceptTerms(settings);
    BoolPreference("onboarding_completed").storeLater(settings, true);
    ScriptedUpdates updates;
    OnboardingCompletedState onboarding(settings);
    GateScreens screens = test::plainGateScreens();
    screens.lockScreen = [](std::function<void()>) { return new QLabel(QStringLiteral("locked")); };
    PageStack pages;
    // On the heap because it is handed to the page stack. The services it refers to are declared
    // before the stack and so are destroyed after it.
    auto* gate = new StartGate(lock, settings, onboarding, updates, screens);
    pages.setFirstPage(gate);
    pages.resize(800, 500);
    pages.show();
    QTRY_COMPARE(gate->currentPage(), GatePage::home);

    // Two pages above the gate make a depth of 3. The second is pushed from the first, so the lock
    // has to close a chain and not just one page.
    ASSERT_TRUE(PageStack::pushFrom(gate->currentScreen(), new QLabel(QStringLiteral("tool"))));
    ASSERT_TRUE(PageStack::pushFrom(pages.topPage(), new QLabel(QStringLiteral("sub-page"))));
    // Parented to the top page, which the lock is about to close. The QPointer allows for the
    // dialog being deleted along with it.
    QPointer<QDialog> dialog = new QDialog(pages.topPage());
    dialog->open();
    ASSERT_EQ(QApplication::activeModalWidget(), dialog.data());

    // Setting the flag sends no signal; the gate learns of the lock when checkAppLock() asks the
    // service.
    lock.set = true;
    gate->checkAppLock();
    QTRY_COMPARE(gate->currentPage(), GatePage::lock);
    // A depth of 1 leaves just the gate. Without this the tool pages would still cover the lock
    // screen.
    QTRY_COMPARE(pages.depth(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(gate->isVisible()) << "the lock screen is what shows";
}

// The whole windowed start over a temporary data folder and an in-memory keyring.
class ShellStart : public ::testing::Test {
protected:
    // The root lives until the test's shell is gone; then it is shut down.
    CompositionRoot* makeRoot(std::unique_ptr<test::InMemorySecureStore> store = nullptr)
    {
        // Taken before the store is moved into the options. It stays null when the caller passes
        // none, even though a default store is made below.
        m_store = store.get();
        CompositionRoot::Options o;
        o.timings.databaseCloseLimit = std::chrono::milliseconds(2000);
        o.timings.exitAfterQuit = std::chrono::milliseconds(50);
        // Runs after the fixture's own limits are set, so a test's value wins: 60 seconds there
        // replaces the 2000 ms above. A test has to assign the callback before calling makeRoot().
        if (m_adjustTimings)
            m_adjustTimings(o.timings);
        db::DatabaseLocations locations;
        locations.appDataDir = m_dataFolder.isEmpty() ? m_dir.path() : m_dir.filePath(m_dataFolder);
        locations.legacyDataDir = m_dir.filePath(QStringLiteral("legacy"));
        o.locations = locations;
        o.secureStore = store ? std::move(store) : std::make_unique<test::InMemorySecureStore>();
        auto settings = std::make_unique<MemoryPreferences>();
        // The options, and then the root, take ownership; this pointer lets a test read and change
        // the settings, and is usable only while that root lives.
        m_settings = settings.get();
        o.settings = std::move(settings);
        // Short waits between attempts, so a test with a failing keyring ends quickly.
        o.keyTimings.attemptTimeout = std::chrono::milliseconds(200);
        o.keyTimings.backoffStep = std::chrono::milliseconds(5);
        // Assigning here would destroy a root still held, without its shutdown. A test that makes
        // several therefore calls dropRoot() in between.
        m_root = std::make_unique<CompositionRoot>(std::move(o));
        return m_root.get();
    }
    void TearDown() override { dropRoot(); }
    void dropRoot()
    {
        // The shutdown is awaited before the root is destroyed. With no root left this does
        // nothing, so a test may call it early and TearDown can call it again.
        if (m_root)
            test::await(m_root->shutdown());
        m_root.reset();
    }
    static GateScreensFor plainScreens()
    {
        return [](CompositionRoot&) { return test::plainGateScreens(); };
    }
    AppShell::Options shellOptions()
    {
        AppShell::Options o;
        // Together with the recording exitProcess this keeps the test program alive when the shell
        // quits, and leaves the exit code to be checked.
        o.endProcessOnQuit = false;
        o.exitProcess = [this](int code) { m_exitCode = code; };
        o.version = QStringLiteral("0.1.0");
        return o;
    }
    static void saveShot(QWidget* w, const char* name)
    {
        // Pictures are written only when PEL_SHOTS_DIR is set; otherwise this does nothing, so
        // normal runs leave no files.
        const QByteArray dir = qgetenv("PEL_SHOTS_DIR");
        if (!dir.isEmpty())
            w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
    }
    // Declared before the root, so it is destroyed after it: members go in reverse order, and the
    // folder must outlast a root that has files in it.
    test::TempDir m_dir;
    // A folder of its own below the temporary one, for a test that starts several programs.
    QString m_dataFolder;
    std::function<void(ShellTimings&)> m_adjustTimings;
    MemoryPreferences* m_settings = nullptr;
    test::InMemorySecureStore* m_store = nullptr;
    std::optional<int> m_exitCode;
    std::unique_ptr<CompositionRoot> m_root;
};

TEST_F(ShellStart, OpensTheMainWindowAtTheSavedGeometryAndClosesThroughTheGuard)
{
    auto root = makeRoot();
    // Both sides are out of range: the width of 5000 is cut to 4096 and the height of 300 is
    // raised to the minimum of 500. Saved before the shell starts, which reads it to place the
    // window.
    saveWindowGeometry(*m_settings, QPointF(40, 30), QSizeF(5000, 300));
    AppShell::Options options = shellOptions();
    int watchdogStarts = 0;
    options.startStallWatchdog = [&] { ++watchdogStarts; };
    AppShell shell(*root, plainScreens(), std::move(options));
    test::await(shell.start());
    ASSERT_NE(shell.mainWindow(), nullptr);
    EXPECT_EQ(shell.recoveryWindow(), nullptr);
    EXPECT_EQ(watchdogStarts, 1);
    MainWindow* window = shell.mainWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(4096, 500));
    EXPECT_EQ(window->minimumSize(), QSize(800, 500));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pelorin"));
    ASSERT_NE(root->database(), nullptr);
    QTRY_VERIFY(shell.firstFrame()->isStarted());
    EXPECT_EQ(shell.rootView()->gate()->currentPage(), GatePage::terms);

    // The glow follows the window's size: at 1280 wide, a height of 720 gives 2.0 and 700 gives
    // 0.0. Going back to 720 also sets the size that is saved on closing.
    window->resize(1280, 720);
    EXPECT_EQ(KitTheme::current().focusGlowFactor(), 2.0);
    window->resize(1280, 700);
    EXPECT_EQ(KitTheme::current().focusGlowFactor(), 0.0);
    window->resize(1280, 720);
    saveShot(window, "pel-main-window.png");

    // A running scan: the dialog names it; "Keep working" leaves the window.
    BackgroundJobEntry scan;
    scan.id = QStringLiteral("index:1");
    scan.title = QStringLiteral("Scanning Films");
    scan.step = QStringLiteral("Reading");
    scan.state = ProcessingState::running;
    // Makes the job known as running, which is what causes the close to ask instead of going
    // through.
    root->processing().upsert(scan);
    QStringList seen;
    QString answer = QStringLiteral("Keep working");
    auto answerDialog = [&] {
        // Armed before close(), because the dialog may run its own event loop and keep the test
        // from going on. The timer fires inside that loop, notes the texts and clicks the button
        // named by answer.
        QTimer::singleShot(50, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            seen.clear();
            for (QLabel* l : modal->findChildren<QLabel*>())
                seen << l->text();
            // Buttons are matched by their visible text. The captured answer is read when the
            // timer fires, so changing the variable changes the click of the next round.
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == answer)
                    b->click();
        });
    };
    answerDialog();
    window->close();
    QTRY_VERIFY(!seen.isEmpty());
    test::drainPendingWork();
    EXPECT_TRUE(seen.contains(QStringLiteral("Something is still running")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Scanning Films — Reading")));
    EXPECT_TRUE(
        seen.contains(QStringLiteral("Closing now stops them. A library scan picks up where it left off next time.")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(shell.closeGuard()->quitConfirmed());
    // The geometry is stored even though the close was called off: 1280 has replaced the 5000
    // saved at the top.
    EXPECT_EQ(NumberPreference("window_w").stored(*m_settings), 1280.0);

    answer = QStringLiteral("Close anyway");
    answerDialog();
    window->close();
    // From here the order matters: the guard confirms, the database closes, then the exit code
    // arrives. The later steps run on the event loop, so they are waited for.
    QTRY_VERIFY(shell.closeGuard()->quitConfirmed());
    QTRY_VERIFY(root->database()->isClosed());
    EXPECT_TRUE(root->jobGate().paused());
    EXPECT_FALSE(window->isVisible());
    QTRY_COMPARE(m_exitCode, std::optional<int>(0));
}

// The window closes with tool pages open over the home: the pages go after
// their stack, the shutdown runs to its end and the database is closed.
TEST_F(ShellStart, ClosingFromEveryPageEndsCleanly)
{
    for (int open = 0; open <= 2; ++open) {
        SCOPED_TRACE(open);
        m_exitCode.reset();
        // A folder for each round, run0 to run2, so a start does not find the database of the
        // round before.
        m_dataFolder = QStringLiteral("run%1").arg(open);
        auto root = makeRoot();
        // makeRoot() creates new, empty settings, so these are stored again in each round, and
        // before the shell starts and the gate reads them.
        acceptTerms(*m_settings);
        BoolPreference("use_online_mode").storeLater(*m_settings, false);
        BoolPreference("onboarding_completed").storeLater(*m_settings, true);
        AppShell shell(*root, plainScreens(), shellOptions());
        test::await(shell.start());
        ASSERT_NE(shell.mainWindow(), nullptr);
        QTRY_COMPARE(shell.rootView()->gate()->currentPage(), GatePage::home);
        PageStack* pages = shell.rootView()->pages();
        for (int i = 0; i < open; ++i) {
            auto* page = new QWidget;
            new QPushButton(QStringLiteral("Back"), page);
            pages->push(page);
        }
        // The gate counts as one page, so two open tool pages give a depth of 3.
        ASSERT_EQ(pages->depth(), open + 1);
        shell.mainWindow()->close();
        QTRY_VERIFY(shell.closeGuard()->quitConfirmed());
        QTRY_VERIFY(root->database()->isClosed());
        QTRY_COMPARE(m_exitCode, std::optional<int>(0));
        // One turn, for what the exit posted, before the root goes.
        QCoreApplication::processEvents();
        // processEvents() may leave deferred deletions in the queue, as Qt ties them to the level
        // of the event loop. They are delivered by hand here, while the root still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dropRoot();
    }
}

// Nothing goes on the network before the user has accepted the terms and
// chosen online or offline mode in the setup: the status document is first
// asked for after both.
TEST_F(ShellStart, TheServiceStatusWaitsForTheTermsAndTheSetup)
{
    auto root = makeRoot();
    AppShell shell(*root, plainScreens(), shellOptions());
    test::await(shell.start());
    StartGate* gate = shell.rootView()->gate();
    QTRY_VERIFY(shell.firstFrame()->isStarted());
    ASSERT_EQ(gate->currentPage(), GatePage::terms);
    // Given time to run first, so that the zero below means the status load is held back and not
    // merely late.
    test::drainPendingWork();
    EXPECT_EQ(root->serviceStatus().loadsStarted(), 0);

    acceptTerms(*m_settings);
    // The settings were changed behind the gate's back, without the accept button, so it is told
    // to look again.
    gate->rebuild();
    QTRY_COMPARE(gate->currentPage(), GatePage::onboarding);
    test::drainPendingWork();
    EXPECT_EQ(root->serviceStatus().loadsStarted(), 0) << "terms accepted, mode not chosen yet";

    // Offline chosen: the client is asked and answers from what it has.
    BoolPreference("use_online_mode").storeLater(*m_settings, false);
    BoolPreference("onboarding_completed").storeLater(*m_settings, true);
    // Without this the holder would keep its earlier answer and the gate would stay on the setup.
    root->onboardingCompleted().invalidate();
    gate->rebuild();
    QTRY_COMPARE(gate->currentPage(), GatePage::home);
    QTRY_COMPARE(root->serviceStatus().loadsStarted(), 1);
}

TEST_F(ShellStart, TheBuiltInRenameProfilesAreStoredOnceTheDatabaseExists)
{
    auto root = makeRoot();
    AppShell shell(*root, plainScreens(), shellOptions());
    test::await(shell.start());
    ASSERT_NE(root->open(), nullptr);
    // The seeding runs as tracked work after the start has returned, so the table is read only
    // once that work is idle.
    ASSERT_TRUE(test::await(root->trackedWork().idleWithin(std::chrono::seconds(10))));

    // A repository of the test's own over the same database, so the rows are read from the table
    // and not through the store that the root hands out.
    DatabaseRenameProfileRepository table(*root->database());
    const QList<RenameProfile> stored = test::await(table.selectAll());
    QStringList storedNames;
    for (const RenameProfile& p : stored) {
        EXPECT_TRUE(p.isBuiltIn) << p.name.toStdString();
        storedNames << p.name;
    }
    QStringList builtIn;
    for (const RenameProfile& p : builtInRenameProfiles())
        builtIn << p.name;
    // Comparing whole lists also catches a profile stored twice or in another order.
    EXPECT_EQ(storedNames, builtIn);
    // The store handed on is the one over this database.
    EXPECT_FALSE(test::await(root->open()->naming().renameProfiles().store().hasUserProfiles()));
}

// The seeding opens the database at once; ending the program right after the
// start must wait for it instead of closing under it.
TEST_F(ShellStart, ClosingRightAfterTheStartWaitsForTheSeedingAndLeavesNoWorker)
{
    // The wait is what is tested, not its limit: a loaded machine may take
    // seconds to seed.
    m_adjustTimings = [](ShellTimings& t) { t.databaseCloseLimit = std::chrono::seconds(60); };
    auto root = makeRoot();
    {
        // The shell lives only in this block. Its end must not take the seeding with it, which may
        // still be running when the close begins.
        AppShell shell(*root, plainScreens(), shellOptions());
        test::await(shell.start());
    }
    // Holding a share keeps the database object alive after the root has let go of it, so its
    // state and change hub can still be asked.
    std::shared_ptr<db::AppDatabase> database = root->database();
    test::await(root->closeDatabase());
    // Nothing tracked may still run once closeDatabase() has returned; work left over would be
    // using a closed database.
    EXPECT_EQ(root->trackedWork().running(), 0);
    EXPECT_TRUE(database->isClosed());
    EXPECT_EQ(db::DatabaseWorker::runningWorkersOf(database->changeHub().get()), 0);
    // Nothing started after the close.
    EXPECT_FALSE(root->trackedWork().start([]() -> QCoro::Task<> { co_return; }));
    // Dropped before TearDown, so that what is still queued runs with the root already gone and a
    // late use of it would show up here.
    dropRoot();
    test::drainPendingWork();
}

// The first frame starts the storage-health timers; the check reads the
// library folders of the program's database.
TEST_F(ShellStart, TheFirstFrameRunsTheStorageCheckOverTheDatabase)
{
    // The first check comes after 20 ms and may run before the folder is stored; the repeat each
    // 100 ms picks it up then.
    m_adjustTimings = [](ShellTimings& t) {
        t.storageFirstCheck = std::chrono::milliseconds(20);
        t.storageCheckEvery = std::chrono::milliseconds(100);
    };
    auto root = makeRoot();
    AppShell shell(*root, plainScreens(), shellOptions());
    test::await(shell.start());
    db::LibraryRoot gone;
    // A path in the temporary folder that is not created, so it looks like a drive that has been
    // taken away.
    gone.path = m_dir.filePath(QStringLiteral("unplugged drive"));
    gone.type = QStringLiteral("Movies");
    test::await(root->database()->upsertLibraryRoot(gone));
    QTRY_VERIFY(shell.firstFrame()->isStarted());
    // Several steps have to pass first, the timer, the database read and the look at the folder,
    // so this wait gets 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(root->storageHealth().unreachableRootFor(gone.path).has_value(), 10000);
}

TEST_F(ShellStart, AKeyringFailureOpensOnlyTheRecoveryWindowAndStartFreshGoesOn)
{
    auto store = std::make_unique<test::InMemorySecureStore>();
    // Has to be set before the root is made, since the key is asked for during the start. The
    // store then moves into the root, and m_store is used to lift the failure later.
    store->failWith(QStringLiteral("app_db_key"), SecureResult::Status::Error);
    // A database file with known bytes, so the test can tell later whether the old file was moved
    // aside whole or written over.
    const QString db = m_dir.write(QStringLiteral("pelorin.sqlite"), QByteArray(4096, '\x5a'));
    auto root = makeRoot(std::move(store));
    AppShell shell(*root, plainScreens(), shellOptions());
    test::await(shell.start());
    DatabaseRecoveryScreen* recovery = shell.recoveryWindow();
    ASSERT_NE(recovery, nullptr);
    EXPECT_EQ(shell.mainWindow(), nullptr);
    EXPECT_EQ(root->database(), nullptr);
    // A start that ends in recovery must leave the settings untouched, since no main window came
    // up whose geometry could be saved.
    EXPECT_TRUE(m_settings->values.isEmpty());
    // Its size, as far as the test screen has room for it.
    EXPECT_EQ(recovery->size(),
              QSize(1000, 700).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
    EXPECT_EQ(recovery->windowTitle(), QStringLiteral("Pelorin"));
    EXPECT_EQ(recovery->titleText(), QStringLiteral("PEL couldn't use your keyring"));
    saveShot(recovery, "pel-recovery-window.png");

    // A retry with the keyring still failing stays here.
    test::await(recovery->retry());
    EXPECT_EQ(recovery->notice(), QStringLiteral("Still couldn't unlock the database."));
    EXPECT_EQ(shell.mainWindow(), nullptr);

    // The keyring answers again; the old file is set aside and a new start made.
    m_store->clearFailures();

    // The question opens while startFresh() is being awaited, so the click is scheduled
    // beforehand; otherwise nobody would answer it.
    QTimer::singleShot(50, [] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("Start fresh"))
                b->click();
    });
    test::await(recovery->startFresh());
    // The old bytes are set aside; a file at the old name is the new database.
    QFile old(db + QStringLiteral(".bak"));
    // An ASSERT because the bytes compared next come from this file: without a backup the
    // comparison would say nothing.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray(4096, '\x5a'));
    QFile fresh(db);
    // The new database may not have a file on disk yet. If it has one, its first 16 bytes must
    // differ from the old filling.
    if (fresh.open(QIODevice::ReadOnly)) {
        EXPECT_NE(fresh.read(16), QByteArray(16, '\x5a'));
    }
    ASSERT_NE(shell.mainWindow(), nullptr);
    EXPECT_TRUE(shell.mainWindow()->isVisible());
    EXPECT_EQ(shell.recoveryWindow(), nullptr);
}

TEST(WindowSetUp, ACentredWindowFitsAScreenSmallerThanItsSizeAndKeepsItsMinimum)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    struct Case {
        QSize wanted;
        QSize expected;
    };
    // The minimum is itself limited to the screen: 1920x1080 gives 800x500, but 640x480 gives
    // 640x480. Otherwise the minimum could not fit on a small test screen.
    const QSize minimum(std::min(available.width(), 800), std::min(available.height(), 500));
    // Three sizes: one larger than the screen is cut to it, one just above the minimum is kept as
    // far as the screen allows, and 100x100 is raised to the minimum.
    for (const Case& c : {Case{available.size() + QSize(480, 220), available.size()},
                          Case{QSize(minimum.width() + 10, minimum.height() + 10),
                               QSize(minimum.width() + 10, minimum.height() + 10).boundedTo(available.size())},
                          Case{QSize(100, 100), minimum}}) {
        QWidget window;
        WindowOptions options;
        options.size = QSizeF(c.wanted);
        options.minimumSize = QSizeF(minimum);
        setUpWindow(&window, options, {});
        EXPECT_EQ(window.size(), c.expected) << c.wanted.width() << "x" << c.wanted.height();
        // Checks the position along with the size: a window of the right size could still hang
        // over an edge of the screen.
        EXPECT_TRUE(available.contains(QRect(window.pos(), window.size()))) << c.wanted.width();
    }
}

}  // namespace
}  // namespace pel::app

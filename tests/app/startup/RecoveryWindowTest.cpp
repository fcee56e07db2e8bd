// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/DatabaseRecoveryScreen.h"
#include "core/log/Log.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "database/sqlite/DbErrors.h"
#include "database/access/Preflight.h"
#include "tests/app/startup/ProgramEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// These tests drive the recovery screen with scripted actions in place of the real database check,
// main start, file move and confirmation question. A test fills a Script, hands its actions to a
// DatabaseRecoveryScreen, triggers a retry or a fresh start, then compares the call counters with
// the texts and button states on the screen. The screen calls back into the Script, so the Script
// has to outlive it. The later tests leave the screen aside: one checks the file move on a
// temporary folder, and the last two start the built program as a child process and judge its
// output, exit code and files.
std::exception_ptr keyringFailure()
{
    return std::make_exception_ptr(DbKeyUnavailableException(QStringLiteral("the keyring is locked")));
}

// Scripted outcomes of the recovery actions.
struct Script {
    // A null pointer lets the action succeed. A set one is rethrown on each call, so a retry fails
    // again in the same way.
    std::exception_ptr preflightFailure;
    std::exception_ptr mainFailure;
    bool confirm = true;
    // This is the path the sideline action reports as the new place of the old file; the fresh
    // start writes it to the log.
    std::optional<QString> sidelined = QStringLiteral("/data/pelorin.sqlite.bak");
    // Calls are counted before a scripted failure is thrown, so a failed attempt counts too.
    int preflights = 0, mains = 0, sidelines = 0, confirms = 0;

    // The lambdas capture this, so the Script must neither move nor die while a screen holds them.
    // They read the fields when called, which lets a test change an outcome between two attempts
    // on the same screen.
    RecoveryActions actions()
    {
        RecoveryActions a;
        // An exception thrown in a coroutine body is kept in the task and surfaces where the task
        // is awaited, not at the call.
        a.preflight = [this]() -> QCoro::Task<> {
            ++preflights;
            if (preflightFailure)
                std::rethrow_exception(preflightFailure);
            // The co_return is what makes this lambda a coroutine; without it there would be a
            // plain function that returns no task.
            co_return;
        };
        a.runMainApp = [this]() -> QCoro::Task<> {
            ++mains;
            if (mainFailure)
                std::rethrow_exception(mainFailure);
            co_return;
        };
        a.sideline = [this] {
            ++sidelines;
            return sidelined;
        };
        a.confirmStartFresh = [this](QWidget*) -> QCoro::Task<bool> {
            ++confirms;
            const bool yes = confirm;
            co_return yes;
        };
        return a;
    }
};

TEST(RecoveryWindow, ShowsTheTextsOfTheFailure)
{
    Script script;
    DatabaseRecoveryScreen screen(keyringFailure(), script.actions());
    screen.resize(1000, 700);
    // A child widget counts as visible only once its window is shown, so without this the check
    // for the opened panel below would fail.
    screen.show();
    EXPECT_EQ(screen.titleText(), QStringLiteral("PEL couldn't use your keyring"));
    EXPECT_TRUE(screen.messageText().endsWith(QStringLiteral("then press Try again. Nothing has been changed.")));
    EXPECT_EQ(screen.detailsText(), QStringLiteral("Details: DbKeyUnavailableException: the keyring is locked"));
    EXPECT_EQ(screen.retryButton()->text(), QStringLiteral("Try again"));
    EXPECT_EQ(screen.startFreshButton()->text(), QStringLiteral("Start fresh (keeps the old file as .bak)"));
    EXPECT_FALSE(screen.notice().has_value());

    // "Advanced" starts closed and opens on a click.
    EXPECT_FALSE(screen.advancedPanel()->isVisible());
    QTest::mouseClick(screen.advancedToggle(), Qt::LeftButton);
    EXPECT_TRUE(screen.advancedPanel()->isVisible());

    // The search also reaches nested labels. The list comparison below is exact, so each expected
    // string must be the full text of one label.
    const QList<QLabel*> labels = screen.findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : labels)
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Have a backup?")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "If you exported a backup from PEL before, choose \"Start fresh\" below, then restore it from Settings once "
        "the app opens.")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Start over with an empty library. The current database file is kept as a .bak file next to the new one and "
        "is never deleted.")));
}

TEST(RecoveryWindow, RetryThatFailsAgainSaysWhy)
{
    struct Case {
        std::exception_ptr first, again;
        QString title, notice;
    };
    // The last case starts with a keyring failure and then fails the retry with a preflight one.
    // Its expected title belongs to the second failure, which shows that the screen describes the
    // newest one.
    const Case cases[] = {
        {keyringFailure(), keyringFailure(), QStringLiteral("PEL couldn't use your keyring"),
         QStringLiteral("Still couldn't unlock the database.")},
        {std::make_exception_ptr(std::runtime_error("odd")), std::make_exception_ptr(std::runtime_error("odd")),
         QStringLiteral("Your database couldn't be opened"), QStringLiteral("Still couldn't open the database.")},
        {keyringFailure(),
         std::make_exception_ptr(DbPreflightFailure(QStringLiteral("open-failed"), QStringLiteral("bad key"), {})),
         QStringLiteral("Your database couldn't be unlocked"), QStringLiteral("Still couldn't unlock the database.")},
    };
    // A new Script and screen for each case start the counters at zero.
    for (const Case& c : cases) {
        Script script;
        script.preflightFailure = c.again;
        DatabaseRecoveryScreen screen(c.first, script.actions());
        QTest::mouseClick(screen.retryButton(), Qt::LeftButton);
        // The click does not hand back a task to await, so the test lets the event loop run until
        // the screen is idle.
        QTRY_VERIFY(!screen.isBusy());
        EXPECT_EQ(script.preflights, 1);
        // A failed preflight must end the retry before the main start.
        EXPECT_EQ(script.mains, 0);
        EXPECT_EQ(screen.titleText(), c.title);
        EXPECT_EQ(screen.notice(), c.notice);
        EXPECT_TRUE(screen.retryButton()->isEnabled());
        EXPECT_TRUE(screen.startFreshButton()->isEnabled());
    }
}

TEST(RecoveryWindow, RetryThatPassesRunsTheMainStart)
{
    Script script;
    DatabaseRecoveryScreen screen(keyringFailure(), script.actions());
    test::await(screen.retry());
    EXPECT_EQ(script.preflights, 1);
    EXPECT_EQ(script.mains, 1);
    EXPECT_FALSE(screen.notice().has_value());
}

TEST(RecoveryWindow, StartFreshAsksFirstAndCancelChangesNothing)
{
    Script script;
    script.confirm = false;
    DatabaseRecoveryScreen screen(keyringFailure(), script.actions());
    test::await(screen.startFresh());
    EXPECT_EQ(script.confirms, 1);
    // A declined question ends the attempt before the file is moved and before any preflight.
    EXPECT_EQ(script.sidelines, 0);
    EXPECT_EQ(script.preflights, 0);
    EXPECT_TRUE(screen.retryButton()->isEnabled());
    EXPECT_TRUE(screen.startFreshButton()->isEnabled());

    // The same screen gets a second attempt. The counters carry on from the first, so a sideline
    // count of 1 belongs to this confirmed attempt alone.
    script.confirm = true;
    LogCapture log;
    test::await(screen.startFresh());
    EXPECT_EQ(script.sidelines, 1);
    EXPECT_EQ(script.preflights, 1);
    EXPECT_EQ(script.mains, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[db-recovery] fresh start; old DB kept at /data/pelorin.sqlite.bak")));
}

TEST(RecoveryWindow, StartFreshThatFailsShowsTheNotice)
{
    Script script;
    // The question is confirmed and the file move reports a path, so the failure comes from the
    // preflight that follows.
    script.preflightFailure = std::make_exception_ptr(std::runtime_error("still broken"));
    DatabaseRecoveryScreen screen(keyringFailure(), script.actions());
    test::await(screen.startFresh());
    EXPECT_EQ(screen.notice(), QStringLiteral("Starting fresh failed — nothing was changed."));
    // The details now come from the new failure. A plain runtime_error shows its text without a
    // type name, unlike the keyring failure.
    EXPECT_EQ(screen.detailsText(), QStringLiteral("Details: still broken"));
    EXPECT_FALSE(screen.isBusy());
}

// Pixels of the button where red clearly leads: its text while enabled.
int reddishPixels(QWidget* w)
{
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 0 or 1. A pixel of red 200, green 150, blue 155 counts, since
            // 200 is above 190 and 195; a grey of 120 in all three does not, since 120 is not
            // above 160.
            n += c.red() > c.green() + 40 && c.red() > c.blue() + 40;
        }
    return n;
}

TEST(RecoveryWindow, StartFreshIsRedOnlyWhileItCanBePressed)
{
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        KitTheme::current().apply(buildAppPalette({}, brightness), effectiveAccentSwatch({}));
        // The replaced preflight waits for this timer, which keeps the screen busy for as long as
        // the test needs. It is declared before the actions and the screen because the lambda
        // refers to it.
        QTimer release;
        release.setSingleShot(true);
        Script script;
        script.mainFailure = keyringFailure();  // so that the screen comes back idle
        RecoveryActions actions = script.actions();
        // Only the preflight is replaced, and this one always succeeds, so the retry goes on to
        // the scripted main start, which fails.
        actions.preflight = [&release]() -> QCoro::Task<> { co_await qCoro(&release, &QTimer::timeout); };
        DatabaseRecoveryScreen screen(keyringFailure(), actions);
        screen.resize(1000, 700);
        screen.show();
        QTest::mouseClick(screen.advancedToggle(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        // This first count proves that red can be found at all, so the zero expected while busy
        // means something.
        EXPECT_GT(reddishPixels(screen.startFreshButton()), 0);

        // A QCoro task starts running at the call and returns at its first wait, so the screen is
        // already busy on the next line.
        QCoro::Task<> running = screen.retry();
        ASSERT_TRUE(screen.isBusy());
        EXPECT_FALSE(screen.startFreshButton()->isEnabled());
        EXPECT_EQ(reddishPixels(screen.startFreshButton()), 0);
        // The timer starts only now, when the preflight is already waiting; a timeout before that
        // would be missed and the wait would not end.
        release.start(0);
        test::await(std::move(running));
        EXPECT_GT(reddishPixels(screen.startFreshButton()), 0);
    }
}

TEST(RecoveryWindow, ConfirmationDialogHasItsTitleAndButtons)
{
    // The task is kept and not awaited yet, because it finishes only after the dialog has been
    // answered further down.
    QCoro::Task<bool> asked = DatabaseRecoveryScreen::askStartFresh(nullptr);
    QWidget* modal = nullptr;
    // The dialog is looked up as the active modal widget, since the call hands back only the task.
    QTRY_VERIFY((modal = QApplication::activeModalWidget()) != nullptr);
    QStringList texts;
    for (auto* b : modal->findChildren<QPushButton*>())
        if (b->isVisible())
            texts << b->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Cancel")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Start fresh")));
    for (auto* b : modal->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Cancel"))
            b->click();
    // Cancel must arrive as false, the answer on which a fresh start touches nothing.
    EXPECT_FALSE(test::await(std::move(asked)));
}

TEST(RecoveryWindow, SidelineKeepsAnEarlierBakAndMovesTheSideFiles)
{
    test::TempDir dir;
    db::DatabaseLocations locations;
    locations.appDataDir = dir.path();
    const db::DatabaseFiles files(locations);
    const QString db = dir.write(QStringLiteral("pelorin.sqlite"), "new");
    dir.write(QStringLiteral("pelorin.sqlite-wal"), "wal");
    // With the plain .bak name taken, the move has to choose a longer one that starts with .bak-
    // and leave this file alone.
    dir.write(QStringLiteral("pelorin.sqlite.bak"), "older");
    const auto moved = db::sidelineDatabase(files);
    ASSERT_TRUE(moved.has_value());
    EXPECT_TRUE(moved->startsWith(db + QStringLiteral(".bak-")));
    EXPECT_FALSE(QFile::exists(db));
    // The side file follows the new name: pelorin.sqlite-wal ends up as the moved path plus -wal,
    // so it still matches its database.
    EXPECT_TRUE(QFile::exists(*moved + QStringLiteral("-wal")));
    QFile older(db + QStringLiteral(".bak"));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "older");

    // A folder without a database has nothing to move, and the result is then empty.
    test::TempDir empty;
    db::DatabaseLocations none;
    none.appDataDir = empty.path();
    EXPECT_FALSE(db::sidelineDatabase(db::DatabaseFiles(none)).has_value());
}

// The real program, without a keyring to answer: the recovery window comes
// up and nothing of the main start runs.
TEST(ProgramStart, WithoutAKeyringTheRecoveryWindowOpens)
{
    test::TempDir home;
    QProcess app;
    app.setProcessEnvironment(test_env::programWithoutKeyring(home));
    // One stream carries both output channels, so it does not matter to which of them the program
    // writes its log.
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(PEL_APP_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray out;
    const QByteArray marker = "=== DB pre-flight failed — showing recovery surface ===";
    // The wait ends after at most 300 rounds of 100 ms, about 30 seconds. The search runs over all
    // the output so far because the marker may be split between two reads.
    for (int i = 0; i < 300 && !out.contains(marker); ++i) {
        app.waitForReadyRead(100);
        out += app.readAll();
    }
    // Give a wrongly started main half time to show itself.
    app.waitForReadyRead(500);
    out += app.readAll();
    // A termination signal ends it with 128 + the signal number.
    app.terminate();
    const bool ended = app.waitForFinished(5000);
    out += app.readAll();
    // The program is killed before the checks, so a failed expectation leaves no process behind.
    if (!ended)
        app.kill();
    EXPECT_TRUE(ended);
    // A process that dies from the signal itself is reported as CrashExit, so this shows that the
    // program handled it and left by itself with 143.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 128 + 15);
    EXPECT_TRUE(out.contains("ChildProcesses: SIGTERM")) << out.toStdString();
    EXPECT_TRUE(out.contains(marker)) << out.toStdString();
    EXPECT_TRUE(out.contains("DbKeyUnavailableException")) << out.toStdString();
    EXPECT_FALSE(out.contains("TelemetryService")) << out.toStdString();
    // The data folder must hold no database file, as creating one would belong to a start that got
    // past the keyring.
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("data"))).exists(QStringLiteral("Pelorin/pelorin.sqlite")));
}

// The probe switch runs the probe and nothing else: no window, no data folder.
TEST(ProgramStart, TheProbeSwitchRunsOnlyTheProbe)
{
    test::TempDir home;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // Unlike the test above, this one sets no offscreen platform either, so the probe has to
    // answer without that help.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(PEL_APP_BINARY), {QStringLiteral("--pel-probe-whisper=nonesuch")});
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitCode(), 3);
    EXPECT_TRUE(app.readAll().startsWith("probe: "));
    // The data and config folders would both lie inside home, so one listing covers them.
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

}  // namespace
}  // namespace pel::app

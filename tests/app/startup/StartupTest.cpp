// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ProgramStartupServices.h"
#include "app/startup/DatabaseFailure.h"
#include "app/startup/PendingFactoryReset.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "app/startup/StartupOptions.h"
#include "app/startup/WindowGeometry.h"
#include "core/log/Log.h"
#include "database/sqlite/DbErrors.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace pel::app {
namespace {

// These tests cover the decisions taken around program start: which library path child programs
// see, where the main window opens, how a database failure is worded, and whether an interrupted
// factory reset is finished. They call the functions directly, with preferences in memory,
// temporary folders and a recording sweep, and open no window. This fixture guards the first
// group, which changes the environment of the whole test process: it saves LD_LIBRARY_PATH, puts
// it back afterwards, and resets AppImageEnvironment on both sides because that remembers having
// run.
class HostLibraryPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer belongs to the environment and may become invalid with the next setenv, so
        // the text is copied at once.
        const char* saved = std::getenv("LD_LIBRARY_PATH");
        m_saved = saved ? std::optional<std::string>(saved) : std::nullopt;
        // An earlier test may have used up the one call that counts.
        AppImageEnvironment::resetForTests();
    }
    void TearDown() override
    {
        // An unset variable is removed again and not set to an empty text, which would be a
        // different state.
        if (m_saved)
            ::setenv("LD_LIBRARY_PATH", m_saved->c_str(), 1);
        else
            ::unsetenv("LD_LIBRARY_PATH");
        ::unsetenv("PEL_HOST_LD_LIBRARY_PATH");
        AppImageEnvironment::resetForTests();
    }
    // Gives nullopt for an unset variable and an empty string for one set to nothing, so the tests
    // can tell the two apart.
    static std::optional<std::string> current()
    {
        const char* v = std::getenv("LD_LIBRARY_PATH");
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::optional<std::string> m_saved;
};

TEST_F(HostLibraryPath, SetValueReplacesAndOnlyTheFirstCallCounts)
{
    ::setenv("LD_LIBRARY_PATH", "/appimage/lib", 1);
    ::setenv("PEL_HOST_LD_LIBRARY_PATH", "/usr/lib/host", 1);
    AppImageEnvironment::restoreHostLibraryPath();
    EXPECT_EQ(current(), "/usr/lib/host");
    ::setenv("PEL_HOST_LD_LIBRARY_PATH", "/other", 1);
    // The host value has changed, but this second call must do nothing, so the path from the first
    // call stays.
    AppImageEnvironment::restoreHostLibraryPath();
    EXPECT_EQ(current(), "/usr/lib/host");
}

TEST_F(HostLibraryPath, EmptyValueRemovesAndUnsetLeavesAlone)
{
    ::setenv("LD_LIBRARY_PATH", "/appimage/lib", 1);
    ::unsetenv("PEL_HOST_LD_LIBRARY_PATH");
    AppImageEnvironment::restoreHostLibraryPath();
    EXPECT_EQ(current(), "/appimage/lib");

    // The reset makes the next call count as a first one again, now with the host value set but
    // empty.
    AppImageEnvironment::resetForTests();
    ::setenv("PEL_HOST_LD_LIBRARY_PATH", "", 1);
    AppImageEnvironment::restoreHostLibraryPath();
    EXPECT_EQ(current(), std::nullopt);
}

TEST(MainWindowGeometry, SizeIsClampedAndPositionAcceptedOnlyOnScreen)
{
    // Comparisons with NaN are false, so a saved NaN needs a case of its own to show that it is
    // not taken as a position.
    const double nan = std::nan("");
    struct Case {
        SavedGeometry saved;
        QSizeF size;
        std::optional<QPointF> position;
    };
    // The saved values are x, y, width and height. Size is held to limits: 5000 by 300 becomes
    // 4096 by 500, and 200 by 100 becomes 800 by 500. A position needs x above 100 minus the width
    // and below 8000, and y above -50 and below 4000. With width 1280 the left limit is -1180, so
    // -1000 passes and -1180 itself does not. A refused position leaves the size as it is.
    const Case cases[] = {
        {{}, {1280, 720}, std::nullopt},
        {{std::nullopt, 10.0, 900.0, 600.0}, {900, 600}, std::nullopt},  // no x: size kept, centred
        {{100.0, 100.0, 5000.0, 300.0}, {4096, 500}, QPointF(100, 100)},
        {{100.0, 100.0, 200.0, 100.0}, {800, 500}, QPointF(100, 100)},
        {{-1000.0, 0.0, 1280.0, 720.0}, {1280, 720}, QPointF(-1000, 0)},
        {{-1200.0, 0.0, 1280.0, 720.0}, {1280, 720}, std::nullopt},  // not above 100 - 1280
        {{-1180.0, 0.0, 1280.0, 720.0}, {1280, 720}, std::nullopt},  // strict
        {{8000.0, 0.0, 1280.0, 720.0}, {1280, 720}, std::nullopt},
        {{7999.0, 3999.0, 1280.0, 720.0}, {1280, 720}, QPointF(7999, 3999)},
        {{0.0, -50.0, 1280.0, 720.0}, {1280, 720}, std::nullopt},
        {{0.0, -49.0, 1280.0, 720.0}, {1280, 720}, QPointF(0, -49)},
        {{0.0, 4000.0, 1280.0, 720.0}, {1280, 720}, std::nullopt},
        {{nan, 10.0, 1280.0, 720.0}, {1280, 720}, std::nullopt},
        {{10.0, 10.0, 1280.0, std::nullopt}, {1280, 720}, QPointF(10, 10)},
    };
    int i = 0;
    for (const Case& c : cases) {
        const WindowOptions o = mainWindowOptions(c.saved);
        EXPECT_EQ(o.size, c.size) << "case " << i;
        EXPECT_EQ(o.position, c.position) << "case " << i;
        // Centring is the exact opposite of having a position, so the window always has one of the
        // two.
        EXPECT_EQ(o.centre, !c.position.has_value()) << "case " << i;
        // The smallest size allowed to the user equals the lower limits used for saved sizes.
        EXPECT_EQ(o.minimumSize, QSizeF(800, 500));
        EXPECT_EQ(o.title, QStringLiteral("Pelorin"));
        ++i;
    }
    // The recovery window takes no saved geometry: its size is fixed and it is centred.
    const WindowOptions recovery = recoveryWindowOptions();
    EXPECT_EQ(recovery.size, QSizeF(1000, 700));
    EXPECT_TRUE(recovery.centre);
}

TEST(MainWindowGeometry, SavedValuesRoundTripAndTextIsNotANumber)
{
    MemoryPreferences settings;
    saveWindowGeometry(settings, QPointF(-20, 40), QSizeF(1000, 650));
    const SavedGeometry g = readSavedGeometry(settings);
    EXPECT_EQ(g.x, -20.0);
    EXPECT_EQ(g.y, 40.0);
    EXPECT_EQ(g.w, 1000.0);
    EXPECT_EQ(g.h, 650.0);
    // This overwrites the saved number under the same key with a text. Even a text that looks like
    // a number is read as missing, not converted.
    TextPreference("window_x").storeLater(settings, QStringLiteral("12"));
    EXPECT_EQ(readSavedGeometry(settings).x, std::nullopt);
    // The saved y of 40 is still there, but a position needs both values, so it is dropped as a
    // whole.
    EXPECT_EQ(mainWindowOptions(readSavedGeometry(settings)).position, std::nullopt);
}

TEST(DatabaseFailureText, EachFailureKindHasItsTitleAndUnlockFlag)
{
    struct Case {
        std::exception_ptr failure;
        QString title;
        bool unlock;
        QString details;
    };
    // A preflight failure counts as an unlock problem for the codes migration-failed and
    // open-failed; with another code it gets the general title, as does an ordinary exception. The
    // details put the code in brackets, then the message and the cause, while an ordinary
    // exception gives only its own text.
    const Case cases[] = {
        {std::make_exception_ptr(DbKeyUnavailableException(QStringLiteral("locked"))),
         QStringLiteral("PEL couldn't use your keyring"), true, QStringLiteral("DbKeyUnavailableException: locked")},
        {std::make_exception_ptr(
             DbPreflightFailure(QStringLiteral("migration-failed"), QStringLiteral("m"), QStringLiteral("c"))),
         QStringLiteral("Your database couldn't be unlocked"), true,
         QStringLiteral("DbPreflightFailure(migration-failed): m — c")},
        {std::make_exception_ptr(
             DbPreflightFailure(QStringLiteral("open-failed"), QStringLiteral("m"), QStringLiteral("c"))),
         QStringLiteral("Your database couldn't be unlocked"), true,
         QStringLiteral("DbPreflightFailure(open-failed): m — c")},
        {std::make_exception_ptr(DbPreflightFailure(QStringLiteral("other"), QStringLiteral("m"), QStringLiteral("c"))),
         QStringLiteral("Your database couldn't be opened"), false, QStringLiteral("DbPreflightFailure(other): m — c")},
        {std::make_exception_ptr(std::runtime_error("disk gone")), QStringLiteral("Your database couldn't be opened"),
         false, QStringLiteral("disk gone")},
    };
    for (const Case& c : cases) {
        const DatabaseFailureDescription d = describeDatabaseFailure(c.failure);
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.unlockProblem, c.unlock);
        // The wording is left open here; only the keyring message has its beginning checked below.
        EXPECT_FALSE(d.message.isEmpty());
        EXPECT_EQ(databaseFailureText(c.failure), c.details);
    }
    EXPECT_TRUE(describeDatabaseFailure(std::make_exception_ptr(DbKeyUnavailableException(QStringLiteral("x"))))
                    .message.startsWith(QStringLiteral("PEL keeps the key to its database in your desktop's keyring")));
}

// Stands in for the real sweep: it deletes nothing and notes the folder and kind it was asked for.
struct RecordingReset {
    // The folder is taken by value so that the coroutine owns it for as long as it runs.
    QCoro::Task<> sweep(QString folder, ResetKind kind)
    {
        // The call is noted before the scripted failure, so a failed sweep still shows up in the
        // list.
        sweeps.push_back({folder, kind});
        if (fail)
            throw std::runtime_error("sweep failed");
        co_return;
    }
    // The returned function points back to this object, which must therefore outlive its use.
    auto sweeper()
    {
        return [this](QString folder, ResetKind kind) { return sweep(std::move(folder), kind); };
    }
    QList<QPair<QString, ResetKind>> sweeps;
    bool fail = false;
};

// The kind is found on a line of its own, with either line ending, and need not follow a time. An
// unknown kind or none at all means factory, the match is case-sensitive, and a line that does not
// fit does not end the search, as the case with two kind lines shows.
TEST(PendingFactoryReset, KindComesFromTheKindLineElseFactory)
{
    EXPECT_EQ(resetKindFromMarker(QStringLiteral("2026-01-01T00:00:00Z\nkind: wrongAttempts\n")),
              ResetKind::wrongAttempts);
    EXPECT_EQ(resetKindFromMarker(QStringLiteral("2026\r\nkind: wrongAttempts\r\n")), ResetKind::wrongAttempts);
    EXPECT_EQ(resetKindFromMarker(QStringLiteral("2026\nkind: somethingElse\n")), ResetKind::factory);
    EXPECT_EQ(resetKindFromMarker(QStringLiteral("2026\n")), ResetKind::factory);
    EXPECT_EQ(resetKindFromMarker(QStringLiteral("kind: wrong-Attempts\nkind: wrongAttempts")),
              ResetKind::wrongAttempts);
    EXPECT_EQ(resetKindFromMarker(QStringLiteral("Kind: wrongAttempts")), ResetKind::factory);
}

TEST(PendingFactoryReset, FinishesTheResetAndLeavesTheNoticeAfterWrongAttempts)
{
    test::TempDir dir;
    const QString marker =
        dir.write(QStringLiteral("factory_reset.pending"), "2026-05-01T10:00:00Z\nkind: wrongAttempts\n");
    RecordingReset reset;
    MemoryPreferences settings;
    LogCapture log;
    EXPECT_TRUE(test::await(finishPendingFactoryReset(dir.path(), reset.sweeper(), settings)));
    ASSERT_EQ(reset.sweeps.size(), 1);
    EXPECT_EQ(reset.sweeps[0].second, ResetKind::wrongAttempts);
    // The recording sweep removes no files, so the marker can only have been deleted by
    // finishPendingFactoryReset itself.
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(TextPreference("pel_erased_after_wrong_attempts").stored(settings).has_value());
    // The log quotes the marker without its last line break but keeps the one in the middle, then
    // adds the kind that was read.
    EXPECT_TRUE(log.contains(QStringLiteral(
        "FactoryResetService: finishing the reset the last run started (marker from 2026-05-01T10:00:00Z\nkind: "
        "wrongAttempts, wrongAttempts)")));
    EXPECT_TRUE(log.contains(QStringLiteral("FactoryResetService: reset complete; app data is empty")));

    // Nothing pending: nothing happens.
    EXPECT_FALSE(test::await(finishPendingFactoryReset(dir.path(), reset.sweeper(), settings)));
    // The count is still 1: with the marker gone, the second call ends without a sweep.
    EXPECT_EQ(reset.sweeps.size(), 1);
}

TEST(PendingFactoryReset, AFailedSweepKeepsTheMarkerAndLeavesNoNotice)
{
    test::TempDir dir;
    const QString marker = dir.write(QStringLiteral("factory_reset.pending"), "t\nkind: factory\n");
    RecordingReset reset;
    reset.fail = true;
    MemoryPreferences settings;
    LogCapture log;
    // The result is false here as well as when nothing was pending, so only the marker and the log
    // tell the two apart.
    EXPECT_FALSE(test::await(finishPendingFactoryReset(dir.path(), reset.sweeper(), settings)));
    // The marker has to survive a failure, since it is what lets a later start try the reset
    // again.
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_TRUE(settings.values.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("FactoryResetService: could not finish the pending reset — sweep failed")));
}

}  // namespace
}  // namespace pel::app

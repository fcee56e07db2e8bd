// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "security/lock/PinService.h"
#include "security/reset/FactoryResetService.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace pel;
using namespace pel::security;
using pel::test::await;

namespace {

// Runs FactoryResetService against real files in a temporary folder and an in-memory secure store,
// then checks on disk what went and what stayed. Most tests build a ResetFixture, adjust its env
// first and construct the service from it afterwards. Two tests need a process that dies, so they
// start this same binary again with a gtest filter and pass the folder in an environment variable;
// the parent then inspects what the child left behind. In an ordinary run that variable is absent
// and the two child tests skip themselves.
QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, so a missing marker fails the content checks
    // below instead of stopping the run.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Data folders laid out as a user's: the database and its side files, the
// program's own files, files the reset keeps, and a second data folder.
struct Layout {
    // Keeps only a reference to the folder, so the TempDir has to be declared before the Layout
    // and outlive it.
    explicit Layout(const test::TempDir& dir) : d(dir)
    {
        d.write(QStringLiteral("app/pelorin.sqlite"), QByteArray(100000, 'L'));
        d.write(QStringLiteral("app/pelorin.sqlite-wal"), QByteArray(10, 'W'));
        d.write(QStringLiteral("app/pelorin.sqlite-shm"), QByteArray(10, 'S'));
        // The dated name belongs to the database backup. other.bak on the next line shares only
        // its suffix, so a factory reset that matched every .bak file would be caught.
        d.write(QStringLiteral("app/pelorin.sqlite.20260301T1000.bak"), QByteArray(50, 'B'));
        d.write(QStringLiteral("app/other.bak"), "keep me");
        d.write(QStringLiteral("app/track_record.json"), "{}");
        d.write(QStringLiteral("app/.pel-flat-path-migrated"), "");
        // Together with other.bak and thumbs, this file tells the two kinds of reset apart: a
        // factory reset keeps it, the wrong-attempts erase removes it.
        d.write(QStringLiteral("app/notes.txt"), "unlisted");
        d.write(QStringLiteral("app/thumbs/a.jpg"), "jpg");
        // Has to survive both kinds of reset, unlike the other subfolder, thumbs.
        d.write(QStringLiteral("app/ai/model.bin"), "model");
        d.write(QStringLiteral("app/preferences.json"), "{}");
        d.write(QStringLiteral("app/pelorin.lock"), "1");
        d.write(QStringLiteral("old/pelorin.sqlite"), "legacy");
        // The documents folder mixes program files with the user's own media, so even the wider
        // erase may take only the program's files from it.
        d.write(QStringLiteral("docs/pelorin.sqlite"), "documents copy");
        d.write(QStringLiteral("docs/track_record.json"), "{}");
        d.write(QStringLiteral("docs/movie.mkv"), "media");
        d.write(QStringLiteral("second/pelorin.sqlite"), "second");
        d.write(QStringLiteral("second/stats_cache.json"), "{}");
        d.write(QStringLiteral("second/other.txt"), "unlisted");
    }
    QString path(const QString& rel) const { return d.filePath(rel); }
    // exists() follows links and says no for a link whose target is gone. The second test makes
    // such a leftover link count as still present.
    bool has(const QString& rel) const { return QFileInfo::exists(path(rel)) || QFileInfo(path(rel)).isSymLink(); }
    const test::TempDir& d;
};

// The env points at the store member and its lambdas capture this, so a fixture must stay where it
// was built and outlive the services made from it.
struct ResetFixture {
    explicit ResetFixture(const test::TempDir& dir) : layout(dir)
    {
        env.appDataFolder = dir.filePath(QStringLiteral("app"));
        env.legacyDataFolder = dir.filePath(QStringLiteral("old"));
        env.documentsFolder = dir.filePath(QStringLiteral("docs"));
        const QString second = dir.filePath(QStringLiteral("second"));
        // Captures the path by value, because the constructor's local is gone by the time a reset
        // calls this.
        env.platformDataFolder = [second]() -> std::optional<QString> { return second; };
        env.store = &store;
        // Reads the list when called, not now, which is why indexed can be filled at the end of
        // the constructor.
        env.listSecureKeys = [this] { return indexed; };
        env.clearPreferences = [this]() -> QCoro::Task<> {
            ++prefClears;
            co_return;
        };
        // These two names must survive even the erase that empties the rest of the folder.
        env.keptFileNames = {QStringLiteral("preferences.json"), QStringLiteral("pelorin.lock")};
        // A failed deletion is repeated up to ten times, so a short wait keeps the retry test
        // quick.
        env.deleteRetryWait = std::chrono::milliseconds(1);
        // Four keys are stored but only two are indexed. app_pin_hash and tmdb_api_key can
        // therefore go only if the service knows their names itself, and an empty store afterwards
        // proves that both sources were used.
        for (const char* k : {"app_pin_hash", "tmdb_api_key", "endpoint_secret_7", "server_token_plex"})
            await(store.write(QString::fromLatin1(k), QStringLiteral("x")));
        indexed = {QStringLiteral("endpoint_secret_7"), QStringLiteral("server_token_plex")};
    }
    Layout layout;
    test::InMemorySecureStore store;
    QStringList indexed;
    int prefClears = 0;
    FactoryResetService::Environment env;
};

}  // namespace

// A completed factory reset leaves its marker file in place. The databases go from all four
// folders, with their side files and the listed program files.
TEST(FactoryResetTest, FactoryResetEmptiesWhatThePartNamesAndKeepsTheRest)
{
    test::TempDir dir;
    ResetFixture f(dir);
    FactoryResetService reset(f.env);
    LogCapture log;
    EXPECT_TRUE(await(reset.reset(ResetKind::factory)));

    const QString marker = QString::fromUtf8(readAll(f.layout.path(QStringLiteral("app/factory_reset.pending"))));
    const QStringList lines = marker.split(QLatin1Char('\n'));
    // The marker is a time line and a kind line, each ended by a newline, so splitting gives two
    // texts and an empty third. This has to be an ASSERT because the next lines index into the
    // list.
    ASSERT_EQ(lines.size(), 3) << marker.toStdString();
    // The trailing Z marks the time as UTC.
    EXPECT_TRUE(lines[0].endsWith(QLatin1Char('Z')));
    EXPECT_EQ(lines[1], QStringLiteral("kind: factory"));
    EXPECT_TRUE(lines[2].isEmpty());

    for (const char* gone : {"app/pelorin.sqlite", "app/pelorin.sqlite-wal", "app/pelorin.sqlite-shm",
                             "app/pelorin.sqlite.20260301T1000.bak", "app/track_record.json",
                             "app/.pel-flat-path-migrated", "old/pelorin.sqlite", "docs/pelorin.sqlite",
                             "docs/track_record.json", "second/pelorin.sqlite", "second/stats_cache.json"})
        EXPECT_FALSE(f.layout.has(QString::fromLatin1(gone))) << gone;
    for (const char* kept : {"app/other.bak", "app/notes.txt", "app/thumbs/a.jpg", "app/ai/model.bin",
                             "app/preferences.json", "docs/movie.mkv", "second/other.txt"})
        EXPECT_TRUE(f.layout.has(QString::fromLatin1(kept))) << kept;
    EXPECT_TRUE(f.store.entries().isEmpty()) << "indexed keys go with the known names";
    // Preferences are cleared through the callback and not by deleting the file, which is why
    // preferences.json is among the kept names above.
    EXPECT_EQ(f.prefClears, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("FactoryResetService: sweeping ") + f.env.appDataFolder +
                             QStringLiteral(" (factory)")));
    EXPECT_TRUE(log.contains(QStringLiteral("FactoryResetService: database at ") +
                             f.layout.path(QStringLiteral("old/pelorin.sqlite")) + QStringLiteral(" — removed")));
}

// The wider erase also takes unlisted files from the program's folder and the second data folder,
// but from the documents folder still only the program's own. The marker lies inside the folder
// being emptied and must not be swept with it.
TEST(FactoryResetTest, WrongAttemptsEraseAlsoEmptiesTheDataFolders)
{
    test::TempDir dir;
    ResetFixture f(dir);
    FactoryResetService reset(f.env);
    EXPECT_TRUE(await(reset.reset(ResetKind::wrongAttempts)));
    // app/thumbs is checked as a folder: the directory itself has to go, not just the picture in
    // it.
    for (const char* gone : {"app/notes.txt", "app/thumbs", "app/other.bak", "second/other.txt"})
        EXPECT_FALSE(f.layout.has(QString::fromLatin1(gone))) << gone;
    for (const char* kept : {"app/ai/model.bin", "app/preferences.json", "app/pelorin.lock",
                             "app/factory_reset.pending", "docs/movie.mkv"})
        EXPECT_TRUE(f.layout.has(QString::fromLatin1(kept))) << kept;
    EXPECT_TRUE(readAll(f.layout.path(QStringLiteral("app/factory_reset.pending"))).contains("kind: wrongAttempts\n"));
}

// Covers three answers from the platform that must all end as "no second folder": the same folder,
// a missing one and an exception.
TEST(FactoryResetTest, SecondFolderIsNoneWhenItIsTheDataFolderOrMissing)
{
    test::TempDir dir;
    ResetFixture f(dir);
    const QString app = f.env.appDataFolder;
    // The extra "/./" names the same folder with different text, so comparing the plain strings
    // would take it for a second one.
    f.env.platformDataFolder = [app]() -> std::optional<QString> { return app + QStringLiteral("/./"); };
    EXPECT_FALSE(FactoryResetService(f.env).secondDataFolder());
    f.env.platformDataFolder = [&dir]() -> std::optional<QString> { return dir.filePath(QStringLiteral("nowhere")); };
    EXPECT_FALSE(FactoryResetService(f.env).secondDataFolder());
    // The exception must not leave secondDataFolder(), since a reset has to go on without this
    // folder.
    f.env.platformDataFolder = []() -> std::optional<QString> { throw std::runtime_error("no folder"); };
    EXPECT_FALSE(FactoryResetService(f.env).secondDataFolder());
    f.env.documentsFolder.reset();
    // The platform lookup still throws here and the documents folder is now unset, so only the app
    // folder and the legacy folder are left: 2 locations.
    EXPECT_EQ(FactoryResetService(f.env).databaseLocations().size(), 2);
}

TEST(FactoryResetTest, OverwriteReplacesEveryByteAndSkipsEmptyFiles)
{
    test::TempDir dir;
    // Starting from all zeros makes any byte that was not overwritten easy to count.
    const QString big = dir.write(QStringLiteral("db"), QByteArray(100000, '\0'));
    const QString empty = dir.write(QStringLiteral("empty"));
    await(FactoryResetService::overwriteWithRandomBytes(big));
    await(FactoryResetService::overwriteWithRandomBytes(empty));
    const QByteArray after = readAll(big);
    ASSERT_EQ(after.size(), 100000);
    // Random data holds a zero about once in 256 bytes, so 100000 bytes should have about 390.
    // None at all would mean the bytes are not random, and 1000 or more that a stretch was left
    // untouched.
    EXPECT_GT(after.count('\0'), 0);
    EXPECT_LT(after.count('\0'), 1000) << "random bytes, not the old zeros";
    // Looks at the two stretches apart, 65536 + 34464 = 100000, so a failure shows which part kept
    // its zeros.
    EXPECT_NE(after.left(65536), QByteArray(65536, '\0'));
    EXPECT_NE(after.mid(65536), QByteArray(34464, '\0'));
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

TEST(FactoryResetTest, DeletionRetriesTenTimesThenLeavesTheFileForTheNextLaunch)
{
    test::TempDir dir;
    ResetFixture f(dir);
    int calls = 0;
    // Far above the ten attempts, so the first round never reaches the real deletion and the file
    // is still there for the second round.
    int failFirst = 100;
    // Captures by reference, so calls and failFirst can be changed later although the service
    // already holds this function.
    f.env.removeFile = [&](const QString& path) {
        ++calls;
        return calls <= failFirst ? FsResult{EBUSY} : removeFile(path);
    };
    FactoryResetService reset(f.env);
    const QString path = f.layout.path(QStringLiteral("app/notes.txt"));
    LogCapture log;
    EXPECT_FALSE(await(reset.deleteWithRetry(path)));
    EXPECT_EQ(calls, 10);
    // The reason in the log line is the system's text for EBUSY.
    EXPECT_TRUE(log.contains(QStringLiteral("FactoryResetService: could not delete ") + path +
                             QStringLiteral(" — Device or resource busy (left for the next launch)")));
    calls = 0;
    // Calls 1 to 3 fail and call 4 deletes the file, so success must end the retries at 4 calls.
    failFirst = 3;
    EXPECT_TRUE(await(reset.deleteWithRetry(path)));
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(FactoryResetTest, UnlistableStoreStillLosesTheKnownKeys)
{
    test::TempDir dir;
    ResetFixture f(dir);
    // Without the index, the keys left to delete are those the service knows by name and those
    // recordedSecureKeys returns.
    f.env.listSecureKeys = []() -> QStringList { throw std::runtime_error("index unreadable"); };
    // Cloud credentials are named by the destinations in the preferences.
    await(f.store.write(QStringLiteral("cloud_backup_cred_lx3k9"), QStringLiteral("key\nsecret")));
    f.env.recordedSecureKeys = [] { return QStringList{QStringLiteral("cloud_backup_cred_lx3k9")}; };
    // One key answers with an error; the others must still be deleted.
    f.store.failWith(QStringLiteral("tmdb_api_key"), SecureResult::Status::Error);
    LogCapture log;
    await(FactoryResetService(f.env).eraseSecureStore());
    EXPECT_TRUE(
        log.contains(QStringLiteral("FactoryResetService: could not list secure storage — index unreadable; "
                                    "deleting the known keys only")));
    EXPECT_FALSE(f.store.entries().contains(QStringLiteral("app_pin_hash")));
    EXPECT_FALSE(f.store.entries().contains(QStringLiteral("cloud_backup_cred_lx3k9")));
    // Only the index names this key, so with the index unreadable it stays.
    EXPECT_TRUE(f.store.entries().contains(QStringLiteral("endpoint_secret_7")));
}

// The sweep killed after each of its deletions: the marker is there from the
// start, and a second sweep (what the next start runs) finishes the reset.
TEST(FactoryResetTest, KilledAtAnyPointTheNextSweepFinishes)
{
    // The number is how many deletions the child completes before it dies. 0 kills it before the
    // first one, which shows that the marker is written before anything is deleted.
    for (int stopAfter : {0, 1, 3, 6, 9}) {
        SCOPED_TRACE(stopAfter);
        test::TempDir dir;
        // The parent lays out the files. The child only gets the root path and builds its own
        // environment over the same folders.
        ResetFixture f(dir);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PEL_TEST_RESET_ROOT"), dir.path());
        env.insert(QStringLiteral("PEL_TEST_RESET_STOP"), QString::number(stopAfter));
        child.setProcessEnvironment(env);
        child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=ResetChild.SweepsUntilKilled")});
        ASSERT_TRUE(child.waitForFinished(60000));
        // QProcess reports death by a signal as CrashExit. A child that skipped its test or ended
        // normally is caught here, before the file checks could mislead.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
        ASSERT_TRUE(f.layout.has(QStringLiteral("app/factory_reset.pending")));

        FactoryResetService next(f.env);
        // Uses the same kind as the child, and calls sweep() directly on a folder where some files
        // are already gone, so missing files must not upset it.
        await(next.sweep(f.env.appDataFolder, ResetKind::wrongAttempts));
        for (const char* gone : {"app/pelorin.sqlite", "app/pelorin.sqlite-wal", "old/pelorin.sqlite",
                                 "docs/pelorin.sqlite", "second/pelorin.sqlite", "app/notes.txt", "app/thumbs"})
            EXPECT_FALSE(f.layout.has(QString::fromLatin1(gone))) << gone;
        EXPECT_TRUE(f.layout.has(QStringLiteral("app/ai/model.bin")));
        EXPECT_TRUE(f.layout.has(QStringLiteral("docs/movie.mkv")));
    }
}

TEST(ResetChild, SweepsUntilKilled)
{
    const QString root = qEnvironmentVariable("PEL_TEST_RESET_ROOT");
    // Without the variable this is an ordinary run, and going on would kill the whole test
    // program.
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill test";
    const int stopAfter = qEnvironmentVariableIntValue("PEL_TEST_RESET_STOP");
    test::InMemorySecureStore store;
    FactoryResetService::Environment env;
    env.appDataFolder = root + QStringLiteral("/app");
    env.legacyDataFolder = root + QStringLiteral("/old");
    env.documentsFolder = root + QStringLiteral("/docs");
    const QString second = root + QStringLiteral("/second");
    env.platformDataFolder = [second]() -> std::optional<QString> { return second; };
    env.store = &store;
    int deletions = 0;
    env.removeFile = [&](const QString& path) {
        // The count is compared before it is raised: with stopAfter 3, calls 0, 1 and 2 delete and
        // the fourth dies before deleting. SIGKILL cannot be caught, so no destructor or flush
        // tidies up after it.
        if (deletions++ == stopAfter)
            ::kill(::getpid(), SIGKILL);
        return removeFile(path);
    };
    FactoryResetService reset(env);
    // If the reset finishes in fewer deletions than stopAfter, the kill after it still ends the
    // child by a signal, as the parent expects.
    await(reset.reset(ResetKind::wrongAttempts));
    ::kill(::getpid(), SIGKILL);
}

// The erase end to end: a child process with a PIN and an erase limit of 5
// takes five wrong entries; the hook sweeps the real files and ends the process with 0.
TEST(FactoryResetTest, EraseAfterWrongEntriesRunsEndToEndInAChild)
{
    test::TempDir dir;
    Layout layout(dir);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEL_TEST_ERASE_ROOT"), dir.path());
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=EraseChild.WrongEntriesErase")});
    // The wait is bounded, so a child that hangs fails the test instead of blocking the run.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    // Exit code 0 alone proves little, because a skipped child also ends with 0. The log line and
    // the missing files below show that the erase really ran.
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("PinService: wrong attempts reached the erase limit")));
    EXPECT_FALSE(out.contains(QStringLiteral("entry 5 returned"))) << "the hook ends the process inside the entry";
    for (const char* gone : {"app/pelorin.sqlite", "app/notes.txt", "app/thumbs", "old/pelorin.sqlite"})
        EXPECT_FALSE(layout.has(QString::fromLatin1(gone))) << gone;
    EXPECT_TRUE(layout.has(QStringLiteral("app/ai/model.bin")));
    EXPECT_TRUE(readAll(layout.path(QStringLiteral("app/factory_reset.pending"))).contains("kind: wrongAttempts"));
}

TEST(EraseChild, WrongEntriesErase)
{
    const QString root = qEnvironmentVariable("PEL_TEST_ERASE_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as the child of the erase test";
    test::InMemorySecureStore store;
    MemoryPreferences prefs;
    PinService pins(store, prefs);
    FactoryResetService::Environment env;
    env.appDataFolder = root + QStringLiteral("/app");
    env.legacyDataFolder = root + QStringLiteral("/old");
    env.documentsFolder = root + QStringLiteral("/docs");
    // The child has no second data folder, so the parent checks nothing under second/.
    env.platformDataFolder = []() -> std::optional<QString> { return std::nullopt; };
    env.store = &store;
    env.keptFileNames = {QStringLiteral("preferences.json")};
    FactoryResetService reset(env);
    // The hook captures reset by reference, so the service has to live through the loop below.
    pins.setEraseHook([&reset]() -> QCoro::Task<> {
        co_await reset.reset(ResetKind::wrongAttempts);
        // _exit skips the flushing of stdio buffers, and output to a pipe is held in them. Without
        // this call the "entry returned" lines would be lost and the parent's check for entry 5
        // would pass for nothing.
        std::fflush(nullptr);
        ::_exit(0);
    });
    await(pins.setPin(QStringLiteral("2580")));
    await(pins.setEraseAfter(5));
    for (int i = 1; i <= 5; ++i) {
        await(pins.clearFailures());  // no lockout between the entries
        // Puts the running total back after the clear. Before entry 5 it is 4, so that wrong PIN
        // brings it to 5, the limit set above.
        await(store.write(QStringLiteral("pin_total_failures"), QString::number(i - 1)));
        await(pins.verifyAndRecord(QStringLiteral("0000")));
        std::printf("entry %d returned\n", i);
    }
    // Reached only when the hook did not end the process; the failure then gives the child a
    // non-zero exit code for the parent to see.
    FAIL() << "the erase did not end the process";
}

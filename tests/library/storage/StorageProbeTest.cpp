// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/StorageEnums.h"
#include "library/storage/StorageProbe.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHash>
#include <QTest>

#include <future>

using namespace pel;

namespace {

// Turns made-up and real folder listings into probe results and checks every stage on the way.
// Small functions first decide from a path, a mount table or an error number whether a folder is
// on the network, where its drive is anchored and what went wrong. probeInWorker joins these into
// an outcome, and probeFolder runs that in a worker under a time limit. The tests with a blocked
// lister hold the worker on a shared future and must release it before they can expect its late
// exit.
FolderListing listed(bool empty)
{
    return {true, empty, std::nullopt, {}};
}
// The listing has an error number but no text of its own, so osErrorText has to word it from the
// number.
FolderListing failedWith(int error)
{
    return {false, true, error, {}};
}

// A file system described by a table: path -> listing; other paths do not exist.
FolderLister tableLister(QHash<QString, FolderListing> table)
{
    // The table is copied into the lister, so it remains valid when a probe calls it later. Error
    // 2 stands for a path that does not exist.
    return [table](const QString& path) { return table.value(path, failedWith(2)); };
}

TEST(StorageProbe, NetworkPathsFromMounts)
{
    test::TempDir dir;
    // The layout is that of /proc/mounts, where a space in a path is written as \\040 and has to
    // be decoded. "/mnt" and "/mnt/nas" overlap, so the deeper mount must win, and a line with too
    // few fields must be passed over.
    const QString mounts = dir.write("mounts",
                                     "/dev/sda1 / ext4 rw 0 0\n"
                                     "/dev/sdb1 /mnt ext4 rw 0 0\n"
                                     "//nas/films /mnt/nas cifs rw 0 0\n"
                                     "host:/x /mnt/my\\040share nfs4 rw 0 0\n"
                                     "me@h: /home/me/remote fuse.sshfs rw 0 0\n"
                                     "short line\n");
    // "/mnt/nasty" only begins like "/mnt/nas", so it belongs to the local mount at "/mnt". The
    // last two paths are network paths by their form alone.
    struct {
        const char* path;
        bool network;
    } cases[] = {
        {"/mnt/nas/Films/a.mkv", true},
        {"/mnt/nas", true},
        {"/mnt/nasty/a.mkv", false},
        {"/mnt/my share/x", true},
        {"/home/me/remote/f", true},
        {"/home/me/remotely", false},
        {"/srv/a", false},
        {"//nas/share/films", true},
        {"\\\\nas\\share\\films", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNetworkPath(c.path, mounts), c.network) << c.path;
    // Without a readable mount table a POSIX path counts as local.
    EXPECT_FALSE(isNetworkPath("/mnt/nas/a", dir.filePath("missing")));
    EXPECT_TRUE(isNetworkPath("//nas/share", dir.filePath("missing")));  // no need to read mounts
}

TEST(StorageProbe, MountAnchors)
{
    // The anchor is worked out from the text of the path alone. Under "/media" it lies one level
    // deeper if the first part is the user's name: "/media/someone/USB/TV" gives
    // "/media/someone/USB" for that user, but "/media/someone" when the name is empty.
    // "/run/media" takes the user level for granted. A UNC anchor needs both server and share.
    struct {
        const char* path;
        std::optional<QString> user;
        std::optional<QString> anchor;
    } cases[] = {
        {"/media/someone/USB/TV", QString("someone"), QString("/media/someone/USB")},
        {"/media/USB/TV", QString("someone"), QString("/media/USB")},
        {"/media/someone/USB/TV", QString(""), QString("/media/someone")},
        {"/run/media/someone/USB/TV", QString(""), QString("/run/media/someone/USB")},
        {"/run/media/someone", QString(""), std::nullopt},
        {"/mnt/disk/Films", QString(""), QString("/mnt/disk")},
        {"/mnt//disk/./Films", QString(""), QString("/mnt/disk")},
        {"/mnt", QString(""), std::nullopt},
        {"/srv/media/x", QString(""), std::nullopt},
        {"//nas/share/films", QString(""), QString("\\\\nas\\share")},
        {"\\\\nas\\share\\films", QString(""), QString("\\\\nas\\share")},
        {"\\\\nas", QString(""), std::nullopt},
        {"d:\\films", QString(""), QString("D:\\")},
        {"relative/x", QString(""), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mountAnchorFor(c.path, c.user), c.anchor) << c.path;
}

TEST(StorageProbe, OsErrorKinds)
{
    // Error 20, a file where a folder was expected, counts as not found. A missing number falls
    // under other, as does 5.
    struct {
        std::optional<int> error;
        OsErrorKind kind;
    } cases[] = {{2, OsErrorKind::notFound},        {20, OsErrorKind::notFound},   {13, OsErrorKind::denied},
                 {1, OsErrorKind::denied},          {19, OsErrorKind::deviceGone}, {6, OsErrorKind::deviceGone},
                 {116, OsErrorKind::network},       {110, OsErrorKind::network},   {5, OsErrorKind::other},
                 {std::nullopt, OsErrorKind::other}};
    for (const auto& c : cases)
        EXPECT_EQ(classifyOsError(c.error), c.kind) << c.error.value_or(-1);
    EXPECT_EQ(osErrorText(failedWith(13)), "Permission denied (error 13)");
    // Without a number the listing's own text is passed on unchanged.
    EXPECT_EQ(osErrorText(FolderListing{false, true, std::nullopt, "odd"}), "odd");
}

TEST(StorageProbe, OutcomesOfTheListing)
{
    // When the folder is not found, its anchor is listed too. With entries in the anchor only the
    // folder is missing; an empty or absent anchor means the drive is not mounted. An anchor that
    // denies access still exists, so the folder is called missing. A UNC share that answers is
    // there even when empty. Error 116 sets the network flag without help from the mount table.
    struct {
        const char* path;
        QHash<QString, FolderListing> fs;
        ProbeOutcome outcome;
        bool network;
    } cases[] = {
        {"/mnt/disk/Films", {{"/mnt/disk/Films", listed(false)}}, ProbeOutcome::ok, false},
        {"/mnt/disk/Films", {{"/mnt/disk/Films", listed(true)}}, ProbeOutcome::empty, false},
        {"/mnt/disk/Films", {{"/mnt/disk", listed(false)}}, ProbeOutcome::missing, false},
        {"/mnt/disk/Films", {{"/mnt/disk", listed(true)}}, ProbeOutcome::anchorMissing, false},
        {"/mnt/disk/Films", {}, ProbeOutcome::anchorMissing, false},
        {"/mnt/disk/Films", {{"/mnt/disk", failedWith(13)}}, ProbeOutcome::missing, false},
        {"/mnt/disk", {}, ProbeOutcome::anchorMissing, false},
        {"/run/media/someone/USB/TV", {}, ProbeOutcome::anchorMissing, false},
        {"/srv/Films", {}, ProbeOutcome::missing, false},  // no anchor
        {"/mnt/disk/Films", {{"/mnt/disk/Films", failedWith(13)}}, ProbeOutcome::denied, false},
        {"/mnt/disk/Films", {{"/mnt/disk/Films", failedWith(116)}}, ProbeOutcome::failed, true},
        {"/mnt/disk/Films", {{"/mnt/disk/Films", failedWith(5)}}, ProbeOutcome::failed, false},
        {"/mnt/disk/Films", {{"/mnt/disk/Films", failedWith(19)}}, ProbeOutcome::anchorMissing, false},
        {"\\\\nas\\share\\x", {{"\\\\nas\\share", listed(true)}}, ProbeOutcome::missing, true},
    };
    for (const auto& c : cases) {
        StorageProbeEnv env;
        env.mountsPath = "/nonexistent/mounts";
        env.lister = tableLister(c.fs);
        env.user = QString("someone");
        // Called directly on the test's own thread, so no time limit or callback plays a part.
        const ProbeResult r = probeInWorker(c.path, env);
        EXPECT_EQ(r.outcome, c.outcome) << c.path << " " << c.fs.size();
        EXPECT_EQ(r.network, c.network) << c.path;
    }
}

TEST(StorageProbe, RealFoldersThroughTheWorker)
{
    test::TempDir dir;
    dir.write("full/a.mkv");
    QDir(dir.path()).mkpath("empty");
    EXPECT_EQ(test::await(probeFolder(dir.filePath("full"))).outcome, ProbeOutcome::ok);
    EXPECT_EQ(test::await(probeFolder(dir.filePath("empty"))).outcome, ProbeOutcome::empty);
    const ProbeResult missing = test::await(probeFolder(dir.filePath("gone")));
    EXPECT_EQ(missing.outcome, ProbeOutcome::missing);
    // The detail joins the system's message with the error number.
    EXPECT_EQ(missing.detail, "No such file or directory (error 2)");
    EXPECT_EQ(test::await(probeFolder(dir.write("file.txt"))).outcome, ProbeOutcome::missing);  // ENOTDIR
}

// The listing blocks until the test lets it go, so the answer can only have
// come from the time limit, and the late exit only from the released worker.
TEST(StorageProbe, HungFolderIsAnsweredByTheTimeLimit)
{
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    StorageProbeEnv env;
    // 50 milliseconds appear as "0.05 seconds" in the detail.
    env.answerTimeout = std::chrono::milliseconds(50);
    env.lister = [released](const QString&) {
        released.wait();
        return listed(false);
    };
    int timeouts = 0;
    int lateExits = 0;
    // The first callback reports that the limit has passed, the second that the worker ended after
    // that.
    const ProbeResult r = test::await(probeFolder(
        "/mnt/sleepy/TV", [&] { ++timeouts; }, [&] { ++lateExits; }, env));
    EXPECT_EQ(r.outcome, ProbeOutcome::timedOut);
    // The anchor comes from the path, so it is known even though the listing gave no answer.
    EXPECT_EQ(r.anchor, "/mnt/sleepy");
    EXPECT_EQ(r.detail, "No answer within 0.05 seconds.");
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(lateExits, 0);
    release->set_value();
    // qWaitFor keeps the event loop running while it polls.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lateExits == 1; }, 30000));
    EXPECT_EQ(timeouts, 1);
}

// The worker's result is its last word: once it is in, no late exit can follow.
TEST(StorageProbe, AnswerInTimeReportsNoLateExit)
{
    StorageProbeEnv env;
    // A refusal is an answer too, so neither callback may fire.
    env.lister = [](const QString&) { return failedWith(13); };
    int timeouts = 0;
    int lateExits = 0;
    const ProbeResult r = test::await(probeFolder(
        "/mnt/x/y", [&] { ++timeouts; }, [&] { ++lateExits; }, env));
    EXPECT_EQ(r.outcome, ProbeOutcome::denied);
    EXPECT_EQ(r.anchor, "/mnt/x");
    EXPECT_EQ(r.detail, "Permission denied (error 13)");
    EXPECT_EQ(timeouts, 0);
    EXPECT_EQ(lateExits, 0);
}

// A time limit is never cut short: the answer "no answer" never comes before it.
TEST(StorageProbe, TimeLimitIsNeverCutShort)
{
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    StorageProbeEnv env;
    env.lister = [released](const QString&) {
        released.wait();
        return listed(false);
    };
    int lateExits = 0;
    // Each round leaves its worker blocked, so three are waiting by the end of the loop.
    for (const int ms : {5, 20, 40}) {
        env.answerTimeout = std::chrono::milliseconds(ms);
        QElapsedTimer clock;
        clock.start();
        const ProbeResult r = test::await(probeFolder(
            "/mnt/slow", {}, [&] { ++lateExits; }, env));
        EXPECT_EQ(r.outcome, ProbeOutcome::timedOut);
        // Compared in nanoseconds, 5 ms being 5,000,000, because whole milliseconds could hide an
        // answer that came a fraction early.
        EXPECT_GE(clock.nsecsElapsed(), qint64(ms) * 1000000) << ms;
    }
    // All three workers wait on the same shared future, so one signal frees them and three late
    // exits follow.
    release->set_value();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lateExits == 3; }, 30000));
}

}  // namespace

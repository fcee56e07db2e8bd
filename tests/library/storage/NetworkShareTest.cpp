// SPDX-License-Identifier: GPL-3.0-or-later
// Folders on network shares, from the probe's outcome to the storage-health
// entry and its texts, through the probe's injection points (the mount table,
// the listing and the answer time-out).

#include "library/storage/StorageEnums.h"
#include "library/storage/StorageHealth.h"
#include "tests/library/storage/StorageTestSources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTest>

#include <future>

using namespace pel;

namespace {

// Each case describes a path, what listing it returns and what must come out at both levels: the
// `ProbeResult` of `probeFolder` and the entry built by `StorageHealth`. `shareEnv` turns a case
// into a `StorageProbeEnv` whose lister answers from a table, so no real share is needed. A hung
// share is played by a lister that blocks on a future until the test fulfils the promise behind
// it. Such a test has to wake the share and wait for the late worker before its local state goes
// away.
FolderListing shareListed(bool empty)
{
    return {true, empty, std::nullopt, {}};
}
// The error is a Linux errno value. A listing that failed is marked empty too, so the error has to
// be looked at before that flag.
FolderListing shareFailed(int error)
{
    return {false, true, error, {}};
}

// Laid out like the system's mount table: source, mount point, file system type, options. The
// types `cifs`, `nfs4` and `fuse.sshfs` make a path a network one; `ext4` on `/` does not.
const char* const kShareMounts =
    "/dev/sda1 / ext4 rw 0 0\n"
    "//nas/films /mnt/nas cifs rw 0 0\n"
    "nas:/tv /mnt/tv nfs4 rw 0 0\n"
    "me@h: /home/me/remote fuse.sshfs rw 0 0\n";

// One row gives the input in `path`, `fs` and `hangs`; the remaining fields are what is expected,
// first from the probe and then from the health entry.
struct ShareCase {
    const char* name;
    const char* path;
    QHash<QString, FolderListing> fs;  // other paths: ENOENT
    bool hangs;                        // the listing of `path` never answers in time
    ProbeOutcome outcome;
    bool network;
    // The mount point or UNC share that the folder depends on. It is empty for the sshfs folder
    // under `/home`, although that path still counts as a network one.
    std::optional<QString> anchor;
    // Empty when nothing is wrong. An `empty` outcome is no problem by itself: with no indexed
    // files there is nothing that could have gone missing.
    std::optional<StorageProblem> problem;
    QString shortLabel;
    QString description;
};

std::vector<ShareCase> shareCases()
{
    // Used for shares reached through a mount point. The UNC rows spell out their own text,
    // because there the message can name the share.
    const QString notAnswering = QStringLiteral(
        "The network share this folder is on is not answering. It may be asleep, switched off or off "
        "the network.");
    // When the folder itself is not found, the listing of its anchor decides. An empty `/mnt/nas`
    // means that nothing is mounted there, giving `anchorMissing`; one with content means that the
    // share is up and just the folder is gone, giving `missing`. Different outcomes can end in one
    // problem: a time-out, a stale handle (116), a host that is down (112) and a missing anchor
    // are all `notAnswering`, while errors 13 and 1 are both `noAccess`.
    return {
        {"reachable share",
         "/mnt/nas/Films",
         {{"/mnt/nas/Films", shareListed(false)}},
         false,
         ProbeOutcome::ok,
         true,
         QString("/mnt/nas"),
         std::nullopt,
         "Reachable",
         "This folder can be reached."},
        {"reachable sshfs folder",
         "/home/me/remote/TV",
         {{"/home/me/remote/TV", shareListed(false)}},
         false,
         ProbeOutcome::ok,
         true,
         std::nullopt,
         std::nullopt,
         "Reachable",
         "This folder can be reached."},
        {"empty share folder, nothing indexed",
         "/mnt/tv/Shows",
         {{"/mnt/tv/Shows", shareListed(true)}},
         false,
         ProbeOutcome::empty,
         true,
         QString("/mnt/tv"),
         std::nullopt,
         "Reachable",
         "This folder can be reached."},
        {"hung share",
         "/mnt/nas/Films",
         {},
         true,
         ProbeOutcome::timedOut,
         true,
         QString("/mnt/nas"),
         StorageProblem::notAnswering,
         "Network share not answering",
         notAnswering},
        {"hung UNC share",
         "//nas/films/TV",
         {},
         true,
         ProbeOutcome::timedOut,
         true,
         QString("\\\\nas\\films"),
         StorageProblem::notAnswering,
         "Network share not answering",
         "The network share \\\\nas\\films is not answering. It may be asleep, switched off or off the network."},
        {"stale handle",
         "/mnt/tv/Shows",
         {{"/mnt/tv/Shows", shareFailed(116)}},
         false,
         ProbeOutcome::failed,
         true,
         QString("/mnt/tv"),
         StorageProblem::notAnswering,
         "Network share not answering",
         notAnswering},
        {"host down",
         "/mnt/nas/Films",
         {{"/mnt/nas/Films", shareFailed(112)}},
         false,
         ProbeOutcome::failed,
         true,
         QString("/mnt/nas"),
         StorageProblem::notAnswering,
         "Network share not answering",
         notAnswering},
        {"share gone from under its mount",
         "/mnt/nas/Films",
         {{"/mnt/nas/Films", shareFailed(19)}},
         false,
         ProbeOutcome::anchorMissing,
         true,
         QString("/mnt/nas"),
         StorageProblem::notAnswering,
         "Network share not answering",
         notAnswering},
        {"share not mounted: empty mount point",
         "/mnt/nas/Films",
         {{"/mnt/nas", shareListed(true)}},
         false,
         ProbeOutcome::anchorMissing,
         true,
         QString("/mnt/nas"),
         StorageProblem::notAnswering,
         "Network share not answering",
         notAnswering},
        {"folder missing on a mounted share",
         "/mnt/nas/Films",
         {{"/mnt/nas", shareListed(false)}},
         false,
         ProbeOutcome::missing,
         true,
         QString("/mnt/nas"),
         StorageProblem::folderMissing,
         "Folder not found",
         "The drive is there but the folder is not. It may have been renamed, moved or deleted."},
        {"UNC share gone",
         "//nas/films/TV",
         {},
         false,
         ProbeOutcome::anchorMissing,
         true,
         QString("\\\\nas\\films"),
         StorageProblem::notAnswering,
         "Network share not answering",
         "The network share \\\\nas\\films is not answering. It may be asleep, switched off or off the network."},
        {"folder missing on a reachable UNC share",
         "//nas/films/TV",
         {{"\\\\nas\\films", shareListed(false)}},
         false,
         ProbeOutcome::missing,
         true,
         QString("\\\\nas\\films"),
         StorageProblem::folderMissing,
         "Folder not found",
         "The drive is there but the folder is not. It may have been renamed, moved or deleted."},
        {"share refuses the sign-in",
         "/mnt/nas/Films",
         {{"/mnt/nas/Films", shareFailed(13)}},
         false,
         ProbeOutcome::denied,
         true,
         QString("/mnt/nas"),
         StorageProblem::noAccess,
         "No permission",
         "The share answered but would not let PEL in. Check the sign-in for the share and the folder's permissions."},
        {"share forbids the operation",
         "//nas/films/TV",
         {{"//nas/films/TV", shareFailed(1)}},
         false,
         ProbeOutcome::denied,
         true,
         QString("\\\\nas\\films"),
         StorageProblem::noAccess,
         "No permission",
         "The share answered but would not let PEL in. Check the sign-in for the share and the folder's permissions."},
    };
}

// A hung share's listing waits until the share wakes (`awake` is set).
StorageProbeEnv shareEnv(const QString& mountsPath, const ShareCase& c,
                         std::shared_future<void> awake = std::async(std::launch::deferred, [] {}).share())
{
    StorageProbeEnv env;
    env.mountsPath = mountsPath;
    env.user = QString();
    // Only a hung share meets the limit; the others have all the time they need.
    env.answerTimeout = c.hangs ? std::chrono::milliseconds(80) : std::chrono::milliseconds(60000);
    // The lister runs on a worker that can outlast the call that started it, so it captures copies
    // of the table, the path and the future, not a reference to the case.
    const QHash<QString, FolderListing> fs = c.fs;
    const QString hungPath = c.hangs ? QString::fromLatin1(c.path) : QString();
    env.lister = [fs, hungPath, awake](const QString& path) {
        // Blocks the worker itself, as a dead share would. After the wake-up it goes on to the
        // table, which has no entry for a hung path and so answers "not found". The default future
        // is deferred, so waiting on it returns at once.
        if (!hungPath.isEmpty() && path == hungPath)
            awake.wait();
        // Error 2 is ENOENT, the answer for paths that the case does not list.
        return fs.value(path, shareFailed(2));
    };
    return env;
}

// Each case is probed twice, once directly and once through `StorageHealth`, so a fault can be
// placed in the probe or in the step that turns its outcome into a problem and a text.
TEST(NetworkShare, ProbeOutcomesBecomeProblemsAndTexts)
{
    test::TempDir dir;
    const QString mounts = dir.write("mounts", kShareMounts);
    for (const ShareCase& c : shareCases()) {
        // A new promise for each case, because it can be fulfilled just once and a share that is
        // already awake would not hang.
        std::promise<void> wake;
        const StorageProbeEnv env = shareEnv(mounts, c, wake.get_future().share());
        EXPECT_TRUE(isNetworkPath(c.path, mounts)) << c.name;

        int timeouts = 0;
        int lateExits = 0;
        // The first callback reports that the limit passed, the second that the abandoned worker
        // has ended after all. Both write to locals of this loop, which is why the case may not
        // end while a worker is still stuck.
        const ProbeResult probe = test::await(probeFolder(
            c.path, [&] { ++timeouts; }, [&] { ++lateExits; }, env));
        EXPECT_EQ(probe.outcome, c.outcome) << c.name;
        EXPECT_EQ(probe.network, c.network) << c.name;
        EXPECT_EQ(probe.anchor, c.anchor) << c.name;
        EXPECT_EQ(timeouts, c.hangs ? 1 : 0) << c.name;
        if (c.hangs) {
            // The 80 ms limit from `shareEnv`, written in seconds.
            EXPECT_EQ(probe.detail, QStringLiteral("No answer within 0.08 seconds.")) << c.name;
        }

        test::LibraryRootsOnly sources;
        sources.roots = {QString::fromLatin1(c.path)};
        StorageHealth health(env);
        const QList<StorageHealthEntry> entries = test::await(health.run(sources));
        // Stops before `entries[0]` is read if the single root did not give exactly one entry.
        ASSERT_EQ(entries.size(), 1) << c.name;
        const StorageHealthEntry& e = entries[0];
        EXPECT_EQ(e.problem, c.problem) << c.name;
        EXPECT_TRUE(e.network) << c.name;
        EXPECT_EQ(e.shortLabel(), c.shortLabel) << c.name;
        EXPECT_EQ(e.description(), c.description) << c.name;
        // A file under a folder with a problem is skipped, not taken for deleted.
        EXPECT_EQ(health.isUnreachable(QString::fromLatin1(c.path) + QStringLiteral("/a.mkv")), c.problem.has_value())
            << c.name;
        // The share wakes; both stuck workers end before the case's state goes.
        wake.set_value();
        // `lateExits` counts just the worker of the direct probe. The one started by `health` has
        // no callback here, so its end is seen by running the check again until the "still
        // waiting" detail is gone. `qWaitFor` keeps the event loop going in the meantime.
        if (c.hangs) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return lateExits == 1; }, 30000)) << c.name;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const auto now = test::await(health.run(sources));
                    return now[0].detail != QStringLiteral("Still waiting for an answer from the last check.");
                },
                30000))
                << c.name;
        }
    }
}

// The folder and the listing are the same as in the row "share not mounted: empty mount point";
// just the mount table differs. Without a network line for `/mnt/nas` the same `anchorMissing`
// outcome becomes `driveMissing`, and the text speaks of a drive to connect and not of a share
// that is asleep.
TEST(NetworkShare, WithoutItsMountLineAShareFolderIsAnOrdinaryDrive)
{
    test::TempDir dir;
    const QString mounts = dir.write("mounts", "/dev/sda1 / ext4 rw 0 0\n");
    ShareCase c{"unmounted",
                "/mnt/nas/Films",
                {{"/mnt/nas", shareListed(true)}},
                false,
                ProbeOutcome::anchorMissing,
                false,
                QString("/mnt/nas"),
                StorageProblem::driveMissing,
                "Drive not connected",
                "Nothing is mounted at /mnt/nas. Connect the drive or mount it, then check again."};
    const StorageProbeEnv env = shareEnv(mounts, c);
    EXPECT_FALSE(isNetworkPath(c.path, mounts));
    // Nothing hangs in this case, so both callbacks can be left empty.
    const ProbeResult probe = test::await(probeFolder(c.path, {}, {}, env));
    EXPECT_EQ(probe.outcome, c.outcome);
    EXPECT_FALSE(probe.network);
    test::LibraryRootsOnly sources;
    sources.roots = {QString::fromLatin1(c.path)};
    StorageHealth health(env);
    const auto entries = test::await(health.run(sources));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].problem, c.problem);
    EXPECT_EQ(entries[0].shortLabel(), c.shortLabel);
    EXPECT_EQ(entries[0].description(), c.description);
}

// On a busy machine the time limit can pass before the worker has read the
// mount table; the share must still be known as one.
TEST(NetworkShare, AShareThatTimesOutAtOnceIsStillAShare)
{
    test::TempDir dir;
    const QString mounts = dir.write("mounts", kShareMounts);
    // Row 3 is the hung share. The assertion below catches a reordered table, which would
    // otherwise put a case that does not hang in its place.
    ShareCase c = shareCases()[3];
    ASSERT_TRUE(c.hangs);
    // Whether the worker or the limit comes first is a race, so a single pass would prove little;
    // twenty attempts make a wrong order likely to show.
    for (int i = 0; i < 20; ++i) {
        std::promise<void> wake;
        StorageProbeEnv env = shareEnv(mounts, c, wake.get_future().share());
        // Replaces the 80 ms of a hung case, so that the limit has run out as soon as the probe
        // starts.
        env.answerTimeout = std::chrono::milliseconds(0);
        int lateExits = 0;
        const ProbeResult probe = test::await(probeFolder(
            c.path, {}, [&] { ++lateExits; }, env));
        EXPECT_EQ(probe.outcome, ProbeOutcome::timedOut);
        EXPECT_TRUE(probe.network) << "attempt " << i;
        // Each attempt frees its own worker and waits for it, because the late callback writes to
        // `lateExits`, which ends with this pass of the loop.
        wake.set_value();
        EXPECT_TRUE(QTest::qWaitFor([&] { return lateExits == 1; }, 30000));
    }
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/ScanWiring.h"

#include "tests/library/storage/StorageTestSources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Checks that a reachability check made over StorageHealth answers from the latest run. The probe
// environment is faked through its lister, so no real drive is needed. An empty answer means
// nothing is known to be wrong with the path; a filled one carries a short label and a
// description.
TEST(ScanWiring, ReachabilityFollowsTheLastStorageCheck)
{
    StorageProbeEnv env;
    env.mountsPath = QStringLiteral("/nonexistent/mounts");
    env.user = QString();
    env.lister = [](const QString& path) {
        if (path == QLatin1String("/mnt/fine/TV"))
            return FolderListing{true, false, std::nullopt, {}};
        return FolderListing{false, true, 2, {}};
    };
    StorageHealth health(env);
    // Taken once, before run(), and used again after it, so it has to look up the findings at each
    // call instead of keeping a copy from here.
    const ReachabilityCheck check = reachabilityCheckOf(health);
    EXPECT_FALSE(check(QStringLiteral("/mnt/gone/TV/a.mkv"))) << "nothing is unreachable before a check";
    test::LibraryRootsOnly sources;
    sources.roots = {QStringLiteral("/mnt/gone/TV"), QStringLiteral("/mnt/fine/TV")};
    test::await(health.run(sources));
    const auto gone = check(QStringLiteral("/mnt/gone/TV/a.mkv"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->shortLabel, QStringLiteral("Drive not connected"));
    EXPECT_EQ(gone->description,
              QStringLiteral("Nothing is mounted at /mnt/gone. Connect the drive or mount it, then check again."));
    EXPECT_FALSE(check(QStringLiteral("/mnt/fine/TV/a.mkv")));
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The Vestibra Storage view as the program puts it together shows its bars:
// library items whose files are missing, and saved media servers the last
// check could not reach.

#include "app/composition/CompositionRoot.h"
#include "tests/app/composition/TestRoot.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/ui/LibraryScreens.h"
#include "app/composition/ui/VestibraStorageScreens.h"
#include "app/support/ui/StorageBanners.h"
#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "security/lock/ui/PinPrompts.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// Builds the whole storage screen over a temporary database and checks that its banners follow
// their sources. Two movies are stored as missing before the screen exists, and their bar is
// waited for. The server banner starts hidden and is brought up by marking one server unreachable
// while the screen is shown. The screen is destroyed before pending work is run and the root is
// shut down.
TEST(StorageBannersWiring, TheStorageViewShowsMissingEntriesAndUnreachableServers)
{
    test::TempDir data;
    test::TempDir tree;
    auto root = makeTestRoot(data);
    const std::shared_ptr<db::AppDatabase> database = root->createDatabase();
    ASSERT_NE(root->open(), nullptr);

    for (const char* name : {"Heat.mkv", "Ronin.mkv"}) {
        db::LibraryMovie movie = dbtest::libraryMovie(tree.filePath(QString::fromLatin1(name)));
        // The flag is set by hand and the files are never created. Two such rows give the "2" in
        // the title below.
        movie.isMissing = true;
        test::await(database->upsertLibraryMovie(movie));
    }
    {
        // Declared before the screen, so it is destroyed after it.
        security::PinPrompts prompts(root->pins());
        std::unique_ptr<QWidget> screen(makeVestibraStorageScreen(*root, *root->open(), prompts, {}));
        screen->show();
        auto* missing = screen->findChild<MissingEntriesBanner*>();
        auto* servers = screen->findChild<MediaServerReachabilityBanner*>();
        ASSERT_NE(missing, nullptr);
        ASSERT_NE(servers, nullptr);
        ASSERT_NE(screen->findChild<IndexingProgressBanner*>(), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(missing->bar() != nullptr, 10000);
        EXPECT_EQ(missing->bar()->title(), QStringLiteral("2 library items point at missing files"));
        EXPECT_TRUE(missing->isVisibleTo(screen.get()));

        EXPECT_FALSE(servers->isVisibleTo(screen.get()));
        root->open()->servers().health().setReachable(QStringLiteral("Den"), false);
        // No wait here: the bar must exist as soon as setReachable returns.
        ASSERT_NE(servers->bar(), nullptr);
        EXPECT_EQ(servers->bar()->title(), QStringLiteral("Can't reach your media server"));
        EXPECT_TRUE(servers->isVisibleTo(screen.get()));
    }
    test::drainPendingWork();
    test::await(root->shutdown());
}

}  // namespace
}  // namespace pel::app

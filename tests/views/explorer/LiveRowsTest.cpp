// SPDX-License-Identifier: GPL-3.0-or-later
// The live list of home-media rows follows its table in a real database.

#include "views/explorer/LiveRows.h"

#include "tests/database/access/DbTestHelpers.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

// Starts a live list on an empty database, waits for its first load, then adds one row through the
// database and expects it to reach the list without another call on the list.
TEST(LiveRows, TheHomeMediaListArrivesAndFollowsItsTable)
{
    dbtest::StartupDatabase database;
    auto live = watchAllLibraryMediaItems(
        *database, {}, db::TableWatchWaits(std::chrono::milliseconds(50), std::chrono::milliseconds(20)));
    int loads = 0;
    // Connected before start(), so the first load cannot be missed; an empty list alone would not
    // tell a finished load from one that never ran.
    QObject::connect(&live->watch(), &db::TableWatch::loaded, [&loads] { ++loads; });
    live->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads >= 1; }, 5000));
    EXPECT_TRUE(live->rows().isEmpty());

    db::LibraryMediaItem item;
    item.filePath = QStringLiteral("/home/pics/beach.jpg");
    item.fileName = QStringLiteral("beach.jpg");
    item.extension = QStringLiteral(".jpg");
    item.mediaType = QStringLiteral("Image");
    item.isMissing = false;
    syncWait(database->upsertLibraryMediaItem(item));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live->rows().size() == 1; }, 5000));
    EXPECT_EQ(live->rows().first().filePath, item.filePath);
}

}  // namespace
}  // namespace pel::views

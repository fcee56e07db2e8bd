// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/WatchfolderArrivals.h"

#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace pel {
namespace {

using pel::syncWait;

// Writes a Pending TV row for the path, waits for the write and returns the row's id. File name
// and original path are the only fields that vary, so the tests below can tell rows apart by path
// and id alone.
qint64 queuedWatchfolderArrivals(db::AppDatabase& database, const QString& path)
{
    db::MediaItem item;
    item.originalPath = path;
    item.fileName = QFileInfo(path).fileName();
    item.extension = QStringLiteral(".mkv");
    item.type = QStringLiteral("TV");
    item.status = QStringLiteral("Pending");
    return syncWait(database.putMediaItem(item));
}

// Whatever the auto-rename choice, the callback's count comes back unchanged. An id lands in the
// arrivals set only when something was added and auto-rename is on, so 1 with true marks one item
// and 0 with true marks none.
TEST(WatchfolderArrivalsTest, ArrivalsWaitForRenamingOnlyWhenAddedWithAutoRename)
{
    struct Case {
        const char* name;
        int added;
        bool autoRename;
        bool marked;
    };
    const Case cases[] = {
        {"added, auto-rename", 1, true, true},
        {"added, review", 1, false, false},
        {"not added (already queued)", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbtest::StartupDatabase database;
        const QString path = QStringLiteral("/watch/Show S01E01.mkv");
        const int added = c.added;
        // The rows are written before the count is returned, so the item is already in the
        // database once the count is known.
        std::function<QCoro::Task<int>(QStringList)> process = [&database,
                                                                added](QStringList paths) -> QCoro::Task<int> {
            for (int i = 0; i < added; ++i)
                queuedWatchfolderArrivals(*database, paths.first());
            co_return added;
        };
        QSet<qint64> arrivals;
        EXPECT_EQ(syncWait(takeWatchfolderArrival(*database, process, arrivals, path, c.autoRename)), c.added);
        EXPECT_EQ(arrivals.size(), c.marked ? 1 : 0);
    }
}

TEST(WatchfolderArrivalsTest, QueueItemFoundByItsNormalisedPathLowestIdFirst)
{
    dbtest::StartupDatabase database;
    // Both spellings normalise to /watch/a/Film.mkv, as does the path looked up, so two rows match
    // and the lower id has to win.
    const qint64 first = queuedWatchfolderArrivals(*database, QStringLiteral("/watch//a/./Film.mkv"));
    queuedWatchfolderArrivals(*database, QStringLiteral("/watch/a/Film.mkv"));
    const std::optional<db::MediaItem> found =
        syncWait(queueItemByNormalizedPath(*database, QStringLiteral("/watch/a/b/../Film.mkv")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, first);
    // Letter case counts: the folder A is not the folder a.
    EXPECT_FALSE(syncWait(queueItemByNormalizedPath(*database, QStringLiteral("/watch/A/Film.mkv"))).has_value());
}

}  // namespace
}  // namespace pel

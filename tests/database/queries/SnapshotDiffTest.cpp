// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/LibrarySnapshotService.h"
#include "tests/database/access/DbTestHelpers.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace snapdiff {

// Seeds a test database and checks what computeLibraryDiff makes of the two newest snapshot
// batches, and which name wins when a path is looked up. The tests write snapshot rows with insert
// and library rows with the upsert calls, then wait for the coroutine with syncWait and look at
// its result. Rows must be stored before the diff is asked for, since nothing refreshes a result
// already returned. The helper paths reduces diff entries to their file paths, so that one list
// comparison checks both which files are in a group and their order.
struct Row {
    qint64 batch;
    qint64 capturedAt;
    QString path;
    QString kind;
    qint64 size;
    std::optional<qint64> mtime;
    bool subtitle;
    std::optional<QString> status;
};

// Writes the row with plain SQL, so a test picks batch ids and capture times itself. Values are
// bound by position: a new column has to go at the same place in the column list, the placeholders
// and the args below.
void insert(AppDatabase& db, const Row& r)
{
    Values args;
    args.push_back(Value(r.batch));
    args.push_back(Value(r.capturedAt));
    args.push_back(Value(r.path));
    args.push_back(Value(r.kind));
    args.push_back(Value(r.size));
    // An empty optional is bound as NULL, here and for the status, so "not known" stays different
    // from 0 or an empty text.
    args.push_back(r.mtime ? Value(*r.mtime) : Value());
    args.push_back(Value(qint64(r.subtitle ? 1 : 0)));
    args.push_back(r.status ? Value(*r.status) : Value());
    syncWait(db.runStatement(QStringLiteral("INSERT INTO library_snapshot_entries (batch_id, captured_at, file_path, "
                                            "item_kind, file_size, mtime, has_subtitle, match_status) VALUES "
                                            "(?, ?, ?, ?, ?, ?, ?, ?)"),
                             std::move(args)));
}

// The path is what ties this library row to a snapshot row; the name given here is what the diff
// can then show for that path.
void addEpisodeRow(AppDatabase& db, const QString& path, const QString& name)
{
    LibraryEpisode e = dbtest::libraryEpisode(path);
    e.fileName = name;
    syncWait(db.upsertLibraryEpisode(e));
}

QStringList paths(const QList<LibraryDiffEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.filePath;
    return out;
}

}  // namespace snapdiff

using namespace snapdiff;

TEST(LibraryDiff, FewerThanTwoBatchesGiveTheEmptyComparison)
{
    dbtest::StartupDatabase db;
    LibraryDiff none = syncWait(computeLibraryDiff(*db));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.previousCapturedAt);
    // A single batch has nothing to be compared with, so its file does not count as added and even
    // its own time, 100, is not reported.
    insert(*db, {1, 100, QStringLiteral("/a"), QStringLiteral("episode"), 1, {}, false, {}});
    LibraryDiff one = syncWait(computeLibraryDiff(*db));
    EXPECT_TRUE(one.isEmpty());
    EXPECT_FALSE(one.latestCapturedAt);
}

TEST(LibraryDiff, ComparesTheNewestTwoBatchesPathByPath)
{
    dbtest::StartupDatabase db;
    const QString ep = QStringLiteral("episode"), film = QStringLiteral("movie");
    const std::optional<QString> ok = QStringLiteral("Matched");
    // Batch 1 is older than the two compared and must not count.
    insert(*db, {1, 10, QStringLiteral("/ancient"), ep, 1, {}, false, {}});
    // Batch 2 is the older side and batch 3 the newer. Times differ inside a batch, so the test
    // also settles which of them dates the batch.
    const QList<Row> older{
        {2, 100, QStringLiteral("/same"), ep, 10, 5, true, ok},
        {2, 101, QStringLiteral("/subtitle-only"), ep, 10, 5, false, ok},
        {2, 102, QStringLiteral("/to-film"), ep, 10, 5, false, ok},
        {2, 103, QStringLiteral("/old-name"), ep, 10, 5, false, ok},
    };
    // Against batch 2, /subtitle-only differs in the subtitle flag alone, /to-film changes kind
    // and grows from 10 to 20, /new-name has no older row and /old-name no newer one. /same
    // differs only in its capture time.
    const QList<Row> newer{
        {3, 200, QStringLiteral("/same"), ep, 10, 5, true, ok},
        {3, 201, QStringLiteral("/subtitle-only"), ep, 10, 5, true, ok},
        {3, 202, QStringLiteral("/to-film"), film, 20, 5, false, ok},
        {3, 203, QStringLiteral("/new-name"), ep, 11, 6, false, {}},
    };
    for (const Row& r : older + newer)
        insert(*db, r);
    addEpisodeRow(*db, QStringLiteral("/new-name"), QStringLiteral("New Name.mkv"));
    addEpisodeRow(*db, QStringLiteral("/old-name"), QStringLiteral("Old Name.mkv"));

    const LibraryDiff diff = syncWait(computeLibraryDiff(*db));
    // A batch is dated by its latest row: 103 out of 100 to 103, and 203 out of 200 to 203.
    EXPECT_EQ(diff.previousCapturedAt->toSecsSinceEpoch(), 103);
    EXPECT_EQ(diff.latestCapturedAt->toSecsSinceEpoch(), 203);

    EXPECT_EQ(paths(diff.added), QStringList{"/new-name"});
    EXPECT_EQ(diff.added[0].displayName, QStringLiteral("New Name.mkv"));
    EXPECT_EQ(diff.added[0].newSize, 11);
    // With no older row the old size is empty, not 0, which would read as an empty file.
    EXPECT_FALSE(diff.added[0].oldSize);

    // A removed file keeps no display name even when a library row has one.
    EXPECT_EQ(paths(diff.removed), QStringList{"/old-name"});
    EXPECT_FALSE(diff.removed[0].displayName);
    EXPECT_EQ(diff.removed[0].oldSize, 10);
    EXPECT_EQ(diff.removed[0].change, LibraryDiffChange::removed);

    // A new kind wins over a size change.
    ASSERT_EQ(paths(diff.reclassified), QStringList{"/to-film"});
    EXPECT_EQ(diff.reclassified[0].itemKind, film);
    EXPECT_EQ(diff.reclassified[0].previousKind, ep);
    EXPECT_EQ(diff.reclassified[0].oldSize, 10);
    EXPECT_EQ(diff.reclassified[0].newSize, 20);

    ASSERT_EQ(paths(diff.metadataChanged), QStringList{"/subtitle-only"});
    // Size 10 and status "Matched" are the same on both sides, so the subtitle flag alone puts the
    // file in this group.
    EXPECT_EQ(diff.metadataChanged[0].oldSize, diff.metadataChanged[0].newSize);
    EXPECT_EQ(diff.metadataChanged[0].oldMatchStatus, diff.metadataChanged[0].newMatchStatus);
    EXPECT_FALSE(diff.metadataChanged[0].previousKind);
}

TEST(LibraryDiff, DisplayNamesPreferTheFilmRowOfAPath)
{
    dbtest::StartupDatabase db;
    addEpisodeRow(*db, QStringLiteral("/both"), QStringLiteral("episode name"));
    LibraryMovie m = dbtest::libraryMovie(QStringLiteral("/both"));
    m.fileName = QStringLiteral("film name");
    syncWait(db->upsertLibraryMovie(m));
    LibrarySnapshotService service(*db);
    // The path is asked for twice to show that duplicates in the request give one entry.
    const auto names = syncWait(service.displayNamesByPath({QStringLiteral("/both"), QStringLiteral("/both")}));
    EXPECT_EQ(names.size(), 1);
    EXPECT_EQ(names.value(QStringLiteral("/both")), QStringLiteral("film name"));
}

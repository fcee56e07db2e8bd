// SPDX-License-Identifier: GPL-3.0-or-later
// The Sortbay's queue-changing steps over a real database file and real files.
#include "core/guard/PathAccessGuard.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/SortbayListActions.h"
#include "tests/naming/run/RunWorld.h"
#include "tests/support/FixedAllowedRoots.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::sortbay;
using pel::runtest::World;
using pel::test::await;

namespace {

struct FakeTrash final : QueueFileTrash {
    bool fail = false;
    QStringList calls;
    QCoro::Task<QString> trashFile(QString path, QString source, qint64) override
    {
        calls.append(path + u'|' + source);
        if (fail)
            throw TrashMoveException(path, QStringLiteral("busy"));
        const QString moved = path + QStringLiteral(".trashed");
        QFile::rename(path, moved);
        co_return moved;
    }
};

struct Fixture : World {
    SortbayState state;
    FakeTrash trash;
    PathAccessGuard guard;
    int enrichStarts = 0;
    int cacheClears = 0;
    std::unique_ptr<SortbayListActions> actions;

    Fixture()
    {
        guard.setRootsSource(std::make_shared<test::FixedAllowedRoots>(QStringList{library}));
        await(guard.loadAllowedRoots());
        SortbayActionServices s;
        s.database = database.get();
        s.state = &state;
        s.audit = &audit;
        s.guard = &guard;
        s.enrichQueue = [this] { ++enrichStarts; };
        s.clearLookupCache = [this] { ++cacheClears; };
        actions = std::make_unique<SortbayListActions>(s, trash);
    }
    void reload() { state.setQueueRows(await(readQueueRows(*database))); }
    QList<MediaItem> rows() { return await(readQueueRows(*database)); }
};

}  // namespace

TEST(SortbayListActions, ApproveAllAndSelectionTakeOnlyShownRows)
{
    Fixture f;
    const qint64 a = f.addItem("a.mkv", QStringLiteral("A.mkv"), "TV", "Review");
    const qint64 b = f.addItem("b.mkv", QStringLiteral("B.mkv"), "Movie", "Pending");
    const qint64 c = f.addItem("c.mkv", std::nullopt, "Movie", "Review");
    const qint64 d = f.addItem("d.mkv", QStringLiteral("D.mkv"), "Movie", "Error");
    const qint64 e = f.addItem("e.mkv", QStringLiteral("E.mkv"), "TV", "Unsure");
    f.reload();
    f.state.setCheckedIds(QSet<qint64>{a, c, d});
    EXPECT_EQ(await(f.actions->approveSelection()), 1);
    EXPECT_EQ(f.item(a)->status, QStringLiteral("Ready"));
    EXPECT_EQ(f.item(b)->status, QStringLiteral("Pending"));
    // With only TV shown, the hidden film stays as it is.
    f.reload();
    SortbayFilter tv = f.state.filter();
    tv.kind = QStringLiteral("TV");
    f.state.setFilter(tv);
    EXPECT_EQ(await(f.actions->approveAll()), 1);  // e; a is Ready already
    EXPECT_EQ(f.item(e)->status, QStringLiteral("Ready"));
    EXPECT_EQ(f.item(b)->status, QStringLiteral("Pending"));
    f.state.resetFilter();
    f.reload();
    EXPECT_EQ(await(f.actions->approveAll()), 1);  // b: c has no name, d is an error
    EXPECT_EQ(f.item(b)->status, QStringLiteral("Ready"));
    EXPECT_EQ(f.item(c)->status, QStringLiteral("Review"));
    EXPECT_EQ(f.item(d)->status, QStringLiteral("Error"));
    const QList<MediaItem> ready = await(f.actions->readyItemsAmong({a, b, c}));
    EXPECT_EQ(ready.size(), 2);
    EXPECT_TRUE(await(f.actions->readyItemsAmong({})).isEmpty());
}

TEST(SortbayListActions, RemovalAuditsAndDeletesOnlyTheShownTicks)
{
    Fixture f;
    QList<qint64> ids;
    for (int i = 0; i < 62; ++i)
        ids.append(f.addItem(QStringLiteral("f%1.mkv").arg(i, 2, 10, QLatin1Char('0')), std::nullopt));
    f.reload();
    f.state.setCheckedIds(QSet<qint64>{ids[0]});
    await(f.actions->removeSelection());
    ASSERT_EQ(f.audit.entries.size(), 1);
    EXPECT_FALSE(std::get<2>(f.audit.entries[0]).contains("paths"));
    EXPECT_EQ(std::get<2>(f.audit.entries[0])["count"], 1);
    EXPECT_TRUE(f.state.checkedIds()->isEmpty());

    f.reload();
    QSet<qint64> sixty(ids.begin() + 1, ids.begin() + 61);
    f.state.setCheckedIds(sixty);
    await(f.actions->removeSelection());
    EXPECT_EQ(std::get<2>(f.audit.entries[1])["paths"].size(), 50u);
    EXPECT_EQ(std::get<2>(f.audit.entries[1])["count"], 60);
    EXPECT_EQ(f.rows().size(), 1);

    await(f.actions->removeIds({ids[61]}));
    EXPECT_TRUE(f.rows().isEmpty());
    await(f.actions->clearList());
    EXPECT_EQ(std::get<1>(f.audit.entries.last()), QStringLiteral("Sortbay list (0 items)"));
    EXPECT_EQ(std::get<2>(f.audit.entries.last())["count"], 0);
    EXPECT_EQ(f.cacheClears, 1);
}

TEST(SortbayListActions, RematchResetsRowsAndStartsThePass)
{
    Fixture f;
    const qint64 a = f.addItem("a.mkv", QStringLiteral("A.mkv"), "TV", "Error");
    {
        MediaItem m = *f.item(a);
        m.errorLog = QStringLiteral("x");
        m.customNameApplied = true;
        await(f.database->putMediaItem(m));
    }
    await(f.actions->rematchItems({}));
    EXPECT_EQ(f.enrichStarts, 0);
    await(f.actions->setItemEpisode(2, 5, QStringLiteral("Title"), QString(), a));
    const MediaItem m = *f.item(a);
    EXPECT_EQ(m.status, QStringLiteral("Pending"));
    EXPECT_FALSE(m.errorLog);
    EXPECT_FALSE(m.newName);
    EXPECT_FALSE(m.customNameApplied);
    EXPECT_TRUE(m.manualOverride);
    EXPECT_EQ(m.season, 2);
    EXPECT_EQ(m.episodeTitle, QStringLiteral("Title"));
    EXPECT_EQ(f.enrichStarts, 1);
    EXPECT_FALSE(f.actions->isBusy());
}

TEST(SortbayListActions, DeleteSingleFileTrashOrForGood)
{
    Fixture f;
    const QString path = f.file("a.mkv");
    const qint64 a = f.addItem("a.mkv", std::nullopt);
    // The trash takes it and records it itself.
    EXPECT_FALSE(await(f.actions->deleteSingleFile(*f.item(a))));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".trashed")));
    EXPECT_FALSE(f.item(a));
    EXPECT_TRUE(f.entries().isEmpty());
    EXPECT_EQ(f.audit.entries.size(), 1);

    // A file already gone: the row goes, with an audit and a "delete" entry.
    const qint64 b = f.addItem("gone.mkv", std::nullopt);
    EXPECT_FALSE(await(f.actions->deleteSingleFile(*f.item(b))));
    ASSERT_EQ(f.entries().size(), 1);
    EXPECT_EQ(f.entries()[0].changeType, QStringLiteral("delete"));
    EXPECT_EQ(f.entries()[0].source, QStringLiteral("Sortbay"));
    EXPECT_EQ(f.audit.entries.size(), 2);
}

TEST(SortbayListActions, DeleteFailuresLeaveFileRowAndLog)
{
    Fixture f;
    const QString path = f.file("a.mkv");
    const qint64 a = f.addItem("a.mkv", std::nullopt);
    f.trash.fail = true;
    const auto failure = await(f.actions->deleteSingleFile(*f.item(a)));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->trashMove);
    EXPECT_EQ(TrashMoveException("/m/a.mkv", "Permission denied").toString(),
              QStringLiteral("it could not be moved to the trash, so it was left where it is (Permission denied)"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(f.item(a));
    EXPECT_TRUE(f.audit.entries.isEmpty());

    // A stored path outside the allowed folders is never touched.
    f.trash.fail = false;
    test::TempDir outside;
    const QString foreign = outside.write(QStringLiteral("x.mkv"), "x");
    MediaItem m = *f.item(a);
    m.originalPath = foreign;
    const auto refused = await(f.actions->deleteSingleFile(m));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->trashMove);
    EXPECT_TRUE(QFile::exists(foreign));
    EXPECT_TRUE(f.trash.calls.size() == 1);  // only the first, failed try reached the trash
    EXPECT_TRUE(f.item(a));
}

TEST(SortbayListActions, QueueRowsLeaveSidecarsOut)
{
    Fixture f;
    f.addItem("a.mkv", std::nullopt);
    f.addItem("a.srt", std::nullopt, "Movie", "Sidecar");
    EXPECT_EQ(f.rows().size(), 1);
}

TEST(SortbayListActions, VersionTagsAndNamesOfTheUser)
{
    Fixture f;
    const qint64 a = f.addItem("a.mkv", QStringLiteral("A.mkv"), "Movie", "Review");
    await(f.actions->setVersionTag(a, QStringLiteral("  Director's Cut ")));
    EXPECT_EQ(f.item(a)->versionTag, QStringLiteral("Director's Cut"));
    await(f.actions->setVersionTag(a, QStringLiteral("   ")));
    EXPECT_FALSE(f.item(a)->versionTag);
    await(f.actions->setVersionTag(a, QStringLiteral("HEVC 4K")));
    await(f.actions->setVersionTag(a, std::nullopt));
    EXPECT_FALSE(f.item(a)->versionTag);

    await(f.actions->setCustomName(a, QStringLiteral("  ")));
    EXPECT_EQ(f.item(a)->newName, QStringLiteral("A.mkv"));
    EXPECT_FALSE(f.item(a)->customNameApplied);
    await(f.actions->setCustomName(a, QStringLiteral(" Mine.mkv ")));
    EXPECT_EQ(f.item(a)->newName, QStringLiteral("Mine.mkv"));
    EXPECT_TRUE(f.item(a)->customNameApplied);
    EXPECT_EQ(f.item(a)->status, QStringLiteral("Review"));
    await(f.actions->setCustomName(9999, QStringLiteral("Gone.mkv")));
}

TEST(SortbayListActions, LaidNamesGoBackOnlyWhereStillReadyAndUntouched)
{
    Fixture f;
    const qint64 ready = f.addItem("a.mkv", QStringLiteral("A.mkv"), "Movie", "Ready");
    const qint64 review = f.addItem("b.mkv", QStringLiteral("B.mkv"), "Movie", "Review");
    const qint64 changed = f.addItem("c.mkv", QStringLiteral("C.mkv"), "Movie", "Ready");
    const qint64 blank = f.addItem("d.mkv", QStringLiteral("D.mkv"), "Movie", "Ready");
    const QList<SortbayListActions::LaidName> laid =
        await(f.actions->layCustomNames({{ready, QStringLiteral(" One.mkv ")},
                                         {review, QStringLiteral("Two.mkv")},
                                         {changed, QStringLiteral("Three.mkv")},
                                         {blank, QStringLiteral("  ")},
                                         {9999, QStringLiteral("X.mkv")}}));
    EXPECT_EQ(laid.size(), 3);
    EXPECT_EQ(f.item(ready)->newName, QStringLiteral("One.mkv"));
    EXPECT_TRUE(f.item(ready)->customNameApplied);
    EXPECT_EQ(f.item(blank)->newName, QStringLiteral("D.mkv"));
    {
        MediaItem m = *f.item(changed);
        m.newName = QStringLiteral("Other.mkv");
        await(f.database->putMediaItem(m));
    }
    EXPECT_EQ(await(f.actions->restoreEarlierNames(laid)), 1);
    EXPECT_EQ(f.item(ready)->newName, QStringLiteral("A.mkv"));
    EXPECT_FALSE(f.item(ready)->customNameApplied);
    EXPECT_EQ(f.item(review)->newName, QStringLiteral("Two.mkv"));
    EXPECT_EQ(f.item(changed)->newName, QStringLiteral("Other.mkv"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace pel;
using pel::trtest::StoreFixture;
using pel::trtest::waitUntil;

QByteArray historyFile(const QList<Json>& elements)
{
    Json list = Json::array();
    for (const Json& e : elements)
        list.push_back(e);
    return dumpJson(list, 2);
}

Json historyEntry(int id, const char* path, Json revertedAt = nullptr)
{
    return {{"id", id},
            {"sourcePath", path},
            {"targetPath", std::string(path) + ".new"},
            {"originalFileName", "a"},
            {"newFileName", "b"},
            {"sourceDirectory", "/lib"},
            {"changedAt", "2024-05-06T07:08:09.000"},
            {"source", "Sortbay"},
            {"changeType", "rename"},
            {"revertedAt", revertedAt},
            {"details", nullptr},
            {"batchId", "x-1"}};
}

TEST(TrackRecordStore, ImportGivesNewIdsKeepsUndoneAndRemovesTheFile)
{
    StoreFixture f;
    f.record(QStringLiteral("/lib/first"), QStringLiteral("/lib/first2"), change_type::rename, 1);
    const QString file = f.appData + QStringLiteral("/track_record.json");
    f.files.write(QStringLiteral("appdata/track_record.json"),
                  historyFile({historyEntry(1, "/lib/x"), historyEntry(99, "/lib/y", "2024-05-07T00:00:00")}));
    auto store = f.makeStore();
    test::await(store->importFromFile());
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_EQ(store->entries().size(), 3);
    QSet<qint64> ids;
    for (const TrackRecordEntry& e : store->entries())
        ids.insert(e.id);
    EXPECT_EQ(ids, (QSet<qint64>{1, 2, 3}));  // 1 was taken already: ids of the file are not kept
    EXPECT_FALSE(store->entries()[1].revertedAt);
    EXPECT_TRUE(store->entries()[2].revertedAt);
    EXPECT_EQ(store->entries()[2].sourcePath, QStringLiteral("/lib/y"));
}

TEST(TrackRecordStore, ABrokenElementImportsNothingAndLeavesTheFile)
{
    StoreFixture f;
    Json broken = historyEntry(2, "/lib/z");
    broken.erase("sourcePath");
    f.files.write(QStringLiteral("appdata/track_record.json"), historyFile({historyEntry(1, "/lib/x"), broken}));
    auto store = f.makeStore();
    test::await(store->importFromFile());
    EXPECT_TRUE(QFile::exists(f.appData + QStringLiteral("/track_record.json")));
    EXPECT_TRUE(syncWait(f.database->selectRecords<TrackRecordEntry>()).isEmpty());
}

TEST(TrackRecordStore, AutoClearDeletesOnlyOldEntriesWhenOnWithDays)
{
    struct Case {
        const char* name;
        std::optional<bool> enabled;
        std::optional<qint64> days;
        int left;
    };
    const Case cases[] = {{"off", false, 5, 3},
                          {"on, 0 days", true, 0, 3},
                          {"on, no days", true, {}, 3},
                          {"not stored", {}, 5, 3},
                          {"on, 5 days", true, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        if (c.enabled)
            f.preferences.values.insert(QStringLiteral("track_record_auto_clear_enabled"), *c.enabled);
        if (c.days)
            f.preferences.values.insert(QStringLiteral("track_record_auto_clear_days"), *c.days);
        f.record(QStringLiteral("/a"), QStringLiteral("/b"), change_type::rename, 60);
        TrackRecordEntry undone = makeTrackRecordEntry(QStringLiteral("/c"), QStringLiteral("/d"), change_type::rename,
                                                       QStringLiteral("Sortbay"));
        undone.changedAt = QDateTime::currentDateTime().addDays(-10);
        undone.revertedAt = QDateTime::currentDateTime().addDays(-9);
        f.save(undone);
        f.record(QStringLiteral("/e"), QStringLiteral("/f"), change_type::rename, 60 * 24 * 6);
        auto store = f.makeStore();
        test::await(store->autoClearOld());
        EXPECT_EQ(syncWait(f.database->selectRecords<TrackRecordEntry>()).size(), c.left);
    }
}

// The next start of the program clears what the stored setting says before
// the history is shown.
TEST(TrackRecordStore, AStartClearsOldEntriesWhenAutoClearIsOn)
{
    StoreFixture f;
    f.preferences.values.insert(QStringLiteral("track_record_auto_clear_enabled"), true);
    f.preferences.values.insert(QStringLiteral("track_record_auto_clear_days"), qint64(5));
    f.record(QStringLiteral("/old"), QStringLiteral("/old2"), change_type::rename, 60 * 24 * 6);
    f.record(QStringLiteral("/new"), QStringLiteral("/new2"), change_type::rename, 60);
    auto store = f.makeStore();
    store->start();
    ASSERT_TRUE(waitUntil([&] { return syncWait(f.database->selectRecords<TrackRecordEntry>()).size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return store->entries().size() == 1 && !store->isLoading(); }));
    EXPECT_EQ(store->entries()[0].sourcePath, QStringLiteral("/new"));
    store->dispose();
}

TEST(TrackRecordStore, AddAllAppendsAndDeleteEntriesReloads)
{
    StoreFixture f;
    auto store = f.makeStore();
    const qint64 kept = f.record(QStringLiteral("/a"), QStringLiteral("/b"), change_type::rename, 5);
    test::await(store->reload());
    ASSERT_EQ(store->entries().size(), 1);
    QList<TrackRecordEntry> fresh = {
        makeTrackRecordEntry(QStringLiteral("/c"), QStringLiteral("/d"), change_type::move, QStringLiteral("Sortbay")),
        makeTrackRecordEntry(QStringLiteral("/e"), QStringLiteral("/f"), change_type::move, QStringLiteral("Sortbay"))};
    test::await(store->addAll(fresh));
    ASSERT_EQ(store->entries().size(), 3);
    EXPECT_EQ(store->entries()[0].id, kept);
    EXPECT_GT(store->entries()[2].id, 0);
    test::await(store->addAll({}));
    test::await(store->deleteEntries({kept, store->entries()[2].id}));
    ASSERT_EQ(store->entries().size(), 1);
    EXPECT_EQ(store->entries()[0].sourcePath, QStringLiteral("/c"));
    EXPECT_EQ(syncWait(f.database->selectRecords<TrackRecordEntry>()).size(), 1);
}

TEST(TrackRecordStore, ABurstOfWritesGivesSpacedReloads)
{
    StoreFixture f;
    auto store = f.makeStore({}, std::chrono::milliseconds(200));
    store->start();
    ASSERT_TRUE(waitUntil([&] { return store->reloadCount() >= 1 && !store->isLoading(); }));
    const int before = store->reloadCount();
    QList<QDateTime> starts;
    QObject::connect(store.get(), &TrackRecord::entriesChanged, [&] { starts.push_back(store->lastReloadStarted()); });
    for (int i = 0; i < 50; ++i)
        f.record(QStringLiteral("/lib/%1").arg(i), QStringLiteral("/lib/n%1").arg(i), change_type::rename, 0);
    ASSERT_TRUE(waitUntil([&] { return store->entries().size() == 50; }));
    EXPECT_LE(store->reloadCount() - before, 3);
    for (int i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i - 1].msecsTo(starts[i]), 190);
    store->dispose();
    f.record(QStringLiteral("/late"), QStringLiteral("/late2"), change_type::rename, 0);
    waitUntil([] { return false; }, 400);
    EXPECT_EQ(store->entries().size(), 50);
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/DatabaseStorageSources.h"
#include "library/storage/StorageEnums.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Fills a real database with folders and episodes, then checks what `DatabaseStorageSources` reads
// back and what `StorageHealth` makes of it. `seed` writes the rows, using `textValues` to bind
// paths as parameters, and has to finish before the sources are queried. The test then runs the
// health check over the same sources, so one set of rows covers both the raw lists and the merged
// entries.
db::Values textValues(const QStringList& texts)
{
    db::Values out;
    for (const QString& t : texts)
        out.push_back(db::Value(t));
    return out;
}

// The roots are taken by value so that the coroutine frame holds its own copies across each
// `co_await`; the database is held by reference and must outlive the task.
QCoro::Task<> seed(db::AppDatabase& database, QString emptyRoot, QString fullRoot)
{
    // Outside the Basic Multilingual Plane one character takes two UTF-16 units in a QString, so
    // its length there differs from its count of characters.
    const QString astral = emptyRoot + "/" + QString::fromUcs4(U"\U0001F600") + " film.mkv";
    co_await database.execute("INSERT INTO library_roots (path, type) VALUES (?, 'TV'), (?, 'Films')",
                              textValues(QStringList() << emptyRoot << fullRoot));
    co_await database.execute(
        "INSERT INTO storage_tiers (name, mount_path, tier_type) VALUES ('Cold', '/mnt/cold', 'hdd')");
    // The full root is also a watch source, which makes the health check meet the same path twice.
    // The second row is disabled, and neither of its folders may turn up in the entries.
    co_await database.execute(
        "INSERT INTO watchfolder_configs (source_path, destination_root_path, enabled) VALUES (?, '/mnt/out', 1), "
        "('/mnt/off', '/mnt/offdest', 0)",
        textValues(QStringList() << fullRoot));
    // The last path becomes `.../emptyx/d.mkv`: it begins with the text of the empty root without
    // lying inside it.
    co_await database.execute(
        "INSERT INTO library_episodes (file_path, file_name, extension, is_missing) VALUES (?, 'a.mkv', '.mkv', 0), "
        "(?, 'b.mkv', '.mkv', 0), (?, 'c.mkv', '.mkv', 1), (?, 'd.mkv', '.mkv', 0)",
        textValues(QStringList() << emptyRoot + "/a.mkv" << astral << emptyRoot + "/c.mkv" << emptyRoot + "x/d.mkv"));
}

TEST(DatabaseStorageSources, ChecksTheConfiguredFoldersOfARealDatabase)
{
    dbtest::StartupDatabase database;
    test::TempDir folders;
    const QString emptyRoot = folders.filePath("empty");
    // The folder has to exist and hold nothing; if it were absent, the check would have a
    // different problem to report.
    QDir().mkpath(emptyRoot);
    const QString fullRoot = folders.filePath("full");
    folders.write("full/x.mkv");
    test::await(seed(*database, emptyRoot, fullRoot));

    DatabaseStorageSources sources(*database, []() -> QCoro::Task<QMap<QString, QString>> {
        co_return QMap<QString, QString>{{"vtb_backup_folder", "/mnt/backup"}};
    });
    EXPECT_EQ(test::await(sources.libraryRootPaths()), (QStringList{emptyRoot, fullRoot}));
    EXPECT_EQ(test::await(sources.storageTierMountPaths()), QStringList{"/mnt/cold"});
    EXPECT_TRUE(test::await(sources.pipelineTriggers()).isEmpty());

    StorageHealth health;
    const auto entries = test::await(health.run(sources));
    // Six enabled mentions give five entries, because the full root is both a library root and a
    // watch source. An ASSERT stops here on a wrong size, before the indexing below could run past
    // the end.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].path, emptyRoot);
    // Two present episodes lie under the empty root, one named with a character
    // outside the Basic Multilingual Plane; the missing row and the sibling
    // folder's row do not count.
    EXPECT_EQ(entries[0].problem, StorageProblem::emptyButIndexed);
    EXPECT_EQ(entries[0].indexedCount, 2);
    EXPECT_EQ(entries[1].path, fullRoot);
    EXPECT_EQ(entries[1].kinds, "Library folder, Watch folder");
    EXPECT_EQ(entries[1].problem, std::nullopt);
    EXPECT_EQ(entries[2].path, "/mnt/cold");
    EXPECT_EQ(entries[3].path, "/mnt/out");
    EXPECT_EQ(entries[4].path, "/mnt/backup");
}

}  // namespace

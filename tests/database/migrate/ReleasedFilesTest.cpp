// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the database files that released builds wrote (fixtures/README.md says
// how each was made) and checks that today's opening brings each to the
// current schema with its rows intact.
#include "database/access/AppDatabase.h"
#include "database/access/DatabaseKey.h"
#include "database/schema/Schema.h"
#include "database/sqlite/SqlText.h"
#include "tests/database/access/DbTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

// A database file a released build wrote, and the schema version it stamped.
struct ReleasedDatabaseFile {
    int version;
    const char* file;
};

namespace {

// One file per schema version a release shipped.
const ReleasedDatabaseFile kReleasedFiles[] = {{54, "schema-54.sqlite"}, {58, "schema-58.sqlite"}};

// The key the fixtures were written with; it exists only for them.
QByteArray fixtureKey()
{
    return QByteArray(32, '\x2a');
}

QString fixturePath(const char* file)
{
    return QStringLiteral(QT_TESTCASE_SOURCEDIR "/database/migrate/fixtures/") + QString::fromLatin1(file);
}

// Each index of the file, by name, with the statement that made it.
QMap<QString, QString> indexesOf(AppDatabase& database)
{
    QMap<QString, QString> out;
    const QueryResult rows = syncWait(database.select(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")));
    for (const auto& row : rows.rows)
        out.insert(row[0].text(), row[1].text());
    return out;
}

QSet<QString> columnsOf(AppDatabase& database, const QString& table)
{
    QSet<QString> out;
    for (const auto& row :
         syncWait(database.select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {Value(table)})).rows)
        out << row[0].text();
    return out;
}

}  // namespace

class ReleasedFilesTest : public ::testing::TestWithParam<ReleasedDatabaseFile> {
protected:
    // Puts the released file where the program looks for its database, with its key in the keyring.
    void SetUp() override
    {
        const QString source = fixturePath(GetParam().file);
        ASSERT_TRUE(QFile::exists(source)) << source.toStdString();
        ASSERT_TRUE(QDir().mkpath(old.dir.filePath(QStringLiteral("app"))));
        ASSERT_TRUE(QFile::copy(source, old.path()));
        QFile::setPermissions(old.path(), QFile::ReadOwner | QFile::WriteOwner);
        syncWait(old.store.write(QString::fromLatin1(kDbKeyEntry), QString::fromLatin1(fixtureKey().toBase64())));
    }

    dbtest::StartupDatabase old;
};

TEST_P(ReleasedFilesTest, OpensAtTheCurrentVersionWithItsRows)
{
    // The file was written at the version it is named after.
    {
        SqliteConnection raw;
        raw.open(old.path());
        raw.applyKey(keyHex(fixtureKey()));
        EXPECT_EQ(raw.query(QStringLiteral("PRAGMA user_version")).rows.at(0).at(0).integer(), GetParam().version);
    }

    EXPECT_EQ(syncWait(old->select(QStringLiteral("PRAGMA user_version"))).rows.at(0).at(0).integer(), kSchemaVersion);

    const QList<LibraryRoot> roots = syncWait(old->allLibraryRoots());
    ASSERT_EQ(roots.size(), 1);
    EXPECT_EQ(roots[0].path, QStringLiteral("/media/library"));
    EXPECT_EQ(roots[0].type, QStringLiteral("All"));

    const QList<LibraryMovie> films = syncWait(old->selectRecords<LibraryMovie>(QStringLiteral("ORDER BY id")));
    ASSERT_EQ(films.size(), 2);
    EXPECT_EQ(films[0].filePath, QStringLiteral("/media/library/Films/Alien (1979)/Alien (1979).mkv"));
    EXPECT_EQ(films[0].title, QStringLiteral("Alien"));
    EXPECT_EQ(films[0].tmdbId, 348);
    EXPECT_EQ(films[0].matchStatus, QStringLiteral("Matched"));
    EXPECT_EQ(films[1].title, QStringLiteral("Heat"));
    EXPECT_EQ(films[1].fileSize, 7654321);

    const QList<LibraryEpisode> episodes = syncWait(old->selectRecords<LibraryEpisode>());
    ASSERT_EQ(episodes.size(), 1);
    EXPECT_EQ(episodes[0].showName, QStringLiteral("Chernobyl"));
    EXPECT_EQ(episodes[0].seriesTvdbId, 360893);
    EXPECT_EQ(episodes[0].season, 1);
    EXPECT_EQ(episodes[0].episode, 2);
    EXPECT_EQ(episodes[0].matchStatus, QStringLiteral("Matched"));
}

TEST_P(ReleasedFilesTest, EndsWithTodaysTablesAndIndexes)
{
    for (const TableDescriptor* t : allTables()) {
        QSet<QString> declared;
        for (const ColumnDescriptor& c : t->columns)
            declared << QString::fromLatin1(c.name);
        EXPECT_EQ(columnsOf(*old, QString::fromLatin1(t->name)), declared) << t->name;
    }

    // A file today's program makes from nothing is the measure.
    dbtest::StartupDatabase fresh;
    const QMap<QString, QString> expected = indexesOf(*fresh);
    const QMap<QString, QString> upgraded = indexesOf(*old);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(upgraded.value(it.key()), it.value()) << it.key().toStdString();
    for (auto it = upgraded.cbegin(); it != upgraded.cend(); ++it)
        EXPECT_TRUE(expected.contains(it.key())) << "left over: " << it.key().toStdString();
}

TEST_P(ReleasedFilesTest, ReopensUnchanged)
{
    const QMap<QString, QString> first = indexesOf(*old);
    old.reopen();
    EXPECT_EQ(syncWait(old->select(QStringLiteral("PRAGMA user_version"))).rows.at(0).at(0).integer(), kSchemaVersion);
    EXPECT_EQ(indexesOf(*old), first);
    EXPECT_EQ(syncWait(old->selectRecords<LibraryMovie>()).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Releases, ReleasedFilesTest, ::testing::ValuesIn(kReleasedFiles),
                         [](const ::testing::TestParamInfo<ReleasedDatabaseFile>& info) {
                             return "Version" + std::to_string(info.param.version);
                         });

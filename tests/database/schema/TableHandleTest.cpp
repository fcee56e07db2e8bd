// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/schema/Schema.h"
#include "database/schema/TableUpdate.h"
#include "database/schema/Tables.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace pel::db;

namespace {

// The handles are usable where a constant is needed.
static_assert(tables::libraryMovies == tables::libraryMovies);
// Guards against a comparison that holds for every pair, which the assertion above would not
// notice; a failure here stops the build.
static_assert(!(tables::libraryMovies == tables::libraryEpisodes));

TEST(TableHandles, OneHandlePerDeclaredTableInTheSchemaOrder)
{
    const std::span<const TableDescriptor* const> declared = allTables();
    const std::span<const Table> handles = Table::all();
    // The loop below reads both lists with one index, so a difference in length has to end the
    // test first.
    ASSERT_EQ(handles.size(), declared.size());
    QSet<QString> names;
    for (std::size_t i = 0; i < declared.size(); ++i) {
        EXPECT_STREQ(handles[i].sqlName(), declared[i]->name) << i;
        // The link is checked the other way as well: the descriptor at position i must lead back
        // to the handle at position i.
        EXPECT_EQ(declared[i]->handle(), handles[i]) << declared[i]->name;
        names.insert(handles[i].name());
    }
    // A set drops repeats, so equal sizes mean that no two handles share a name.
    EXPECT_EQ(names.size(), qsizetype(handles.size()));
}

TEST(TableHandles, NameTheTablesTheSchemaDeclares)
{
    struct Case {
        Table table;
        const char* sql;
    };
    const Case cases[] = {
        {tables::libraryMovies, "library_movies"},          {tables::libraryEpisodes, "library_episodes"},
        {tables::libraryMediaItems, "library_media_items"}, {tables::playlists, "playlists"},
        {tables::titleOverrides, "title_overrides"},        {tables::audioBalanceReports, "audio_balance_reports"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.table.name(), QString::fromLatin1(c.sql));
        // An assertion rather than an expectation, because the next line dereferences the result.
        ASSERT_NE(tableNamed(c.table.name()), nullptr) << c.sql;
        EXPECT_EQ(tableNamed(c.table.name())->handle(), c.table) << c.sql;
    }
}

TEST(TableHandles, CompareByNameWithTheTextOfAChangeNotice)
{
    // Equal names from different places are the same table.
    const std::string copied = "library_movies";
    EXPECT_EQ(tableNamed(QString::fromStdString(copied))->handle(), tables::libraryMovies);
    EXPECT_TRUE(QStringLiteral("library_movies") == tables::libraryMovies);
    // One letter short and two characters long: the comparison must take in the whole name, not
    // just a common prefix.
    EXPECT_FALSE(QStringLiteral("library_movie") == tables::libraryMovies);
    EXPECT_FALSE(QStringLiteral("library_movies_x") == tables::libraryMovies);
    EXPECT_FALSE(QString() == tables::libraryMovies);
}

TEST(TableHandles, NoticeOfAHandleMatchesTheListenersOfItsTable)
{
    const TableUpdate fromHandle{tables::pipelineRuns, UpdateKind::Delete};
    const TableUpdate fromText{QStringLiteral("pipeline_runs"), UpdateKind::Delete};
    EXPECT_EQ(fromHandle, fromText);
    // Equal notices must hash alike, or a QSet would keep both.
    EXPECT_EQ(qHash(fromHandle), qHash(fromText));
    EXPECT_TRUE(fromHandle.matches(QStringLiteral("pipeline_runs"), UpdateKind::Delete));
    // Without a kind the listener would accept any change, so only the table name can make this
    // false.
    EXPECT_FALSE(fromHandle.matches(QStringLiteral("pipeline_templates"), std::nullopt));
    // The cascade rules treat a handle's notice as the text's.
    EXPECT_EQ(applyTableUpdateRules({fromHandle}), applyTableUpdateRules({fromText}));
    // Two results without any cascade would also be equal, so this makes sure that the rules
    // really fired.
    EXPECT_GT(applyTableUpdateRules({fromHandle}).size(), 1);
}

}  // namespace

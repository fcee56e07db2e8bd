// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/schema/Schema.h"
#include "database/schema/TableUpdate.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace pel::db;

namespace {

// Checks how a change notice for one table spreads to others, which listeners a notice reaches,
// and how table references compare under an alias. The helper here flattens notices into
// "table:kind" strings, with "any" for a missing kind, so that results can be compared regardless
// of order. As a set it also hides repeats, which is why the cascade test compares the list's size
// as well. The remaining tests tie the rules to declared tables and pin two totals, the number of
// rules and the number of tables that support the "excluded" alias.
QSet<QString> notices(const QList<TableUpdate>& updates)
{
    QSet<QString> out;
    for (const TableUpdate& u : updates)
        out.insert(u.table + QLatin1Char(':') + (u.kind ? updateKindName(*u.kind) : QStringLiteral("any")));
    return out;
}

TEST(TableUpdates, RulesCarryDeletesAlongTheForeignKeys)
{
    struct Case {
        const char* what;
        QList<TableUpdate> given;
        QSet<QString> expected;
    };
    // The expected set includes the given notices themselves. A delete on pipeline_runs leads to a
    // delete on pipeline_pending_items, and that one in turn to an update on
    // smart_rename_queue_items, as the case that starts from the pending items shows. Inserts and
    // updates lead nowhere, while a notice without kind may be a delete and so has to fire the
    // delete rules too.
    const Case cases[] = {
        {"delete on pipeline runs chains through pending items",
         {{"pipeline_runs", UpdateKind::Delete}},
         {"pipeline_runs:delete", "pipeline_pending_items:delete", "media_relations:update",
          "smart_rename_queue_items:update"}},
        {"delete on media items reaches relations once",
         {{"media_items", UpdateKind::Delete}},
         {"media_items:delete", "media_relations:delete"}},
        {"a notice without kind fires the delete rules",
         {{"pipeline_runs", std::nullopt}},
         {"pipeline_runs:any", "pipeline_pending_items:delete", "media_relations:update",
          "smart_rename_queue_items:update"}},
        {"insert announces only itself", {{"pipeline_runs", UpdateKind::Insert}}, {"pipeline_runs:insert"}},
        {"update announces only itself", {{"pipeline_runs", UpdateKind::Update}}, {"pipeline_runs:update"}},
        {"delete on pending items",
         {{"pipeline_pending_items", UpdateKind::Delete}},
         {"pipeline_pending_items:delete", "smart_rename_queue_items:update"}},
        {"delete on a table no key refers to", {{"library_episodes", UpdateKind::Delete}}, {"library_episodes:delete"}},
        {"several notices, overlapping results",
         {{"media_items", UpdateKind::Delete},
          {"media_relations", UpdateKind::Delete},
          {"pipeline_pending_items", UpdateKind::Delete}},
         {"media_items:delete", "media_relations:delete", "pipeline_pending_items:delete",
          "smart_rename_queue_items:update"}},
        {"nothing announced", {}, {}},
    };
    for (const Case& c : cases) {
        const QList<TableUpdate> result = applyTableUpdateRules(c.given);
        EXPECT_EQ(notices(result), c.expected) << c.what;
        EXPECT_EQ(result.size(), c.expected.size()) << c.what << ": each notice once";
    }
}

TEST(TableUpdates, RulesNameRealTablesAndMatchListeners)
{
    // The total is fixed on purpose: adding or dropping a rule fails here until the number and the
    // cases above are looked at again.
    ASSERT_EQ(tableUpdateRules().size(), 6u);
    for (const TableUpdateRule& r : tableUpdateRules()) {
        // Rules hold their table names as plain text, so a misspelt one would compile and simply
        // never fire.
        EXPECT_NE(tableNamed(QString::fromLatin1(r.onTable)), nullptr);
        EXPECT_NE(tableNamed(QString::fromLatin1(r.thenTable)), nullptr);
    }
    const TableUpdate anyKind{"playlists", std::nullopt};
    const TableUpdate insert{"playlists", UpdateKind::Insert};
    // A missing kind is a wildcard on either side: in the notice it matches a listener for
    // deletes, in the listener it accepts an insert.
    EXPECT_TRUE(anyKind.matches("playlists", UpdateKind::Delete));
    EXPECT_TRUE(insert.matches("playlists", std::nullopt));
    EXPECT_FALSE(insert.matches("playlists", UpdateKind::Update));
    EXPECT_FALSE(insert.matches("file_tags", UpdateKind::Insert));
    EXPECT_EQ(insert, (TableUpdate{"playlists", UpdateKind::Insert}));
    EXPECT_NE(insert, anyKind);
    EXPECT_EQ(qHash(insert), qHash(TableUpdate{"playlists", UpdateKind::Insert}));
}

TEST(TableRefs, AliasesAndIdentity)
{
    // Only the addresses matter: they stand for two different databases, and the values are not
    // used.
    int databaseA = 0, databaseB = 0;
    const TableRef roots(*tableNamed(u"library_roots"), &databaseA);
    EXPECT_EQ(roots.nameInQueries(), QStringLiteral("library_roots"));
    const auto excluded = roots.withAlias(QStringLiteral("excluded"));
    ASSERT_TRUE(excluded.has_value());
    EXPECT_EQ(excluded->nameInQueries(), QStringLiteral("excluded"));
    // The alias is part of the identity, so the same table under another name is a different
    // reference, while two references with equal alias are equal and hash alike.
    EXPECT_NE(*excluded, roots);
    EXPECT_EQ(*excluded, *roots.withAlias(QStringLiteral("excluded")));
    EXPECT_EQ(qHash(*excluded), qHash(*roots.withAlias(QStringLiteral("excluded"))));
    EXPECT_NE(roots, TableRef(*tableNamed(u"library_roots"), &databaseB));
    // For these tables withAlias gives an empty optional, so a caller has to test the result
    // before using it.
    for (const char* name :
         {"metadata_bundles", "offline_reports", "pipeline_pending_items", "smart_rename_queue_items"})
        EXPECT_FALSE(TableRef(*tableNamed(QString::fromLatin1(name))).withAlias(QStringLiteral("excluded"))) << name;
    int withAlias = 0;
    for (const TableDescriptor* t : allTables())
        withAlias += t->supportsExcludedAlias ? 1 : 0;
    EXPECT_EQ(withAlias, 43);
}

}  // namespace

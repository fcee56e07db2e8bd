// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/DatabaseAllowedRoots.h"

#include "core/guard/PathAccessGuard.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "tests/database/access/DbTestHelpers.h"

#include <gtest/gtest.h>

using namespace pel;

// The guard, fed from a real database, lets through exactly the configured
// folders and the data and backup folders.
TEST(DatabaseAllowedRoots, GuardAllowsWhatTheTablesConfigure)
{
    dbtest::StartupDatabase database;
    // The deleter does nothing because `database` already owns the object; a normal one would
    // delete it a second time. Locals go in reverse order, so the guard and this pointer are gone
    // before the database itself is.
    std::shared_ptr<db::AppDatabase> shared(&*database, [](db::AppDatabase*) {});
    const db::Values root{db::Value(QStringLiteral("/media/films")), db::Value(QStringLiteral("Movies"))};
    syncWait(database->runStatement(QStringLiteral("INSERT INTO library_roots(path, type) VALUES (?, ?)"), root));
    const db::Values watch{db::Value(QStringLiteral("/srv/incoming")), db::Value(QStringLiteral("/srv/sorted"))};
    syncWait(database->runStatement(
        QStringLiteral("INSERT INTO watchfolder_configs(source_path, destination_root_path) VALUES (?, ?)"), watch));
    // Only triggers that are on add their folder (imported ones arrive off).
    syncWait(database->runStatement(
        QStringLiteral("INSERT INTO pipeline_triggers(template_id, kind, enabled, config_json, created_at) VALUES "
                       "(1, 'new_files', 1, '{\"folder\":\"/srv/watched\"}', 1), "
                       "(1, 'new_files', 0, '{\"folder\":\"/srv/imported\"}', 1)")));
    // Declared before the guard, since the roots source is given its raw address and must not
    // outlive it. Its one value is what makes `/backups/pelorin/b.zip` an allowed path below.
    MemoryPreferences preferences;
    preferences.values.insert(QStringLiteral("vtb_backup_folder"), QStringLiteral("/backups/pelorin"));

    PathAccessGuard guard;
    guard.setRootsSource(
        std::make_shared<DatabaseAllowedRoots>(shared, QStringLiteral("/home/u/.local/share/pelorin"), &preferences));
    // `denialReason` gives a reason when a path is refused and nothing when it is allowed, so
    // `!has_value()` reads as "allowed". Setting the source loads nothing by itself: even a path
    // under a configured root is refused here.
    EXPECT_FALSE(!guard.denialReason(QStringLiteral("/media/films/a.mkv")).has_value())
        << "refused until the first load";
    syncWait(guard.loadAllowedRoots());

    // Two rows defeat a plain text-prefix test: `/media/filmsx` starts with `/media/films` but is
    // another folder, and `/media/films/../secret` resolves to `/media/secret`, outside the root.
    const struct {
        const char* path;
        bool allowed;
    } cases[] = {{"/media/films/A (2001)/a.mkv", true},
                 {"/media/filmsx/a.mkv", false},
                 {"/srv/incoming/x.mkv", true},
                 {"/srv/sorted/Show/x.mkv", true},
                 {"/backups/pelorin/b.zip", true},
                 {"/home/u/.local/share/pelorin/db", true},
                 {"/etc/passwd", false},
                 {"/srv/watched/a.mkv", true},
                 {"/srv/imported/a.mkv", false},
                 {"/media/films/../secret", false}};
    for (const auto& c : cases)
        EXPECT_EQ(!guard.denialReason(QString::fromLatin1(c.path)).has_value(), c.allowed) << c.path;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/vestibra/VtbController.h"

#include "core/guard/PathAccessGuard.h"
#include "library/scan/HomeBoundary.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace pel {
namespace {

using db::syncWait;

qint64 count(db::AppDatabase& database, const QString& sql)
{
    return syncWait(database.select(sql)).rows[0][0].integer();
}

class VtbControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = std::make_shared<test::FixedAllowedRoots>();
        guard.setRootsSource(source);
        syncWait(guard.loadAllowedRoots());
        ScanServices s;
        s.database = &*database;
        s.guard = &guard;
        s.quality = std::make_shared<QualityAnalysisService>([]() -> std::optional<QString> { return std::nullopt; });
        s.appDataFolder = database.dir.filePath(QStringLiteral("app"));
        scans = std::make_unique<LibraryScanController>(std::move(s));
        VtbServices v;
        v.database = &*database;
        v.scans = scans.get();
        v.guard = &guard;
        v.secure = &database.store;
        v.audit = [this](db::AppDatabase& db, QString op, std::optional<QString> target, Json details) -> QCoro::Task<> {
            audits << op;
            const QString sql = QString::fromLatin1(
                "INSERT INTO audit_log_entries (timestamp, operation, target_path, details) VALUES (0, ?, ?, ?)");
            db::Values args;
            args.push_back(db::Value(op));
            args.push_back(target ? db::Value(*target) : db::Value());
            args.push_back(db::Value(QString::fromUtf8(dumpJson(details, -1))));
            co_await db.execute(sql, args);
        };
        v.invalidateCompliance = [this] { ++complianceDrops; };
        controller = std::make_unique<VtbController>(std::move(v));
    }
    void TearDown() override
    {
        while (scans->hasBackgroundWork() || scans->busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    db::LibraryRoot addRoot(const QString& path, const QString& type = QStringLiteral("TV"))
    {
        db::LibraryRoot root;
        root.path = path;
        root.type = type;
        syncWait(database->upsertLibraryRoot(root));
        return root;
    }
    qint64 episode(const QString& path, std::optional<QString> matchSource = std::nullopt)
    {
        auto row = test::videoRow<db::LibraryEpisode>(path);
        row.matchSource = matchSource;
        return syncWait(database->upsertLibraryEpisode(row));
    }
    qint64 film(const QString& path)
    {
        auto row = test::videoRow<db::LibraryMovie>(path);
        return syncWait(database->upsertLibraryMovie(row));
    }

    dbtest::StartupDatabase database;
    PathAccessGuard guard;
    std::shared_ptr<test::FixedAllowedRoots> source;
    std::unique_ptr<LibraryScanController> scans;
    std::unique_ptr<VtbController> controller;
    QStringList audits;
    int complianceDrops = 0;
};

TEST_F(VtbControllerTest, AddingRefusesOverlapsAndSystemFoldersAndScansTheNewRoot)
{
    test::TempDir tree;
    addRoot(tree.filePath(QStringLiteral("tv")));
    const QString system = QString::fromUtf8(kSystemFolderRootRefusal);
    struct Case {
        QString path;
        QString refusal;
    };
    const Case cases[] = {
        {tree.filePath(QStringLiteral("tv/")), QStringLiteral("That folder is already a library root.")},
        {QStringLiteral("/"), system},
        {QStringLiteral("/usr"), system},
        {QStringLiteral("/etc/films"), system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(syncWait(controller->addLibraryRoot(c.path, QStringLiteral("TV"))), c.refusal);
    }
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_roots")), 1);

    const QString films = tree.filePath(QStringLiteral("films"));
    QDir().mkpath(films);
    source->roots << films;
    EXPECT_FALSE(syncWait(controller->addLibraryRoot(films, QStringLiteral("Movie"))).has_value());
    const QList<db::LibraryRoot> roots = syncWait(database->allLibraryRoots());
    ASSERT_EQ(roots.size(), 2);
    EXPECT_GT(roots[1].id, 0);
    EXPECT_EQ(roots[1].type, QStringLiteral("Movie"));
    // Its first scan is registered by the time the add returns, and the
    // guard allows the new folder.
    const auto running = controller->runningRootScanResultFor(films + QStringLiteral("/"));
    ASSERT_TRUE(running.has_value());
    const RootScanResult result = syncWait([](QFuture<RootScanResult> f) -> QCoro::Task<RootScanResult> {
        const RootScanResult r = co_await f;
        co_return r;
    }(*running));
    EXPECT_EQ(result.status, RootScanStatus::ran);
    EXPECT_FALSE(guard.denialReason(films + QStringLiteral("/x.mkv")).has_value());
}

TEST_F(VtbControllerTest, RemovingWithItemsTakesOnlyRowsUnderTheRootAndRecordsEach)
{
    const db::LibraryRoot root = addRoot(QStringLiteral("/media/tv"));
    episode(QStringLiteral("/media/tv/Show/e1.mkv"));
    episode(QStringLiteral("/media/tv/Show/e2.mkv"), QStringLiteral("user"));
    film(QStringLiteral("/media/tv/film.mkv"));
    const qint64 keep1 = episode(QStringLiteral("/media/tv2/e.mkv"));
    const qint64 keep2 = episode(QStringLiteral("/media/TV/e.mkv"));
    syncWait(database->execute(QStringLiteral(
        "INSERT INTO home_move_snapshots (file_path, source, row_json, moved_at) VALUES "
        "('/media/tv/old.mkv', 'episode', '{}', 0), ('/media/tv2/old.mkv', 'episode', '{}', 0)")));

    EXPECT_EQ(syncWait(controller->removeLibraryRoot(root.id, true)), 3);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_roots")), 0);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_episodes")), 2);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_episodes WHERE id IN (%1, %2)")
                                   .arg(keep1)
                                   .arg(keep2)),
              2);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_movies")), 0);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM home_move_snapshots")), 1);
    // One entry per removed row, all in one batch, user matches included.
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM track_record_entries WHERE change_type = "
                                              "'library_remove'")),
              3);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(DISTINCT batch_id) FROM track_record_entries")), 1);
    const auto details = syncWait(database->select(QStringLiteral(
        "SELECT details FROM track_record_entries WHERE source_path = '/media/tv/Show/e2.mkv'")));
    const std::optional<Json> parsed = parseJson(details.rows[0][0].text().toUtf8());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["table"], "episode");
    EXPECT_EQ((*parsed)["row"]["match_source"], "user");
    EXPECT_EQ((*parsed)["ignore"]["kind"], "none");
    EXPECT_EQ(audits, QStringList{QStringLiteral("library_delete")});
    EXPECT_EQ(complianceDrops, 1);

    // A second removal of the gone root deletes nothing and is still audited.
    EXPECT_EQ(syncWait(controller->removeLibraryRoot(root.id, true)), 0);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM audit_log_entries WHERE operation = "
                                              "'library_delete' AND target_path IS NULL")),
              1);
}

TEST_F(VtbControllerTest, KeepingItemsDeletesOnlyTheRoot)
{
    const db::LibraryRoot root = addRoot(QStringLiteral("/media/tv_"));
    episode(QStringLiteral("/media/tv_/e.mkv"));
    EXPECT_EQ(syncWait(controller->removeLibraryRoot(root.id, false)), 0);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_episodes")), 1);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_roots")), 0);
}

TEST_F(VtbControllerTest, HomeAndBackKeepsMatchesAndIds)
{
    const db::LibraryRoot root = addRoot(QStringLiteral("/media/tv"));
    const qint64 e1 = episode(QStringLiteral("/media/tv/Show/e1.mkv"));
    const qint64 userOwn = episode(QStringLiteral("/media/tv/Show/mine.mkv"), QStringLiteral("user"));
    film(QStringLiteral("/media/tv/film.mkv"));
    film(QStringLiteral("/media/tv/film2.mkv"));

    EXPECT_EQ(syncWait(controller->countMovableRowsUnderRoot(root.path)), (std::pair<int, int>{1, 2}));
    RootKindChangeResult toHome = syncWait(controller->updateLibraryRootType(root.id, QStringLiteral("Home")));
    EXPECT_TRUE(toHome.changed);
    EXPECT_EQ(toHome.movedToHome, (std::pair<int, int>{1, 2}));
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM home_move_snapshots")), 3);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_media_items")), 3);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_episodes")), 1);  // the user's
    EXPECT_EQ(syncWait(database->libraryRootById(root.id))->type, QStringLiteral("Home"));

    // Meanwhile a newer row took one film's old id... and one snapshot is broken.
    syncWait(database->execute(QStringLiteral(
        "UPDATE home_move_snapshots SET row_json = json_remove(row_json, '$.extension') WHERE file_path = "
        "'/media/tv/film2.mkv'")));
    const RootKindChangeResult back = syncWait(controller->updateLibraryRootType(root.id, QStringLiteral("TV")));
    EXPECT_TRUE(back.changed);
    EXPECT_EQ(back.putBack, (std::pair<int, int>{1, 1}));
    EXPECT_TRUE(back.rescanned);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_episodes WHERE id = %1").arg(e1)), 1);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_episodes WHERE id = %1").arg(userOwn)), 1);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM home_move_snapshots")), 0);
    // The broken snapshot's file keeps its home row instead of losing both.
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_media_items WHERE file_path = "
                                              "'/media/tv/film2.mkv'")),
              1);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM library_media_items")), 1);
    EXPECT_TRUE(audits.contains(QStringLiteral("move_root_to_home")));
    EXPECT_TRUE(audits.contains(QStringLiteral("restore_root_from_home")));

    // The same kind again changes nothing.
    EXPECT_FALSE(syncWait(controller->updateLibraryRootType(root.id, QStringLiteral("TV"))).changed);
}

TEST_F(VtbControllerTest, MissingEntriesGetADueTimeOnce)
{
    const QDateTime earlier = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    for (int i = 0; i < 3; ++i)
        episode(QStringLiteral("/m/e%1.mkv").arg(i));
    for (int i = 0; i < 2; ++i)
        film(QStringLiteral("/m/f%1.mkv").arg(i));
    film(QStringLiteral("/m/present.mkv"));
    syncWait(database->execute(QStringLiteral("UPDATE library_episodes SET is_missing = 1")));
    syncWait(database->execute(QStringLiteral("UPDATE library_movies SET is_missing = 1 WHERE file_path != '/m/present.mkv'")));
    syncWait(database->execute(QStringLiteral("UPDATE library_episodes SET removal_due_at = ? WHERE file_path = '/m/e0.mkv'"),
                               db::Values{db::Value(db::dateTimeToStoredSeconds(earlier))}));
    EXPECT_EQ(syncWait(controller->scheduleMissingRemoval(QDateTime::currentDateTime().addDays(15))), 4);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT removal_due_at FROM library_episodes WHERE file_path = '/m/e0.mkv'")),
              db::dateTimeToStoredSeconds(earlier));
    EXPECT_EQ(syncWait(controller->scheduleMissingRemoval(QDateTime::currentDateTime())), 0);
}

TEST_F(VtbControllerTest, RemovingAServerDropsItsTokenAndLastTypesOpenIssues)
{
    auto save = [this](const QString& name, const QString& key) {
        db::ServerConnectionRow row;
        row.serverType = QStringLiteral("plex");
        row.name = name;
        row.url = QStringLiteral("http://127.0.0.2:32400");
        row.tokenKey = key;
        syncWait(database->upsertServerConnection(row));
        syncWait(database.store.write(key, QStringLiteral("secret")));
        return row.id;
    };
    const qint64 a = save(QStringLiteral("A"), QStringLiteral("vtb_server_1"));
    const qint64 b = save(QStringLiteral("B"), QStringLiteral("vtb_server_2"));
    syncWait(database->execute(QStringLiteral(
        "INSERT INTO server_match_issues (server_type, server_name, issue_type, file_path, status) VALUES ('plex', 'A', 't', '/x', 'open'), "
        "('plex', 'A', 't', '/y', 'fixed')")));
    syncWait(controller->removeServerConnection(a));
    EXPECT_FALSE(database.store.entries().contains(QStringLiteral("vtb_server_1")));
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM server_match_issues")), 2);
    syncWait(controller->removeServerConnection(b));
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM server_match_issues")), 1);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT count(*) FROM server_connections")), 0);
}

}  // namespace
}  // namespace pel

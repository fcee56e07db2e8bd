// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/vestibra/VtbController.h"

#include "core/guard/PathAccessGuard.h"
#include "core/types/PelError.h"
#include "library/scan/HomeBoundary.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"
#include "library/metadata/MetadataProxyClient.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace pel {
namespace {

using pel::syncWait;

// Reads the first cell of the first row, so the query has to yield at least one row holding an
// integer there. A count always does; a lookup of one column needs its row to exist.
qint64 countVtbController(db::AppDatabase& database, const QString& sql)
{
    return syncWait(database.select(sql)).rows[0][0].integer();
}

// The controller under test runs on a real database, path guard and scan controller, all owned
// here and lent out as raw pointers. The tests then judge it by its return values, the rows left
// in the database, and the two records its callbacks fill: audits and complianceDrops.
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
        // The scan controller has to exist before services() is called, because that bundle copies
        // the raw pointer from scans. In the other order the controller would be handed a null
        // one.
        scans = std::make_unique<LibraryScanController>(std::move(s), metadata);
        controller = std::make_unique<VtbController>(services());
    }
    // Every call gives a fresh bundle over the same fixture objects. A test can therefore change
    // one field, such as duplicates, and build a second controller that sees the same database and
    // appends to the same audits.
    VtbServices services()
    {
        VtbServices v;
        v.database = &*database;
        v.scans = scans.get();
        v.guard = &guard;
        v.secure = &database.store;
        // Text and details arrive by value, so the coroutine keeps its own copies across the
        // insert it awaits. The database comes by reference and has to outlive the call, which the
        // fixture's member does.
        v.audit = [this](db::AppDatabase& db, QString op, std::optional<QString> target,
                         Json details) -> QCoro::Task<> {
            // The name is noted before the insert is awaited, so audits shows that the step was
            // reached, in call order, even if the insert has not finished.
            audits << op;
            const QString sql = QString::fromLatin1(
                "INSERT INTO audit_log_entries (timestamp, operation, target_path, details) VALUES (0, ?, ?, ?)");
            db::Values args;
            args.push_back(db::Value(op));
            // A missing target is stored as NULL, not as empty text; the test of a repeated
            // removal finds its entry by that NULL.
            args.push_back(target ? db::Value(*target) : db::Value());
            // An indent of -1 gives the compact form on one line, which a later test compares as
            // exact text.
            args.push_back(db::Value(QString::fromUtf8(dumpJson(details, -1))));
            co_await db.execute(sql, args);
        };
        v.invalidateCompliance = [this] { ++complianceDrops; };
        return v;
    }
    // Scans started by a test run on the event loop and use the guard and the database. Turning
    // the loop until they end keeps them from outliving those members, which are destroyed after
    // this returns.
    void TearDown() override
    {
        while (scans->hasBackgroundWork() || scans->busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Writes the root straight to the database, past the controller's checks, so no folder has to
    // exist and no first scan starts. Callers go on to use root.id, so they rely on the upsert
    // filling it in on the object passed.
    db::LibraryRoot addRoot(const QString& path, const QString& type = QStringLiteral("TV"))
    {
        db::LibraryRoot root;
        root.path = path;
        root.type = type;
        syncWait(database->upsertLibraryRoot(root));
        return root;
    }
    // Leaving matchSource unset makes a row that a change to Home may move. With "user" the row
    // counts as the user's own match, which such a change leaves where it is.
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

    // Members are destroyed in reverse order of declaration, so the controller goes first, then
    // the scans, and the guard and database they point into go last. Keep borrowed objects above
    // their borrowers.
    dbtest::StartupDatabase database;
    PathAccessGuard guard;
    // Shared with the guard, so a test that appends to its roots changes what the guard's source
    // hands out.
    std::shared_ptr<test::FixedAllowedRoots> source;
    // Asked nothing: these scans keep online lookups off.
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    std::unique_ptr<LibraryScanController> scans;
    std::unique_ptr<VtbController> controller;
    // Operation names in the order the audit callback was called.
    QStringList audits;
    int complianceDrops = 0;
};

// addLibraryRoot answers with the refusal text, or with nullopt once the root is added. The row
// count after the loop shows that a refused add wrote nothing.
TEST_F(VtbControllerTest, AddingRefusesOverlapsAndSystemFoldersAndScansTheNewRoot)
{
    test::TempDir tree;
    // This folder is not created on disk, so the overlap has to be found from the stored path
    // alone.
    addRoot(tree.filePath(QStringLiteral("tv")));
    const QString system = QString::fromUtf8(kSystemFolderRootRefusal);
    struct Case {
        QString path;
        QString refusal;
    };
    // The first path differs from the stored root by its final slash only. The others cover the
    // top of the file system, a system folder itself and a folder beneath one.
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
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_roots")), 1);

    const QString films = tree.filePath(QStringLiteral("films"));
    // The folder is made and put on the allowed list before the add, because this add is meant to
    // succeed and its first scan really runs.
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
    // The lookup was made with a slash at the end while the root was added without one, so both
    // spellings have to lead to the same scan.
    ASSERT_TRUE(running.has_value());
    // Wraps the future in a task so that syncWait can drive it. The future is a by-value
    // parameter, so the coroutine holds its own handle while it waits, and the lambda captures
    // nothing that could go out of scope.
    const RootScanResult result = syncWait([](QFuture<RootScanResult> f) -> QCoro::Task<RootScanResult> {
        const RootScanResult r = co_await f;
        co_return r;
    }(*running));
    EXPECT_EQ(result.status, RootScanStatus::ran);
    // The file does not exist; the guard is asked about a path under the root, not about something
    // on disk.
    EXPECT_FALSE(guard.denialReason(films + QStringLiteral("/x.mkv")).has_value());
}

// A duplicate cache whose load runs `onLoad` first.
class LoadHookDuplicates final : public DuplicateScanCacheAccess {
public:
    // The hook runs while the caller is in the middle of awaiting this load. Whatever it does,
    // such as destroying the controller, has happened by the time the caller resumes.
    QCoro::Task<bool> ensureLoaded() override
    {
        // The hook may be unset, and calling an empty std::function would throw.
        if (onLoad)
            onLoad();
        co_return true;
    }
    // Nothing is held here, so pruning and persisting have no work; the tests use only the moment
    // of the load.
    void pruneUnder(const QString&) override {}
    QCoro::Task<> persist() override { co_return; }
    std::function<void()> onLoad;
};

// Holds a removal at its duplicate-cache load until the gate opens.
class GatedDuplicates final : public DuplicateScanCacheAccess {
public:
    QCoro::Task<bool> ensureLoaded() override
    {
        // Suspends the caller until the future is finished, then reports success. A default-made
        // future already counts as finished and would hold nothing back, so the gate has to be set
        // before the first load.
        co_await gate;
        co_return true;
    }
    void pruneUnder(const QString&) override {}
    QCoro::Task<> persist() override { co_return; }
    // Taken from a QPromise in the test, which decides when the held removal goes on.
    QFuture<void> gate;
};

// The controller goes while a root operation waits: the operation stops
// without reaching back into it (a use after free under ASan otherwise).
TEST_F(VtbControllerTest, AnOwnerDestroyedWhileARootOperationWaitsIsNotTouchedAgain)
{
    test::TempDir tree;
    const QString tv = tree.filePath(QStringLiteral("tv"));
    const QString films = tree.filePath(QStringLiteral("films"));
    QDir().mkpath(films);
    source->roots << films;
    addRoot(tv);
    const qint64 id = syncWait(database->allLibraryRoots()).value(0).id;
    // Counts through the database instead of the controller, so it also works while the controller
    // is gone.
    const auto roots = [this] {
        return countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_roots"));
    };

    // Gone during an add: the add stops at its next check, either before its
    // write (cancelled) or after it (the root stays for the next open), and
    // touches nothing of the controller.
    QCoro::Task<std::optional<QString>> adding = controller->addLibraryRoot(films, QStringLiteral("Movie"));
    // A QCoro task starts running at the call, so the add is already under way, waiting part way
    // through, when its owner goes. The task object keeps the coroutine's frame alive.
    controller.reset();
    try {
        EXPECT_EQ(syncWait(std::move(adding)), std::nullopt);
    } catch (const Cancelled&) {
    }
    // One root means the add stopped before its write, two that it had written films. Either is
    // allowed, so the later checks compare with this number instead of a fixed one.
    const int afterAdd = roots();
    EXPECT_GE(afterAdd, 1);
    EXPECT_LE(afterAdd, 2);

    // Gone while its root is read: the kind stays.
    controller = std::make_unique<VtbController>(services());
    // The earlier reset left no controller, so this one is built anew from the same services. The
    // task is again started first and its owner destroyed before the wait.
    QCoro::Task<RootKindChangeResult> retyping = controller->updateLibraryRootType(id, QStringLiteral("Home"));
    controller.reset();
    EXPECT_FALSE(syncWait(std::move(retyping)).changed);
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_roots WHERE type = 'Home'")),
              0);

    // Gone while operations on the root wait for an earlier one to end. The
    // earlier one is held open, so a quick database cannot finish them all
    // before the owner goes.
    QPromise<void> release;
    // The promise counts as running until finish is called, so a load that awaits its future stays
    // suspended for as long as the test needs.
    release.start();
    GatedDuplicates gated;
    gated.gate = release.future();
    VtbServices held = services();
    held.duplicates = &gated;
    controller = std::make_unique<VtbController>(std::move(held));
    // The order of these three calls matters. The removal starts first and stops at the gated
    // load, so the retype and the second removal, on the same root, have to queue behind it.
    QCoro::Task<int> holder = controller->removeLibraryRoot(id, true);
    QCoro::Task<RootKindChangeResult> first = controller->updateLibraryRootType(id, QStringLiteral("Home"));
    QCoro::Task<int> second = controller->removeLibraryRoot(id, true);
    controller.reset();
    // The gate opens only once the controller is gone, so all three operations resume without an
    // owner. They report 0, unchanged and 0.
    release.finish();
    EXPECT_EQ(syncWait(std::move(holder)), 0);
    EXPECT_FALSE(syncWait(std::move(first)).changed);
    EXPECT_EQ(syncWait(std::move(second)), 0);
    // Even the first removal, which was not queued behind another, must not delete the root after
    // its owner has gone.
    EXPECT_EQ(roots(), afterAdd);

    // Gone while the duplicate cache loads, after the root was read.
    LoadHookDuplicates duplicates;
    VtbServices v = services();
    v.duplicates = &duplicates;
    controller = std::make_unique<VtbController>(std::move(v));
    // Here the controller is destroyed from inside its own running call. After the load returns
    // true, the removal may use nothing that belonged to it.
    duplicates.onLoad = [this] { controller.reset(); };
    QCoro::Task<int> removing = controller->removeLibraryRoot(id, true);
    EXPECT_EQ(syncWait(std::move(removing)), 0);
    // Shows that the hook really ran. Otherwise a removal that ended early for another reason
    // would pass the check above.
    EXPECT_FALSE(controller);
    EXPECT_EQ(roots(), afterAdd);
    // None of the stopped operations got as far as its audit step, including an add that may have
    // written its root.
    EXPECT_TRUE(audits.isEmpty());
}

TEST_F(VtbControllerTest, RemovingWithItemsTakesOnlyRowsUnderTheRootAndRecordsEach)
{
    const db::LibraryRoot root = addRoot(QStringLiteral("/media/tv"));
    episode(QStringLiteral("/media/tv/Show/e1.mkv"));
    episode(QStringLiteral("/media/tv/Show/e2.mkv"), QStringLiteral("user"));
    film(QStringLiteral("/media/tv/film.mkv"));
    // Two near misses: /media/tv2 begins with the same text as the root, and /media/TV differs
    // only in case. A plain prefix test would take the first, and SQLite's LIKE, which ignores
    // ASCII case, the second.
    const qint64 keep1 = episode(QStringLiteral("/media/tv2/e.mkv"));
    const qint64 keep2 = episode(QStringLiteral("/media/TV/e.mkv"));
    // One copy lies under the root and one under the neighbour tv2, so exactly one must be left
    // after the removal.
    syncWait(database->execute(
        QStringLiteral("INSERT INTO home_move_snapshots (file_path, source, row_json, moved_at) VALUES "
                       "('/media/tv/old.mkv', 'episode', '{}', 0), ('/media/tv2/old.mkv', 'episode', '{}', 0)")));

    // The result counts library rows: two episodes and one film make 3. The deleted
    // home_move_snapshots row is not part of it.
    EXPECT_EQ(syncWait(controller->removeLibraryRoot(root.id, true)), 3);
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_roots")), 0);
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_episodes")), 2);
    // The count of 2 alone could hide a wrong pair, so the surviving ids are checked as well.
    EXPECT_EQ(countVtbController(
                  *database,
                  QStringLiteral("SELECT count(*) FROM library_episodes WHERE id IN (%1, %2)").arg(keep1).arg(keep2)),
              2);
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_movies")), 0);
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM home_move_snapshots")), 1);
    // One entry per removed row, all in one batch, user matches included.
    EXPECT_EQ(
        countVtbController(*database, QStringLiteral("SELECT count(*) FROM track_record_entries WHERE change_type = "
                                                     "'library_remove'")),
        3);
    // A shared batch_id ties the three entries together as one removal.
    EXPECT_EQ(
        countVtbController(*database, QStringLiteral("SELECT count(DISTINCT batch_id) FROM track_record_entries")), 1);
    const auto details = syncWait(database->select(
        QStringLiteral("SELECT details FROM track_record_entries WHERE source_path = '/media/tv/Show/e2.mkv'")));
    // The entry keeps the whole deleted row as JSON together with the table it came from; the
    // user's match_source has to be in it.
    const std::optional<Json> parsed = parseJson(details.rows[0][0].text().toUtf8());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["table"], "episode");
    EXPECT_EQ((*parsed)["row"]["match_source"], "user");
    EXPECT_EQ((*parsed)["ignore"]["kind"], "none");
    // The removal is audited once as a whole, while the track record has one entry for each row.
    EXPECT_EQ(audits, QStringList{QStringLiteral("library_delete")});
    EXPECT_EQ(complianceDrops, 1);

    // A second removal of the gone root deletes nothing and is still audited.
    EXPECT_EQ(syncWait(controller->removeLibraryRoot(root.id, true)), 0);
    // With the root's row gone there is no path to name, so the target is NULL. The first
    // removal's entry is not matched by this query because its target is set.
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM audit_log_entries WHERE operation = "
                                                           "'library_delete' AND target_path IS NULL")),
              1);
}

TEST_F(VtbControllerTest, KeepingItemsDeletesOnlyTheRoot)
{
    const db::LibraryRoot root = addRoot(QStringLiteral("/media/tv_"));
    episode(QStringLiteral("/media/tv_/e.mkv"));
    // With false the result is 0 although an episode lies under the root: the library rows stay
    // and only the root's own row goes.
    EXPECT_EQ(syncWait(controller->removeLibraryRoot(root.id, false)), 0);
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_episodes")), 1);
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_roots")), 0);
}

TEST_F(VtbControllerTest, HomeAndBackKeepsMatchesAndIds)
{
    const db::LibraryRoot root = addRoot(QStringLiteral("/media/tv"));
    const qint64 e1 = episode(QStringLiteral("/media/tv/Show/e1.mkv"));
    const qint64 userOwn = episode(QStringLiteral("/media/tv/Show/mine.mkv"), QStringLiteral("user"));
    film(QStringLiteral("/media/tv/film.mkv"));
    film(QStringLiteral("/media/tv/film2.mkv"));

    // The pair is episodes, then films. Of the two episodes one is the user's own match and is not
    // counted, which leaves 1 and 2.
    EXPECT_EQ(syncWait(controller->countMovableRowsUnderRoot(root.path)), (std::pair<int, int>{1, 2}));
    RootKindChangeResult toHome = syncWait(controller->updateLibraryRootType(root.id, QStringLiteral("Home")));
    EXPECT_TRUE(toHome.changed);
    EXPECT_EQ(toHome.movedToHome, (std::pair<int, int>{1, 2}));
    // Three rows move, and each leaves a copy of its old row here next to its new home row. These
    // copies are what the way back is built from.
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM home_move_snapshots")), 3);
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_media_items")), 3);
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_episodes")), 1);  // the user's
    EXPECT_EQ(syncWait(database->libraryRootById(root.id))->type, QStringLiteral("Home"));

    // Meanwhile a newer row took one film's old id... and one snapshot is broken.
    syncWait(database->execute(QStringLiteral(
        "UPDATE home_move_snapshots SET row_json = json_remove(row_json, '$.extension') WHERE file_path = "
        "'/media/tv/film2.mkv'")));
    const RootKindChangeResult back = syncWait(controller->updateLibraryRootType(root.id, QStringLiteral("TV")));
    EXPECT_TRUE(back.changed);
    // The first episode and film.mkv return. The copy of film2.mkv has lost its extension, which a
    // film row needs, so that file is not counted.
    EXPECT_EQ(back.putBack, (std::pair<int, int>{1, 1}));
    EXPECT_TRUE(back.rescanned);
    // The episode returns under its old id, so whatever refers to that id still finds it.
    EXPECT_EQ(
        countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_episodes WHERE id = %1").arg(e1)),
        1);
    EXPECT_EQ(countVtbController(*database,
                                 QStringLiteral("SELECT count(*) FROM library_episodes WHERE id = %1").arg(userOwn)),
              1);
    // The copies are used up by the way back, including the one that could not be turned into a
    // row.
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM home_move_snapshots")), 0);
    // The broken snapshot's file keeps its home row instead of losing both.
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_media_items WHERE file_path = "
                                                           "'/media/tv/film2.mkv'")),
              1);
    // Three home rows were made and two went back, so the one left is film2.mkv.
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_media_items")), 1);
    EXPECT_TRUE(audits.contains(QStringLiteral("move_root_to_home")));
    EXPECT_TRUE(audits.contains(QStringLiteral("restore_root_from_home")));

    // The same kind again changes nothing.
    EXPECT_FALSE(syncWait(controller->updateLibraryRootType(root.id, QStringLiteral("TV"))).changed);
}

// The row as the record formats hold it: every column under its name, in
// column order, reals that are not finite as null.
Json rowAsRecorded(const db::QueryResult& r, size_t index)
{
    // Keys go in by column position, and callers compare the dumped text, so the order in which
    // they are added is part of what is tested.
    Json row = Json::object();
    for (qsizetype c = 0; c < r.labels.size(); ++c) {
        const db::Value& v = r.rows[index][size_t(c)];
        // Starts as null, so a column that is not an integer, a real or text, such as a NULL or a
        // blob, is recorded as null.
        Json value = nullptr;
        if (v.isInteger())
            value = v.integer();
        else if (v.isReal())
            value = std::isfinite(v.real()) ? Json(v.real()) : Json(nullptr);
        else if (v.isText())
            value = toJsonString(v.text());
        row[r.labels[c].toStdString()] = value;
    }
    return row;
}

TEST_F(VtbControllerTest, RecordsHoldEveryColumnAndRowsComeBackFromHomeAsTheyWere)
{
    const db::LibraryRoot root = addRoot(QStringLiteral("/media/tv"));
    // The name mixes quotes, a backslash and letters outside ASCII, so both the escaping and the
    // UTF-8 in the record get tested.
    episode(QStringLiteral("/media/tv/Shōw/S01E01 \"quoted\" \\ ünï.mkv"));
    episode(QStringLiteral("/media/tv/Shōw/S01E02.mkv"));
    film(QStringLiteral("/media/tv/Film (2001).mkv"));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would give
    // ...992. The reals 23.976 and 0.1 have no exact binary form, and the show name needs its
    // quotes, line break and tab escaped.
    syncWait(database->execute(QStringLiteral(
        "UPDATE library_episodes SET show_name = 'Shōw \"x\"\n\ttab', frame_rate = 23.976, quality_score = 0.1, "
        "tracks_json = '[{\"a\":1}]', series_tvdb_id = 9007199254740993, match_notes = NULL")));
    const QString all = QStringLiteral("SELECT * FROM library_episodes ORDER BY id");
    const QString allFilms = QStringLiteral("SELECT * FROM library_movies ORDER BY id");
    const db::QueryResult before = syncWait(database->select(all));
    const db::QueryResult filmsBefore = syncWait(database->select(allFilms));
    ASSERT_EQ(before.rows.size(), 2u);

    // Into Home media and back: each copy is the row in the record format,
    // and the rows return column for column.
    ASSERT_TRUE(syncWait(controller->updateLibraryRootType(root.id, QStringLiteral("Home"))).changed);
    // Sorting by rowid gives the copies in the order they were written: the two episodes by id,
    // then the film. The indexes below rest on that.
    const db::QueryResult copies = syncWait(
        database->select(QStringLiteral("SELECT file_path, source, row_json FROM home_move_snapshots ORDER BY rowid")));
    ASSERT_EQ(copies.rows.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(copies.rows[i][1].text(), QStringLiteral("episode"));
        // Compares the text itself, not the parsed values, so column order, spacing and number
        // format all have to agree.
        EXPECT_EQ(copies.rows[i][2].text().toStdString(), rowAsRecorded(before, i).dump());
    }
    EXPECT_EQ(copies.rows[2][2].text().toStdString(), rowAsRecorded(filmsBefore, 0).dump());
    ASSERT_TRUE(syncWait(controller->updateLibraryRootType(root.id, QStringLiteral("TV"))).changed);
    // The select takes every column, so this covers the ids as well as the values.
    EXPECT_EQ(syncWait(database->select(all)).rows, before.rows);
    EXPECT_EQ(syncWait(database->select(allFilms)).rows, filmsBefore.rows);

    // Removal: one entry per row, its details the row in the record format.
    ASSERT_EQ(syncWait(controller->removeLibraryRoot(root.id, true)), 3);
    const db::QueryResult entries = syncWait(database->select(
        QStringLiteral("SELECT source_path, target_path, original_file_name, new_file_name, source_directory, source, "
                       "change_type, details FROM track_record_entries ORDER BY id")));
    ASSERT_EQ(entries.rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The entries follow the same order as the copies: 0 and 1 are the episodes, 2 is the
        // film, which is row 0 of its own result.
        const bool isFilm = i == 2;
        const db::QueryResult& rows = isFilm ? filmsBefore : before;
        const size_t index = isFilm ? 0 : i;
        const QString path = rows.rows[index][size_t(rows.columnIndex(QStringLiteral("file_path")))].text();
        // The keys are set in the order the record holds them, since the last check in the loop
        // compares the dumped text.
        Json details = Json::object();
        details["schemaVersion"] = 1;
        details["table"] = isFilm ? "movie" : "episode";
        details["row"] = rowAsRecorded(rows, index);
        details["ignore"] = Json{{"kind", "none"}};
        const db::Values& e = entries.rows[i];
        // Source and target are both the file's own path, because a removal from the library moves
        // no file.
        EXPECT_EQ(e[0].text(), path);
        EXPECT_EQ(e[1].text(), path);
        EXPECT_EQ(e[2].text(), rows.rows[index][size_t(rows.columnIndex(QStringLiteral("file_name")))].text());
        EXPECT_EQ(e[3].text(), QStringLiteral("Removed from library"));
        // The directory is the path up to its last slash, so /media/tv/Film (2001).mkv gives
        // /media/tv.
        EXPECT_EQ(e[4].text(), path.left(path.lastIndexOf(QLatin1Char('/'))));
        EXPECT_EQ(e[5].text(), QStringLiteral("Vestibra"));
        EXPECT_EQ(e[6].text(), QStringLiteral("library_remove"));
        EXPECT_EQ(e[7].text().toStdString(), details.dump());
    }
}

TEST_F(VtbControllerTest, CopiesThatCannotComeBackLeaveTheirHomeRows)
{
    const db::LibraryRoot root = addRoot(QStringLiteral("/media/home"), QStringLiteral("Home"));
    struct Case {
        const char* name;
        const char* source;
        const char* json;
        // True if the copy can be turned back into a row, in which case the home row goes; false
        // if the home row has to stay.
        bool returns;
    };
    // Thirteen copies, five of them usable. Refused are an array as a column value, cut-off text,
    // a list instead of an object, an unknown source, a number as file name, a comma before the
    // closing brace, text after the object, and a number with a leading zero.
    const Case cases[] = {
        {"plain", "episode",
         R"({"file_path":"/media/home/plain.mkv","file_name":"plain.mkv","extension":".mkv","season":2})", true},
        // A repeated key keeps its last value.
        {"twice", "movie",
         R"({"file_path":"/media/home/twice.mkv","file_name":"x","extension":".mkv","file_name":"twice.mkv","year":"2001"})",
         true},
        {"nested", "episode",
         R"({"file_path":"/media/home/nested.mkv","file_name":"n","extension":".mkv","tracks":[1]})", false},
        {"broken", "episode", R"({"file_path":"/media/home/broken.mkv",)", false},
        {"list", "episode", R"(["/media/home/list.mkv"])", false},
        {"kind", "show", R"({"file_path":"/media/home/kind.mkv","file_name":"k","extension":".mkv"})", false},
        {"number", "episode", R"({"file_path":"/media/home/number.mkv","file_name":7,"extension":".mkv"})", false},
        // Spacing, literals and numbers as the JSON grammar has them, read the same on every path.
        {"spaced", "episode",
         " { \"file_path\" : \"/media/home/spaced.mkv\" ,\n\"file_name\":\"spaced.mkv\",\t"
         "\"extension\":\".mkv\", \"season\" : -0 , \"has_subtitle\": true } ",
         true},
        {"large", "episode",
         R"({"file_path":"/media/home/large.mkv","file_name":"l","extension":".mkv","series_tvdb_id":1234567890123456789})",
         true},
        {"escaped", "movie", R"({"file_path":"/media/home/escaped.mkv","file_name":"e\u0301.mkv","extension":".mkv"})",
         true},
        {"trailing", "episode", R"({"file_path":"/media/home/trailing.mkv","file_name":"t","extension":".mkv",})",
         false},
        {"after", "episode", R"({"file_path":"/media/home/after.mkv","file_name":"a","extension":".mkv"} x)", false},
        {"zero", "episode", R"({"file_path":"/media/home/zero.mkv","file_name":"z","extension":".mkv","season":01})",
         false},
    };
    // Each case gets a home row and a copy under the same path, written directly, so the copies
    // can hold text that a real move would not produce.
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/media/home/%1.mkv").arg(QLatin1String(c.name));
        db::LibraryMediaItem item;
        item.filePath = path;
        item.fileName = QFileInfo(path).fileName();
        item.extension = QStringLiteral(".mkv");
        item.mediaType = QStringLiteral("HomeVideo");
        item.isMissing = false;
        syncWait(database->upsertLibraryMediaItem(item));
        db::Values args;
        args.push_back(db::Value(path));
        args.push_back(db::Value(QString::fromLatin1(c.source)));
        args.push_back(db::Value(QString::fromUtf8(c.json)));
        syncWait(database->execute(
            QStringLiteral(
                "INSERT INTO home_move_snapshots (file_path, source, row_json, moved_at) VALUES (?, ?, ?, 0)"),
            args));
    }
    // One change of kind handles all the copies together, so a bad one must not stop the good ones
    // before or after it.
    const RootKindChangeResult back = syncWait(controller->updateLibraryRootType(root.id, QStringLiteral("TV")));
    // Episodes are plain, spaced and large; films are twice and escaped.
    EXPECT_EQ(back.putBack, (std::pair<int, int>{3, 2}));
    // All thirteen copies are gone, including the eight that gave no row.
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM home_move_snapshots")), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/media/home/%1.mkv").arg(QLatin1String(c.name));
        // Either the file went back to its library table or it still has its home row; no file may
        // drop out of both.
        EXPECT_EQ(syncWait(database->libraryMediaItemByPath(path)).has_value(), !c.returns);
    }
    EXPECT_EQ(syncWait(database->episodeByPath(QStringLiteral("/media/home/plain.mkv")))->season, 2);
    const auto twice = syncWait(database->movieByPath(QStringLiteral("/media/home/twice.mkv")));
    ASSERT_TRUE(twice.has_value());
    // The copy first says "x" and then "twice.mkv" under the same key, and the later one wins.
    EXPECT_EQ(twice->fileName, QStringLiteral("twice.mkv"));
    EXPECT_EQ(twice->year, QStringLiteral("2001"));
    const auto spaced = syncWait(database->episodeByPath(QStringLiteral("/media/home/spaced.mkv")));
    ASSERT_TRUE(spaced.has_value());
    // The copy holds -0, which is valid JSON and reads as plain 0.
    EXPECT_EQ(spaced->season, 0);
    EXPECT_TRUE(spaced->hasSubtitle);
    // This number is above 2^53, so reading it through a double would round it to
    // 1234567890123456768.
    EXPECT_EQ(syncWait(database->episodeByPath(QStringLiteral("/media/home/large.mkv")))->seriesTvdbId,
              1234567890123456789LL);
    // The JSON spells the accent as an escape. It has to come back as e followed by the combining
    // mark, not joined into one letter.
    EXPECT_EQ(syncWait(database->movieByPath(QStringLiteral("/media/home/escaped.mkv")))->fileName,
              QStringLiteral("e\u0301.mkv"));
}

// plainRowJsonText builds the text directly, while plainRowJson builds a JSON object that is then
// dumped. Both have to give the same bytes, so this runs one set of awkward keys and values
// through the two.
TEST(RowJsonText, WritesWhatTheLibraryWrites)
{
    // These cover the short escapes, control characters without one, the delete character, a
    // solidus, and a backslash just before the closing quote. The emoji takes a surrogate pair in
    // a QString, and the lone 0xD800 is half of such a pair and not valid text.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("\"quoted\" \\ slash / solidus"),
        QStringLiteral("\b\f\n\r\t\x01\x1f\x7f"),
        QStringLiteral("Shōw — «ünï» 日本 🎬"),
        QString(QChar(0xD800)) + QStringLiteral("lone"),
        QStringLiteral("ends with \\"),
    };
    const double reals[] = {0.0,
                            -0.0,
                            1.0,
                            23.976,
                            0.1,
                            1e300,
                            -2.5e-8,
                            1.0 / 3.0,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    // The smallest qint64 is the hard one: its magnitude does not fit the type, so a writer that
    // negates it first would overflow.
    const qint64 integers[] = {0, -1, 1, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
    std::vector<std::string> keys;
    db::Values values;
    // Appends to both lists at once, so keys and values stay the same length. Odd positions get a
    // quote, a backslash and an n after the number: k0 is plain and k1 needs escaping. The number
    // keeps the keys distinct.
    auto add = [&](const db::Value& v) {
        keys.push_back("k" + std::to_string(keys.size()) + (keys.size() % 2 ? "\"\\n" : ""));
        values.push_back(v);
    };
    for (const QString& t : texts)
        add(db::Value(t));
    for (double r : reals)
        add(db::Value(r));
    for (qint64 i : integers)
        add(db::Value(i));
    add(db::Value());
    add(db::Value(QByteArray("blob")));
    EXPECT_EQ(plainRowJsonText(keys, values), plainRowJson(keys, values).dump());
    // With no columns at all the result is still an object.
    EXPECT_EQ(plainRowJsonText({}, {}), "{}");
}

TEST_F(VtbControllerTest, PuttingHomeMediaBackMakesRowsThatNeedAMatch)
{
    // The film flag picks the table in which the row is expected, and name is then its title or
    // its show name.
    struct Case {
        QString path;
        bool film;
        QString name;
        std::optional<qint64> season;
        std::optional<qint64> episode;
        std::optional<QString> year;
    };
    const Case cases[] = {
        {QStringLiteral("/home/me/Videos/The Matrix (1999).mkv"),
         true,
         QStringLiteral("The Matrix"),
         {},
         {},
         QStringLiteral("1999")},
        {QStringLiteral("/home/me/Videos/Show.Name.S02E05.mkv"), false, QStringLiteral("Show Name"), 2, 5, {}},
        // A name that says nothing: a film named after the file, or, in a
        // folder that reads as TV, an episode of the show the folders give.
        {QStringLiteral("/home/me/Videos/clip.mp4"), true, QStringLiteral("clip"), {}, {}, {}},
        {QStringLiteral("/home/me/shows/clip.mp4"), false, QStringLiteral("shows"), {}, {}, {}},
    };
    QList<qint64> ids;
    for (const Case& c : cases) {
        db::LibraryMediaItem item;
        item.filePath = c.path;
        item.fileName = QFileInfo(c.path).fileName();
        // QFileInfo::suffix gives the part after the last dot, without the dot.
        // Show.Name.S02E05.mkv gives "mkv", which is stored as ".mkv".
        item.extension = QLatin1Char('.') + QFileInfo(c.path).suffix();
        item.mediaType = QStringLiteral("HomeVideo");
        // Size and resolution are set so that the checks below can see them carried over into the
        // new rows.
        item.fileSize = 1234;
        item.resolution = QStringLiteral("1080p");
        item.isMissing = false;
        ids << syncWait(database->upsertLibraryMediaItem(item));
    }
    ids << 999999;  // gone already: skipped

    // Five ids go in and four come back: the unknown one is left out of the count and does not
    // stop the rest.
    EXPECT_EQ(syncWait(controller->restoreFromHomeMedia(ids)), 4);
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM library_media_items")), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        if (c.film) {
            const auto row = syncWait(database->movieByPath(c.path));
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(row->title, c.name);
            EXPECT_EQ(row->year, c.year);
            EXPECT_EQ(row->matchStatus, QStringLiteral("Unidentified"));
            EXPECT_EQ(row->fileSize, 1234);
        } else {
            const auto row = syncWait(database->episodeByPath(c.path));
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(row->showName, c.name);
            // Season and episode are optionals, so for clip.mp4 under shows this demands that they
            // stay unset instead of becoming 0.
            EXPECT_EQ(row->season, c.season);
            EXPECT_EQ(row->episode, c.episode);
            EXPECT_EQ(row->matchStatus, QStringLiteral("Unidentified"));
            EXPECT_EQ(row->resolution, QStringLiteral("1080p"));
        }
    }
    EXPECT_EQ(audits, QStringList{QStringLiteral("restore_from_home_videos")});
    const auto audit = syncWait(database->select(QStringLiteral(
        "SELECT target_path, details FROM audit_log_entries WHERE operation = 'restore_from_home_videos'")));
    // The files lie in two folders but the entry names one. Here that is the folder of the first
    // file, which also holds three of the four.
    EXPECT_EQ(audit.rows[0][0].text(), QStringLiteral("/home/me/Videos"));
    EXPECT_EQ(audit.rows[0][1].text(), QStringLiteral("{\"files\":4}"));
    EXPECT_EQ(syncWait(controller->restoreFromHomeMedia({999999})), 0);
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
    syncWait(database->execute(
        QStringLiteral("UPDATE library_movies SET is_missing = 1 WHERE file_path != '/m/present.mkv'")));
    // One missing episode already has a due time, so the test can tell filling in a time from
    // overwriting one.
    syncWait(database->execute(
        QStringLiteral("UPDATE library_episodes SET removal_due_at = ? WHERE file_path = '/m/e0.mkv'"),
        db::Values{db::Value(db::dateTimeToStoredSeconds(earlier))}));
    // Taken before the call, so the stored time cannot be earlier than this. The minute allowed
    // below covers the time the call itself takes.
    const qint64 before = db::dateTimeToStoredSeconds(QDateTime::currentDateTime().addDays(15));
    // Two episodes and two films get a time. Of the six rows, e0 already has one and present.mkv
    // is not missing.
    EXPECT_EQ(syncWait(controller->scheduleAllMissingEntryRemovals()), 4);
    const qint64 due = countVtbController(
        *database, QStringLiteral("SELECT removal_due_at FROM library_movies WHERE file_path = '/m/f0.mkv'"));
    EXPECT_GE(due, before);
    EXPECT_LE(due, before + 60);
    EXPECT_EQ(countVtbController(*database,
                                 QStringLiteral("SELECT COUNT(*) FROM library_movies WHERE removal_due_at IS NOT NULL "
                                                "AND file_path = '/m/present.mkv'")),
              0);
    // A time set earlier stays as it was; starting the 15 days again on every call would keep
    // putting the removal off.
    EXPECT_EQ(
        countVtbController(*database,
                           QStringLiteral("SELECT removal_due_at FROM library_episodes WHERE file_path = '/m/e0.mkv'")),
        db::dateTimeToStoredSeconds(earlier));
    // All missing rows now have a time, so a second call finds nothing to do.
    EXPECT_EQ(syncWait(controller->scheduleAllMissingEntryRemovals()), 0);
}

TEST_F(VtbControllerTest, RemovingAServerDropsItsTokenAndLastTypesOpenIssues)
{
    // Stores the connection and writes its token under the key named in the row, which is the link
    // a removal has to follow. As with addRoot, the id is read from the object after the upsert.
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
    // Both issues carry the name of server A and differ in status, so the checks can tell open
    // from fixed.
    syncWait(
        database->execute(QStringLiteral("INSERT INTO server_match_issues (server_type, server_name, issue_type, "
                                         "file_path, status) VALUES ('plex', 'A', 't', '/x', 'open'), "
                                         "('plex', 'A', 't', '/y', 'fixed')")));
    syncWait(controller->removeServerConnection(a));
    EXPECT_FALSE(database.store.entries().contains(QStringLiteral("vtb_server_1")));
    // Server B is of the same type, so both issues stay even though they name the server just
    // removed.
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM server_match_issues")), 2);
    syncWait(controller->removeServerConnection(b));
    // No server of the type is left now, so the open issue goes and the fixed one stays.
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM server_match_issues")), 1);
    EXPECT_EQ(countVtbController(*database, QStringLiteral("SELECT count(*) FROM server_connections")), 0);
}

}  // namespace
}  // namespace pel

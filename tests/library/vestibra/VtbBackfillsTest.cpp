// SPDX-License-Identifier: GPL-3.0-or-later
// The library browser's open-time passes on a real database file and real
// files: the daily gate, what each pass writes and leaves alone, its log
// lines, and what stays when a pass fails or its controller goes mid-way.
#include "core/settings/PreferenceKey.h"
#include "library/vestibra/VtbBackfills.h"
#include "library/vestibra/VtbController.h"
#include "library/vestibra/VtbDaily.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "library/storage/Fingerprint.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <QTimeZone>

#include <QCoro/QCoroFuture>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace pel {
namespace {

using db::Value;
using db::Values;
using pel::syncWait;

// Runs the controller's open-time passes against a database whose clock, preferences, seeding and
// statistics hook belong to the fixture. A pass first asks the daily gate, which compares a stored
// stamp with nowMs, then does its work and returns how many rows it changed. Tests move nowMs
// forward by a day to let the same pass run again. Database triggers make a chosen write fail, and
// named pipes or promises hold a pass mid-way while the test changes rows or destroys the
// controller. Results are read back from the tables, the preferences and the captured log.
constexpr qint64 kDay = 86400000;
constexpr qint64 kStart = 1773144000000;  // 2026-03-10 12:00 UTC

class VtbBackfillsTest : public ::testing::Test {
protected:
    void SetUp() override { makeController(); }

    // The clock, the refresh counter and the seed function are reached through the fixture on each
    // call. A test can therefore change nowMs or assign a new seed after SetUp, and the existing
    // controller follows.
    void makeController()
    {
        VtbServices v;
        v.database = &*database;
        v.preferences = &prefs;
        v.now = [this] { return QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC); };
        v.refreshStatsCache = [this] { ++statsRefreshes; };
        v.seedSeries = [this](qint64 id) { return seed(id); };
        controller = std::make_unique<VtbController>(std::move(v));
    }

    // An unset optional is bound as NULL, which is how a row looks before that value is known. The
    // table name is joined into the text because SQL placeholders can only stand for values.
    qint64 insert(const QString& table, const QString& path, std::optional<qint64> addedAtSecs = std::nullopt,
                  std::optional<QString> hash = std::nullopt, std::optional<qint64> size = std::nullopt)
    {
        Values args;
        args.push_back(Value(path));
        args.push_back(Value(path.section(QLatin1Char('/'), -1)));
        args.push_back(addedAtSecs ? Value(*addedAtSecs) : Value());
        args.push_back(hash ? Value(*hash) : Value());
        args.push_back(size ? Value(*size) : Value());
        return syncWait(database->execute(QStringLiteral("INSERT INTO ") + table +
                                              QStringLiteral(" (file_path, file_name, extension, added_at, file_hash, "
                                                             "file_size) VALUES (?, ?, '.mkv', ?, ?, ?)"),
                                          args))
            .lastInsertRowId;
    }
    qint64 episode(const QString& path, std::optional<qint64> addedAtSecs = std::nullopt,
                   std::optional<QString> hash = std::nullopt, std::optional<qint64> size = std::nullopt)
    {
        return insert(QStringLiteral("library_episodes"), path, addedAtSecs, hash, size);
    }
    qint64 film(const QString& path, std::optional<qint64> addedAtSecs = std::nullopt,
                std::optional<QString> hash = std::nullopt, std::optional<qint64> size = std::nullopt)
    {
        return insert(QStringLiteral("library_movies"), path, addedAtSecs, hash, size);
    }
    // Gives a default Value when no row matches, so a test sees that instead of a read past the
    // end.
    Value cell(const QString& sql)
    {
        const db::QueryResult r = syncWait(database->select(sql));
        return r.rows.empty() ? Value() : r.rows.front().front();
    }
    Value column(const QString& table, qint64 id, const QString& name)
    {
        return cell(QStringLiteral("SELECT %1 FROM %2 WHERE id = %3").arg(name, table).arg(id));
    }
    // Sorted by id, so that the lists can be compared directly with the order in which rows were
    // inserted.
    QList<qint64> ids(const QString& table)
    {
        QList<qint64> out;
        for (const Values& row :
             syncWait(database->select(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" ORDER BY id")))
                 .rows)
            out << row[0].integer();
        return out;
    }
    void exec(const QString& sql) { syncWait(database->runStatement(sql)); }
    // The schema keeps paths unique; duplicates only arise where those indexes were lost.
    void dropUniquePathIndexes()
    {
        exec(QStringLiteral("DROP INDEX IF EXISTS idx_library_episodes_file_path_unique"));
        exec(QStringLiteral("DROP INDEX IF EXISTS idx_library_movies_file_path_unique"));
    }
    // Empty when the pass has never stamped its key, which differs from a stamp of zero.
    std::optional<qint64> stamp(const char* key) const { return IntPreference(key).stored(prefs); }

    dbtest::StartupDatabase database;
    MemoryPreferences prefs;
    qint64 nowMs = kStart;
    int statsRefreshes = 0;
    std::function<QCoro::Task<bool>(qint64)> seed = [](qint64) -> QCoro::Task<bool> { co_return false; };
    // Declared after the database, the preferences and the seed function, so it is destroyed
    // before them; it holds pointers to the first two.
    std::unique_ptr<VtbController> controller;
    LogCapture log;
    test::TempDir files;
};

// Spins the event loop until `done` or five seconds.
bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asks once more after the loop, so a condition met just at the deadline still counts and a
    // timeout gives false.
    return done();
}

// A named pipe stands in for a slow file: its fingerprint waits until the test
// has changed the database and then writes the pipe's content.
class SlowFile {
public:
    explicit SlowFile(QString path) : m_path(std::move(path)) { ::mkfifo(m_path.toLocal8Bit().constData(), 0600); }
    // Lets a reader still waiting for the pipe go and removes it.
    ~SlowFile()
    {
        // Opening the pipe for both reading and writing succeeds on Linux without a partner. It
        // releases a reader that is still blocked in its own open, and the close that follows
        // gives that reader an end of file, so no thread is left hanging after a failed test.
        const int fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        ::unlink(m_path.toLocal8Bit().constData());
    }
    const QString& path() const { return m_path; }
    // Waits until a reader holds the pipe open, runs `meanwhile`, then feeds it.
    bool feed(const std::function<void()>& meanwhile, const QByteArray& content = "slow content")
    {
        int fd = -1;
        const bool opened = spinUntil([&] {
            // A non-blocking open for writing fails as long as nobody reads the pipe. Its success
            // therefore shows that the pass has reached this very file.
            if (fd < 0)
                fd = ::open(m_path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
            return fd >= 0;
        });
        if (!opened)
            return false;
        // Runs while the reader has the pipe open but no content yet, so the change is in the
        // database before the pass can finish its fingerprint.
        meanwhile();
        const bool wrote = ::write(fd, content.constData(), size_t(content.size())) == content.size();
        ::close(fd);
        // The close above marks the end of the content; without it the reader would go on waiting
        // for more.
        return wrote;
    }

private:
    QString m_path;
};

// ---------------------------------------------------------------- daily gate

TEST(VtbDaily, RunOncePerDayStampsOnlyWhenItLetsAPassRun)
{
    struct Case {
        const char* name;
        std::optional<qint64> stored;
        bool force;
        bool due;
        std::optional<qint64> after;
    };
    const qint64 now = kStart;
    // The limit is inclusive: exactly one day is due, one minute less is not. A stamp in the
    // future also holds the pass back and is left as it is. A forced run is let through without
    // touching the key, whether one was stored or not, so it does not postpone the next regular
    // run.
    const Case cases[] = {
        {"absent key", std::nullopt, false, true, now},
        {"a minute short of a day", now - kDay + 60000, false, false, now - kDay + 60000},
        {"exactly a day", now - kDay, false, true, now},
        {"stamp in the future", now + 1000, false, false, now + 1000},
        {"forced leaves the key", now - 1000, true, true, now - 1000},
        {"forced without key", std::nullopt, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferences prefs;
        if (c.stored)
            prefs.values.insert(QStringLiteral("k"), *c.stored);
        EXPECT_EQ(runOncePerDay(&prefs, IntPreference("k"), c.force, now), c.due);
        EXPECT_EQ(IntPreference("k").stored(prefs), c.after);
    }
    // Without preferences there is nothing to compare with, so the pass may run.
    EXPECT_TRUE(runOncePerDay(nullptr, IntPreference("k"), false, now));
}

// ---------------------------------------------------------------- file hashes

TEST_F(VtbBackfillsTest, HashBackfillFillsMissingAndFailedFingerprintsOnly)
{
    const QString a = files.write(QStringLiteral("tv/a.mkv"), "episode a");
    const QString b = files.write(QStringLiteral("tv/b.mkv"), "episode b");
    const QString c = files.write(QStringLiteral("films/c.mkv"), QByteArray(2 * 1048576, 'c'));
    const QString d = files.write(QStringLiteral("films/d.mkv"), "film d");
    const QString gone = files.filePath(QStringLiteral("tv/gone.mkv"));
    const qint64 fresh = episode(a);
    // A marker left by an earlier failed attempt counts as no fingerprint, so this row is tried
    // again. The stored size of 9 happens to equal the real length of "episode b".
    const qint64 failedBefore = episode(b, std::nullopt, QStringLiteral("hash_error_1700000000000"), 9);
    const qint64 missing = episode(gone);
    const qint64 missingMarked = episode(gone + QStringLiteral("2"), std::nullopt, QStringLiteral("hash_error_5"));
    // No file exists at this path. The row has a fingerprint already, so the pass must leave it
    // alone.
    const qint64 done = episode(a + QStringLiteral(".x"), std::nullopt, QStringLiteral("abc"));
    // An empty fingerprint with a size that deliberately differs from the real 2 MiB, to show that
    // a known size is not replaced.
    const qint64 sized = film(c, std::nullopt, QString(), 1234);
    const qint64 unsized = film(d);

    // Four rows are stamped: fresh, failedBefore, sized and unsized. The two whose files are gone
    // and the finished one do not count.
    EXPECT_EQ(syncWait(controller->maybeBackfillFileHashes()), 4);
    const QString eps = QStringLiteral("library_episodes"), films_ = QStringLiteral("library_movies");
    EXPECT_EQ(column(eps, fresh, QStringLiteral("file_hash")).text(), fingerprintFileNow(a));
    // "episode a" is 9 bytes long, and the film "film d" checked below is 6.
    EXPECT_EQ(column(eps, fresh, QStringLiteral("file_size")).integer(), 9);
    EXPECT_EQ(column(eps, failedBefore, QStringLiteral("file_hash")).text(), fingerprintFileNow(b));
    EXPECT_EQ(column(eps, failedBefore, QStringLiteral("file_size")).integer(), 9);
    // A file that is not there leaves the row as it was: no fingerprint, no size and no new error
    // marker. The same goes for an old marker, which stays word for word.
    EXPECT_TRUE(column(eps, missing, QStringLiteral("file_hash")).isNull());
    EXPECT_TRUE(column(eps, missing, QStringLiteral("file_size")).isNull());
    EXPECT_EQ(column(eps, missingMarked, QStringLiteral("file_hash")).text(), QStringLiteral("hash_error_5"));
    EXPECT_EQ(column(eps, done, QStringLiteral("file_hash")).text(), QStringLiteral("abc"));
    EXPECT_EQ(column(films_, sized, QStringLiteral("file_hash")).text(), fingerprintFileNow(c));
    EXPECT_EQ(column(films_, sized, QStringLiteral("file_size")).integer(), 1234);
    EXPECT_EQ(column(films_, unsized, QStringLiteral("file_size")).integer(), 6);
    EXPECT_TRUE(log.contains(QStringLiteral("maybeBackfillFileHashes: stamped 4 rows")));
    EXPECT_EQ(stamp("vtb_last_hash_backfill_ms"), kStart);

    // A second opening the same day does nothing; the missing file, now there, is taken a day later.
    files.write(QStringLiteral("tv/gone.mkv"), "back");
    // One millisecond short of a day, so the gate still holds although the file is back.
    nowMs = kStart + kDay - 1;
    EXPECT_EQ(syncWait(controller->maybeBackfillFileHashes()), 0);
    EXPECT_TRUE(column(eps, missing, QStringLiteral("file_hash")).isNull());
    nowMs = kStart + kDay;
    // Only the returned file is new work. The row that carries the old marker still points to a
    // file that does not exist.
    EXPECT_EQ(syncWait(controller->maybeBackfillFileHashes()), 1);
    EXPECT_EQ(column(eps, missing, QStringLiteral("file_hash")).text(), fingerprintFileNow(gone));
    EXPECT_EQ(stamp("vtb_last_hash_backfill_ms"), kStart + kDay);
}

TEST_F(VtbBackfillsTest, HashBackfillFailureKeepsWhatWasStampedAndTheStamp)
{
    QList<qint64> rows;
    for (int i = 0; i < 5; ++i)
        rows << episode(files.write(QStringLiteral("tv/%1.mkv").arg(i), QByteArray::number(i)));
    // Refuses the update of the third row only, so there are rows before and after the failing
    // one.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF file_hash ON library_episodes WHEN NEW.id = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'disk refused the write'); END")
             .arg(rows[2]));

    // The two rows written before the refusal stay and are counted, which means the rows are not
    // all in one transaction. The failure ends the pass but is only logged; it does not reach the
    // caller.
    EXPECT_EQ(syncWait(controller->maybeBackfillFileHashes()), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("maybeBackfillFileHashes failed: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("disk refused the write")));
    EXPECT_FALSE(log.contains(QStringLiteral("stamped")));
    EXPECT_EQ(cell(QStringLiteral("SELECT count(*) FROM library_episodes WHERE file_hash IS NOT NULL")).integer(), 2);
    // The day is used up in spite of the failure, so the next attempt has to wait until tomorrow.
    EXPECT_EQ(stamp("vtb_last_hash_backfill_ms"), kStart);

    // The running flag was cleared: the next day's pass finishes the rest.
    exec(QStringLiteral("DROP TRIGGER refuse"));
    nowMs += kDay;
    // The remaining three are the refused row and the two behind it that were not reached.
    EXPECT_EQ(syncWait(controller->maybeBackfillFileHashes()), 3);
}

TEST_F(VtbBackfillsTest, HashBackfillKeepsWhatAScanChangedWhileAFileWasRead)
{
    SlowFile slow(files.filePath(QStringLiteral("slow.mkv")));
    SlowFile moved(files.filePath(QStringLiteral("moved.mkv")));
    const qint64 first = episode(slow.path());
    const qint64 second = episode(moved.path());

    // The task starts at once and then waits on the first pipe, so the test can act while the pass
    // is under way.
    QCoro::Task<int> pass = controller->maybeBackfillFileHashes();
    // While the first file is read a scan fills the size and matches the row;
    // while the second is read a scan moves that row to another file.
    ASSERT_TRUE(slow.feed([&] {
        exec(QStringLiteral("UPDATE library_episodes SET file_size = 4321, match_status = 'Matched' WHERE id = %1")
                 .arg(first));
    }));
    // Overlapping passes of one controller: the second returns at once and stamps nothing.
    prefs.values.remove(QStringLiteral("vtb_last_hash_backfill_ms"));
    // With the stamp removed just above, the daily gate would let this call through. Only the
    // running pass can turn it away, and it does so before a new stamp is written.
    EXPECT_EQ(syncWait(controller->maybeBackfillFileHashes()), 0);
    EXPECT_FALSE(stamp("vtb_last_hash_backfill_ms"));
    // After this change the fingerprint being read belongs to a file that the row no longer names.
    // Writing it would tie the wrong content to the new path, so the row must be left out.
    ASSERT_TRUE(moved.feed([&] {
        exec(
            QStringLiteral("UPDATE library_episodes SET file_path = '/elsewhere/moved.mkv' WHERE id = %1").arg(second));
    }));
    // Only the first row counts; the moved one was read but not written.
    EXPECT_EQ(syncWait(std::move(pass)), 1);

    const QString eps = QStringLiteral("library_episodes");
    EXPECT_EQ(column(eps, first, QStringLiteral("file_size")).integer(), 4321);
    EXPECT_EQ(column(eps, first, QStringLiteral("match_status")).text(), QStringLiteral("Matched"));
    EXPECT_EQ(column(eps, first, QStringLiteral("file_hash")).text().size(), 64);
    EXPECT_EQ(column(eps, second, QStringLiteral("file_path")).text(), QStringLiteral("/elsewhere/moved.mkv"));
    EXPECT_TRUE(column(eps, second, QStringLiteral("file_hash")).isNull());
}

TEST_F(VtbBackfillsTest, HashBackfillWritesNothingAfterItsControllerWent)
{
    SlowFile slow(files.filePath(QStringLiteral("slow.mkv")));
    const qint64 row = episode(slow.path());
    QCoro::Task<int> pass = controller->maybeBackfillFileHashes();
    // Destroys the controller while its pass is reading. The pass then resumes without an owner
    // and has to notice that before it touches the database.
    ASSERT_TRUE(slow.feed([&] { controller.reset(); }));
    EXPECT_EQ(syncWait(std::move(pass)), 0);
    EXPECT_TRUE(column(QStringLiteral("library_episodes"), row, QStringLiteral("file_hash")).isNull());
    // The stamp was written before the first file was read, so it is there even though the pass
    // stored nothing.
    EXPECT_EQ(stamp("vtb_last_hash_backfill_ms"), kStart);
}

// ---------------------------------------------------------------- episode titles

class VtbTitleBackfillTest : public VtbBackfillsTest {
protected:
    // Inserts the row first and then sets the columns that matter for titles. Whatever is left out
    // becomes NULL, so by default the row has no series, season, episode or title.
    qint64 untitled(const QString& path, std::optional<qint64> series = std::nullopt,
                    std::optional<qint64> season = std::nullopt, std::optional<qint64> number = std::nullopt,
                    std::optional<QString> title = std::nullopt)
    {
        const qint64 id = episode(path);
        Values args;
        args.push_back(series ? Value(*series) : Value());
        args.push_back(season ? Value(*season) : Value());
        args.push_back(number ? Value(*number) : Value());
        args.push_back(title ? Value(*title) : Value());
        args.push_back(Value(id));
        syncWait(database->execute(QStringLiteral("UPDATE library_episodes SET series_tvdb_id = ?, season = ?, "
                                                  "episode = ?, episode_title = ? WHERE id = ?"),
                                   args));
        return id;
    }
    // Seeds co_await this: a nested syncWait there would run an event loop inside the
    // future watcher's signal that resumed the pass, and that loop deletes the watcher.
    QCoro::Task<> cacheAsync(qint64 series, qint64 season, qint64 number, const QString& name)
    {
        Values args;
        args.push_back(Value(series));
        args.push_back(Value(season));
        args.push_back(Value(number));
        args.push_back(Value(name));
        co_await database->execute(
            QStringLiteral("INSERT INTO cached_episodes (series_tvdb_id, season, episode, name) VALUES (?, ?, ?, ?)"),
            args);
    }
    void cache(qint64 series, qint64 season, qint64 number, const QString& name)
    {
        syncWait(cacheAsync(series, season, number, name));
    }
    Value title(qint64 id) { return column(QStringLiteral("library_episodes"), id, QStringLiteral("episode_title")); }
    // Gives a null value when the list was never saved or cannot be parsed.
    Json store() const { return parseJson(kTitleParseFailuresKey.stored(prefs).value_or(QString())).value_or(Json()); }
    // Loads with the test's current time, so a list that is too old comes back empty here just as
    // it does for the pass.
    QSet<quint32> storedFingerprints() const { return TitleParseFailures::load(prefs, nowMs); }

    QList<qint64> seeded;
};

TEST_F(VtbTitleBackfillTest, CachedNamesFirstThenParsedTitlesAndFailuresRemembered)
{
    // With online lookups off no series may be seeded, even though series 200 below has no cached
    // names. The seed function only records its calls to prove that.
    prefs.values.insert(QStringLiteral("use_online_mode"), false);
    seed = [this](qint64 id) -> QCoro::Task<bool> {
        seeded << id;
        co_return true;
    };
    // The surrounding spaces are there on purpose; the stored title must come out trimmed.
    cache(100, 2, 5, QStringLiteral("  The Return  "));
    const qint64 cached = untitled(QStringLiteral("/tv/Show/Show.S02E05.mkv"), 100, 2, 5);
    // An empty title counts as untitled just like NULL. This row has no cached name either and
    // nothing to parse from its file name.
    const qint64 emptyTitle = untitled(QStringLiteral("/tv/Show/Show.S02E06.mkv"), 100, 2, 6, QString());
    const qint64 parsed = untitled(QStringLiteral("/tv/Other/Show Name S01 E05 Title.mkv"), 200, 1, 5);
    const qint64 nameless = untitled(QStringLiteral("/tv/Other/Show.Name.S01E01-E03.1080p.mkv"));
    // Shares series, season and episode with the cached name. It would become "The Return" if the
    // pass did not skip rows that already have a title.
    const qint64 titled = untitled(QStringLiteral("/tv/Show/Show.S02E07.mkv"), 100, 2, 5, QStringLiteral("Kept"));

    // One title comes from the cache and one from the file name.
    EXPECT_EQ(syncWait(controller->backfillEpisodeTitles()), 2);
    EXPECT_EQ(title(cached).text(), QStringLiteral("The Return"));
    EXPECT_EQ(title(parsed).text(), QStringLiteral("Title"));
    EXPECT_EQ(title(titled).text(), QStringLiteral("Kept"));
    // No cached name and no title in the name: the row stays untitled and is remembered.
    EXPECT_EQ(title(emptyTitle).text(), QString());
    EXPECT_TRUE(title(nameless).isNull());
    EXPECT_TRUE(seeded.isEmpty());  // online mode off
    EXPECT_TRUE(log.contains(QStringLiteral("backfillEpisodeTitles: updated 2 items (seeded 0 series from TVDB)")));
    EXPECT_EQ(statsRefreshes, 1);
    EXPECT_EQ(stamp("vtb_last_title_backfill_ms"), kStart);
    // The fingerprint covers the row id, the full path and the file name, so a renamed or moved
    // file gets a new one and would be parsed again.
    const quint32 namelessFp =
        titleParseFailureFingerprint(nameless, QStringLiteral("/tv/Other/Show.Name.S01E01-E03.1080p.mkv"),
                                     QStringLiteral("Show.Name.S01E01-E03.1080p.mkv"));
    EXPECT_TRUE(storedFingerprints().contains(namelessFp));
    EXPECT_EQ(jsonInteger(store()["at"]), kStart);

    // Twice the same day: nothing. The next day the remembered names keep the list's start.
    EXPECT_EQ(syncWait(controller->backfillEpisodeTitles()), 0);
    nowMs = kStart + kDay;
    EXPECT_EQ(syncWait(controller->backfillEpisodeTitles()), 0);
    EXPECT_TRUE(storedFingerprints().contains(namelessFp));
    // The list is saved again by this pass but keeps its first date. If each day moved the date
    // forward, the list would never reach its age limit and a remembered name would never get
    // another try.
    EXPECT_EQ(jsonInteger(store()["at"]), kStart);
    // Still 1 from the first day: a pass that changed no row does not refresh the statistics.
    EXPECT_EQ(statsRefreshes, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("backfillEpisodeTitles: updated 0 items (seeded 0 series from TVDB)")));
    // 31 days after the list began it counts as empty: every name is parsed again and a new list begins.
    nowMs = kStart + 31 * kDay;
    EXPECT_EQ(syncWait(controller->backfillEpisodeTitles()), 0);
    // Past the limit the old list is dropped, the nameless file fails again, and the new list
    // starts at today's date.
    EXPECT_EQ(jsonInteger(store()["at"]), kStart + 31 * kDay);
    EXPECT_TRUE(storedFingerprints().contains(namelessFp));
}

TEST_F(VtbTitleBackfillTest, SeedsUncachedSeriesOnlineAndGoesOnAfterAFailedSeed)
{
    cache(100, 1, 1, QStringLiteral("Cached"));
    // Stands in for the online service: it checks that the controller shows as busy, fails for
    // series 400 and otherwise stores a name as a real seed would.
    seed = [this](qint64 id) -> QCoro::Task<bool> {
        seeded << id;
        EXPECT_TRUE(controller->busy());
        if (id == 400)
            throw std::runtime_error("service unreachable");
        co_await cacheAsync(id, 3, 4, QStringLiteral("Seeded Name"));
        co_return true;
    };
    QList<bool> busyChanges;
    // Connected before the pass starts, so that the first change to busy is caught as well.
    QObject::connect(controller.get(), &VtbController::busyChanged, [&](bool b) { busyChanges << b; });
    const qint64 a = untitled(QStringLiteral("/tv/A/A.S01E01.mkv"), 100, 1, 1);
    const qint64 b = untitled(QStringLiteral("/tv/B/B.S03E04.mkv"), 300, 3, 4);
    const qint64 c = untitled(QStringLiteral("/tv/C/Show Name S01 E05 Title.mkv"), 400, 1, 5);
    untitled(QStringLiteral("/tv/D/D.S01E01.mkv"), 500);  // no season and episode: never seeded

    EXPECT_EQ(syncWait(controller->backfillEpisodeTitles()), 3);
    // Series 100 is cached already and 500 lacks season and episode, so just the other two are
    // asked for. The failure of 400 comes last but must not undo what 300 brought.
    EXPECT_EQ(seeded, (QList<qint64>{300, 400}));
    EXPECT_EQ(title(a).text(), QStringLiteral("Cached"));
    EXPECT_EQ(title(b).text(), QStringLiteral("Seeded Name"));
    // The seed for this series failed, so the title is taken from the file name instead.
    EXPECT_EQ(title(c).text(), QStringLiteral("Title"));
    EXPECT_TRUE(log.contains(QStringLiteral("backfillEpisodeTitles: seed tvdbId=400 failed — service unreachable")));
    // The failed series is not counted as seeded, while its row is counted as updated: 3 items but
    // 1 series.
    EXPECT_TRUE(log.contains(QStringLiteral("backfillEpisodeTitles: updated 3 items (seeded 1 series from TVDB)")));
    // One change to busy and one back for the whole pass, not a pair for each series.
    EXPECT_EQ(busyChanges, (QList<bool>{true, false}));
    EXPECT_FALSE(controller->busy());
}

TEST_F(VtbTitleBackfillTest, ATitleStoredByAScanMeanwhileStays)
{
    const qint64 row = untitled(QStringLiteral("/tv/A/Show Name S01 E05 Title.mkv"), 700, 1, 5);
    // Writes a title while the pass waits on its seed. The pass has already chosen this row and
    // can parse "Title" from the name, so it must write only where the title is still empty at
    // that moment.
    seed = [this, row](qint64) -> QCoro::Task<bool> {
        co_await database->runStatement(
            QStringLiteral("UPDATE library_episodes SET episode_title = 'From the match' WHERE id = %1").arg(row));
        co_return false;
    };
    syncWait(controller->backfillEpisodeTitles());
    EXPECT_EQ(title(row).text(), QStringLiteral("From the match"));
}

TEST_F(VtbTitleBackfillTest, AFailedWriteLeavesNoTitleAndNoStoreAndPropagates)
{
    QList<qint64> rows;
    for (int i = 1; i <= 4; ++i)
        rows << untitled(QStringLiteral("/tv/A/Show Name S01 E0%1 Title %1.mkv").arg(i));
    // The third of four rows is refused, so two updates come before the failure and would stay if
    // each were committed by itself.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF episode_title ON library_episodes WHEN NEW.id = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'disk refused the write'); END")
             .arg(rows[2]));
    // This pass hands its failure on to the caller, unlike the fingerprint and duplicate passes,
    // which log it and return a count.
    EXPECT_THROW(syncWait(controller->backfillEpisodeTitles()), std::exception);
    // All four rows are untitled again, the first two included, so the titles are written as one
    // unit.
    for (qint64 id : rows)
        EXPECT_TRUE(title(id).isNull());
    EXPECT_FALSE(controller->busy());
    // The list of failed names is not saved when the titles could not be written.
    EXPECT_FALSE(kTitleParseFailuresKey.isSet(prefs));
    EXPECT_EQ(stamp("vtb_last_title_backfill_ms"), kStart);
    EXPECT_EQ(statsRefreshes, 0);
}

TEST_F(VtbTitleBackfillTest, AControllerGoneWhileSeedingWritesNothing)
{
    const qint64 row = untitled(QStringLiteral("/tv/A/Show Name S01 E05 Title.mkv"), 800, 1, 5);
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    seed = [gate](qint64) -> QCoro::Task<bool> {
        co_await gate->future();
        co_return true;
    };
    // The pass runs up to the seed and waits there on the gate. The controller goes next, and only
    // then is the gate opened, so the pass resumes without it.
    QCoro::Task<int> pass = controller->backfillEpisodeTitles();
    controller.reset();
    gate->finish();
    EXPECT_EQ(syncWait(std::move(pass)), 0);
    EXPECT_TRUE(title(row).isNull());
    // Checked as well as the row: preferences outlive the controller, so a late save would
    // otherwise go unnoticed.
    EXPECT_FALSE(kTitleParseFailuresKey.isSet(prefs));
}

TEST_F(VtbTitleBackfillTest, NothingUntitledStillSavesAnEmptyListAndLogs)
{
    untitled(QStringLiteral("/tv/A/A.S01E01.mkv"), 1, 1, 1, QStringLiteral("Has one"));
    EXPECT_EQ(syncWait(controller->backfillEpisodeTitles()), 0);
    // The date is kStart. A pass without work still leaves a dated, empty list behind.
    EXPECT_EQ(store(), Json::parse(R"({"at": 1773144000000, "fp": []})"));
    EXPECT_TRUE(log.contains(QStringLiteral("backfillEpisodeTitles: updated 0 items (seeded 0 series from TVDB)")));
    EXPECT_EQ(statsRefreshes, 0);
}

TEST(TitleParseFailures, StoreLapsesAfterThirtyDaysAndKeepsItsStartOtherwise)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QSet<quint32> loaded;
        qint64 atAfterNextPass;  // the pass gives its start only when nothing was loaded
    };
    const qint64 now = kStart;
    // Takes the list as raw JSON text, so that cases can also hold entries of the wrong type.
    const auto at = [](qint64 ms, const char* fp) {
        return QStringLiteral("{\"at\": %1, \"fp\": %2}").arg(ms).arg(QString::fromLatin1(fp));
    };
    // Thirty days exactly is still valid and 31 is not. The value 4294967295 is the largest a
    // quint32 can hold and would be lost on a detour through a signed 32-bit number. An empty list
    // counts as nothing loaded, so its old date is given up. Text that is no JSON, entries that
    // are no numbers and a list without a date all load as empty instead of failing.
    const Case cases[] = {
        {"absent", std::nullopt, {}, now},
        {"29 days old", at(now - 29 * kDay, "[1, 4294967295]"), {1u, 4294967295u}, now - 29 * kDay},
        {"exactly 30 days", at(now - 30 * kDay, "[7]"), {7u}, now - 30 * kDay},
        {"31 days old", at(now - 31 * kDay, "[1]"), {}, now},
        {"empty list", at(now - 3 * kDay, "[]"), {}, now},
        {"unreadable", QStringLiteral("{not json"), {}, now},
        {"fp not numbers", at(now - kDay, "[\"x\"]"), {}, now},
        {"no at", QStringLiteral("{\"fp\": [1]}"), {}, now},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferences prefs;
        if (c.stored)
            prefs.values.insert(kTitleParseFailuresKey.name(), *c.stored);
        const QSet<quint32> loaded = TitleParseFailures::load(prefs, now);
        EXPECT_EQ(loaded, c.loaded);
        // Repeats the rule of a pass: a start is given only if nothing was loaded, otherwise save
        // takes over the stored one. For the case of 29 days the date stays 29 days back although
        // the list itself is replaced by 9.
        TitleParseFailures::save(prefs, {9u}, loaded.isEmpty() ? std::optional<qint64>(now) : std::nullopt, now);
        const Json saved = parseJson(*kTitleParseFailuresKey.stored(prefs)).value();
        EXPECT_EQ(jsonInteger(saved["at"]), c.atAfterNextPass);
        EXPECT_EQ(saved["fp"], Json::parse("[9]"));
    }
    // Without a start, a stored "at" that cannot be read gives now.
    MemoryPreferences prefs;
    prefs.values.insert(kTitleParseFailuresKey.name(), QStringLiteral("garbage"));
    TitleParseFailures::save(prefs, {}, std::nullopt, now);
    EXPECT_EQ(kTitleParseFailuresKey.stored(prefs), QStringLiteral("{\"at\":1773144000000,\"fp\":[]}"));
}

TEST(TitleParseFailures, FingerprintIsFnv1aOverUtf16Units)
{
    // Fixed numbers, because fingerprints are kept in the preferences between runs. Any change to
    // the calculation would make every remembered name look new.
    EXPECT_EQ(titleParseFailureFingerprint(1, QStringLiteral("/a"), QStringLiteral("b")), 2526303430u);
    // Accented letters take one UTF-16 unit but two bytes in UTF-8, so hashing the bytes would
    // give a different number.
    EXPECT_EQ(titleParseFailureFingerprint(42, QStringLiteral("/tv/Café/é.mkv"), QStringLiteral("é.mkv")), 1319775635u);
    EXPECT_EQ(titleParseFailureFingerprint(7, QString(), QString()), 1497267174u);
}

// ---------------------------------------------------------------- duplicate paths

qint64 secs(int month, int day)
{
    // In seconds, as the added_at column holds them, while the fixture's clock counts
    // milliseconds. The fixed zone keeps the values the same on every machine.
    return QDateTime(QDate(2026, month, day), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
}

TEST(PickStaleDuplicateIds, NewestStaysUnknownTimesCountOldestTiesKeepTheHighestId)
{
    const QList<DuplicateRowSummary> rows = {
        {secs(3, 1), 1, QStringLiteral("/a")},      {secs(3, 5), 2, QStringLiteral("/a")},
        {std::nullopt, 3, QStringLiteral("/a")},    {secs(3, 9), 4, QStringLiteral("/b")},
        {secs(3, 9), 5, QStringLiteral("/b")},      {secs(3, 2), 6, QStringLiteral("/b")},
        {std::nullopt, 7, QStringLiteral("/c")},    {std::nullopt, 8, QStringLiteral("/c")},
        {secs(3, 1), 9, QStringLiteral("/single")},
    };
    // In /a row 2 is newest, so 1 and the undated 3 go. In /b rows 4 and 5 share the latest time
    // and the higher id stays, so 4 and the older 6 go. In /c neither has a time, so 8 stays. A
    // path with one row gives nothing.
    EXPECT_EQ(pickStaleDuplicateIds(rows), (QList<qint64>{1, 3, 4, 6, 7}));
}

TEST_F(VtbBackfillsTest, DedupeKeepsTheNewestRowPerPathInEachTable)
{
    // With the unique indexes in place the inserts below would be rejected.
    dropUniquePathIndexes();
    const QString shared = QStringLiteral("/tv/Show/e1.mkv");
    const qint64 march1 = episode(shared, secs(3, 1));
    const qint64 march5 = episode(shared, secs(3, 5));
    const qint64 undated = episode(shared);
    const qint64 single = episode(QStringLiteral("/tv/Show/e2.mkv"), secs(3, 1));
    // The same path in a film row is no duplicate of the episode.
    const qint64 filmOfShared = film(shared, secs(1, 1));
    const qint64 tieLow = film(QStringLiteral("/films/f.mkv"), secs(2, 2));
    const qint64 tieHigh = film(QStringLiteral("/films/f.mkv"), secs(2, 2));

    // Removed are march1, undated and tieLow. Each table is looked at by itself, so the film that
    // shares the episode's path stays.
    EXPECT_EQ(syncWait(controller->dedupeDuplicatePaths()), 3);
    EXPECT_EQ(ids(QStringLiteral("library_episodes")), (QList<qint64>{march5, single}));
    EXPECT_EQ(ids(QStringLiteral("library_movies")), (QList<qint64>{filmOfShared, tieHigh}));
    EXPECT_TRUE(log.contains(QStringLiteral("dedupeDuplicatePaths: removed 3 stale rows")));
    EXPECT_EQ(statsRefreshes, 1);
    EXPECT_EQ(stamp("vtb_last_path_dedupe_ms"), kStart);
    (void)march1, (void)undated, (void)tieLow;

    // Once a day only.
    episode(shared, secs(4, 1));
    // The newer row added just above makes a fresh duplicate, but today's stamp keeps the pass
    // from running, so three episode rows remain.
    EXPECT_EQ(syncWait(controller->dedupeDuplicatePaths()), 0);
    EXPECT_EQ(ids(QStringLiteral("library_episodes")).size(), 3);
}

TEST_F(VtbBackfillsTest, DedupeOverManyPathsAndNothingToDo)
{
    dropUniquePathIndexes();
    // Nothing duplicated: no log line, no statistics refresh, but the day is stamped.
    episode(QStringLiteral("/tv/only.mkv"));
    EXPECT_EQ(syncWait(controller->dedupeDuplicatePaths()), 0);
    EXPECT_FALSE(log.contains(QStringLiteral("dedupeDuplicatePaths")));
    EXPECT_EQ(statsRefreshes, 0);
    EXPECT_EQ(stamp("vtb_last_path_dedupe_ms"), kStart);

    // More paths than one lookup takes and more ids than one delete statement.
    exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                       "INSERT INTO library_episodes (file_path, file_name, extension, added_at) "
                       "SELECT '/tv/p' || i || '.mkv', 'p.mkv', '.mkv', i FROM n, (SELECT 0 UNION ALL SELECT 1)"));
    // Worked out before the pass: the sum of the highest id of each path, which is what must be
    // left over. The two rows of each pair have the same added_at, so the id alone decides.
    const qint64 newestIds =
        cell(QStringLiteral("SELECT sum(m) FROM (SELECT max(id) AS m FROM library_episodes GROUP BY file_path)"))
            .integer();
    nowMs += kDay;
    // There are 2400 generated rows in 1200 pairs plus the single one from before. Taking one from
    // each pair leaves 1201 rows for 1201 paths.
    EXPECT_EQ(syncWait(controller->dedupeDuplicatePaths()), 1200);
    EXPECT_EQ(cell(QStringLiteral("SELECT count(*) FROM library_episodes")).integer(), 1201);
    EXPECT_EQ(cell(QStringLiteral("SELECT count(DISTINCT file_path) FROM library_episodes")).integer(), 1201);
    // Of each pair (same time) the later row stayed.
    EXPECT_EQ(cell(QStringLiteral("SELECT sum(id) FROM library_episodes")).integer(), newestIds);
}

TEST_F(VtbBackfillsTest, DedupeFailureRemovesNothingFromEitherTable)
{
    dropUniquePathIndexes();
    episode(QStringLiteral("/tv/a.mkv"), secs(3, 1));
    episode(QStringLiteral("/tv/a.mkv"), secs(3, 2));
    const qint64 refused = film(QStringLiteral("/films/b.mkv"), secs(3, 1));
    film(QStringLiteral("/films/b.mkv"), secs(3, 2));
    // Refuses the deletion of the older film, which is the row the pass has to remove. The episode
    // table has a duplicate of its own that nothing blocks.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON library_movies WHEN OLD.id = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'disk refused the delete'); END")
             .arg(refused));

    EXPECT_EQ(syncWait(controller->dedupeDuplicatePaths()), 0);
    // The episode duplicate is still there too, although its own deletion was not refused: both
    // tables are cleaned in one transaction or not at all.
    EXPECT_EQ(ids(QStringLiteral("library_episodes")).size(), 2);
    EXPECT_EQ(ids(QStringLiteral("library_movies")).size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("dedupeDuplicatePaths: error — ")));
    EXPECT_TRUE(log.contains(QStringLiteral("disk refused the delete")));
    EXPECT_FALSE(log.contains(QStringLiteral("stale rows")));
    EXPECT_EQ(statsRefreshes, 0);
    // As with the fingerprints, a failed pass still uses up its day.
    EXPECT_EQ(stamp("vtb_last_path_dedupe_ms"), kStart);
}

}  // namespace
}  // namespace pel

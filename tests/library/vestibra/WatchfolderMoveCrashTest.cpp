// SPDX-License-Identifier: GPL-3.0-or-later
// A file taken from a watch folder and moved to its destination, killed with
// SIGKILL at each step of the move and its records: the next start finds
// every file once with its bytes, and a Track Record entry for exactly the
// files that were moved.

#include "core/fs/LeasedMove.h"
#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "core/guard/PathAccessGuard.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "library/vestibra/WatchfolderService.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace pel {
namespace {

const char* kArrivalDirVar = "PEL_WATCH_CRASH_DIR";
const char* kArrivalStepVar = "PEL_WATCH_CRASH_STEP";

// A watch folder with a destination, over a database file and a move journal
// that the next process opens again.
struct ArrivalWorld {
    explicit ArrivalWorld(const QString& folder) : root(folder)
    {
        watch = root + QStringLiteral("/watch");
        destination = root + QStringLiteral("/dest");
        for (const QString& path : {watch, destination, root + QStringLiteral("/app")})
            QDir().mkpath(path);
        syncWait(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x4b').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {root + QStringLiteral("/app"), root + QStringLiteral("/docs"),
                            root + QStringLiteral("/old")};
        config.store = &keys;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        guard.setRootsSource(std::make_shared<test::FixedAllowedRoots>(QStringList{watch, destination}));
        syncWait(guard.loadAllowedRoots());
        journal = std::make_unique<MoveJournal>(root + QStringLiteral("/app/move-journal"));
        WatchfolderService::registerRecovery(*journal, *database);
    }
    ~ArrivalWorld()
    {
        service.reset();
        database->close();
    }

    void addRow()
    {
        db::WatchfolderConfig row;
        row.sourcePath = watch;
        row.destinationRootPath = destination;
        row.enabled = true;
        syncWait(database->upsertWatchfolderConfig(row));
    }

    // The service with the program's noted move: the file, then its subtitle,
    // each under its lease with its note left open.
    void makeService()
    {
        WatchfolderLinks links;
        links.database = database.get();
        links.guard = &guard;
        links.journal = journal.get();
        links.quietPeriod = std::chrono::milliseconds(200);
        links.step = [this](const QString& step) { at(step); };
        links.moveNoted = [this](QString from, QString to, QString kind, Json payload) -> QCoro::Task<FileMoveResult> {
            QString intent;
            FileMoveResult r = moveFileUnderLease(locks, from, to, MoveNote{journal.get(), kind, payload}, &intent);
            r.openIntents.append(intent);
            at(QStringLiteral("between"));
            const QString sub = from.left(from.lastIndexOf(u'.')) + QStringLiteral(".srt");
            if (QFile::exists(sub)) {
                const QString subTo = to.left(to.lastIndexOf(u'.')) + QStringLiteral(".srt");
                Json side = payload;
                side["sidecarOf"] = toJsonString(to);
                QString subIntent;
                moveFileUnderLease(locks, sub, subTo, MoveNote{journal.get(), kind, side}, &subIntent);
                r.sidecars.append({sub, subTo});
                r.openIntents.append(subIntent);
            }
            co_return r;
        };
        service = std::make_unique<WatchfolderService>(links);
        service->onFileReady = [this](const QString& path, const db::WatchfolderConfig&) { ready << path; };
    }

    void at(const QString& step) const
    {
        if (step == killAt)
            ::kill(::getpid(), SIGKILL);
    }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(watch + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }

    // Every file of both folders by its bytes, relative to the root.
    QMap<QByteArray, QString> disk() const
    {
        QMap<QByteArray, QString> out;
        for (const QString& folder : {watch, destination}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile f(path);
                f.open(QIODevice::ReadOnly);
                const QByteArray bytes = f.readAll();
                EXPECT_FALSE(out.contains(bytes)) << "twice: " << path.toStdString();
                out.insert(bytes, QDir(root).relativeFilePath(path));
            }
        }
        return out;
    }

    // (source, target) of every watch-folder entry, relative to the root.
    QList<QPair<QString, QString>> entries()
    {
        const db::QueryResult rows = syncWait(database->select(QStringLiteral(
            "SELECT source_path, target_path FROM track_record_entries WHERE change_type = 'watchfolder_move' "
            "ORDER BY source_path")));
        QList<QPair<QString, QString>> out;
        for (const auto& row : rows.rows)
            out.append({QDir(root).relativeFilePath(row[0].text()), QDir(root).relativeFilePath(row[1].text())});
        return out;
    }

    QString root, watch, destination;
    QString killAt;
    test::InMemorySecureStore keys;
    std::unique_ptr<db::AppDatabase> database;
    PathAccessGuard guard;
    PathLockRegistry locks;
    std::unique_ptr<MoveJournal> journal;
    std::unique_ptr<WatchfolderService> service;
    QStringList ready;
};

}  // namespace

// Runs only as the child of the test below: takes the arrival and dies at
// the step (or ends normally when there is none).
TEST(WatchfolderMoveCrash, Child)
{
    const QByteArray dir = qgetenv(kArrivalDirVar);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    ArrivalWorld w(QString::fromUtf8(dir));
    w.killAt = QString::fromUtf8(qgetenv(kArrivalStepVar));
    w.makeService();
    ASSERT_EQ(syncWait(w.service->startAll()), 1);
    w.write(QStringLiteral("Show S01E01.srt"), "subs");
    w.write(QStringLiteral("Show S01E01.mkv"), "video");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ready.isEmpty(); }, 30000));
    ASSERT_TRUE(w.killAt.isEmpty()) << "the arrival went past " << w.killAt.toStdString();
}

TEST(WatchfolderMoveCrash, KilledAtEachStepTheNextStartFindsEveryFileOnceAndItsEntries)
{
    const QString video = QStringLiteral("dest/Show S01E01.mkv");
    const QString sub = QStringLiteral("dest/Show S01E01.srt");
    const struct {
        const char* step;
        QStringList moved;  // relative targets after recovery
    } cases[] = {
        {"between", {video}},
        {"moved", {video, sub}},
        {"recorded", {video, sub}},
        {"", {video, sub}},  // not killed: the arrival finishes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        test::TempDir dir;
        {
            ArrivalWorld w(dir.path());
            w.addRow();
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kArrivalDirVar), dir.path());
        env.insert(QString::fromLatin1(kArrivalStepVar), QString::fromLatin1(c.step));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WatchfolderMoveCrash.Child")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput();
        if (*c.step) {
            ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
        } else
            ASSERT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << output.toStdString();

        ArrivalWorld w(dir.path());
        syncWait(w.journal->recover());
        EXPECT_TRUE(w.journal->pending().isEmpty());
        const QMap<QByteArray, QString> files = w.disk();
        ASSERT_EQ(files.keys(), (QList<QByteArray>{"subs", "video"}));  // every file once with its bytes
        QStringList moved;
        QList<QPair<QString, QString>> expected;
        for (const QString& path : files) {
            if (!path.startsWith(QStringLiteral("dest/")))
                continue;
            moved.append(path);
            expected.append({QStringLiteral("watch/") + path.mid(5), path});
        }
        moved.sort();
        EXPECT_EQ(moved, c.moved);
        std::sort(expected.begin(), expected.end());
        // One entry for each moved file, none for a file left in the watch folder.
        EXPECT_EQ(w.entries(), expected);
        const db::QueryResult side = syncWait(w.database->select(
            QStringLiteral("SELECT count(*) FROM track_record_entries WHERE details LIKE '%sidecarOf%'")));
        EXPECT_EQ(side.rows[0][0].integer(), c.moved.contains(sub) ? 1 : 0);
    }
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
// Rename runs whose database writes fail part way (one failed write of the
// write-ahead log, a full disk): the run goes on or stops cleanly, says what
// failed, and the next start makes the records agree with the disk.

#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"
#include "tests/naming/run/RunWorld.h"
#include "tests/support/DiskFaults.h"

#include <sqlcipher/sqlite3.h>

using namespace pel;
using namespace pel::runtest;

namespace rename_run_faults {

struct FaultFilm {
    QString name;     // on disk, "<stem>.mkv"
    QString newName;  // the proposed one
    qint64 item = 0;
};

// Films with a subtitle and a library row each, queued to be renamed.
QList<FaultFilm> layOutFilms(RunWorld& w, int count)
{
    QList<FaultFilm> films;
    for (int i = 1; i <= count; ++i) {
        FaultFilm f{QStringLiteral("film%1.mkv").arg(i), QStringLiteral("Film %1 (2020).mkv").arg(i)};
        w.file(f.name, QByteArray("film ") + QByteArray::number(i));
        w.file(QStringLiteral("film%1.en.srt").arg(i), QByteArray("subtitle ") + QByteArray::number(i));
        db::LibraryMovie movie;
        movie.filePath = w.library + u'/' + f.name;
        movie.fileName = f.name;
        movie.extension = QStringLiteral(".mkv");
        movie.subtitlePath = w.library + QStringLiteral("/film%1.en.srt").arg(i);
        syncWait(w.database->upsertLibraryMovie(movie));
        f.item = w.addItem(f.name, f.newName);
        films.append(f);
    }
    return films;
}

QList<qint64> itemsOf(const QList<FaultFilm>& films)
{
    QList<qint64> ids;
    for (const FaultFilm& f : films)
        ids.append(f.item);
    return ids;
}

bool insideTransaction(RunWorld& w)
{
    std::function<bool(db::SqliteConnection&)> ask = [](db::SqliteConnection& c) { return c.inTransaction(); };
    return syncWait(w.database->onWorker(std::move(ask)));
}

std::optional<db::LibraryMovie> movieRow(RunWorld& w, const QString& name)
{
    for (const db::LibraryMovie& m : syncWait(w.database->selectRecords<db::LibraryMovie>()))
        if (m.fileName == name)
            return m;
    return std::nullopt;
}

// The film is renamed and every record says so: its entries (video and
// subtitle), its library row with the subtitle, and its queue row gone.
void expectRecordedRenamed(RunWorld& w, const FaultFilm& f, int index)
{
    SCOPED_TRACE(f.newName.toStdString());
    EXPECT_TRUE(QFileInfo::exists(w.library + u'/' + f.newName));
    int entries = 0;
    for (const TrackRecordEntry& e : w.entries())
        if (e.sourcePath == w.library + u'/' + f.name ||
            e.sourcePath == w.library + QStringLiteral("/film%1.en.srt").arg(index))
            ++entries;
    EXPECT_EQ(entries, 2);
    const std::optional<db::LibraryMovie> row = movieRow(w, f.newName);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->filePath, w.library + u'/' + f.newName);
    EXPECT_EQ(row->subtitlePath, w.library + QStringLiteral("/Film %1 (2020).en.srt").arg(index));
    EXPECT_FALSE(w.item(f.item).has_value());
}

}  // namespace rename_run_faults

using namespace rename_run_faults;

class RenameRunFaults : public ::testing::Test {
protected:
    void SetUp() override { test::DiskFaults::install(); }
    void TearDown() override { test::DiskFaults::clear(); }
};

// One write of the log fails while the first item's library rows follow it:
// that item is reported as not finished, the connection is not left inside
// a transaction, the later items are recorded, and the next start finishes
// the first.
TEST_F(RenameRunFaults, OneFailedLogWriteLeavesTheLaterItemsRecorded)
{
    test::TempDir dir;
    QList<FaultFilm> films;
    {
        RunWorld w(dir.path());
        films = layOutFilms(w, 3);
        const QString first = w.library + u'/' + films[0].newName;
        w.hook = [first](const QString& step, const QString& path) {
            if (step == QLatin1String("track-record") && path == first)
                test::DiskFaults::failWrites("-wal", SQLITE_IOERR_WRITE);
        };
        EXPECT_EQ(w.run(itemsOf(films)), 2);
        test::DiskFaults::clear();
        EXPECT_EQ(test::DiskFaults::failed(), 1);
        EXPECT_FALSE(insideTransaction(w));
        const std::optional<db::MediaItem> failed = w.item(films[0].item);
        ASSERT_TRUE(failed.has_value());
        EXPECT_EQ(failed->status, queue_status::error);
        EXPECT_TRUE(failed->errorLog.value_or(QString()).contains(QStringLiteral("when it next starts")));
        EXPECT_EQ(w.service->state().trackRecordWriteFailures(), QStringList{films[0].newName});
        expectRecordedRenamed(w, films[1], 2);
        expectRecordedRenamed(w, films[2], 3);
        EXPECT_FALSE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
    }
    // What the second and third items wrote was committed, not held in a
    // transaction that the close drops.
    RunWorld w(dir.path());
    expectRecordedRenamed(w, films[1], 2);
    expectRecordedRenamed(w, films[2], 3);
    syncWait(w.journal->recover());
    expectRecordedRenamed(w, films[0], 1);
    EXPECT_EQ(w.entries().size(), 6);
    EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
}

// The disk fills up once the second file is renamed: that item fails with
// the reason, the third is not started, the user is told once, and nothing
// is thrown out of the run; the next start records the second rename.
TEST_F(RenameRunFaults, ADiskFullStopsTheRunAndTellsOnce)
{
    test::TempDir dir;
    QList<FaultFilm> films;
    {
        RunWorld w(dir.path());
        films = layOutFilms(w, 3);
        const QString second = w.library + u'/' + films[1].newName;
        w.hook = [second](const QString& step, const QString& path) {
            if (step == QLatin1String("renamed") && path == second)
                test::DiskFaults::failWrites("-wal", SQLITE_FULL, 0, -1);
        };
        int renamed = -1;
        EXPECT_NO_THROW(renamed = w.run(itemsOf(films)));
        test::DiskFaults::clear();
        EXPECT_EQ(renamed, 1);
        EXPECT_GT(test::DiskFaults::failed(), 0);
        EXPECT_TRUE(w.service->state().renameStoppedMessage().has_value());
        int errors = 0;
        for (const auto& [event, details] : w.notifications.events)
            if (event == QLatin1String("renameError")) {
                ++errors;
                EXPECT_EQ(details.value(QStringLiteral("failed")).toInt(), 1);
                EXPECT_TRUE(details.value(QStringLiteral("firstError")).toString().contains(QStringLiteral("full")));
            }
        EXPECT_EQ(errors, 1);
        // The third was not started: its file and its rows are as they were.
        EXPECT_TRUE(QFileInfo::exists(w.library + u'/' + films[2].name));
        ASSERT_TRUE(w.item(films[2].item).has_value());
        EXPECT_EQ(w.item(films[2].item)->status, queue_status::ready);
        expectRecordedRenamed(w, films[0], 1);
    }
    RunWorld w(dir.path());
    syncWait(w.journal->recover());
    expectRecordedRenamed(w, films[0], 1);
    expectRecordedRenamed(w, films[1], 2);
    EXPECT_TRUE(QFileInfo::exists(w.library + u'/' + films[2].name));
    EXPECT_EQ(w.item(films[2].item)->status, queue_status::ready);
    ASSERT_TRUE(movieRow(w, films[2].name).has_value());
    EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
}

// A write after a film was renamed and recorded fails: the subtitle's audit
// entry, the removal of the queue row, or the film's audit entry. The run's
// count, the item's state, the library rows and the failure it tells agree
// with what happened, and the next start finishes what was left.
TEST_F(RenameRunFaults, AFailedWriteAfterAFinishedRenameIsToldAsSuch)
{
    struct Case {
        const char* name;
        const char* step;  // where the fault begins
        bool auditFails;   // else one write of the log fails
        const char* auditBackAt;
        int renamed;
        bool itemStays;
    };
    const Case cases[] = {
        {"subtitle audit", "rows", true, "subtitles-audited", 1, false},
        {"queue row removal", "review", false, nullptr, 0, true},
        {"film audit", "row-deleted", true, nullptr, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        QList<FaultFilm> films;
        const QString renamedPath = dir.path() + QStringLiteral("/lib/Film 1 (2020).mkv");
        {
            RunWorld w(dir.path());
            films = layOutFilms(w, 1);
            RecordingAudit* audit = &w.audit;
            w.hook = [c, audit, renamedPath](const QString& step, const QString& path) {
                if (path != renamedPath)
                    return;
                if (step == QLatin1String(c.step)) {
                    if (c.auditFails)
                        audit->fail = true;
                    else
                        test::DiskFaults::failWrites("-wal", SQLITE_IOERR_WRITE);
                }
                if (c.auditBackAt && step == QLatin1String(c.auditBackAt))
                    audit->fail = false;
            };
            int renamed = -1;
            EXPECT_NO_THROW(renamed = w.run(itemsOf(films)));
            test::DiskFaults::clear();
            EXPECT_EQ(renamed, c.renamed);
            EXPECT_TRUE(QFileInfo::exists(renamedPath));
            // The library row follows the film and its subtitle in every case.
            const std::optional<db::LibraryMovie> row = movieRow(w, films[0].newName);
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(row->subtitlePath, w.library + QStringLiteral("/Film 1 (2020).en.srt"));
            EXPECT_EQ(w.entries().size(), 2);
            const std::optional<db::MediaItem> item = w.item(films[0].item);
            EXPECT_EQ(item.has_value(), c.itemStays);
            if (item) {
                EXPECT_EQ(item->status, queue_status::error);
                EXPECT_TRUE(item->errorLog.value_or(QString()).contains(QStringLiteral("when it next starts")))
                    << item->errorLog.value_or(QString()).toStdString();
                EXPECT_TRUE(item->errorLog.value_or(QString()).contains(renamedPath));
            }
            int errors = 0;
            for (const auto& [event, details] : w.notifications.events)
                if (event == QLatin1String("renameError")) {
                    ++errors;
                    const QString first = details.value(QStringLiteral("firstError")).toString();
                    EXPECT_TRUE(first.startsWith(QStringLiteral("The file was renamed"))) << first.toStdString();
                }
            EXPECT_EQ(errors, 1);
            // Notes stay only for what the next start has to finish.
            EXPECT_EQ(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty(), !c.itemStays);
        }
        RunWorld w(dir.path());
        syncWait(w.journal->recover());
        expectRecordedRenamed(w, films[0], 1);
        EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
        if (c.itemStays) {
            // The next start takes the item off the queue with its audit entry.
            ASSERT_EQ(w.audit.entries.size(), 1u);
            EXPECT_EQ(std::get<1>(w.audit.entries[0]), renamedPath);
        }
    }
}

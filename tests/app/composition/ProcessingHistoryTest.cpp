// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ProcessingHistory.h"
#include "core/fs/JsonStoreFile.h"
#include "core/log/Log.h"
#include "core/types/ProcessingSteps.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace pel {
namespace {

// Checks how finished background jobs are saved to a JSON history file and merged back into a
// ProcessingCenter. Most of the file tests attach a ProcessingHistory to a center and a temporary
// folder, await loadHistory, change the center's entries, wait for the writes and read the file
// back. Nothing is saved before the load, so that order matters. The two kill tests work as a
// pair: one starts this same program as a child that writes without end, kills it and checks the
// file left behind.
BackgroundJobEntry finished(const QString& id, int minute, ProcessingState state = ProcessingState::done)
{
    BackgroundJobEntry e;
    e.id = id;
    e.title = id + QStringLiteral(" title");
    e.state = state;
    // No time zone is given, so both times are local. QTime is valid only for minutes 0 to 59,
    // which callers must keep to.
    e.startedAt = QDateTime(QDate(2026, 5, 1), QTime(10, minute));
    e.finishedAt = QDateTime(QDate(2026, 5, 1), QTime(10, minute, 30));
    return e;
}

// A file that cannot be opened and text that does not parse both give a null Json. The kill test
// tells that from a real document with is_object().
Json readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    return parseJson(f.readAll()).value_or(Json());
}

// A failed ASSERT leaves only this helper, and the calling test runs on. The QFile closes at the
// end of the scope, so the text is in the file once this returns.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Runs the event loop for up to ten seconds until no write is going on. It also returns at once
// when none was started, so a test that must know the difference checks writesStarted().
void waitForWrites(ProcessingHistory& history)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history.isWriting(); }, 10000));
}

QStringList entryIds(const QList<BackgroundJobEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.id;
    return out;
}

TEST(ProcessingHistoryTest, EntryReadingRules)
{
    const auto one = [](const char* text) { return BackgroundJobEntry::fromJson(Json::parse(text)); };
    // Fractions are cut off, not rounded: 3.7 is read as 3 and 9.9 as 9.
    const auto truncated = one(R"({"id":"a","title":"t","state":"done","done":3.7,"total":9.9})");
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->done, 3);
    EXPECT_EQ(truncated->total, 9);
    const auto bare = one(R"({"id":"a","title":"t","state":"failed"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->done, 0);
    EXPECT_FALSE(bare->total);
    EXPECT_FALSE(bare->startedAt);
    // A time that does not parse costs only the time; the entry itself is kept.
    const auto badTime = one(R"({"id":"a","title":"t","state":"done","startedAt":"yesterday"})");
    ASSERT_TRUE(badTime);
    EXPECT_FALSE(badTime->startedAt);

    // The flag is left out of the JSON, so an entry that had it set comes back with it false.
    BackgroundJobEntry percent = finished("p", 1);
    percent.isPercent = true;
    EXPECT_FALSE(percent.toJson().contains("isPercent"));
    EXPECT_FALSE(BackgroundJobEntry::fromJson(percent.toJson())->isPercent);
}

TEST(ProcessingHistoryTest, DocumentRules)
{
    struct Case {
        const char* name;
        const char* entries;
        std::optional<QStringList> kept;  // none: nothing restored
    };
    // Bad input is handled at two levels. An entry with no title, an unknown state or no object at
    // all is skipped alone, while a wrong type under a known key, such as a number under "step",
    // rejects the whole list, the valid "b" included.
    const Case cases[] = {
        {"plain", R"([{"id":"a","title":"A","state":"done"},{"id":"b","title":"B","state":"cancelled"}])",
         QStringList{"a", "b"}},
        {"running and queued dropped",
         R"([{"id":"a","title":"A","state":"running"},{"id":"b","title":"B","state":"queued"},)"
         R"({"id":"c","title":"C","state":"failed","error":"x"}])",
         QStringList{"c"}},
        {"no title skipped", R"([{"id":"a","state":"done"},{"id":"b","title":"B","state":"done"},7])",
         QStringList{"b"}},
        {"unknown state skipped", R"([{"id":"a","title":"A","state":"paused"},{"id":"b","title":"B","state":"done"}])",
         QStringList{"b"}},
        {"number under step",
         R"([{"id":"a","title":"A","state":"done","step":5},{"id":"b","title":"B","state":"done"}])", std::nullopt},
        {"text under done", R"([{"id":"b","title":"B","state":"done","done":"4"}])", std::nullopt},
        {"not a list", R"({"id":"b"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readHistoryEntries(Json::parse(c.entries));
        // This must stop the case on a mismatch: a list read where none is expected would make the
        // check below dereference an empty optional.
        ASSERT_EQ(read.has_value(), c.kept.has_value());
        if (read) {
            EXPECT_EQ(entryIds(*read), *c.kept);
        }
    }
}

TEST(ProcessingHistoryTest, LoadMergesBeforeLiveEntriesAndSkipsActiveIds)
{
    test::TempDir dir;
    const QString path = dir.filePath(ProcessingHistory::kFileName);
    // Of the three stored entries only file_data comes back: duplicate_scan has the id of a live
    // job, and was_running was never finished. The restored entry goes ahead of the live one.
    writeText(path, R"({"schema":"pel-processing-history","version":1,"exportedAt":"2026-05-01T10:00:00Z","entries":[)"
                    R"({"id":"duplicate_scan","title":"Duplicate scan","step":"","done":2,"state":"done"},)"
                    R"({"id":"file_data","title":"File data","step":"","done":1,"state":"failed","error":"gone"},)"
                    R"({"id":"was_running","title":"W","step":"","done":0,"state":"running"}]})");
    ProcessingCenter center;
    startProcessing(center, QStringLiteral("duplicate_scan"), QStringLiteral("Duplicate scan"));
    ProcessingHistory history(center, dir.path());
    EXPECT_FALSE(history.isLoaded());
    test::await(history.loadHistory());
    EXPECT_TRUE(history.isLoaded());
    EXPECT_EQ(entryIds(center.entries()), (QStringList{"file_data", "duplicate_scan"}));
    // The stored copy says "done", so a state of running shows that the live job was not
    // overwritten.
    EXPECT_EQ(center.entries()[1].state, ProcessingState::running);
    EXPECT_EQ(center.entries()[0].error, QString("gone"));
}

TEST(ProcessingHistoryTest, UnfitFilesRestoreNothingAndAreReplacedByTheNextWrite)
{
    struct Case {
        const char* name;
        QByteArray text;
        const char* logged;
    };
    const Case cases[] = {
        {"version 2",
         R"({"schema":"pel-processing-history","version":2,"entries":[{"id":"a","title":"A","state":"done"}]})",
         "version"},
        {"no version", R"({"schema":"pel-processing-history","entries":[{"id":"a","title":"A","state":"done"}]})",
         "version"},
        {"other schema", R"({"schema":"pel-other","version":1,"entries":[{"id":"a","title":"A","state":"done"}]})",
         "schema"},
        {"not json", "{", "ProcessingCenter: history unreadable — "},
        {"wrong kind",
         R"({"schema":"pel-processing-history","version":1,"entries":[{"id":"a","title":"A","state":"done","total":"x"}]})",
         "ProcessingCenter: history unreadable — \"total\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString path = dir.filePath(ProcessingHistory::kFileName);
        writeText(path, c.text);
        ProcessingCenter center;
        ProcessingHistory history(center, dir.path(),
                                  [] { return QDateTime(QDate(2026, 5, 2), QTime(8, 0), Qt::UTC); });
        LogCapture log;
        test::await(history.loadHistory());
        EXPECT_TRUE(center.entries().isEmpty());
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join('\n').toStdString();

        // A load that restored nothing still opens the way for saving, so this finish writes a
        // version 1 document over the unfit file, with "b" as its one entry.
        startProcessing(center, QStringLiteral("b"), QStringLiteral("B"));
        finishProcessing(center, QStringLiteral("b"));
        waitForWrites(history);
        const Json doc = readFile(path);
        EXPECT_EQ(doc.value("version", 0), 1);
        ASSERT_EQ(doc["entries"].size(), 1u);
        EXPECT_EQ(doc["entries"][0]["id"], "b");
    }
}

TEST(ProcessingHistoryTest, SavesWaitForTheLoadAndWriteOnlyFinishedEntries)
{
    test::TempDir dir;
    const QString path = dir.filePath(ProcessingHistory::kFileName);
    writeText(
        path,
        R"({"schema":"pel-processing-history","version":1,"entries":[{"id":"old","title":"Old","state":"done"}]})");
    ProcessingCenter center;
    // The clock is passed in and stands at 08:00 UTC on 2 May 2026, which gives the exact
    // exportedAt text checked below.
    ProcessingHistory history(center, dir.path(), [] { return QDateTime(QDate(2026, 5, 2), QTime(8, 0), Qt::UTC); });

    // Finished before the load: the file keeps the earlier history.
    center.upsert(finished("early", 1));
    waitForWrites(history);
    EXPECT_EQ(history.writesStarted(), 0);
    EXPECT_EQ(readFile(path)["entries"].size(), 1u);

    test::await(history.loadHistory());
    // This job stays running, so it is in the center during the write but must not reach the file.
    // The cancelled job after it does count as finished.
    startProcessing(center, QStringLiteral("live"), QStringLiteral("Live"));
    center.upsert(finished("late", 2, ProcessingState::cancelled));
    waitForWrites(history);
    // A single write carries everything: the entry restored from the file, the one that finished
    // before the load and the one that finished after it.
    EXPECT_EQ(history.writesStarted(), 1);

    const Json doc = readFile(path);
    EXPECT_EQ(doc["schema"], "pel-processing-history");
    EXPECT_EQ(doc["exportedAt"], "2026-05-02T08:00:00.000Z");
    QStringList written;
    for (const Json& e : doc["entries"]) {
        written << QString::fromStdString(e["id"].get<std::string>());
        EXPECT_NE(e["state"], "running");
        EXPECT_NE(e["state"], "queued");
        // The restored "old" entry has no start time, hence the guard. Entry times are written as
        // local time with no zone mark, unlike exportedAt, which ends in Z.
        if (e.contains("startedAt")) {
            const QString started = QString::fromStdString(e["startedAt"].get<std::string>());
            EXPECT_FALSE(started.endsWith('Z') || started.contains('+')) << started.toStdString();
        }
    }
    EXPECT_EQ(written, (QStringList{"old", "early", "late"}));
    // Keys in the order of the format.
    QStringList keys;
    // This order is not alphabetical, so the check also needs Json to keep its keys in the order
    // they were read.
    for (const auto& [k, v] : doc.items())
        keys << QString::fromStdString(k);
    EXPECT_EQ(keys, (QStringList{"schema", "version", "exportedAt", "entries"}));
}

TEST(ProcessingHistoryTest, FinishesDuringAWriteGiveExactlyOneMoreWrite)
{
    test::TempDir dir;
    ProcessingCenter center;
    ProcessingHistory history(center, dir.path());
    test::await(history.loadHistory());
    QSignalSpy written(&history, &ProcessingHistory::written);
    // The first finish starts a write; the other ten arrive while it runs.
    for (int i = 0; i < 11; ++i)
        center.upsert(finished(QStringLiteral("job%1").arg(i), i));
    // The loop above did not return to the event loop itself, so job0 to job10 are all in the
    // center before this wait lets the writes finish.
    waitForWrites(history);
    EXPECT_EQ(history.writesStarted(), 2);
    EXPECT_EQ(written.count(), 2);
    EXPECT_EQ(readFile(history.historyFile())["entries"].size(), 11u);  // the second write saw the newest list
}

// Carries the folder from the parent to the child. In a normal run it is unset, and the child test
// skips itself instead of looping for ever.
constexpr char kKillDirVar[] = "PEL_HISTORY_KILL_DIR";

// Runs only as the child of the kill test: writes the history without end.
TEST(ProcessingHistoryKill, Child)
{
    const QByteArray dir = qgetenv(kKillDirVar);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    ProcessingCenter center;
    ProcessingHistory history(center, QString::fromUtf8(dir));
    test::await(history.loadHistory());
    center.upsert(finished(QStringLiteral("first"), 0));
    waitForWrites(history);
    // The parent waits for this word before it times its kill, so it may be printed only after the
    // first write has ended. Without the flush the text could sit in the buffer of the pipe.
    std::printf("started\n");
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        // Ids and minutes repeat after sixty rounds, which keeps the minute valid. Round 60 is
        // job0 again, now with a step made of "i", as 60 % 26 is 8.
        BackgroundJobEntry e = finished(QStringLiteral("job%1").arg(round % 60), round % 60);
        e.step = QString(2000, QChar(u'a' + round % 26));  // a write of some size
        center.upsert(e);
        // Without this turn the endless loop would hold the thread, and events queued for it would
        // not be handled.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

TEST(ProcessingHistoryKill, KilledMidWriteLeavesTheOldOrTheNewFile)
{
    test::TempDir dir;
    const QString path = dir.filePath(ProcessingHistory::kFileName);
    // All eight attempts share one folder, so each later child loads the file that the killed one
    // before it left and goes on from there.
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE(attempt);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kKillDirVar), dir.path());
        child.setProcessEnvironment(env);
        // Starts this same test program again, with the filter narrowed to the child test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ProcessingHistoryKill.Child")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // The test framework's own banner comes first; only "started" says the
        // first write is on disk.
        QByteArray out;
        while (!out.contains("started")) {
            ASSERT_TRUE(child.waitForReadyRead(30000)) << out.constData();
            out += child.readAllStandardOutput();
        }
        // The upper bound is exclusive, so the pause is 20 to 199 ms and the kills fall at
        // different points of the writing.
        QThread::msleep(QRandomGenerator::global()->bounded(20, 200));  // pacing: the moment of the kill
        ::kill(pid_t(child.processId()), SIGKILL);
        // The child must be gone before the file is read, or it could still be replacing it.
        ASSERT_TRUE(child.waitForFinished(10000));

        const Json doc = readFile(path);
        // A file cut off in the middle would not parse and would come back as null, so this is the
        // check that a kill leaves a whole document.
        ASSERT_TRUE(doc.is_object()) << "attempt " << attempt;
        EXPECT_EQ(doc["schema"], "pel-processing-history");
        const auto entries = readHistoryEntries(doc["entries"]);
        ASSERT_TRUE(entries);
        EXPECT_FALSE(entries->isEmpty());
        EXPECT_LE(entries->size(), ProcessingCenter::kFinishedKept);
    }
    // The next start removes what killed writes left beside the file (one
    // made here, as a kill need not land inside a write).
    QFile stale(path + QStringLiteral(".tmp-0a1b2c3d"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("{\"schema\":");
    stale.close();
    ProcessingCenter center;
    ProcessingHistory history(center, dir.path());
    test::await(history.loadHistory());
    // Hidden files are listed too, so a leftover whose name starts with a dot would not be missed.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(center.entries().isEmpty());
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/process/OrphanFfmpegReaper.h"
#include "core/process/ProcFs.h"

#include "core/log/Log.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace pel {
namespace {

// These tests cover finding and stopping FFmpeg processes that an earlier run left behind. They
// begin with the parsing of /proc stat lines, go on to the choice of orphans in a made-up /proc
// tree, and end with real processes. findOrphans only chooses; run also stops the chosen ones,
// through a callback where a test passes one, so the counting can be checked without killing
// anything.
TEST(ProcStatTest, FieldsAreReadAfterTheLastClosingParenthesis)
{
    // Fields 3..22 after the name; the parent is field 4, the start time field 22.
    const QByteArray tail = " S 77 1 1 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0 987654 1000 10";
    EXPECT_EQ(procfs::parseStat("42 (ffmpeg)" + tail).parentPid, 77);
    EXPECT_EQ(procfs::parseStat("42 (ffmpeg)" + tail).startTime, 987654u);
    // The command name may itself hold spaces and parentheses. Splitting at the first closing one
    // would shift the fields, so the same parent and start time must come out as for the plain
    // name.
    EXPECT_EQ(procfs::parseStat("42 (a) b) (c))" + tail).parentPid, 77);
    EXPECT_EQ(procfs::parseStat("42 (a) b) (c))" + tail).startTime, 987654u);
    // A line cut off after the state, or with a parent that is not a number, gives an empty value
    // instead of zero.
    EXPECT_FALSE(procfs::parseStat("42 (ffmpeg) S").parentPid.has_value());
    EXPECT_FALSE(procfs::parseStat("42 (ffmpeg) S x").parentPid.has_value());
    EXPECT_FALSE(procfs::parseStat("no parenthesis").startTime.has_value());
}

// A /proc look-alike: <pid>/exe links and <pid>/stat files.
class FakeProc {
public:
    // Writes one process entry. An empty exe leaves the link out, as for a process whose program
    // can't be read; the link's target need not exist, since only its text matters. In the stat
    // line the parent is placed as field 4 and the start time as field 22, the positions the
    // parser reads.
    void add(qint64 pid, const QString& exe, qint64 parent, quint64 start = 1000, const QString& name = "x")
    {
        const QString folder = dir.filePath(QString::number(pid));
        QDir().mkpath(folder);
        if (!exe.isEmpty())
            QFile::link(exe, folder + QStringLiteral("/exe"));
        QFile stat(folder + QStringLiteral("/stat"));
        stat.open(QIODevice::WriteOnly);
        stat.write(QStringLiteral("%1 (%2) S %3 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 %4 0 0\n")
                       .arg(pid)
                       .arg(name)
                       .arg(parent)
                       .arg(start)
                       .toUtf8());
    }
    QString root() const { return dir.path(); }
    test::TempDir dir;
};

const QString kPackaged = QStringLiteral("/opt/pel/ffmpeg/ffmpeg");
const QString kApp = QStringLiteral("/opt/pel/pelorin_app");

TEST(OrphanReaperTest, OnlyThisInstallationsLeftoversAreChosen)
{
    FakeProc proc;
    proc.add(5, kApp, 1);                                            // another running instance
    proc.add(10, kPackaged + QStringLiteral(" (deleted)"), 1);       // orphan, program replaced since
    proc.add(11, kPackaged, 5);                                      // child of a live instance
    proc.add(12, QStringLiteral("/usr/bin/ffmpeg"), 1);              // the user's own FFmpeg
    proc.add(13, QStringLiteral("/home/u/tools/ffmpeg/ffmpeg"), 1);  // same tail, another folder
    proc.add(14, QStringLiteral("/usr/bin/sox"), 1, 5555);           // recorded child of the earlier run
    proc.add(15, QStringLiteral("/usr/bin/sox"), 1, 6666);           // recorded id, reused by someone else
    proc.add(16, kPackaged, 1, 1000, QStringLiteral("ff) (mpeg"));   // odd command name
    proc.add(17, QString(), 1);                                      // unreadable program link
    proc.add(99, kPackaged, 1);                                      // ourselves
    // A folder whose name is not a number, as the real /proc has too; it must be passed over.
    QDir().mkpath(proc.dir.filePath(QStringLiteral("self")));

    OrphanReaperInputs in;
    in.ffmpegPath = kPackaged;
    // A record matches by id and start time together. Process 14 started at 5555 as recorded, but
    // 15 started at 6666, so its id now belongs to another process.
    in.records = {{14, 5555, QStringLiteral("/usr/bin/sox")}, {15, 5555, QStringLiteral("/usr/bin/sox")}};
    in.procRoot = proc.root();
    // Process 99 has the packaged path and parent 1 like a real orphan, so only its id keeps it
    // off the list.
    in.ownPid = 99;
    in.ownExecutable = kApp;
    QList<qint64> found = OrphanFfmpegReaper::findOrphans(in);
    // The order in which the folders are listed is no part of the result, so it is sorted before
    // comparing.
    std::sort(found.begin(), found.end());
    // Chosen are 10 despite the " (deleted)" mark, 14 by its record and 16 despite its name. 11 is
    // spared because its parent 5 runs the application.
    EXPECT_EQ(found, (QList<qint64>{10, 14, 16}));

    // Without a usable FFmpeg path only the records count.
    for (const QString& path : {QString(), QStringLiteral("ffmpeg")}) {
        in.ffmpegPath = path;
        // An empty or relative path matches no process, so 10 and 16 drop out and the recorded 14
        // stays.
        EXPECT_EQ(OrphanFfmpegReaper::findOrphans(in), QList<qint64>{14}) << path.toStdString();
    }
}

TEST(OrphanReaperTest, RunCountsSuccessfulKillsAndLogsThem)
{
    FakeProc proc;
    proc.add(10, kPackaged, 1);
    proc.add(11, kPackaged, 1);
    OrphanReaperInputs in{kPackaged, {}, proc.root(), 99, kApp};
    LogCapture log;
    QList<qint64> asked;
    // The callback stands in for the kill and succeeds only for 10, so two processes are asked and
    // one is counted.
    const int n = OrphanFfmpegReaper::run(in, [&](qint64 pid) {
        asked.append(pid);
        return pid == 10;
    });
    EXPECT_EQ(n, 1);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(
        log.contains(QStringLiteral("OrphanFfmpegReaper: stopped 1 FFmpeg process(es) left by an earlier run")));

    LogCapture quiet;
    EXPECT_EQ(OrphanFfmpegReaper::run(in, [](qint64) { return false; }), 0);
    // With no process stopped nothing is logged, even though two were found.
    EXPECT_TRUE(quiet.lines().isEmpty());
}

// Starts `program` detached from this process (its shell parent exits at once).
qint64 startOrphan(const QString& program)
{
    QProcess sh;
    // The program path is passed as $0, so the shell needs no quoting of it. The output of the
    // background process goes to /dev/null so that it does not hold the shell's pipe open, and $!
    // prints its id. The 60 is the argument of the sleep copy, which ends by itself if a test
    // stops early.
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("\"$0\" 60 >/dev/null 2>&1 & echo $!"), program});
    if (!sh.waitForFinished(5000))
        return -1;
    return sh.readAllStandardOutput().trimmed().toLongLong();
}

// Signal 0 delivers nothing and only checks that the process can be signalled. A killed process
// that its parent has not yet collected still counts as alive.
bool alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

TEST(OrphanReaperTest, RealLeftoverOfThePackagedPathIsStoppedAndAUsersCopyIsNot)
{
    test::TempDir dir;
    const QString packaged = dir.filePath(QStringLiteral("app/ffmpeg/ffmpeg"));
    const QString users = dir.filePath(QStringLiteral("home/ffmpeg/ffmpeg"));
    for (const QString& path : {packaged, users}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A real copy, not a link, because /proc shows the resolved path of the program and it
        // must be the one under test.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
    }
    const qint64 leftover = startOrphan(packaged);
    const qint64 own = startOrphan(users);
    ASSERT_GT(leftover, 0);
    ASSERT_GT(own, 0);
    // The shell's child runs the copy only once it has called exec; until then
    // /proc shows the shell, which the reaper rightly leaves alone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return procfs::executable(QStringLiteral("/proc"), leftover) == packaged &&
                   procfs::executable(QStringLiteral("/proc"), own) == users;
        },
        5000));

    OrphanReaperInputs in;
    in.ffmpegPath = packaged;
    // Without a callback and with the other inputs left at their defaults, this searches the real
    // process list and really stops what it finds.
    EXPECT_EQ(OrphanFfmpegReaper::run(in), 1);
    // The killed process may linger uncollected and still answer the signal, so losing its program
    // link counts as stopped too.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !alive(leftover) || procfs::executable(QStringLiteral("/proc"), leftover) != packaged; }, 5000));
    // The user's copy has the same last folder and file name, so this shows that the whole path is
    // compared.
    EXPECT_TRUE(alive(own));
    ::kill(pid_t(own), SIGKILL);
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/fs/MoveJournal.h"
#include "tests/support/HeldWorkPool.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using pel::FsResult;
using pel::MoveBackError;
using pel::MoveFileSystem;
using pel::MoveIntent;
using pel::MoveJournal;
using pel::MoveOutcome;
using pel::PathLockRegistry;
using pel::test::TempDir;

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString refusal(const std::function<void()>& move)
{
    try {
        move();
    } catch (const MoveBackError& e) {
        return e.message();
    }
    return QStringLiteral("(moved)");
}

TEST(LeasedMove, RefusalsLeaveEverythingInPlace)
{
    TempDir dir;
    PathLockRegistry locks;
    MoveJournal journal(dir.filePath(QStringLiteral("journal")));
    const pel::MoveNote note{&journal, QStringLiteral("test"), pel::Json::object()};
    const QString from = dir.write(QStringLiteral("a.mkv"), "video");
    const QString taken = dir.write(QStringLiteral("b.mkv"), "other");
    const QString held = dir.filePath(QStringLiteral("held/c.mkv"));
    auto lease = locks.tryAcquire(held);

    struct Case {
        QString to;
        QString from;
        QString message;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("x.mkv")), dir.filePath(QStringLiteral("gone.mkv")),
         QStringLiteral("The file is no longer on disk: ") + dir.filePath(QStringLiteral("gone.mkv"))},
        {dir.path() + QStringLiteral("/./a.mkv"), from, QStringLiteral("The file is already there.")},
        {dir.path() + QStringLiteral("/held//c.mkv"), from, pel::busyTargetMessage(held, QStringLiteral("moved"))},
        {taken, from, QStringLiteral("A file is already there: ") + taken},
        {dir.filePath(QStringLiteral("b.mkv/inside/d.mkv")), from,
         QStringLiteral("Could not create the folder: Not a directory")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { pel::moveFileUnderLease(locks, c.from, c.to, note); }), c.message);
    EXPECT_EQ(bytesOf(from), "video");
    EXPECT_EQ(bytesOf(taken), "other");
    EXPECT_FALSE(QFileInfo::exists(held));
    EXPECT_TRUE(journal.pending().isEmpty());
    EXPECT_FALSE(locks.isHeld(dir.filePath(QStringLiteral("x.mkv"))));
}

TEST(LeasedMove, MovesIntoNewFoldersAndKeepsTheNoteUntilFinished)
{
    TempDir dir;
    PathLockRegistry locks;
    MoveJournal journal(dir.filePath(QStringLiteral("journal")));
    const QString from = dir.write(QStringLiteral("a.mkv"), "video");
    const QString to = dir.filePath(QStringLiteral("Show/Season 01/a.mkv"));
    QString intent;
    const pel::FileMoveResult moved =
        pel::moveFileUnderLease(locks, from, to, {&journal, QStringLiteral("test"), {{"entry", 7}}}, &intent);
    EXPECT_FALSE(moved.copied);
    EXPECT_EQ(bytesOf(to), "video");
    EXPECT_FALSE(locks.isHeld(to));
    const QList<MoveIntent> pending = journal.pending();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.front().id, intent);
    EXPECT_EQ(pending.front().payload.value("entry", 0), 7);
    journal.finish(intent);
    EXPECT_TRUE(journal.pending().isEmpty());
}

TEST(CopyFileDurably, AStaleHiddenCopyNeverBlocksAndNeverShows)
{
    TempDir dir;
    const QString from = dir.write(QStringLiteral("a.bin"), QByteArray(5000, 'a'));
    const QString to = dir.filePath(QStringLiteral("b.bin"));
    dir.write(QStringLiteral(".b.bin.pel-copy"), "half");
    ASSERT_TRUE(pel::copyFileDurably(from, to).ok());
    EXPECT_EQ(bytesOf(to), QByteArray(5000, 'a'));
    EXPECT_FALSE(QFileInfo::exists(pel::partialCopyPath(to)));
}

// Where the child dies during a move.
enum class KillAt {
    afterNote,    // intent written, nothing moved
    midCopy,      // half the bytes in the hidden copy
    afterCopy,    // whole copy in place, source still there
    afterRemove,  // source gone, note still there
    afterRename,  // same volume: renamed, note still there
};

[[noreturn]] void die()
{
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

MoveFileSystem dyingAt(KillAt step, bool acrossVolumes)
{
    MoveFileSystem fs;
    fs.rename = [step, acrossVolumes](const QString& a, const QString& b) {
        if (step == KillAt::afterNote)
            die();
        const FsResult r = pel::renameNoReplace(a, b);
        if (r.ok() && step == KillAt::afterRename && !acrossVolumes)
            die();
        return r;
    };
    fs.copy = [step](const QString& a, const QString& b) {
        if (step == KillAt::midCopy) {
            const QByteArray half = bytesOf(a).left(bytesOf(a).size() / 2);
            const int fd = ::open(QFile::encodeName(pel::partialCopyPath(b)).constData(), O_WRONLY | O_CREAT, 0600);
            (void)!::write(fd, half.constData(), size_t(half.size()));
            die();
        }
        const FsResult r = pel::copyFileDurably(a, b);
        if (step == KillAt::afterCopy)
            die();
        return r;
    };
    fs.remove = [step](const QString& path) {
        const FsResult r = pel::removeFile(path);
        if (step == KillAt::afterRemove)
            die();
        return r;
    };
    return fs;
}

// What the child of the test below moves, and where it dies.
constexpr char kKillFromVar[] = "PEL_MOVE_KILL_FROM";
constexpr char kKillToVar[] = "PEL_MOVE_KILL_TO";
constexpr char kKillJournalVar[] = "PEL_MOVE_KILL_JOURNAL";
constexpr char kKillStepVar[] = "PEL_MOVE_KILL_STEP";
constexpr char kKillAcrossVar[] = "PEL_MOVE_KILL_ACROSS";
constexpr char kKillCaseVar[] = "PEL_MOVE_KILL_CASE";

// Runs only as the child of the test below: starts the move and dies at the
// named step. A process of its own rather than a fork of the test's, whose
// other threads may hold a lock the fork's copy would wait on for ever.
TEST(MoveJournalKill, Child)
{
    const QByteArray from = qgetenv(kKillFromVar);
    if (from.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const auto step = KillAt(qEnvironmentVariableIntValue(kKillStepVar));
    const bool acrossVolumes = qEnvironmentVariableIntValue(kKillAcrossVar) != 0;
    MoveJournal journal(qEnvironmentVariable(kKillJournalVar));
    const pel::MoveNote note{&journal, QStringLiteral("test"), {{"case", qgetenv(kKillCaseVar).toStdString()}}};
    PathLockRegistry locks;
    QString intent;
    try {
        pel::moveFileUnderLease(locks, QString::fromUtf8(from), qEnvironmentVariable(kKillToVar), note, &intent,
                                dyingAt(step, acrossVolumes));
    } catch (...) {
    }
    FAIL() << "the move ended before its step";
}

struct KillCase {
    const char* name;
    KillAt step;
    bool acrossVolumes;
    MoveOutcome expected;
};

TEST(MoveJournal, KilledAtEachStepTheNextStartFindsTheFileOnceWithItsBytes)
{
    TempDir dir;
    QTemporaryDir shm(QStringLiteral("/dev/shm/pel-journal-XXXXXX"));
    struct stat a, b;
    const bool twoVolumes = shm.isValid() && ::stat(QFile::encodeName(dir.path()).constData(), &a) == 0 &&
                            ::stat(QFile::encodeName(shm.path()).constData(), &b) == 0 && a.st_dev != b.st_dev;
    const KillCase cases[] = {
        {"note written", KillAt::afterNote, true, MoveOutcome::notMoved},
        {"mid copy", KillAt::midCopy, true, MoveOutcome::notMoved},
        {"copy in place", KillAt::afterCopy, true, MoveOutcome::moved},
        {"source removed", KillAt::afterRemove, true, MoveOutcome::moved},
        {"renamed", KillAt::afterRename, false, MoveOutcome::moved},
        {"note written, same volume", KillAt::afterNote, false, MoveOutcome::notMoved},
    };
    QByteArray bytes(300000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 253);
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.acrossVolumes && !twoVolumes) {
            ADD_FAILURE() << "no second file system at /dev/shm";
            continue;
        }
        const QString from = dir.write(QStringLiteral("src/%1.mkv").arg(int(c.step)), bytes);
        const QString to = (c.acrossVolumes ? shm.path() : dir.path()) +
                           QStringLiteral("/dst/%1/%2.mkv").arg(QString::number(c.acrossVolumes)).arg(int(c.step));
        MoveJournal journal(dir.filePath(QStringLiteral("journal")));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kKillFromVar), from);
        env.insert(QString::fromLatin1(kKillToVar), to);
        env.insert(QString::fromLatin1(kKillJournalVar), dir.filePath(QStringLiteral("journal")));
        env.insert(QString::fromLatin1(kKillStepVar), QString::number(int(c.step)));
        env.insert(QString::fromLatin1(kKillAcrossVar), QString::number(int(c.acrossVolumes)));
        env.insert(QString::fromLatin1(kKillCaseVar), QString::fromUtf8(c.name));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MoveJournalKill.Child")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.exitCode();
        ASSERT_EQ(journal.pending().size(), 1);

        QList<MoveOutcome> seen;
        journal.setFinisher(QStringLiteral("test"), [&seen](MoveIntent, MoveOutcome outcome) -> QCoro::Task<> {
            seen.push_back(outcome);
            co_return;
        });
        EXPECT_EQ(pel::test::await(journal.recover()), 1);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen.front(), c.expected);
        const bool atFrom = QFileInfo::exists(from), atTo = QFileInfo::exists(to);
        EXPECT_NE(atFrom, atTo);
        EXPECT_EQ(bytesOf(atFrom ? from : to), bytes);
        EXPECT_EQ(atTo, c.expected == MoveOutcome::moved);
        EXPECT_FALSE(QFileInfo::exists(pel::partialCopyPath(to)));
        EXPECT_TRUE(journal.pending().isEmpty());
    }
}

TEST(MoveJournal, RecoveryNeverOverwritesAndKeepsNotesWhoseRecordsFailed)
{
    TempDir dir;
    MoveJournal journal(dir.filePath(QStringLiteral("journal")));
    const QString from = dir.write(QStringLiteral("a.mkv"), "mine");
    const QString to = dir.write(QStringLiteral("b.mkv"), "someone else's");
    journal.begin({QString(), QStringLiteral("test"), from, to, pel::Json::object()});
    journal.begin({QString(), QStringLiteral("failing"), dir.write(QStringLiteral("c.mkv"), "c"),
                   dir.filePath(QStringLiteral("d.mkv")), pel::Json::object()});
    dir.write(QStringLiteral("journal/garbage.move.json"), "{not json");

    QList<MoveOutcome> seen;
    journal.setFinisher(QStringLiteral("test"), [&seen](MoveIntent, MoveOutcome outcome) -> QCoro::Task<> {
        seen.push_back(outcome);
        co_return;
    });
    journal.setFinisher(QStringLiteral("failing"), [](MoveIntent, MoveOutcome) -> QCoro::Task<> {
        throw std::runtime_error("database closed");
        co_return;
    });
    EXPECT_EQ(pel::test::await(journal.recover()), 1);
    EXPECT_EQ(seen, QList<MoveOutcome>{MoveOutcome::unclear});
    EXPECT_EQ(bytesOf(from), "mine");
    EXPECT_EQ(bytesOf(to), "someone else's");
    const QList<MoveIntent> left = journal.pending();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.front().kind, QStringLiteral("failing"));
}

// The owner of a journal can go while the start-up recovery waits on the
// pool or on a finisher: what is left stops there, touching nothing of the
// journal, and the notes not yet dropped wait for the next start.
TEST(MoveJournal, ARecoveryWhoseJournalIsDestroyedStopsAndKeepsTheRestForTheNextStart)
{
    const struct {
        const char* name;
        bool inFinisher;  // else while the notes are read on the pool
        int finished;
    } cases[] = {{"reading the notes", false, 0}, {"in the first finisher", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString folder = dir.filePath(QStringLiteral("journal"));
        auto journal = std::make_unique<MoveJournal>(folder);
        for (int i = 0; i < 3; ++i)
            journal->begin({QString(), QStringLiteral("test"), dir.write(QStringLiteral("a%1.mkv").arg(i), "a"),
                            dir.filePath(QStringLiteral("b%1.mkv").arg(i)), pel::Json::object()});
        int finished = 0;
        const bool inFinisher = c.inFinisher;
        journal->setFinisher(QStringLiteral("test"),
                             [&finished, &journal, inFinisher](MoveIntent, MoveOutcome) -> QCoro::Task<> {
                                 ++finished;
                                 if (inFinisher)
                                     journal.reset();
                                 co_return;
                             });
        // Runs up to its first wait on the pool, held so that the notes cannot
        // be read before the journal goes, however loaded the machine.
        auto held = std::make_unique<pel::test::HeldWorkPool>();
        ASSERT_TRUE(held->held());
        QCoro::Task<int> recovery = journal->recover();
        if (!c.inFinisher)
            journal.reset();
        held.reset();
        EXPECT_EQ(pel::test::await(std::move(recovery)), 0);
        EXPECT_FALSE(journal);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(MoveJournal(folder).pending().size(), 3);
    }
}

TEST(MoveJournal, AGroupIsSettledWholeBeforeItsRecordsAndDroppedWhole)
{
    TempDir dir;
    MoveJournal journal(dir.filePath(QStringLiteral("journal")));
    const pel::Json none = pel::Json::object();
    // A film renamed, then its subtitle copied whole to another volume whose
    // source was not yet deleted when the program died.
    const QString film = dir.write(QStringLiteral("new/film.mkv"), "film");
    const QString cuesFrom = dir.write(QStringLiteral("old/film.en.srt"), "cues");
    const QString cuesTo = dir.write(QStringLiteral("new/film.en.srt"), "cues");
    journal.begin({QString(), QStringLiteral("item"), dir.filePath(QStringLiteral("old/film.mkv")), film, none,
                   QStringLiteral("g1")});
    journal.begin({QString(), QStringLiteral("item-sidecar"), cuesFrom, cuesTo, none, QStringLiteral("g1")});
    // A group whose records cannot be written stays whole for the next start.
    journal.begin({QString(),
                   QStringLiteral("item"),
                   dir.write(QStringLiteral("x/a.mkv"), "a"),
                   dir.filePath(QStringLiteral("y/a.mkv")),
                   {{"fail", true}},
                   QStringLiteral("g2")});
    journal.begin({QString(), QStringLiteral("item-sidecar"), dir.write(QStringLiteral("x/a.nfo"), "n"),
                   dir.filePath(QStringLiteral("y/a.nfo")), none, QStringLiteral("g2")});
    // What a note write killed before its rename left.
    dir.write(QStringLiteral("journal/0abc.move.json.tmp-0a1b2c3d"), "{\"id\":");

    QList<MoveJournal::Settled> seen;
    bool cuesSettledFirst = false;
    journal.setGroupFinisher(QStringLiteral("item"), [&](QList<MoveJournal::Settled> settled) -> QCoro::Task<> {
        if (settled.first().intent.payload.value("fail", false))
            throw std::runtime_error("database closed");
        cuesSettledFirst = !QFileInfo::exists(cuesFrom);
        seen = settled;
        // A move the finisher adds to the group is dropped with it.
        journal.begin({QString(), QStringLiteral("item-sidecar"), dir.write(QStringLiteral("old/film.nfo"), "nfo"),
                       dir.filePath(QStringLiteral("new/film.nfo")), none, QStringLiteral("g1")});
        co_return;
    });
    EXPECT_EQ(pel::test::await(journal.recover()), 3);
    EXPECT_TRUE(cuesSettledFirst);
    ASSERT_EQ(seen.size(), 2);
    for (const MoveJournal::Settled& s : seen)
        EXPECT_EQ(s.outcome, MoveOutcome::moved) << s.intent.to.toStdString();
    EXPECT_EQ(bytesOf(cuesTo), "cues");
    const QList<MoveIntent> left = journal.pending();
    ASSERT_EQ(left.size(), 2);
    for (const MoveIntent& intent : left)
        EXPECT_EQ(intent.group, QStringLiteral("g2"));
    EXPECT_EQ(QDir(journal.folder()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files), QStringList());
}

}  // namespace

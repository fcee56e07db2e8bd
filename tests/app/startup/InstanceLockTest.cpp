// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/InstanceLock.h"
#include "database/sqlite/SqliteConnection.h"
#include "tests/app/startup/ProgramEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// The real program in a throw-away home without a keyring: it stops at the
// recovery window, which is far enough to hold its data folder.
class ProgramCopy {
public:
    explicit ProgramCopy(const test::TempDir& home)
    {
        process.setProcessEnvironment(test_env::programWithoutKeyring(home));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(PEL_APP_BINARY), {});
    }
    ~ProgramCopy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Reads its output until `marker` shows or ~30 s pass.
    bool waitFor(const QByteArray& marker)
    {
        for (int i = 0; i < 300 && !output.contains(marker); ++i) {
            process.waitForReadyRead(100);
            output += process.readAll();
        }
        return output.contains(marker);
    }
    QProcess process;
    QByteArray output;
};

const QByteArray kRecoveryMarker = "=== DB pre-flight failed — showing recovery surface ===";
const QByteArray kRefusal = "InstanceLock: Pelorin is already running with the data folder ";

TEST(InstanceLock, OneHolderPerFolderUntilItLetsGo)
{
    test::TempDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    auto first = std::make_unique<InstanceLock>();
    ASSERT_TRUE(first->claim(folder));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QString::fromLatin1(InstanceLock::kFileName))));
    InstanceLock second;
    EXPECT_FALSE(second.claim(folder));
    EXPECT_TRUE(second.refusalText().contains(QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid())))
        << second.refusalText().toStdString();
    InstanceLock elsewhere;
    EXPECT_TRUE(elsewhere.claim(dir.filePath(QStringLiteral("other"))));
    first.reset();
    EXPECT_TRUE(second.claim(folder));
    EXPECT_TRUE(second.refusalText().isEmpty());
}

// A lock file that outlived its holder counts for nothing, even when the
// number in it is that of a running process (a reused one, say).
TEST(InstanceLock, AFileLeftBehindWithoutAHolderIsTakenOver)
{
    test::TempDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(folder);
    QFile left(QDir(folder).filePath(QString::fromLatin1(InstanceLock::kFileName)));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nPelorin\nsomewhere-else\n");
    left.close();
    InstanceLock next;
    EXPECT_TRUE(next.claim(folder));
    EXPECT_TRUE(next.refusalText().isEmpty());
}

// A program started while the folder is held (FFmpeg, say) may outlive this
// one; it must not go on holding the folder once this process lets go.
TEST(InstanceLock, AChildProcessDoesNotKeepTheFolderHeld)
{
    test::TempDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    auto first = std::make_unique<InstanceLock>();
    ASSERT_TRUE(first->claim(folder));
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted(5000));
    first.reset();
    InstanceLock next;
    EXPECT_TRUE(next.claim(folder)) << next.refusalText().toStdString();
    child.kill();
    child.waitForFinished(5000);
}

// A second copy of the program leaves at once, saying why, while the first
// (this test, holding the folder) goes on writing its batch to completion.
TEST(ProgramStart, ASecondCopyOnTheSameDataFolderExits)
{
    test::TempDir home;
    const QString folder = home.filePath(QStringLiteral("data/Pelorin"));
    InstanceLock first;
    ASSERT_TRUE(first.claim(folder));
    db::SqliteConnection writer;
    writer.open(QDir(folder).filePath(QStringLiteral("batch.sqlite")));
    writer.executeScript(QStringLiteral("CREATE TABLE t (n INTEGER); BEGIN IMMEDIATE;"));
    for (int i = 0; i < 5000; ++i)
        writer.execute(QStringLiteral("INSERT INTO t VALUES (%1)").arg(i));

    ProgramCopy second(home);
    ASSERT_TRUE(second.process.waitForFinished(30000));
    second.output += second.process.readAll();
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), InstanceLock::kAlreadyRunningExitCode);
    EXPECT_TRUE(second.output.contains(kRefusal)) << second.output.toStdString();

    for (int i = 5000; i < 10000; ++i)
        writer.execute(QStringLiteral("INSERT INTO t VALUES (%1)").arg(i));
    writer.executeScript(QStringLiteral("COMMIT;"));
    EXPECT_EQ(writer.query(QStringLiteral("SELECT count(*) FROM t")).rows[0][0].integer(), 10000);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("batch.sqlite"), QString::fromLatin1(InstanceLock::kFileName)}));
}

// The lock of a copy that was killed does not keep the next one out.
TEST(ProgramStart, TheLockOfAKilledCopyDoesNotBlockTheNextStart)
{
    test::TempDir home;
    {
        ProgramCopy killed(home);
        ASSERT_TRUE(killed.waitFor(kRecoveryMarker)) << killed.output.toStdString();
        killed.process.kill();
        ASSERT_TRUE(killed.process.waitForFinished(5000));
    }
    ASSERT_TRUE(QFile::exists(home.filePath(QStringLiteral("data/Pelorin/")) + QLatin1String(InstanceLock::kFileName)));
    ProgramCopy next(home);
    EXPECT_TRUE(next.waitFor(kRecoveryMarker)) << next.output.toStdString();
    EXPECT_FALSE(next.output.contains(kRefusal));
}

}  // namespace
}  // namespace pel::app

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/FileOperations.h"
#include "core/fs/OperationId.h"
#include "core/fs/PathLocks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace {

using pel::PathLockRegistry;
using pel::test::TempDir;

TEST(PathLocks, OneHolderPerPathWhateverTheSpelling)
{
    PathLockRegistry locks;
    auto first = locks.tryAcquire(QStringLiteral("/lib/tv/Show/a.mkv"));
    ASSERT_TRUE(first);
    for (const char* other : {"/lib/tv/Show/a.mkv", "/lib//tv/Show/a.mkv", "/lib/tv/./Show/a.mkv",
                              "/lib/tv/x/../Show/a.mkv", "/lib/tv/Show/a.mkv/"})
        EXPECT_FALSE(locks.tryAcquire(QString::fromLatin1(other))) << other;
    // Case is kept: a different file on a case-sensitive disk.
    EXPECT_TRUE(locks.tryAcquire(QStringLiteral("/lib/tv/Show/A.mkv")));
    EXPECT_EQ(first->path(), QStringLiteral("/lib/tv/Show/a.mkv"));
}

TEST(PathLocks, ReleaseGivesBackOnceAndScopeEndReleases)
{
    PathLockRegistry locks;
    const QString path = QStringLiteral("/lib/a.mkv");
    auto lease = locks.tryAcquire(path);
    ASSERT_TRUE(lease);
    lease->release();
    EXPECT_FALSE(locks.isHeld(path));
    auto second = locks.tryAcquire(path);
    ASSERT_TRUE(second);
    lease->release();  // must not free the second holder's path
    EXPECT_TRUE(locks.isHeld(path));
    EXPECT_FALSE(locks.tryAcquire(path));
    {
        auto moved = std::move(*second);
    }
    EXPECT_FALSE(locks.isHeld(path));
}

TEST(PathLocks, FreeSiblingSkipsFilesFoldersAndHeldNames)
{
    TempDir dir;
    PathLockRegistry locks;
    dir.write(QStringLiteral("Movie.mkv"), "1");
    dir.write(QStringLiteral("Movie (2).mkv"), "2");
    const QString wanted = dir.filePath(QStringLiteral("Movie.mkv"));
    auto held = locks.tryAcquire(dir.filePath(QStringLiteral("Movie (3).mkv")));
    ASSERT_TRUE(held);
    pel::PathLease lease = locks.acquireFreeSiblingBlocking(wanted);
    EXPECT_EQ(lease.path(), dir.filePath(QStringLiteral("Movie (4).mkv")));
    EXPECT_TRUE(lease.isHeld());

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Folder")));
    pel::PathLease asFolder = pel::test::await(locks.acquireFreeSibling(dir.filePath(QStringLiteral("Folder"))));
    EXPECT_EQ(asFolder.path(), dir.filePath(QStringLiteral("Folder (2)")));
    // A name nobody has is its own answer.
    EXPECT_EQ(locks.acquireFreeSiblingBlocking(dir.filePath(QStringLiteral("New.mkv"))).path(),
              dir.filePath(QStringLiteral("New.mkv")));
}

TEST(PathLocks, BusyTargetSentence)
{
    EXPECT_EQ(pel::busyTargetMessage(QStringLiteral("/lib/tv/Show/Show - S01E01.mkv"), QStringLiteral("moved")),
              QStringLiteral("Another file is being moved to \"Show - S01E01.mkv\" at the same time, so this one "
                             "was left where it was. Nothing was overwritten."));
    EXPECT_TRUE(pel::busyTargetMessage(QStringLiteral("/x/a.srt"))
                    .startsWith(QStringLiteral("Another file is being renamed to \"a.srt\"")));
}

TEST(SamePath, LexicalComparison)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {{"/a/b/c.mkv", "/a/b/c.mkv", true},      {"/a//b/./c.mkv", "/a/b/c.mkv", true},
                          {"/a/x/../b/c.mkv", "/a/b/c.mkv", true}, {"/a/b/", "/a/b", true},
                          {"/a/b/C.mkv", "/a/b/c.mkv", false},     {"/a/b/c.mkv", "/a/b/c.mk", false}};
    for (const Case& c : cases)
        EXPECT_EQ(pel::samePath(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same) << c.a << " " << c.b;
}

TEST(OperationId, TimeInBase36AndARandomPart)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9a-z]+)-([0-9a-z]+)$"));
    QSet<QString> seen;
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
    for (int i = 0; i < 200; ++i) {
        const QString id = pel::newOperationId();
        const auto m = shape.match(id);
        ASSERT_TRUE(m.hasMatch()) << id.toStdString();
        bool ok = false;
        const qint64 micros = m.captured(1).toLongLong(&ok, 36);
        ASSERT_TRUE(ok);
        EXPECT_GE(micros, before);
        EXPECT_LT(m.captured(2).toLongLong(&ok, 36), 1 << 20);
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 190);
}

}  // namespace

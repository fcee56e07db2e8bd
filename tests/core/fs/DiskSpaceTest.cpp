// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/DiskSpace.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(DiskSpace, ParsesDfOutput)
{
    using pel::DiskSpace;
    EXPECT_EQ(pel::parseDfOutput("      Avail    1B-blocks\n82504716288 270553174016\n"),
              (DiskSpace{82504716288LL, 270553174016LL}));
    EXPECT_EQ(pel::parseDfOutput("Avail 1B-blocks\n0 0"), (DiskSpace{0, 0}));
    const char* bad[] = {"",
                         "Avail 1B-blocks\n",
                         "Avail 1B-blocks\n12\n",
                         "Avail 1B-blocks\n12 x\n",
                         "Avail 1B-blocks\n12 13 14\n",
                         "Avail 1B-blocks\n-1 5\n"};
    for (const char* b : bad)
        EXPECT_FALSE(pel::parseDfOutput(b).has_value()) << b;
}

TEST(DiskSpace, AsksDfAboutTheNearestExistingFolder)
{
    pel::test::TempDir dir;
    const QString notYet = dir.filePath(QStringLiteral("new/deeper/file.mkv"));
    EXPECT_EQ(pel::nearestExistingFolder(notYet), dir.path());
    EXPECT_EQ(pel::nearestExistingFolder(QStringLiteral("/no-such-root-folder/x")), QStringLiteral("/"));
    // 24 missing levels still reach the temporary folder; 25 do not.
    QString deep = dir.path();
    for (int i = 0; i < 24; ++i)
        deep += QStringLiteral("/d");
    EXPECT_EQ(pel::nearestExistingFolder(deep), dir.path());
    EXPECT_FALSE(pel::nearestExistingFolder(deep + QStringLiteral("/d")).has_value());
    EXPECT_FALSE(pel::test::await(pel::queryDiskSpaceAsync(deep + QStringLiteral("/d"))).has_value());

    const auto space = pel::test::await(pel::queryDiskSpaceAsync(notYet));
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->totalBytes, 0);
    EXPECT_LE(space->availableBytes, space->totalBytes);

    const auto atFolder = pel::test::await(pel::queryDiskSpaceAsync(dir.path()));
    ASSERT_TRUE(atFolder.has_value());
    EXPECT_EQ(atFolder->totalBytes, space->totalBytes);
}

// A df on PATH that prints what the test wants, so the rule's arithmetic
// can be checked at exact byte counts.
class FakeDf {
public:
    explicit FakeDf(const QByteArray& output) : m_oldPath(qgetenv("PATH"))
    {
        const QString script = m_dir.write(QStringLiteral("bin/df"), "#!/bin/sh\nprintf '" + output + "'\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
        qputenv("PATH", m_dir.filePath(QStringLiteral("bin")).toUtf8() + ':' + m_oldPath);
    }
    ~FakeDf() { qputenv("PATH", m_oldPath); }

private:
    pel::test::TempDir m_dir;
    QByteArray m_oldPath;
};

TEST(DiskSpace, ADfThatDoesNotAnswerInTimeIsKilledAndReadsAsNothing)
{
    // Answers only long after the time-out; killed, it never prints.
    FakeDf df("Avail 1B-blocks\\n5 10\\n' ; exec sleep 30 ; printf '");
    pel::test::TempDir target;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(pel::test::await(pel::queryDiskSpaceAsync(target.path(), std::chrono::milliseconds(300))).has_value());
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(DiskSpace, FreeSpaceRuleAtItsBounds)
{
    constexpr qint64 gib = 1073741824LL, mib = 1048576LL;
    const QByteArray threeGib = "Avail 1B-blocks\n" + QByteArray::number(3 * gib) + " 999999999999\n";
    const QByteArray exact = "Avail 1B-blocks\n" + QByteArray::number(2 * gib + 1000) + " 999999999999\n";
    struct Case {
        QByteArray df;
        qint64 size;
        bool fits;
        std::optional<qint64> available;
    } cases[] = {
        {threeGib, 500 * mib, true, 3 * gib},
        {threeGib, 1536 * mib, false, 3 * gib},
        {exact, 1000, true, 2 * gib + 1000},
        {exact, 1001, false, 2 * gib + 1000},
        {"Avail 1B-blocks\n", 5 * gib, true, std::nullopt},  // header only: no answer, go ahead
        {"garbage", 5 * gib, true, std::nullopt},
    };
    pel::test::TempDir target;
    for (const Case& c : cases) {
        FakeDf df(c.df);
        const auto check =
            pel::test::await(pel::checkFreeSpace(target.filePath(QStringLiteral("a/b/out.jpg")), c.size));
        EXPECT_EQ(check.fits, c.fits) << c.df.constData() << " " << c.size;
        EXPECT_EQ(check.availableBytes, c.available) << c.df.constData();
        EXPECT_EQ(check.neededBytes, c.size + 2 * gib);
        EXPECT_EQ(pel::test::await(pel::hasFreeSpaceFor(target.path(), c.size)), c.fits);
    }
}

}  // namespace

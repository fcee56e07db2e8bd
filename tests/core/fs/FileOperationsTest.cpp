// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/FileOperations.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using pel::test::TempDir;

QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The same contract with renameat2 and with the link-based fallback.
TEST(RenameNoReplace, MovesAndNeverReplaces)
{
    using RenameFn = pel::FsResult (*)(const QString&, const QString&);
    const RenameFn ways[] = {pel::renameNoReplace, pel::renameNoReplaceWithoutRenameat2};
    for (RenameFn rename : ways) {
        TempDir dir;
        const QString a = dir.write(QStringLiteral("a.mkv"), "AAA");
        const QString b = dir.write(QStringLiteral("b.mkv"), "BBB");

        const pel::FsResult refused = rename(a, b);
        EXPECT_EQ(refused.error, EEXIST);
        EXPECT_FALSE(refused.message().isEmpty());
        EXPECT_EQ(contentsOf(a), "AAA");
        EXPECT_EQ(contentsOf(b), "BBB");

        const QString c = dir.filePath(QStringLiteral("sub/c.mkv"));
        QDir().mkpath(dir.filePath(QStringLiteral("sub")));
        EXPECT_TRUE(rename(a, c).ok());
        EXPECT_FALSE(QFileInfo::exists(a));
        EXPECT_EQ(contentsOf(c), "AAA");

        EXPECT_EQ(rename(a, dir.filePath(QStringLiteral("d"))).error, ENOENT);
        // A folder moves too, and is not put over an existing one.
        const QString f1 = dir.filePath(QStringLiteral("f1")), f2 = dir.filePath(QStringLiteral("f2"));
        QDir().mkpath(f1);
        QDir().mkpath(f2);
        EXPECT_EQ(rename(f1, f2).error, EEXIST);
        EXPECT_TRUE(QFileInfo(f1).isDir());
        EXPECT_TRUE(rename(f1, dir.filePath(QStringLiteral("f3"))).ok());
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("f3"))).isDir());
        // A link is moved as a link, not followed.
        ASSERT_TRUE(QFile::link(c, dir.filePath(QStringLiteral("ln"))));
        EXPECT_TRUE(rename(dir.filePath(QStringLiteral("ln")), dir.filePath(QStringLiteral("ln2"))).ok());
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("ln2"))).isSymLink());
        EXPECT_EQ(contentsOf(c), "AAA");
    }
}

TEST(RenameNoReplace, AcrossVolumesReportsExdev)
{
    TempDir dir;
    QTemporaryDir shm(QStringLiteral("/dev/shm/pel-fs-XXXXXX"));
    struct stat a, b;
    if (!shm.isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(shm.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system here";
    const QString from = dir.write(QStringLiteral("x.bin"), "xyz");
    EXPECT_EQ(pel::renameNoReplace(from, shm.filePath(QStringLiteral("x.bin"))).error, EXDEV);
    EXPECT_TRUE(QFileInfo::exists(from));
}

TEST(CopyFileDurably, CopiesContentModeAndTimesButNeverOverwrites)
{
    TempDir dir;
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 % 251);
    const QString src = dir.write(QStringLiteral("src.bin"), big);
    ::chmod(QFile::encodeName(src).constData(), 0640);
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1500000000);
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QString dst = dir.filePath(QStringLiteral("dst.bin"));
    ASSERT_TRUE(pel::copyFileDurably(src, dst).ok());
    EXPECT_EQ(contentsOf(dst), big);
    EXPECT_EQ(QFileInfo(dst).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dst).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const QString other = dir.write(QStringLiteral("other.bin"), "keep me");
    EXPECT_EQ(pel::copyFileDurably(src, other).error, EEXIST);
    EXPECT_EQ(contentsOf(other), "keep me");
    EXPECT_EQ(pel::copyFileDurably(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("m2"))).error,
              ENOENT);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("m2"))));
}

QStringList temporariesOf(const QString& folder, const QString& name)
{
    return QDir(folder).entryList({name + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

TEST(WriteFileAtomically, ReplacesContentAndLeavesNoTemporary)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    ASSERT_TRUE(pel::writeFileAtomically(path, "first").ok());
    EXPECT_EQ(contentsOf(path), "first");
    ASSERT_TRUE(pel::writeFileAtomically(path, "second, longer").ok());
    EXPECT_EQ(contentsOf(path), "second, longer");
    EXPECT_TRUE(temporariesOf(dir.path(), QStringLiteral("store.json")).isEmpty());

    const pel::FsResult failed = pel::writeFileAtomically(dir.filePath(QStringLiteral("no/such/folder/x.json")), "x");
    EXPECT_EQ(failed.error, ENOENT);
}

// Names beside the target that someone else could have planted or a crash
// left are never written through, truncated or removed.
TEST(WriteFileAtomically, LeavesPlantedAndStaleNamesBesideTheTargetAlone)
{
    TempDir dir;
    const QString victim = dir.write(QStringLiteral("victim.txt"), "do not touch");
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(path + QStringLiteral(".tmp")).constData()),
        0);
    dir.write(QStringLiteral("prefs.json.tmp-0"), "stale");

    const mode_t old = ::umask(022);
    const pel::FsResult r = pel::writeFileAtomically(path, "new content");
    ::umask(old);
    ASSERT_TRUE(r.ok()) << r.message().toStdString();

    EXPECT_EQ(contentsOf(path), "new content");
    EXPECT_EQ(contentsOf(victim), "do not touch");
    EXPECT_TRUE(QFileInfo(path + QStringLiteral(".tmp")).isSymLink());
    EXPECT_EQ(contentsOf(path + QStringLiteral(".tmp-0")), "stale");
    EXPECT_EQ(temporariesOf(dir.path(), QStringLiteral("prefs.json")), QStringList{QStringLiteral("prefs.json.tmp-0")});
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0600, 0600u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // A link at the target itself is replaced, not followed.
    const QString linked = dir.filePath(QStringLiteral("linked.json"));
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(linked).constData()), 0);
    ASSERT_TRUE(pel::writeFileAtomically(linked, "mine").ok());
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(contentsOf(linked), "mine");
    EXPECT_EQ(contentsOf(victim), "do not touch");
}

int openDescriptorCount()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// A write that fails part-way (here: the file-size limit) keeps the old
// content, removes its temporary and gives its descriptor back.
TEST(CopyFileDurably, TheLongestNamesCopyUnderAShortHiddenName)
{
    TempDir dir;
    for (const int length : {1, 246, 255}) {
        const QString name = QString(length, u'l');
        const QString from = dir.write(QStringLiteral("src/") + name, "bytes");
        const QString to = dir.filePath(QStringLiteral("dst/") + name);
        QDir().mkpath(dir.filePath(QStringLiteral("dst")));
        const QString partial = pel::partialCopyPath(to);
        EXPECT_TRUE(partial.startsWith(dir.filePath(QStringLiteral("dst/."))));
        EXPECT_LE(QFile::encodeName(partial.mid(partial.lastIndexOf(u'/') + 1)).size(), 32);
        EXPECT_EQ(pel::copyFileDurably(from, to), pel::FsResult::success()) << length;
        EXPECT_EQ(contentsOf(to), "bytes");
        EXPECT_FALSE(QFileInfo::exists(partial));
    }
    // Each target has a name of its own.
    EXPECT_NE(pel::partialCopyPath(QStringLiteral("/a/x.mkv")), pel::partialCopyPath(QStringLiteral("/a/y.mkv")));
}

TEST(RemoveStaleWriteTemporaries, RemovesOnlyWhatAKilledWriteLeft)
{
    TempDir dir;
    const QString target = dir.write(QStringLiteral("history.json"), "kept");
    dir.write(QStringLiteral("history.json.tmp-0a1b2c3d"), "killed write");
    dir.write(QStringLiteral("history.json.tmp-zzzzzzzz"), "killed write");
    dir.write(QStringLiteral("history.json.tmp-notours"), "someone's");
    dir.write(QStringLiteral("history.json.tmp-ABCDEFGH"), "someone's");
    dir.write(QStringLiteral("other.json.tmp-0a1b2c3d"), "another store's");
    EXPECT_EQ(pel::removeStaleWriteTemporaries(target), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("history.json"), QStringLiteral("history.json.tmp-ABCDEFGH"),
                           QStringLiteral("history.json.tmp-notours"), QStringLiteral("other.json.tmp-0a1b2c3d")}));
    EXPECT_EQ(contentsOf(target), "kept");
}

TEST(WriteFileAtomically, FailedWriteKeepsTheOldFileAndClosesItsTemporary)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("store.json"), "old");
    const QByteArray big(64 * 1024, 'x');

    struct sigaction ignore {
    }, previousAction{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    rlimit previousLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit small = previousLimit;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    const int before = openDescriptorCount();
    std::vector<pel::FsResult> results;
    for (int i = 0; i < 20; ++i)
        results.push_back(pel::writeFileAtomically(path, big));
    const int after = openDescriptorCount();

    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);

    for (const pel::FsResult& r : results)
        EXPECT_EQ(r.error, EFBIG);
    EXPECT_EQ(after, before);
    EXPECT_EQ(contentsOf(path), "old");
    EXPECT_TRUE(temporariesOf(dir.path(), QStringLiteral("store.json")).isEmpty());
}

struct CanonicalCase {
    const char* path;
    const char* base;
    const char* expected;
};

TEST(LexicalCanonicalPath, FoldsByTextAlone)
{
    const CanonicalCase cases[] = {
        {"/media/films/../tv/./Show//S01/", "", "/media/tv/Show/S01"},
        {"/Media/Films/A.MKV", "", "/Media/Films/A.MKV"},
        {"/media/films\\x.mkv", "", "/media/films\\x.mkv"},
        {"/", "", "/"},
        {"/..", "", "/"},
        {"/../../etc", "", "/etc"},
        {"/..hidden/a", "", "/..hidden/a"},
        {"rel/./x/../y.mkv", "/base/dir", "/base/dir/rel/y.mkv"},
        {"../y", "/base/dir/", "/base/y"},
        {"", "/base", ""},
        {"//server//share", "", "/server/share"},
    };
    for (const CanonicalCase& c : cases)
        EXPECT_EQ(pel::lexicalCanonicalPath(QString::fromUtf8(c.path), QString::fromUtf8(c.base)),
                  QString::fromUtf8(c.expected))
            << c.path;

    // Links are not followed.
    TempDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("real")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("link"))));
    EXPECT_EQ(pel::lexicalCanonicalPath(dir.filePath(QStringLiteral("link/./a"))),
              QDir::cleanPath(dir.path()) + QStringLiteral("/link/a"));
    // Relative paths start at the current folder.
    EXPECT_EQ(pel::lexicalCanonicalPath(QStringLiteral("x")), QDir::currentPath() + QStringLiteral("/x"));
}

}  // namespace

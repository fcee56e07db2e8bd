// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's trash and kept originals go inside a library, and how
// other passes recognise them.
#include "core/types/PelError.h"
#include "media/originals/OwnFolders.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(OwnFolders, TrashFolderOfTheInnermostRoot)
{
    const struct {
        const char* path;
        QStringList roots;
        const char* trash;
    } cases[] = {
        {"/lib/x.mkv", {"/lib"}, "/lib/.pel-trash"},
        {"/lib/Shows/A/x.mkv", {"/lib"}, "/lib/.pel-trash"},
        {"/lib/Shows/A/x.mkv", {"/lib", "/lib/Shows"}, "/lib/Shows/.pel-trash"},
        {"/lib/Shows/A/x.mkv", {"/lib/Shows", "/lib"}, "/lib/Shows/.pel-trash"},
        {"/lib/Shows/x.mkv", {"/lib/Sho"}, "/lib/Shows/.pel-trash"},
        {"/tmp/x.mkv", {"/lib"}, "/tmp/.pel-trash"},
        {"/lib//Films/./A/../x.mkv", {"/lib/"}, "/lib/.pel-trash"},
        {"/x.mkv", {}, "/.pel-trash"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trashFolderFor(QString::fromUtf8(c.path), c.roots), QString::fromUtf8(c.trash)) << c.path;

    EXPECT_EQ(trashDayFolderName(QDateTime(QDate(2024, 3, 5), QTime(23, 59))), QStringLiteral("2024-03-05"));
    EXPECT_EQ(trashDayFolderName(QDateTime(QDate(987, 1, 9), QTime(0, 0))), QStringLiteral("0987-01-09"));
}

TEST(OwnFolders, ThePatternMatchesOnlyPathsInsideTheFolders)
{
    const struct {
        const char* path;
        bool matches;
    } cases[] = {
        {"/lib/Films/_Originals/A.mkv", true}, {"/lib/.PEL-TRASH/2024-01-01/A.mkv", true},
        {"/lib/.pel_trash/A.mkv", true},       {"C:\\lib\\_originals\\A.mkv", true},
        {"/lib/Films/_originals", false},      {"/lib/Films/my_originals/A.mkv", false},
        {"/lib/Films/A_originals.mkv", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ownFoldersPattern().match(QString::fromUtf8(c.path)).hasMatch(), c.matches) << c.path;
}

TEST(OwnFolders, AKeptOriginalMovesBesideItWithoutTakingAnotherName)
{
    test::TempDir dir;
    const QString films = dir.filePath(QStringLiteral("Films"));
    ASSERT_TRUE(QDir().mkpath(films + QStringLiteral("/_originals")));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(films + QStringLiteral("/_originals/A.mkv"), "older");
    write(films + QStringLiteral("/A.mkv"), "original");
    const QString moved = test::await(moveToOriginalsFolder(films + QStringLiteral("/A.mkv"), QStringLiteral("A.mkv")));
    EXPECT_EQ(moved, films + QStringLiteral("/_originals/A (2).mkv"));
    EXPECT_FALSE(QFileInfo::exists(films + QStringLiteral("/A.mkv")));
    QFile kept(moved);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("original"));

    // A fresh folder is made; a file that is not there fails and leaves nothing.
    const QString shows = dir.filePath(QStringLiteral("Shows"));
    ASSERT_TRUE(QDir().mkpath(shows));
    write(shows + QStringLiteral("/B.mkv"), "b");
    EXPECT_EQ(test::await(moveToOriginalsFolder(shows + QStringLiteral("/B.mkv"), QStringLiteral("B.mkv"))),
              shows + QStringLiteral("/_originals/B.mkv"));
    EXPECT_THROW(test::await(moveToOriginalsFolder(shows + QStringLiteral("/gone.mkv"), QStringLiteral("gone.mkv"))),
                 PelError);
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/SiblingPath.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace pel {
namespace {

TEST(SiblingPathTest, FirstFreeNumberedName)
{
    struct Case {
        const char* name;
        QStringList present;  // files, or folders when ending in "/"
        QString asked;
        QString expected;
    };
    const Case cases[] = {
        {"free", {}, QStringLiteral("Film.mkv"), QStringLiteral("Film.mkv")},
        {"taken once", {QStringLiteral("Film.mkv")}, QStringLiteral("Film.mkv"), QStringLiteral("Film (2).mkv")},
        {"a folder counts as taken",
         {QStringLiteral("Film.mkv"), QStringLiteral("Film (2).mkv"), QStringLiteral("Film (3).mkv/")},
         QStringLiteral("Film.mkv"),
         QStringLiteral("Film (4).mkv")},
        {"no extension", {QStringLiteral("README")}, QStringLiteral("README"), QStringLiteral("README (2)")},
        {"hidden name", {QStringLiteral(".hidden")}, QStringLiteral(".hidden"), QStringLiteral(".hidden (2)")},
        {"last extension only",
         {QStringLiteral("a.tar.gz")},
         QStringLiteral("a.tar.gz"),
         QStringLiteral("a.tar (2).gz")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (const QString& p : c.present) {
            if (p.endsWith(QLatin1Char('/')))
                QDir().mkpath(dir.filePath(p));
            else
                dir.write(p);
        }
        EXPECT_EQ(uniqueSiblingPath(dir.filePath(c.asked)), dir.filePath(c.expected));
    }
}

TEST(SiblingPathTest, BrokenLinkCountsAsTaken)
{
    test::TempDir dir;
    QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("a.srt")));
    EXPECT_EQ(uniqueSiblingPath(dir.filePath(QStringLiteral("a.srt"))), dir.filePath(QStringLiteral("a (2).srt")));
}

}  // namespace
}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ToolkitSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace pel {
namespace {

QVariant valueIn(const QString& file, const QString& key)
{
    return QSettings(file, QSettings::IniFormat).value(key);
}

TEST(ToolkitSettingsCopy, CarriesBackOnlyWhatTheCopyChanged)
{
    test::TempDir dir;
    const QString real = dir.filePath(QStringLiteral("config/QtProject.conf"));
    {
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
        QSettings seed(real, QSettings::IniFormat);
        seed.setValue(QStringLiteral("FileDialog/history"), QStringList{QStringLiteral("file:///a")});
        seed.setValue(QStringLiteral("FileDialog/viewMode"), QStringLiteral("Detail"));
        seed.setValue(QStringLiteral("FileDialog/gone"), QStringLiteral("x"));
        seed.setValue(QStringLiteral("Other/kept"), 1);
    }
    QDir().mkpath(dir.filePath(QStringLiteral("memory")));
    ToolkitSettingsCopy copy(real, dir.filePath(QStringLiteral("memory/QtProject.conf")));
    EXPECT_EQ(valueIn(copy.copyFile(), QStringLiteral("FileDialog/history")).toStringList(),
              QStringList{QStringLiteral("file:///a")});

    // A dialog writes the copy while another program writes the real file.
    {
        QSettings dialog(copy.copyFile(), QSettings::IniFormat);
        dialog.setValue(QStringLiteral("FileDialog/history"),
                        QStringList{QStringLiteral("file:///a"), QStringLiteral("file:///b")});
        dialog.setValue(QStringLiteral("FileDialog/lastVisited"), QStringLiteral("file:///b"));
        dialog.remove(QStringLiteral("FileDialog/gone"));
    }
    {
        QSettings other(real, QSettings::IniFormat);
        other.setValue(QStringLiteral("Other/kept"), 2);
        other.setValue(QStringLiteral("Other/new"), 3);
    }
    ASSERT_TRUE(copy.save());
    EXPECT_EQ(valueIn(real, QStringLiteral("FileDialog/history")).toStringList(),
              (QStringList{QStringLiteral("file:///a"), QStringLiteral("file:///b")}));
    EXPECT_EQ(valueIn(real, QStringLiteral("FileDialog/lastVisited")).toString(), QStringLiteral("file:///b"));
    EXPECT_FALSE(valueIn(real, QStringLiteral("FileDialog/gone")).isValid());
    EXPECT_EQ(valueIn(real, QStringLiteral("FileDialog/viewMode")).toString(), QStringLiteral("Detail"));
    EXPECT_EQ(valueIn(real, QStringLiteral("Other/kept")).toInt(), 2);
    EXPECT_EQ(valueIn(real, QStringLiteral("Other/new")).toInt(), 3);

    // What was carried back once is not written again over a later change
    // of someone else's.
    QSettings(real, QSettings::IniFormat).setValue(QStringLiteral("FileDialog/viewMode"), QStringLiteral("List"));
    ASSERT_TRUE(copy.save());
    EXPECT_EQ(valueIn(real, QStringLiteral("FileDialog/viewMode")).toString(), QStringLiteral("List"));

    // A copy cleared away by someone else does not empty the real file.
    ASSERT_TRUE(QFile::remove(copy.copyFile()));
    EXPECT_FALSE(copy.save());
    EXPECT_EQ(valueIn(real, QStringLiteral("FileDialog/history")).toStringList().size(), 2);
    EXPECT_EQ(valueIn(real, QStringLiteral("Other/kept")).toInt(), 2);
}

TEST(ToolkitSettingsCopy, MakesTheRealFileWhenThereWasNone)
{
    test::TempDir dir;
    const QString real = dir.filePath(QStringLiteral("QtProject.conf"));
    QDir().mkpath(dir.filePath(QStringLiteral("memory")));
    ToolkitSettingsCopy copy(real, dir.filePath(QStringLiteral("memory/QtProject.conf")));
    EXPECT_EQ(QFileInfo(copy.copyFile()).size(), 0);
    ASSERT_TRUE(copy.save());
    EXPECT_FALSE(QFile::exists(real));
    QSettings(copy.copyFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("FileDialog/lastVisited"), QStringLiteral("file:///c"));
    ASSERT_TRUE(copy.save());
    EXPECT_EQ(valueIn(real, QStringLiteral("FileDialog/lastVisited")).toString(), QStringLiteral("file:///c"));
}

}  // namespace
}  // namespace pel

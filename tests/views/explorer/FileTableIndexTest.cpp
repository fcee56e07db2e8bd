// SPDX-License-Identifier: GPL-3.0-or-later
// The kept orders, searches and folder counts give the rows and the tree that
// the plain rules give, over a mixed set of entries, for every column, both
// directions, several folders and a search typed one key at a time.

#include "views/explorer/FileTableIndex.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <ctime>

namespace pel::views {
namespace {

QList<FileTableEntry> mixedEntries()
{
    // Names and folders that differ only in case, empty fields, ties in every
    // column, a bare name and files in the root.
    static const QStringList folders = {
        "/tv/Lost/Season 1", "/tv/lost/Season 2", "/tv/Dark", "/tv2/x", "/movies", "/", ".", "/tv/Lost", "/TV/a"};
    static const QStringList names = {"b.mkv", "B.mkv", "a.mkv", "Ä.mkv", "", "lost.mkv", "c d.mkv"};
    static const QStringList shows = {"Lost", "lost", "Dark", "", "Heat"};
    static const QStringList resolutions = {"1080p", "720p", "", "2160p"};
    QList<FileTableEntry> out;
    for (int i = 0; i < 160; ++i) {
        FileTableEntry e;
        e.name = names[(i * 5) % names.size()];
        e.folder = folders[(i * 7 + i / 9) % folders.size()];
        e.showName = shows[(i * 3) % shows.size()];
        e.resolution = resolutions[i % resolutions.size()];
        e.codec = i % 3 ? QStringLiteral("hevc") : QStringLiteral("H264");
        e.size = (i * 37) % 11;
        if (i % 4)
            e.season = i % 3;
        if (i % 5)
            e.episode = i % 4;
        if (i % 6 == 1)
            e.addedAt = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        else if (i % 6 > 1)
            e.addedAt = QDateTime(QDate(1999 + i % 3, 6, 1), QTime(0, 0));
        out << e;
    }
    return out;
}

TEST(FileTableIndex, GivesThePlainRowsAndTree)
{
    const QList<FileTableEntry> entries = mixedEntries();
    FileTableIndex index(entries);
    const QStringList folders = {"", "/tv", "/tv/Lost", "/movies", "/nowhere", "/"};
    const QStringList typed = {"", "l", "lo", "los", "lost", "lo", "", "S", "season 2", "tv2", "zzz", "a"};
    QStringList keys = fileTableSortKeys();
    keys << QStringLiteral("unknown");
    for (const QString& query : typed) {
        EXPECT_EQ(index.folderTree(query), buildFolderTree(entries, query)) << query.toStdString();
        for (const QString& folder : folders)
            for (const QString& key : keys)
                for (bool ascending : {true, false}) {
                    FileTableView view;
                    view.sortKey = key;
                    view.ascending = ascending;
                    view.selectedFolder = folder;
                    view.query = query;
                    EXPECT_EQ(index.visible(view), visibleFileTableEntries(entries, view))
                        << query.toStdString() << " " << folder.toStdString() << " " << key.toStdString() << " "
                        << ascending;
                }
    }
}

TEST(FileTableIndex, FoldersThatMeetInOneNodeStillCountAsThePlainTreeDoes)
{
    // "a/b" and "/a/b" end in one node; the plain tree keeps the later count.
    QList<FileTableEntry> entries;
    for (const QString folder : {"/a/b", "a/b", "a\\b", "/a"}) {
        FileTableEntry e;
        e.name = folder + QStringLiteral(".mkv");
        e.folder = folder;
        entries << e;
    }
    FileTableIndex index(entries);
    for (const QString query : {"", "a", "\\", "/a/"})
        EXPECT_EQ(index.folderTree(query), buildFolderTree(entries, query)) << query.toStdString();
}

}  // namespace
}  // namespace pel::views

namespace pel::views {
namespace {

TEST(FileTableIndex, DatesSortAsTheyDoAcrossAChangeOfClock)
{
    // Local times on both sides of a change to summer time and back, within
    // the hour it shifts, and times given in UTC among them.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const auto restore = qScopeGuard([&zone] {
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
    });
    QList<FileTableEntry> entries;
    const QList<QDateTime> dates = {
        QDateTime(QDate(2024, 3, 31), QTime(1, 30)),
        QDateTime(QDate(2024, 3, 31), QTime(3, 10)),
        QDateTime(QDate(2024, 10, 27), QTime(2, 30)),
        QDateTime(QDate(2024, 10, 27), QTime(1, 59)),
        QDateTime(QDate(2024, 10, 27), QTime(3, 0)),
        QDateTime(QDate(2024, 10, 27), QTime(0, 45), Qt::UTC),
        QDateTime(QDate(2024, 7, 1), QTime(12, 0)),
        QDateTime(QDate(2024, 7, 1), QTime(10, 30), Qt::UTC),
        QDateTime(QDate(2024, 1, 1), QTime(12, 0)),
        QDateTime(QDate(2024, 1, 1), QTime(11, 0), Qt::UTC),
        QDateTime(),
    };
    for (int i = 0; i < int(dates.size()) + 1; ++i) {
        FileTableEntry e;
        e.name = QString::number(i);
        if (i < dates.size())
            e.addedAt = dates[i];
        entries << e;
    }
    FileTableIndex index(entries);
    for (bool ascending : {true, false}) {
        FileTableView view;
        view.sortKey = QStringLiteral("date");
        view.ascending = ascending;
        EXPECT_EQ(index.visible(view), visibleFileTableEntries(entries, view)) << ascending;
    }
}

}  // namespace
}  // namespace pel::views

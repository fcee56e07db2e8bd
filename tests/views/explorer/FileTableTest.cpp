// SPDX-License-Identifier: GPL-3.0-or-later
// The file table's rules: entries, sizes and dates, the rows a folder and a
// search leave in each column's order, and the folder tree.

#include "views/explorer/FileTable.h"

#include <gtest/gtest.h>

namespace pel::views {
namespace {

// Checks the free functions behind the file table on small hand-made lists, without any widget.
// Library rows become FileTableEntry values, and a FileTableView then turns those into a list of
// indices into the entry list, which the tests map back to names or paths. Folder rows take a
// separate path: buildFolderTree gives the whole counted tree, and listedFolderRows picks the rows
// whose parents are open. The order of the entry list matters too, because it settles ties.
FileTableEntry entry(const QString& name, const QString& folder, const QString& show = {})
{
    FileTableEntry e;
    e.name = name;
    e.folder = folder;
    e.showName = show;
    return e;
}

QStringList namesOf(const QList<FileTableEntry>& entries, const QList<int>& shown)
{
    QStringList out;
    for (int i : shown)
        out << entries[i].name;
    return out;
}

// The opening rows of a large table are the full table's first rows by name:
// case folded, by character code, ties in built order, episodes before films.
TEST(FileTable, FirstEntriesByNameAreTheOpeningOrdersFirst)
{
    const auto ep = [](const QString& name) {
        db::LibraryEpisode e;
        e.fileName = name;
        e.filePath = QStringLiteral("/tv/") + name;
        return e;
    };
    const auto film = [](const QString& name) {
        db::LibraryMovie f;
        f.fileName = name;
        f.filePath = QStringLiteral("/films/") + name;
        return f;
    };
    // Three names fold to a.mkv and three to b.mkv, and the first tie runs across episodes and
    // films. The accented and dotted letters test folding beyond ASCII.
    const QList<db::LibraryEpisode> episodes = {ep("b.mkv"), ep("B.mkv"),    ep("a"),        ep("ä.mkv"),
                                                ep("A.MKV"), ep("Émile"),    ep("a.mkv"),    ep("z"),
                                                ep(""),      ep("İstanbul"), ep("istanbul"), ep("b.mkv")};
    const QList<db::LibraryMovie> films = {film("a.mkv"), film("AA"), film("b")};
    const QList<FileTableEntry> all = fileTableEntries(episodes, films);
    const QList<int> order = visibleFileTableEntries(all, {});
    QStringList expected;
    for (int i : order)
        expected << all[i].path;
    // There are 15 entries, so the counts cover none, a few, exactly all and five too many; asking
    // for 20 must give the 15 there are.
    for (int count : {0, 1, 3, 7, int(all.size()), int(all.size()) + 5}) {
        QStringList got;
        for (const FileTableEntry& e : firstFileTableEntriesByName(episodes, films, count))
            got << e.path;
        EXPECT_EQ(got, expected.mid(0, count)) << "count " << count;
    }
    const QList<FileTableEntry> first = firstFileTableEntriesByName(episodes, films, 1);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].seasonEpisode, all[order[0]].seasonEpisode) << "built as the full table builds it";
}

TEST(FileTable, EntriesFoldersSizesAndDates)
{
    // A bare name gives a dot, a root file keeps its separator, and a path ending in a slash loses
    // its last folder as though that were the file name: /tv/Show/ gives /tv.
    struct FolderCase {
        QString path, folder;
    } folders[] = {
        {"/tv/Show/x.mkv", "/tv/Show"}, {"/x.mkv", "/"}, {"x.mkv", "."}, {"/tv/Show/", "/tv"}, {"C:\\x.mkv", "C:\\"},
    };
    for (const FolderCase& c : folders)
        EXPECT_EQ(fileTableFolderOf(c.path), c.folder) << c.path.toStdString();

    // Each larger unit starts just past its boundary: 1048576 bytes are still 1024 KB, and one
    // byte more gives 1 MB. The gigabyte text has a decimal, the others here have none.
    struct SizeCase {
        qint64 bytes;
        QString text;
    } sizes[] = {
        {0, "0 KB"}, {1048576, "1024 KB"}, {1048577, "1 MB"}, {1073741824, "1024 MB"}, {1073741825, "1.0 GB"},
    };
    for (const SizeCase& c : sizes)
        EXPECT_EQ(formatTableFileSize(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(fileTableDateText(QDateTime(QDate(2024, 3, 7), QTime(23, 0))), QStringLiteral("2024-03-07"));
    EXPECT_EQ(fileTableDateText(std::nullopt), QString());

    db::LibraryEpisode e;
    e.fileName = QStringLiteral("a.mkv");
    e.filePath = QStringLiteral("/tv/A/a.mkv");
    // Two digits are a minimum width, so season 123 keeps its three digits while episode 2 is
    // padded to 02.
    e.season = 123;
    e.episode = 2;
    db::LibraryEpisode noNumbers = e;
    noNumbers.season.reset();
    noNumbers.episode.reset();
    db::LibraryMovie f;
    f.fileName = QStringLiteral("Heat.mkv");
    f.filePath = QStringLiteral("/movies/Heat.mkv");
    f.title = QStringLiteral("Heat");
    f.fileSize = 5;
    const QList<FileTableEntry> built = fileTableEntries({e, noNumbers}, {f});
    ASSERT_EQ(built.size(), 3);
    EXPECT_EQ(built[0].seasonEpisode, QStringLiteral("S123E02"));
    EXPECT_EQ(built[1].seasonEpisode, QStringLiteral("S00E00"));
    EXPECT_EQ(built[2].seasonEpisode, QString()) << "films have no S/E";
    EXPECT_EQ(built[2].showName, QStringLiteral("Heat"));
    EXPECT_EQ(built[2].size, 5);
}

TEST(FileTable, ColumnsSortTheShownRows)
{
    QList<FileTableEntry> entries = {entry("b.mkv", "/tv/B", "beta"), entry("A.mkv", "/tv/A", "Alpha"),
                                     entry("film.mkv", "/movies", "Film"), entry("c.mkv", "/tv/A", "alpha")};
    entries[0].season = 1;
    entries[0].episode = 2;
    entries[1].season = 1;
    entries[1].episode = 1;
    // The film has neither number and c.mkv has a season without an episode, so both kinds of gap
    // take part in the sort.
    entries[3].season = 2;
    entries[0].resolution = QStringLiteral("720p");
    entries[1].resolution = QStringLiteral("1080p");
    entries[0].size = 3;
    entries[1].size = 1;
    entries[2].size = 2;
    entries[3].size = 4;
    // The other two entries have no date. They tie at 2000-01-01, so film.mkv and c.mkv keep their
    // built order between the 1999 and 2024 entries.
    entries[0].addedAt = QDateTime(QDate(1999, 1, 1), QTime(0, 0));
    entries[1].addedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    struct Case {
        QString key;
        bool ascending;
        QStringList order;
    } cases[] = {
        {"name", true, {"A.mkv", "b.mkv", "c.mkv", "film.mkv"}},
        {"name", false, {"film.mkv", "c.mkv", "b.mkv", "A.mkv"}},
        {"seasonEp", true, {"film.mkv", "A.mkv", "b.mkv", "c.mkv"}},
        {"resolution", true, {"film.mkv", "c.mkv", "A.mkv", "b.mkv"}},  // texts: 1080p before 720p
        {"size", true, {"A.mkv", "film.mkv", "b.mkv", "c.mkv"}},
        {"date", true, {"b.mkv", "film.mkv", "c.mkv", "A.mkv"}},  // no date counts as 2000-01-01
    };
    for (const Case& c : cases) {
        FileTableView view;
        view.sortKey = c.key;
        view.ascending = c.ascending;
        EXPECT_EQ(namesOf(entries, visibleFileTableEntries(entries, view)), c.order) << c.key.toStdString();
    }
    FileTableView byShow;
    byShow.sortKey = QStringLiteral("showName");
    const QStringList shows = namesOf(entries, visibleFileTableEntries(entries, byShow));
    // Alpha and alpha tie, so the first two rows are compared as a set and their order is left
    // open.
    EXPECT_EQ(QSet<QString>(shows.cbegin(), shows.cbegin() + 2), (QSet<QString>{"A.mkv", "c.mkv"}))
        << "case does not count";
    EXPECT_EQ(shows.mid(2), (QStringList{"b.mkv", "film.mkv"}));
}

TEST(FileTable, FoldersAndSearchNarrowTheRowsAndTheTree)
{
    const QList<FileTableEntry> entries = {entry("1.mkv", "/a"), entry("2.mkv", "/a/b"), entry("3.mkv", "/a/b/c"),
                                           entry("4.mkv", "/x/tv"), entry("5.mkv", "/x/tv2/s")};
    const QList<FolderTreeRow> tree = buildFolderTree(entries, {});
    // A count takes in the files of the folders below: /a has 3, one of its own, one in /a/b and
    // one in /a/b/c. /x holds no file itself but still gets a row, with a count of 2.
    const QList<FolderTreeRow> expected = {
        {"a", "/a", 0, 3, true},        {"b", "/a/b", 1, 2, true},    {"c", "/a/b/c", 2, 1, false},
        {"x", "/x", 0, 2, true},        {"tv", "/x/tv", 1, 1, false}, {"tv2", "/x/tv2", 1, 1, true},
        {"s", "/x/tv2/s", 2, 1, false},
    };
    EXPECT_EQ(tree, expected);
    const auto paths = [](const QList<FolderTreeRow>& rows) {
        QStringList out;
        for (const FolderTreeRow& r : rows)
            out << r.path;
        return out;
    };
    EXPECT_EQ(paths(listedFolderRows(tree, {})), (QStringList{"/a", "/x"}));
    EXPECT_EQ(paths(listedFolderRows(tree, {"/x", "/x/tv2"})), (QStringList{"/a", "/x", "/x/tv", "/x/tv2", "/x/tv2/s"}))
        << "tv2 stays open whatever tv does";
    // An open folder shows its children only when the folders above it are open too, so /a/b alone
    // changes nothing.
    EXPECT_EQ(paths(listedFolderRows(tree, {"/a/b"})), (QStringList{"/a", "/x"})) << "a is closed";

    // Folder matching stops at whole path parts, and the search covers the folder path without
    // regard to case. In the last case 4.mkv matches the search but lies in /x/tv, outside the
    // chosen folder.
    struct Case {
        QString folder, query;
        QStringList names;
    } cases[] = {
        {"/a/b", "", {"2.mkv", "3.mkv"}},
        {"/x/tv", "", {"4.mkv"}},  // not tv2
        {"", "TV2", {"5.mkv"}},    // the folder's name matches
        {"/a/b", "4", {}},
    };
    for (const Case& c : cases) {
        FileTableView view;
        view.selectedFolder = c.folder;
        view.query = c.query;
        EXPECT_EQ(namesOf(entries, visibleFileTableEntries(entries, view)), c.names)
            << c.folder.toStdString() << " " << c.query.toStdString();
    }
    // Files 2 and 3 match through their folder path, leaving a, b and c as rows; /a drops from 3
    // files to 2 because 1.mkv does not match.
    const QList<FolderTreeRow> searched = buildFolderTree(entries, QStringLiteral("b"));
    ASSERT_EQ(searched.size(), 3);
    EXPECT_EQ(searched[0].count, 2) << "counts follow the search";
    EXPECT_TRUE(buildFolderTree({}, {}).isEmpty());
}

}  // namespace
}  // namespace pel::views

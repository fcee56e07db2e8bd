// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/LibraryListExport.h"

#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::dashboard;

namespace listexport {

// Checks how the library list is written as CSV and JSON, and how the newest backup's manifest is
// read for display. The export functions take rows and return text, so those tests compare strings
// and need no database. The backup tests lay out folders in a temporary directory and let
// readLastBackup choose among them. This helper makes missing parent folders first, and its file
// closes on return, so the bytes are written before the next read. Its ASSERT leaves the helper,
// not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace listexport

using namespace listexport;

TEST(LibraryListExport, TheCsvGuardsFormulasQuotesAndLeavesMissingValuesEmpty)
{
    // Without rows there is still the byte order mark and the header line with its CR LF.
    EXPECT_EQ(libraryListCsv({}, {}),
              QString(QChar(0xFEFF)) + "type,fileName,filePath,showName,title,season,episode,resolution,fileSize\r\n");

    db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/=SUM(A1),x.mkv"));
    e.showName = QStringLiteral("The \"Best\" Show");
    e.season = 1;
    e.episode = 2;
    e.resolution = QStringLiteral("1080p");
    e.fileSize = 1234;
    db::LibraryMovie m = dbtest::libraryMovie(QStringLiteral("/films/-minus.mkv"));
    m.title = QStringLiteral("Film");
    const QStringList lines = libraryListCsv({e}, {m}).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);  // header, two entries, and the empty rest after the last CR LF
    // The file name starts with "=", so an apostrophe goes before it and a spreadsheet reads text,
    // not a formula; its comma then makes the field quoted. The path starts with "/" and gets no
    // apostrophe, and quotes inside the show name are doubled.
    EXPECT_EQ(lines[1], "episode,\"'=SUM(A1),x.mkv\",\"/tv/=SUM(A1),x.mkv\",\"The \"\"Best\"\" Show\",,1,2,1080p,1234");
    // A leading minus is guarded like "=". The four commas at the end leave season, episode,
    // resolution and size empty.
    EXPECT_EQ(lines[2], "movie,'-minus.mkv,/films/-minus.mkv,,Film,,,,");
    EXPECT_EQ(lines[3], "");
}

TEST(LibraryListExport, TheJsonKeepsTheKeyOrderAndWritesNulls)
{
    EXPECT_EQ(libraryListJson({}, {}), "[]");
    db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/a.mkv"));
    e.season = 3;
    db::LibraryMovie m = dbtest::libraryMovie(QStringLiteral("/films/b.mkv"));
    m.fileSize = 99;
    const Json list = Json::parse(libraryListJson({e}, {m}).toStdString());
    ASSERT_EQ(list.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : list[0].items())
        keys.push_back(k);
    // An episode has no title key at all, while the movie below carries one that is null.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "fileName", "filePath", "showName", "season", "episode",
                                              "resolution", "fileSize"}));
    EXPECT_EQ(list[0]["season"], 3);
    EXPECT_TRUE(list[0]["showName"].is_null());
    EXPECT_EQ(list[1]["type"], "movie");
    EXPECT_EQ(list[1]["fileSize"], 99);
    EXPECT_TRUE(list[1]["title"].is_null());
    EXPECT_TRUE(libraryListJson({e}, {}).contains("\n  {\n    \"type\""));
    EXPECT_EQ(libraryListFileName("2026-03-07", false), "pel-library-list-2026-03-07.csv");
    EXPECT_EQ(libraryListFileName("2026-03-07", true), "pel-library-list-2026-03-07.json");
}

TEST(LibraryListExport, TheLastBackupIsTheNewestFolderHoldingAManifest)
{
    pel::test::TempDir dir;
    const QString root = dir.path();
    // A folder that does not exist and one that holds no backup both give no value.
    EXPECT_FALSE(readLastBackup(root + "/nowhere"));
    EXPECT_FALSE(readLastBackup(root));

    writeFile(root + "/pel_backup_2026-03-01T10-00-00/backup_manifest.json",
              R"({"createdAt":"2026-03-01T10:00:00","encrypted":false,"totals":{"episodes":5}})");
    writeFile(
        root + "/pel_backup_2026-03-02T10-00-00/backup_manifest.json",
        R"({"createdAt":"2026-03-04T05:06:07.123456","encrypted":true,"totals":{"episodes":40,"movies":"12","series":3.7},
                  "diff":{"episodesAdded":3,"episodesRemoved":2,"moviesAdded":0,"moviesRemoved":0}})");
    writeFile(root + "/pel_backup_2026-03-02T10-00-00_2/library_export.json", "{}");  // newer, no manifest
    // This folder's name sorts last, but it lies under undo and not directly in the root, so it is
    // not considered.
    writeFile(root + "/undo/pel_backup_2027-01-01T00-00-00/backup_manifest.json", R"({"createdAt":"x"})");
    std::optional<LastBackupView> b = readLastBackup(root);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->manifestPath.endsWith("pel_backup_2026-03-02T10-00-00/backup_manifest.json"));
    // The date comes from createdAt, not from the folder's name, which says 2 March.
    EXPECT_EQ(b->date, "2026-03-04 05:06");
    EXPECT_TRUE(b->encrypted);
    EXPECT_EQ(b->episodes, 40);
    // The manifest gives this count as the text "12" and the series as 3.7: the text is read as a
    // number and the fraction is cut off.
    EXPECT_EQ(b->movies, 12);
    EXPECT_EQ(b->series, 3);
    ASSERT_TRUE(b->changes);
    EXPECT_EQ((*b->changes)[0].added, 3);
    EXPECT_EQ((*b->changes)[0].removed, 2);
    EXPECT_EQ((*b->changes)[2].added, 0);

    // A second backup in the same second sorts first; a broken manifest there counts as none.
    writeFile(root + "/pel_backup_2026-03-02T10-00-00_2/backup_manifest.json", "[1, 2]");
    EXPECT_FALSE(readLastBackup(root));
}

TEST(LibraryListExport, BackupDatesShowMinutesAndZonedTimesInUtc)
{
    // A time without a zone is shown as written, and seconds are dropped. With +02:00, 05:06
    // becomes 03:06 in UTC. Text that is no date passes through unchanged.
    struct Case {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"2026-03-04T05:06:07", "2026-03-04 05:06"},
        {"2026-03-04T05:06:07.123456", "2026-03-04 05:06"},
        {"2026-03-04T05:06:07Z", "2026-03-04 05:06"},
        {"2026-03-04T05:06:07+02:00", "2026-03-04 03:06"},
        {"Unknown", "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backupDateText(c.stored), QString::fromUtf8(c.shown)) << c.stored;
}

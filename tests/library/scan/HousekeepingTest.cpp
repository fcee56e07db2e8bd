// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/LibraryScanController.h"
#include "library/metadata/MetadataProxyClient.h"

#include "library/scan/ScanLibraryRows.h"
#include "library/scan/FileListing.h"
#include "library/scan/ScanSupport.h"
#include "database/queries/LibrarySnapshotService.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>

#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace pel;
using pel::syncWait;

namespace {

// Starts from the common test row for the path and sets just what these tests vary. Tests that
// need a size, date or subtitle flag set it on the result.
db::LibraryEpisode housekeepingEpisode(const QString& path, const QString& show,
                                       const QString& status = QStringLiteral("Unknown"))
{
    db::LibraryEpisode e = test::videoRow<db::LibraryEpisode>(path);
    e.showName = show;
    e.matchStatus = status;
    return e;
}

}  // namespace

// Runs the housekeeping steps through a controller on a fresh database. Tests put rows in with
// add() or an upsert, call one step, and read the tables back with SQL. The controller is built in
// the constructor's body, after the members it needs. It is declared last, so it is destroyed
// before the metadata client and the database.
class HousekeepingTest : public ::testing::Test {
protected:
    HousekeepingTest()
    {
        ScanServices services;
        services.database = &*database;
        controller = std::make_unique<LibraryScanController>(std::move(services), metadata);
    }
    void add(const QString& path, const QString& show, const QString& status = QStringLiteral("Unknown"))
    {
        db::LibraryEpisode e = housekeepingEpisode(path, show, status);
        syncWait(database->upsertLibraryEpisode(e));
    }
    // Distinct names in the database's sort order, so expected lists must be written in that
    // order. Spellings that differ only in case would show up as separate entries.
    QStringList shows()
    {
        QStringList out;
        for (const auto& row :
             syncWait(database->select(QStringLiteral("SELECT DISTINCT show_name FROM library_episodes ORDER BY 1")))
                 .rows)
            out << row[0].text();
        return out;
    }
    dbtest::StartupDatabase database;
    // Asked nothing: these scans keep online lookups off.
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    std::unique_ptr<LibraryScanController> controller;
};

// Names are merged among files of the same folder. Doctor Who (2005) wins with one row against
// two, and that row is the matched one. The Wire and Wire lie in different folders, /tv/x and
// /tv/y, so both stay.
TEST_F(HousekeepingTest, ShowNameSpellingsAreMerged)
{
    add(QStringLiteral("/tv/Doctor Who/a.mkv"), QStringLiteral("Doctor Who (2005)"), QStringLiteral("Matched"));
    add(QStringLiteral("/tv/Doctor Who/b.mkv"), QStringLiteral("doctor who"));
    add(QStringLiteral("/tv/Doctor Who/c.mkv"), QStringLiteral("doctor who"));
    add(QStringLiteral("/tv/Office/a.mkv"), QStringLiteral("The Office"));
    add(QStringLiteral("/tv/Office/b.mkv"), QStringLiteral("Office"));
    add(QStringLiteral("/tv/x/a.mkv"), QStringLiteral("The Wire"));
    add(QStringLiteral("/tv/y/a.mkv"), QStringLiteral("Wire"));
    // Counts changed rows, not merged shows: two rows named "doctor who" and one named "The
    // Office" make 3.
    EXPECT_EQ(syncWait(controller->consolidateShowNames()), 3);
    // Office and The Office tie on every rule but the name order.
    EXPECT_EQ(shows(), (QStringList{QStringLiteral("Doctor Who (2005)"), QStringLiteral("Office"),
                                    QStringLiteral("The Wire"), QStringLiteral("Wire")}));
}

// Takes one snapshot more than are kept. With ids[0] to ids[5] taken, ids[0] is removed and the
// oldest one left is ids[1].
TEST_F(HousekeepingTest, SnapshotsKeepTheNewestFive)
{
    add(QStringLiteral("/tv/a.mkv"), QStringLiteral("A"));
    QList<qint64> ids;
    for (int i = 0; i < 6; ++i) {
        // The id is the current millisecond times 1000. After a snapshot at millisecond
        // 1700000000123 the id is 1700000000123000, and the loop below waits until the clock shows
        // at least ...124. Without the wait, two snapshots could fall on the same millisecond.
        ids << syncWait(controller->takePostScanSnapshot());
        // A snapshot's id is its millisecond: the next one starts on a later one.
        while (QDateTime::currentMSecsSinceEpoch() * 1000 <= ids.last())
            std::this_thread::yield();
    }
    const auto batches =
        syncWait(database->select(QStringLiteral("SELECT DISTINCT batch_id FROM library_snapshot_entries ORDER BY 1")));
    ASSERT_EQ(batches.rows.size(), 5u);
    EXPECT_EQ(batches.rows[0][0].integer(), ids[1]) << "the oldest went";
}

// Covers the sources of a snapshot's file time: the date in the row, else the date of the file on
// disk, else none. A path that has a stored date needs no file on disk, as /tv/dated.mkv shows.
TEST_F(HousekeepingTest, SnapshotHoldsEveryRowAndDatesUndatedOnesFromTheDisk)
{
    QTemporaryDir disk;
    const QString present = disk.filePath(QStringLiteral("here.mkv"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. The modification time is read afterwards.
    QFile(present).open(QIODevice::WriteOnly);
    const qint64 onDisk = db::dateTimeToStoredSeconds(QFileInfo(present).lastModified());
    db::LibraryEpisode dated =
        housekeepingEpisode(QStringLiteral("/tv/dated.mkv"), QStringLiteral("A"), QStringLiteral("Matched"));
    dated.fileSize = 7;
    dated.hasSubtitle = true;
    dated.fileModifiedAt = QDateTime::fromSecsSinceEpoch(1700000000);
    syncWait(database->upsertLibraryEpisode(dated));
    for (const QString& path : {present, QStringLiteral("/tv/gone.mkv")}) {
        db::LibraryEpisode e = housekeepingEpisode(path, QStringLiteral("A"));
        // Makes sure the row has no date of its own, so the snapshot has to look at the disk. One
        // of the two paths exists there, the other doesn't.
        e.fileModifiedAt.reset();
        syncWait(database->upsertLibraryEpisode(e));
    }
    db::LibraryMovie film = test::videoRow<db::LibraryMovie>(QStringLiteral("/films/f.mkv"));
    film.fileSize = 9;
    syncWait(database->upsertLibraryMovie(film));
    // A size that was never written is kept as 0.
    syncWait(database->execute(QStringLiteral("UPDATE library_episodes SET file_size = NULL WHERE file_path = ?"),
                               {db::Value(present)}));

    const qint64 batch = syncWait(controller->takePostScanSnapshot());
    // Ordering by id gives the order in which entries were written, episodes before films, and the
    // expected list relies on it.
    const auto rows = syncWait(
        database->select(QStringLiteral("SELECT captured_at, file_path, item_kind, file_size, mtime, has_subtitle, "
                                        "match_status FROM library_snapshot_entries WHERE batch_id = ? ORDER BY id"),
                         {db::Value(batch)}));
    ASSERT_EQ(rows.rows.size(), 4u);
    // The batch id is in microseconds and captured_at in seconds: 1700000000123000 / 1000000 gives
    // 1700000000.
    EXPECT_EQ(rows.rows[0][0].integer(), batch / 1'000'000);
    // Fields follow the selected columns from file_path on; captured_at is checked once, above.
    struct Expected {
        QString path;
        const char* kind;
        qint64 size;
        // Empty stands for a NULL in the table: no date in the row and no file to take one from.
        std::optional<qint64> mtime;
        qint64 subtitle;
        const char* status;
    };
    const Expected expected[] = {
        {QStringLiteral("/tv/dated.mkv"), "episode", 7, 1700000000, 1, "Matched"},
        {present, "episode", 0, onDisk, 0, "Unknown"},
        {QStringLiteral("/tv/gone.mkv"), "episode", 0, std::nullopt, 0, "Unknown"},
        {QStringLiteral("/films/f.mkv"), "movie", 9, std::nullopt, 0, "Unknown"},
    };
    for (size_t i = 0; i < 4; ++i) {
        const db::Values& row = rows.rows[i];
        const Expected& want = expected[i];
        EXPECT_EQ(row[1].text(), want.path);
        EXPECT_EQ(row[2].text(), QString::fromLatin1(want.kind)) << want.path.toStdString();
        EXPECT_EQ(row[3].integer(), want.size) << want.path.toStdString();
        // integer() alone might hide the difference between a NULL and a stored number, so NULL is
        // tested first.
        EXPECT_EQ(row[4].isNull() ? std::nullopt : std::optional<qint64>(row[4].integer()), want.mtime)
            << want.path.toStdString();
        EXPECT_EQ(row[5].integer(), want.subtitle) << want.path.toStdString();
        EXPECT_EQ(row[6].text(), QString::fromLatin1(want.status)) << want.path.toStdString();
    }
}

// Three snapshots exist in the end: an old one written by hand that holds gone.mkv, one with
// a.mkv, and one with a.mkv and b.mkv. Comparing the last two gives b.mkv as the only addition.
TEST_F(HousekeepingTest, SnapshotsAreComparedWithTheirTimesAndOldMicrosecondTimesAreMended)
{
    add(QStringLiteral("/tv/a.mkv"), QStringLiteral("A"));
    // A snapshot stored before its time was kept in seconds: its time is its id.
    const qint64 oldId = (QDateTime::currentSecsSinceEpoch() - 3600) * 1'000'000;
    syncWait(database->execute(
        QStringLiteral("INSERT INTO library_snapshot_entries (batch_id, captured_at, file_path, item_kind, file_size) "
                       "VALUES (?, ?, '/tv/gone.mkv', 'episode', 1)"),
        {db::Value(oldId), db::Value(oldId)}));
    const qint64 first = syncWait(controller->takePostScanSnapshot());
    // The second snapshot must get an id of its own; within the same millisecond it would get the
    // same one.
    while (QDateTime::currentMSecsSinceEpoch() * 1000 <= first)
        std::this_thread::yield();
    add(QStringLiteral("/tv/b.mkv"), QStringLiteral("B"));
    syncWait(controller->takePostScanSnapshot());

    const db::LibraryDiff diff = syncWait(db::computeLibraryDiff(*database));
    ASSERT_TRUE(diff.latestCapturedAt);
    // The minute leaves room for a slow run. A time in microseconds read as seconds would miss by
    // far more.
    EXPECT_LE(std::abs(diff.latestCapturedAt->secsTo(QDateTime::currentDateTime())), 60);
    QStringList added;
    for (const db::LibraryDiffEntry& e : diff.added)
        added << e.filePath;
    EXPECT_EQ(added, QStringList{QStringLiteral("/tv/b.mkv")}) << "the two newest snapshots are compared";
    const auto mended = syncWait(database->select(
        QStringLiteral("SELECT captured_at FROM library_snapshot_entries WHERE batch_id = ?"), {db::Value(oldId)}));
    ASSERT_EQ(mended.rows.size(), 1u);
    // The old entry stays and its time is now in seconds: 1700000000000000 becomes 1700000000. The
    // batch id keeps its scale, which is why the row is still found by oldId.
    EXPECT_EQ(mended.rows[0][0].integer(), oldId / 1'000'000);
}

// One set of rows is carried through several helpers, so the order of the steps matters: the
// look-ups count on what pruning left, and the display path check on what was filled before.
TEST_F(HousekeepingTest, LookupsAndPruning)
{
    add(QStringLiteral("/m/TV/originals/a.mkv"), QStringLiteral("A"));
    add(QStringLiteral("/m/TV/_Originals/a.mkv"), QStringLiteral("A"));
    add(QStringLiteral("/m/TV/.pel-trash/a.mkv"), QStringLiteral("A"));
    add(QStringLiteral("/m/Other/_originals/a.mkv"), QStringLiteral("A"));
    // Of four rows, those in _Originals and .pel-trash below the root go. A plain "originals"
    // folder is an ordinary one, and /m/Other lies outside the given root. The look-ups below
    // confirm that these two were the ones kept.
    EXPECT_EQ(syncWait(pruneRowsInPelFolders(*database, QStringLiteral("/m/TV"))), 2);
    EXPECT_EQ(syncWait(database->select(QStringLiteral("SELECT COUNT(*) FROM library_episodes"))).rows[0][0].integer(),
              2);

    // Has the same path as the episode that survived pruning, so the path is now in both tables.
    db::LibraryMovie both = test::videoRow<db::LibraryMovie>(QStringLiteral("/m/TV/originals/a.mkv"));
    both.fileSize = 5;
    syncWait(database->upsertLibraryMovie(both));
    const auto known = syncWait(knownVideoFiles(*database));
    EXPECT_TRUE(known.value(both.filePath).inBothTables);
    // With a row in each table no single size can speak for the path, so none is given, although
    // the film row has 5.
    EXPECT_FALSE(known.value(both.filePath).fileSize);
    EXPECT_TRUE(known.value(QStringLiteral("/m/Other/_originals/a.mkv")).isEpisode);

    EXPECT_TRUE(syncWait(rootNeedsDisplayPaths(*database, QStringLiteral("/m/TV"))));
    QHash<QString, QString> display{{both.filePath, QStringLiteral("/display/a.mkv")}};
    // Counts rows, not paths: the one path in the map has a row in each of the two tables.
    EXPECT_EQ(syncWait(fillDisplayPaths(*database, display)), 2) << "the episode and the film row";
    display[both.filePath] = QStringLiteral("/other.mkv");
    EXPECT_EQ(syncWait(fillDisplayPaths(*database, display)), 0) << "a set display path is kept";
    // Both rows below the root now have a display path. The episode under /m/Other was given none,
    // but it isn't below this root.
    EXPECT_FALSE(syncWait(rootNeedsDisplayPaths(*database, QStringLiteral("/m/TV"))));

    // A row whose texts still follow from its path: "Beach day" from Beach_day.mp4, and the album
    // from the folder Trip, where the difference in case doesn't count.
    db::LibraryMediaItem home;
    home.filePath = QStringLiteral("/m/TV/Trip/Beach_day.mp4");
    home.fileName = QStringLiteral("Beach_day.mp4");
    home.extension = QStringLiteral(".mp4");
    home.mediaType = QStringLiteral("HomeVideo");
    home.description = QStringLiteral("In a Home media folder.");
    home.title = QStringLiteral("Beach day");
    home.album = QStringLiteral("trip");
    syncWait(database->upsertLibraryMediaItem(home));
    // Differs from the first row in one way that matters: it has a tag. Its title still fits its
    // file name, so the tag alone makes it count as edited.
    db::LibraryMediaItem edited = home;
    // The copy must be stored as a row of its own, not under the id of the row it was copied from.
    edited.id = 0;
    edited.filePath = QStringLiteral("/m/TV/Trip/Other.mp4");
    edited.fileName = QStringLiteral("Other.mp4");
    edited.title = QStringLiteral("Other");
    edited.tagsJson = QStringLiteral("[\"x\"]");
    syncWait(database->upsertLibraryMediaItem(edited));
    EXPECT_EQ(syncWait(untouchedHomeVideoPaths(*database, QStringLiteral("/m/TV"))), (QSet<QString>{home.filePath}));
    // The extension goes, and a run of dots or underscores becomes one space. A name made only of
    // such characters would end up empty, so it is kept as it is, as the next check shows.
    EXPECT_EQ(homeVideoTitle(QStringLiteral("My..great__clip.mp4")), QStringLiteral("My great clip"));
    EXPECT_EQ(homeVideoTitle(QStringLiteral("__.mp4")), QStringLiteral("__"));
}

// The stored name counts as the path's own only when it is the path's last
// segment, letter for letter, whatever the letters.
TEST_F(HousekeepingTest, KnownFilesTellNamesThatAreTheirPathsOwn)
{
    // The pairs differ in an accent on either side, in one letter after a non-Latin one, or in
    // plain letters. "Show/a7.mkv" is more than the last segment, and an empty name never counts.
    // A backslash separates segments like a slash, so a8.mkv is the path's own name.
    const struct {
        const char* path;
        const char* name;
        bool namedAsPath;
    } cases[] = {
        {"/m/TV/Caf\u00e9/\u00c9pisode 1.mkv", "\u00c9pisode 1.mkv", true},
        {"/m/TV/Caf\u00e9/Episode 2.mkv", "Episode 2.mkv", true},
        {"/m/TV/Show/\u00c9pisode 3.mkv", "Episode 3.mkv", false},
        {"/m/TV/Show/Episode 4.mkv", "\u00c9pisode 4.mkv", false},
        {"/m/TV/Show/\u03a9mega 5.mkv", "\u03a9megb 5.mkv", false},
        {"/m/TV/Show/a6.mkv", "b6.mkv", false},
        {"/m/TV/Show/a7.mkv", "Show/a7.mkv", false},
        {"/m/TV/Show\\a8.mkv", "a8.mkv", true},
        {"/m/TV/Show/a9.mkv", "", false},
    };
    // All rows are stored first and then read by a single look-up, so the answers must not mix
    // between rows.
    for (const auto& c : cases) {
        db::LibraryEpisode e = test::videoRow<db::LibraryEpisode>(QString::fromUtf8(c.path));
        e.fileName = QString::fromUtf8(c.name);
        syncWait(database->upsertLibraryEpisode(e));
    }
    const auto known = syncWait(knownVideoFiles(*database));
    ASSERT_EQ(known.size(), qsizetype(std::size(cases)));
    for (const auto& c : cases) {
        // Null when the path is unknown. The ASSERT stops the test before the pointer is used.
        const ExistingRowInfo* info = known.constFind(QString::fromUtf8(c.path));
        ASSERT_NE(info, nullptr) << c.path;
        EXPECT_EQ(info->namedAsPath, c.namedAsPath) << c.path << " named " << c.name;
    }
    EXPECT_FALSE(known.contains(QStringLiteral("/m/TV/Show/a10.mkv")));
}

// Filled without a size given first, the look-up grows many times over and
// still finds every path, with what was stored last for it.
TEST(KnownVideoFilesTest, FindsEveryPathAfterGrowing)
{
    db::KnownVideoFiles known;
    EXPECT_EQ(known.constFind(QStringLiteral("/a")), nullptr) << "an empty look-up";
    // Spreads 5000 numbers over 50 shows of 100 files, all distinct: 42 gives Show 0 with E42, and
    // 4999 gives Show 49 with E99. The long common beginnings mean that paths often differ in a
    // few characters near the end.
    const auto pathOf = [](int i) { return QStringLiteral("/m/Show %1/Season 01/E%2.mkv").arg(i / 100).arg(i % 100); };
    for (int i = 0; i < 5000; ++i) {
        ExistingRowInfo info;
        // The size is the index, so an entry mixed up with another one shows as a wrong number.
        info.fileSize = i;
        known.insert(pathOf(i), info);
    }
    // Stored after the look-up has grown, to show that an existing path is found and overwritten
    // rather than added: the size stays 5000.
    ExistingRowInfo replaced;
    replaced.fileSize = -1;
    replaced.isEpisode = true;
    known.insert(pathOf(42), replaced);
    EXPECT_EQ(known.size(), 5000) << "a path stored again keeps one entry";
    for (int i = 0; i < 5000; ++i) {
        const ExistingRowInfo* info = known.constFind(pathOf(i));
        ASSERT_NE(info, nullptr) << i;
        EXPECT_EQ(info->fileSize, i == 42 ? -1 : i);
    }
    EXPECT_TRUE(known.value(pathOf(42)).isEpisode);
    // File numbers end at 99, so E100 was never stored. value() then gives a default entry, which
    // has no size.
    EXPECT_FALSE(known.value(QStringLiteral("/m/Show 0/Season 01/E100.mkv")).fileSize);
    // A stored path with its last letter cut off is not a match.
    EXPECT_FALSE(known.contains(QStringLiteral("/m/Show 0/Season 01/E1.mk")));
}

// Two names of one file must give the same identity, whether it is asked for by path or made from
// the status that a listing collected.
TEST_F(HousekeepingTest, HardLinksShareTheirIdentity)
{
    test::TempDir dir;
    const QString a = dir.write(QStringLiteral("a.mkv"), "x");
    const QString b = dir.filePath(QStringLiteral("b.mkv"));
    // Makes b a second name of the same file, not a copy. The temporary folder's file system must
    // support hard links, or the test stops here.
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()), 0);
    const auto ia = fileIdentity(a);
    const auto ib = fileIdentity(b);
    ASSERT_TRUE(ia && ib);
    EXPECT_EQ(ia->identity, ib->identity);
    EXPECT_EQ(ia->linkCount, 2);
    EXPECT_FALSE(fileIdentity(dir.filePath(QStringLiteral("none.mkv"))));
    // The listing's own status of each file names the same identity.
    FileListing listing(dir.path());
    // Ten is more than the folder holds, so one pull returns both files.
    const ListingPiece piece = listing.pull(10);
    ASSERT_EQ(piece.files.size(), 2u);
    for (const ListedFile& f : piece.files) {
        // The listing must have filled in the file's status, or there would be nothing to make an
        // identity from below.
        ASSERT_GT(f.linkCount, 0) << f.path.toStdString();
        EXPECT_EQ(fileIdentityOf(f.device, f.inode, f.linkCount), fileIdentity(f.path)) << f.path.toStdString();
    }
}

// Directories are left out, also when reached through a link, while links to a file or to nothing
// are kept. The case of the extension doesn't matter and hidden names count. A file called just
// "srt" has no extension and is left out.
TEST_F(HousekeepingTest, SidecarNamesAreTheFolderEntriesASidecarCanHave)
{
    test::TempDir dir;
    for (const char* name : {"Show.S01E01.mkv", "Show.S01E01.en.srt", "Show.S01E01.FR.ASS", ".hidden.vtt", "notes.txt",
                             "a.smi", "b.sub", "c.ssa", "srt"})
        dir.write(QString::fromLatin1(name), "x");
    QDir(dir.path()).mkdir(QStringLiteral("folder.srt"));
    QDir(dir.path()).mkdir(QStringLiteral("target"));
    QFile::link(dir.filePath(QStringLiteral("a.smi")), dir.filePath(QStringLiteral("to-file.srt")));
    QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("to-nothing.srt")));
    QFile::link(dir.filePath(QStringLiteral("target")), dir.filePath(QStringLiteral("to-folder.srt")));
    // The same answer by the longer way: list the folder's entries, then drop names without a
    // sidecar extension. Both ways must agree on directories and links too.
    QStringList expected = folderEntryNames(dir.path());
    expected.removeIf([](const QString& name) { return !SubtitleSidecars::hasSidecarExtension(name); });
    // Sorted because the order of the entries isn't part of what is compared. Capitals sort before
    // small letters, which puts FR.ASS before en.srt in the list below.
    expected.sort();
    QStringList names = sidecarNamesIn(dir.path());
    names.sort();
    EXPECT_EQ(names, expected);
    // Written out as well, since the two ways could agree and both be wrong.
    EXPECT_EQ(names, (QStringList{".hidden.vtt", "Show.S01E01.FR.ASS", "Show.S01E01.en.srt", "a.smi", "b.sub", "c.ssa",
                                  "to-file.srt", "to-nothing.srt"}));
    EXPECT_TRUE(sidecarNamesIn(dir.filePath(QStringLiteral("none"))).isEmpty());
}

// The lister's language is the first dot-separated part after the stem when
// it has two or three characters, whatever follows it.
TEST(SubtitleSidecarsTest, ListsTheSidecarsOfAVideoWithTheFirstShortPartAsLanguage)
{
    test::TempDir dir;
    // A language is only compared for listed files; for those, an empty one means the subtitle is
    // found but its language isn't known.
    struct Case {
        const char* name;
        bool listed;
        std::optional<QString> language;
    };
    // pt.br gives "pt", and FRA is put in lower case. In .2.en the first part has one character,
    // and the search doesn't go on to "en". Empty parts are passed over, so ..de gives "de". The
    // stem matches whatever its case, but a dot must follow it, which leaves out "-en".
    const Case cases[] = {{"Show.S01E01.en.srt", true, QStringLiteral("en")},
                          {"Show.S01E01.pt.br.vtt", true, QStringLiteral("pt")},
                          {"Show.S01E01.FRA.forced.ass", true, QStringLiteral("fra")},
                          {"Show.S01E01.2.en.srt", true, std::nullopt},
                          {"Show.S01E01.forced.srt", true, std::nullopt},
                          {"show.s01e01.srt", true, std::nullopt},
                          {"Show.S01E01..de.srt", true, QStringLiteral("de")},
                          {"Show.S01E01-en.srt", false, std::nullopt},
                          {"Show.S01E01.en.txt", false, std::nullopt}};
    dir.write(QStringLiteral("Show.S01E01.mkv"), "x");
    for (const Case& c : cases)
        dir.write(QString::fromLatin1(c.name), "x");
    const QList<SubtitleSidecar> found =
        SubtitleSidecars::listForVideo(dir.filePath(QStringLiteral("Show.S01E01.mkv")));
    // Keyed by the bare file name, since the paths found include the temporary folder.
    QHash<QString, std::optional<QString>> byName;
    for (const SubtitleSidecar& s : found)
        byName.insert(QFileInfo(s.path).fileName(), s.language);
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // Checks both directions: expected files are present, and those with the wrong separator
        // or extension are absent.
        ASSERT_EQ(byName.contains(name), c.listed) << c.name;
        if (c.listed) {
            EXPECT_EQ(byName.value(name), c.language) << c.name;
        }
    }
    // A video in a folder that doesn't exist has no sidecars, and asking for them is no error.
    EXPECT_TRUE(SubtitleSidecars::listForVideo(dir.filePath(QStringLiteral("none/Show.mkv"))).isEmpty());
}

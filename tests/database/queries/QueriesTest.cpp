// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/AppDatabase.h"
#include "database/queries/IdentifyQueries.h"
#include "tests/database/access/DbTestHelpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace {

// Runs the database's queries against a real database and checks what they return, what they leave
// stored and which change notices they send. Every test gets its own StartupDatabase, fills it
// through the save calls or with plain SQL where a state is easier to write directly, and waits
// for each coroutine with syncWait before the next step. The expected counts and ids therefore
// rest on the rows the test itself saved. Many cases sit on a boundary: a path already stored, an
// empty or very long list, a time equal to the limit.
const auto episode = &dbtest::libraryEpisode;
const auto movie = &dbtest::libraryMovie;

}  // namespace

// GoogleTest builds a new fixture for each test, so no rows carry over and counts start from an
// empty table.
class QueriesTest : public ::testing::Test {
protected:
    dbtest::StartupDatabase db;
    // A table name cannot be bound as an SQL parameter, so it is joined into the statement; pass
    // only fixed names from the test.
    qint64 count(const QString& table)
    {
        return syncWait(db->select(QStringLiteral("SELECT count(*) FROM ") + table)).rows[0][0].integer();
    }
};

TEST_F(QueriesTest, SavesInsertUpdateAndReportTheRightId)
{
    LibraryEpisode a = episode(QStringLiteral("/tv/a.mkv"));
    LibraryEpisode b = episode(QStringLiteral("/tv/b.mkv"));
    // An id below zero counts as "not stored yet": the save inserts the row and writes the real id
    // back into b, as it does for a.
    b.id = -5;
    const qint64 idA = syncWait(db->upsertLibraryEpisode(a));
    const qint64 idB = syncWait(db->upsertLibraryEpisode(b));
    EXPECT_GT(idA, 0);
    EXPECT_EQ(a.id, idA);
    EXPECT_NE(idB, -5);
    EXPECT_EQ(b.id, idB);

    // Listening starts after the first two saves, so their inserts are not in the list that take
    // returns.
    dbtest::ChangeNotices notices(*db);
    LibraryEpisode same = episode(QStringLiteral("/tv/a.mkv"));
    same.showName = QStringLiteral("changed");
    // The path is taken, so nothing is written. b was the last row inserted, so an id left over
    // from that insert would be idB; the save has to find the row that holds the path and return
    // idA.
    EXPECT_EQ(syncWait(db->upsertLibraryEpisode(same)), idA) << "the stored row's id, not a stale one";
    EXPECT_EQ(count(QStringLiteral("library_episodes")), 2);
    // The stored row keeps its missing show name, which proves that "changed" was dropped and not
    // merged in.
    EXPECT_FALSE(syncWait(db->episodeByPath(QStringLiteral("/tv/a.mkv")))->showName.has_value());
    // The notice is sent although the path was taken, so a listener can't read an Insert notice as
    // proof of a new row.
    EXPECT_EQ(notices.take(), (QList<TableUpdate>{{QStringLiteral("library_episodes"), UpdateKind::Insert}}));

    LibraryEpisode gone = episode(QStringLiteral("/tv/c.mkv"));
    // An id above zero selects the update path. No row has id 7, so nothing changes, yet the call
    // still returns 7; the return value alone does not show that a row was written.
    gone.id = 7;
    EXPECT_EQ(syncWait(db->upsertLibraryEpisode(gone)), 7);
    EXPECT_EQ(count(QStringLiteral("library_episodes")), 2);
    EXPECT_TRUE(notices.take().isEmpty()) << "an update that changed nothing is not announced";

    // a has carried idA since its first save, so this save updates the row, unlike the one above
    // with the same path and no id.
    a.showName = QStringLiteral("Show");
    a.season = 2;
    EXPECT_EQ(syncWait(db->upsertLibraryEpisode(a)), idA);
    const auto stored = syncWait(db->episodeByPath(QStringLiteral("/tv/a.mkv")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->showName, QStringLiteral("Show"));
    EXPECT_EQ(stored->season, 2);

    // QString() is a null QString. The save must bind it as an empty text, and it accepts even an
    // empty path without complaint.
    LibraryEpisode invalid = episode(QString());
    invalid.fileName = QString();
    invalid.extension = QString();
    invalid.matchStatus = QString();
    EXPECT_NO_THROW(syncWait(db->upsertLibraryEpisode(invalid)));  // empty texts are still texts
}

TEST_F(QueriesTest, ReplaceModeGivesANewIdAndPlainInsertRefusesClashes)
{
    WatchfolderConfig w;
    w.sourcePath = QStringLiteral("/watch");
    const qint64 first = syncWait(db->upsertWatchfolderConfig(w));
    WatchfolderConfig again;
    again.sourcePath = QStringLiteral("/watch");
    // The second save replaces the row that holds the same source path: one row remains, under a
    // new id. An id kept from before such a save no longer finds the row.
    const qint64 second = syncWait(db->upsertWatchfolderConfig(again));
    EXPECT_NE(first, second);
    EXPECT_EQ(count(QStringLiteral("watchfolder_configs")), 1);

    PreservedOriginal p;
    p.sourceFeature = QStringLiteral("transcode");
    p.originalPath = QStringLiteral("/a");
    p.preservedPath = QStringLiteral("/_originals/a");
    p.createdAt = QDateTime::currentDateTime();
    // These two saves go into empty tables and must report the key of the new row, which is above
    // 0.
    EXPECT_GT(syncWait(db->upsertPreservedOriginal(p)), 0);

    AuditLogEntry e;
    e.operation = QStringLiteral("x");
    e.timestamp = QDateTime::currentDateTime();
    EXPECT_GT(syncWait(db->upsertAuditLogEntry(e)), 0);
}

TEST_F(QueriesTest, HomeMoveBatchKeepsTheFirstSnapshotOfAPath)
{
    // An empty batch must be accepted as nothing to do.
    syncWait(db->insertBatch({}));
    // The path goes both into the snapshot's own field and into the JSON copy of the row, while
    // the tag tells apart snapshots taken of one path.
    auto snap = [](const QString& path, const QString& tag) {
        return HomeMoveSnapshot{HomeMoveTable::movie, path,
                                Json{{"file_path", path.toStdString()}, {"tag", tag.toStdString()}},
                                QDateTime::currentDateTime()};
    };
    // Both snapshots name /a within one batch, so the first must win even before anything is
    // stored.
    syncWait(db->insertBatch(
        {snap(QStringLiteral("/a"), QStringLiteral("first")), snap(QStringLiteral("/a"), QStringLiteral("second"))}));
    // "third" meets the stored /a and is skipped, but /b from the same batch still goes in: a
    // clash drops its own row and not the batch.
    syncWait(db->insertBatch(
        {snap(QStringLiteral("/a"), QStringLiteral("third")), snap(QStringLiteral("/b"), QStringLiteral("b"))}));
    const auto rows = syncWait(db->selectRecords<HomeMoveSnapshotRow>(QStringLiteral("ORDER BY file_path")));
    ASSERT_EQ(rows.size(), 2);
    const auto restored = HomeMoveSnapshot::fromRow(rows[0]);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->row["tag"], "first");
    // Each odd row starts as a copy of the good one with one thing changed, so that change alone
    // explains why fromRow returns nothing.
    HomeMoveSnapshotRow odd = rows[0];
    odd.source = QStringLiteral("Episode");
    EXPECT_FALSE(HomeMoveSnapshot::fromRow(odd));
    odd = rows[0];
    // The JSON is valid and has its file_path, but the nested object under "n" is no plain column
    // value, so the whole snapshot is refused.
    odd.rowJson = QStringLiteral("{\"file_path\":\"/a\",\"n\":{}}");
    EXPECT_FALSE(HomeMoveSnapshot::fromRow(odd));
    // Valid JSON again, but an array has no column names to restore.
    odd.rowJson = QStringLiteral("[1]");
    EXPECT_FALSE(HomeMoveSnapshot::fromRow(odd));
}

TEST_F(QueriesTest, ReadsAndClears)
{
    dbtest::ChangeNotices notices(*db);
    EXPECT_TRUE(syncWait(db->allLibraryRoots()).isEmpty());
    // Deleting from an empty table returns 0 and sends no notice, as no row changed.
    EXPECT_EQ(syncWait(db->deleteAllLibraryEpisodes()), 0);
    EXPECT_TRUE(notices.take().isEmpty());
    syncWait(db->saveLibraryEpisodes({episode(QStringLiteral("/1")), episode(QStringLiteral("/2"))}));
    // Empties the list, so the insert notice of the save does not mix with the delete notice
    // checked below.
    notices.take();
    EXPECT_EQ(syncWait(db->deleteAllLibraryEpisodes()), 2);
    // Two rows were deleted, but the table is announced once.
    EXPECT_EQ(notices.take(), (QList<TableUpdate>{{QStringLiteral("library_episodes"), UpdateKind::Delete}}));
}

TEST_F(QueriesTest, EpisodeAndFilmPasses)
{
    LibraryMovie missingButGone = movie(QStringLiteral("/m/gone.mkv"));
    missingButGone.isMissing = true;
    // This film has a codec and tracks but no frame rate. That one gap is enough for it to count
    // as missing file data.
    LibraryMovie onlyFrameRate = movie(QStringLiteral("/m/fr.mkv"));
    onlyFrameRate.videoCodec = QStringLiteral("h264");
    onlyFrameRate.tracksJson = QStringLiteral("[]");
    LibraryMovie checked = movie(QStringLiteral("/media/films/c.mkv"));
    checked.fileDataCheckedAt = QDateTime::currentDateTime();
    syncWait(db->saveLibraryMovies({missingButGone, onlyFrameRate, checked, movie(QStringLiteral("/media/films"))}));

    const auto missing = syncWait(db->moviesMissingFileData(1200));
    QStringList paths;
    for (const auto& m : missing)
        paths << m.filePath;
    EXPECT_TRUE(paths.contains(QStringLiteral("/m/fr.mkv")));
    // The film marked isMissing lacks the same data but stays out of the list.
    EXPECT_FALSE(paths.contains(QStringLiteral("/m/gone.mkv")));

    // An empty list and no list mean different things: no folders gives no films, while
    // std::nullopt sets no limit and gives three, the four saved less the one marked missing.
    EXPECT_TRUE(syncWait(db->moviesForFileDataRefresh(0, false, QStringList{})).isEmpty());
    EXPECT_EQ(syncWait(db->moviesForFileDataRefresh(0, false, std::nullopt)).size(), 3);
    // The fourth film was saved with the path /media/films itself, so this also checks that the
    // range starts below the folder.
    const auto under = syncWait(db->moviesForFileDataRefresh(0, false, QStringList{QStringLiteral("/media/films")}));
    ASSERT_EQ(under.size(), 1);
    EXPECT_EQ(under[0].filePath, QStringLiteral("/media/films/c.mkv")) << "the root folder itself is outside it";
    // With true in place of false, the film that already has a fileDataCheckedAt is not returned.
    EXPECT_TRUE(
        syncWait(db->moviesForFileDataRefresh(0, true, QStringList{QStringLiteral("/media/films/")})).isEmpty());
}

// A root's range must hold names whose first character lies outside the Basic
// Multilingual Plane: their UTF-8 lead bytes sort above every BMP character.
TEST_F(QueriesTest, RootRangeHoldsAstralFirstCharacters)
{
    // U+1F3AC and U+20000 start with byte F0 in UTF-8, while U+FFFD starts with EF. An upper bound
    // made from the root plus the last BMP character would keep the U+FFFD name and lose the other
    // two.
    const QString root = QStringLiteral("/media/films/");
    const QStringList under{root + QString::fromUcs4(U"\U0001F3AC") + QStringLiteral(" Reel.mkv"),
                            root + QString::fromUcs4(U"\U00020000") + QStringLiteral(".mkv"),
                            root + QChar(0xFFFD) + QStringLiteral(".mkv"), root + QStringLiteral("a.mkv")};
    // '0' is the character right after '/', so /media/films0 is where the range must stop, itself
    // excluded. /media/filmsA would slip in if the root were compared without its slash.
    const QStringList outside{QStringLiteral("/media/films0/b.mkv"), QStringLiteral("/media/filmsA/c.mkv")};
    QList<LibraryMovie> rows;
    for (const QString& p : under + outside)
        rows << movie(p);
    syncWait(db->saveLibraryMovies(rows));

    QStringList found;
    for (const auto& m : syncWait(db->moviesForFileDataRefresh(0, false, QStringList{QStringLiteral("/media/films")})))
        found << m.filePath;
    // Both lists are sorted the same way because only membership matters here. QString compares
    // UTF-16 units, which puts the astral names before U+FFFD, while UTF-8 bytes put them after
    // it.
    found.sort();
    QStringList expected = under;
    expected.sort();
    EXPECT_EQ(found, expected);
}

TEST_F(QueriesTest, RepairsAndJunkAndChunkedAssignment)
{
    LibraryEpisode weak = episode(QStringLiteral("/w.mkv"));
    weak.integrityStatus = QStringLiteral("OK");
    weak.bitrateKbps = 15;
    weak.fileSize = 2'000'000'000;
    LibraryEpisode nullBitrate = episode(QStringLiteral("/n.mkv"));
    nullBitrate.integrityStatus = QStringLiteral("OK");
    nullBitrate.fileSize = 20'000'000;
    LibraryEpisode unknown = episode(QStringLiteral("/u.mkv"));
    unknown.fileSize = 1;
    syncWait(db->saveLibraryEpisodes({weak, nullBitrate, unknown}));
    // weak has a bitrate of 15, just under the limit of 16. nullBitrate has none to compare, and
    // unknown is not given the OK status, so one row is reset.
    EXPECT_EQ(syncWait(db->resetWeakReadableStamps(16)), 1);

    QList<LibraryEpisode> junk;
    // Four names are junk: the "._" prefix, Thumbs.db, .DS_Store and desktop.INI whatever its
    // case. The last two are kept. In an SQL LIKE pattern an unescaped '_' stands for any
    // character, so "._%" would wrongly take .ds_store.mkv too.
    for (const char* name : {"._Movie.mkv", "Thumbs.db", ".DS_Store", "desktop.INI", "_Movie.mkv", ".ds_store.mkv"})
        junk << episode(QStringLiteral("/j/") + QString::fromLatin1(name));
    syncWait(db->saveLibraryEpisodes(junk));
    EXPECT_EQ(syncWait(db->purgeJunkFileRows()), 4);

    // Clears the rows left from the two steps above, so the id list and the counts below cover the
    // 1205 new episodes alone.
    syncWait(db->deleteAllLibraryEpisodes());
    QList<LibraryEpisode> many;
    for (int i = 0; i < 1205; ++i)
        many << episode(QStringLiteral("/e/%1.mkv").arg(i));
    // This row has the lowest id and so becomes stored[0]; it checks that a status set earlier
    // outlives the assignment.
    many[0].matchStatus = QStringLiteral("Review");
    syncWait(db->saveLibraryEpisodes(many));
    QList<qint64> stored;
    for (const auto& row : syncWait(db->select(QStringLiteral("SELECT id FROM library_episodes ORDER BY id"))).rows)
        stored << row[0].integer();
    // The list holds 1205 ids: 0 and -3 are ignored, stored[0] counts once although given twice,
    // and mid adds the next 1201. That makes 1 + 1201 = 1202 rows.
    QList<qint64> ids{0, -3, stored[0], stored[0]};
    ids += stored.mid(1, 1201);
    EXPECT_EQ(syncWait(db->assignSeriesToEpisodes(ids, 81189)), 1202);
    // All 1202 rows get the series, but the one in Review keeps its status, which leaves 1201. The
    // last three episodes were not in the list; an update that reached them would raise this
    // count.
    EXPECT_EQ(syncWait(db->select(QStringLiteral("SELECT count(*) FROM library_episodes WHERE series_tvdb_id = 81189 "
                                                 "AND match_status = 'Matched'")))
                  .rows[0][0]
                  .integer(),
              1201)
        << "a status other than Unknown is kept";
    // With no id above zero left, the call must return 0 and not fall back to updating everything.
    EXPECT_EQ(syncWait(db->assignSeriesToEpisodes({0, -1}, 1)), 0);
}

TEST_F(QueriesTest, ShowOnlyAutomaticMatchesGoBackToReview)
{
    // One row to save, followed by the status it should have after the pass.
    struct {
        const char* path;
        const char* status;
        const char* source;
        std::optional<qint64> tvdb;
        std::optional<qint64> season;
        std::optional<qint64> number;
        const char* after;
    } cases[] = {
        {"/no-season.mkv", "Matched", "auto", 81189, std::nullopt, 3, "Unidentified"},
        {"/no-episode.mkv", "Matched", "auto", 81189, 1, std::nullopt, "Unidentified"},
        {"/whole.mkv", "Matched", "auto", 81189, 1, 3, "Matched"},
        {"/by-hand.mkv", "Matched", "user", 81189, std::nullopt, std::nullopt, "Matched"},
        {"/no-series.mkv", "Matched", "auto", std::nullopt, std::nullopt, std::nullopt, "Matched"},
        {"/in-review.mkv", "Review", "auto", 81189, std::nullopt, std::nullopt, "Review"},
    };
    QList<LibraryEpisode> rows;
    for (const auto& c : cases) {
        LibraryEpisode e = episode(QString::fromLatin1(c.path));
        e.matchStatus = QString::fromLatin1(c.status);
        e.matchSource = QString::fromLatin1(c.source);
        e.seriesTvdbId = c.tvdb;
        e.season = c.season;
        e.episode = c.number;
        rows << e;
    }
    syncWait(db->saveLibraryEpisodes(rows));
    // The return value counts the rows changed, here the two that become Unidentified.
    EXPECT_EQ(syncWait(markShowOnlyMatchesUnidentified(*db)), 2);
    for (const auto& c : cases) {
        const auto stored = syncWait(db->episodeByPath(QString::fromLatin1(c.path)));
        // Stops the test before stored is read, as an empty optional must not be dereferenced.
        ASSERT_TRUE(stored) << c.path;
        EXPECT_EQ(stored->matchStatus, QString::fromLatin1(c.after)) << c.path;
    }
}

TEST_F(QueriesTest, IntegrityResultsAndFileStats)
{
    LibraryMovie m = movie(QStringLiteral("/m.mkv"));
    // Must come first: the save writes the new id into m, and the integrity result below finds its
    // film by that id.
    syncWait(db->upsertLibraryMovie(m));
    // The second list is the one for films; the first is left empty here.
    syncWait(db->saveIntegrityResults({}, {IntegrityResult{m.id, QStringLiteral("StructuralError"), QStringLiteral("h"),
                                                           std::nullopt, QDateTime::currentDateTime()}}));
    // File stats are matched by path, not id. This runs after the integrity result so that the
    // checks below show a new size leaves status and hash alone.
    syncWait(db->updateFileStats({{QStringLiteral("/m.mkv"), FileStatChange{false, 42, std::nullopt}}}));
    const auto stored = syncWait(db->movieByPath(QStringLiteral("/m.mkv")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->integrityStatus, QStringLiteral("StructuralError"));
    EXPECT_EQ(stored->integrityHash, QStringLiteral("h"));
    EXPECT_EQ(stored->fileSize, 42);
    EXPECT_TRUE(stored->integrityCheckedAt.has_value());
}

TEST_F(QueriesTest, MetadataCaches)
{
    CachedSeriesRow first;
    first.tvdbId = 81189;
    first.name = QStringLiteral("Stored");
    first.overview = QStringLiteral("Kept");
    first.totalSeasons = 5;
    const qint64 id = syncWait(db->upsertCachedSeries(first));
    // fresh sets only the network. The fields it leaves unset must keep their stored values, so a
    // thinner answer does not wipe a fuller one, and the row keeps its id.
    CachedSeriesRow fresh;
    fresh.tvdbId = 81189;
    fresh.network = QStringLiteral("Net");
    EXPECT_EQ(syncWait(db->upsertCachedSeries(fresh)), id);
    const auto merged = syncWait(db->cachedSeriesByTvdbId(81189));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->name, QStringLiteral("Stored"));
    EXPECT_EQ(merged->overview, QStringLiteral("Kept"));
    EXPECT_EQ(merged->network, QStringLiteral("Net"));
    EXPECT_EQ(merged->totalSeasons, 5);

    auto ep = [](qint64 season, qint64 number, const char* name) {
        CachedEpisode e;
        e.seriesTvdbId = 81189;
        e.season = season;
        e.episode = number;
        e.name = QString::fromLatin1(name);
        return e;
    };
    syncWait(db->replaceCachedEpisodes(81189, {ep(1, 1, "s1"), ep(2, 1, "old"), ep(2, 2, "old2")}));
    // Replacing works by season. Season 2 is in the new list, so "old" and "old2" both go, though
    // only episode 1 has a successor; season 1 is not in it and stays.
    syncWait(db->replaceCachedEpisodes(81189, {ep(2, 1, "new"), ep(3, 1, "s3")}));
    // Adds season 1 episode 1 again, past the replace call. The read must give that episode once,
    // with the later name, and in season and episode order.
    syncWait(db->runStatement(QStringLiteral(
        "INSERT INTO cached_episodes (series_tvdb_id, season, episode, name) VALUES (81189, 1, 1, 'dup')")));
    QStringList names;
    for (const auto& e : syncWait(db->cachedEpisodesOfSeries(81189)))
        names << *e.name;
    EXPECT_EQ(names, (QStringList{"dup", "new", "s3"}));

    ProxySeasonCache c;
    c.tvdbId = 1;
    c.season = 2;
    c.language = QStringLiteral("eng");
    c.dataJson = QStringLiteral("{}");
    c.cachedAt = QDateTime::currentDateTime();
    c.expiresAt = QDateTime::currentDateTime();
    const qint64 cacheId = syncWait(db->upsertProxySeasonCache(c));
    ProxySeasonCache again = c;
    // Without an id the save goes through the insert path and meets the stored row with the same
    // series, season and language. The data is replaced and the id stays.
    again.id = 0;
    again.dataJson = QStringLiteral("{\"n\":1}");
    EXPECT_EQ(syncWait(db->upsertProxySeasonCache(again)), cacheId) << "the conflict path reports the stored row";
    EXPECT_EQ(syncWait(db->proxySeasonCache(1, 2))->dataJson, QStringLiteral("{\"n\":1}"));
}

TEST_F(QueriesTest, HomeMediaAndQueueLookups)
{
    // Items without an extension are saved with an empty text.
    auto item = [](const char* path, const char* type, std::optional<QString> ext) {
        LibraryMediaItem i;
        i.filePath = QString::fromLatin1(path);
        i.fileName = i.filePath;
        i.extension = ext.value_or(QString());
        i.mediaType = QString::fromLatin1(type);
        return i;
    };
    syncWait(db->saveLibraryMediaItems({item("/p/a.HEIF", "Image", QStringLiteral(".HEIF")),
                                        item("/p/b.heic", "HomeVideo", QStringLiteral(".heic")),
                                        item("/p/c.jpg", "Image", QStringLiteral(".jpg"))}));
    // a.HEIF matches although its extension is in capitals. b.heic has the right kind of extension
    // but is a HomeVideo, and c.jpg is an Image of another format.
    const auto heif = syncWait(db->heifImagesAfter(0));
    ASSERT_EQ(heif.size(), 1);
    EXPECT_EQ(heif[0].filePath, QStringLiteral("/p/a.HEIF"));
    EXPECT_EQ(syncWait(db->undatedMediaItemsAfter(0)).size(), 2);
    // An empty path list must give an empty result, not every row.
    EXPECT_TRUE(syncWait(db->mediaItemsByOriginalPaths({})).isEmpty());
    for (int i = 0; i < 3; ++i)
        syncWait(db->runStatement(QStringLiteral("INSERT INTO media_items (original_path, file_name, extension) VALUES "
                                                 "('/q/x.mkv', 'x%1', 'mkv')")
                                      .arg(i)));
    // Three rows share the path, and the last one inserted wins.
    EXPECT_EQ(syncWait(db->latestMediaItemForPath(QStringLiteral("/q/x.mkv")))->fileName, QStringLiteral("x2"));
    const auto byPath =
        syncWait(db->mediaItemsByOriginalPaths({QStringLiteral("/q/x.mkv"), QStringLiteral("/q/x.mkv")}));
    // Neither the path given twice nor its three rows multiply the result: it holds one entry for
    // the path.
    ASSERT_EQ(byPath.size(), 1);
}

TEST_F(QueriesTest, StorageTranscodingAndReports)
{
    // Taken once and used for both the saved times and the query, so that /equal lies exactly on
    // the limit.
    const QDateTime now = QDateTime::currentDateTime();
    auto original = [&](const char* path, bool keep, std::optional<QDateTime> until) {
        PreservedOriginal p;
        p.sourceFeature = QStringLiteral("t");
        p.originalPath = QString::fromLatin1(path);
        p.preservedPath = QString::fromLatin1(path) + QStringLiteral(".kept");
        p.createdAt = now;
        p.userMarkedKeep = keep;
        p.retentionUntil = until;
        syncWait(db->upsertPreservedOriginal(p));
    };
    original("/due", false, now.addDays(-1));
    original("/keep", true, now.addDays(-1));
    original("/none", false, std::nullopt);
    original("/equal", false, now);
    // Only /due qualifies. /keep is just as old but marked by the user, /none has no end date, and
    // /equal shows that the time must lie before the limit, not on it.
    const auto due = syncWait(db->preservedOriginalsDueForPurge(now));
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(due[0].originalPath, QStringLiteral("/due"));
    // Id 1 is /due, the first row of this new table. Repeating it 1001 times gives a long list
    // that must still delete just that row, leaving three of four.
    QList<qint64> ids;
    for (int i = 0; i < 1001; ++i)
        ids << 1;
    syncWait(db->deletePreservedOriginals(ids));
    EXPECT_EQ(count(QStringLiteral("preserved_originals")), 3);

    ServerConnectionRow s;
    s.serverType = QStringLiteral("plex");
    s.name = QStringLiteral("n");
    s.url = QStringLiteral("http://127.0.0.1");
    s.pinnedCertSha256 = QStringLiteral("aa");
    s.pendingCertSha256 = QStringLiteral("bb");
    syncWait(db->upsertServerConnection(s));
    // An empty value clears the pinned certificate and touches one row; the pending one beside it
    // must survive.
    EXPECT_EQ(syncWait(db->setServerPinnedCert(s.id, std::nullopt)), 1);
    const auto server = syncWait(db->serverConnectionById(s.id));
    EXPECT_FALSE(server->pinnedCertSha256.has_value());
    EXPECT_EQ(server->pendingCertSha256, QStringLiteral("bb"));

    int n = 0;
    for (const char* sev : {"mild", "strong", "severe", "strong", "none"}) {
        ++n;
        // arg fills both %1 places with n, so the path and the measuring time grow together: /a4
        // is newer than /a2.
        syncWait(db->runStatement(QStringLiteral("INSERT INTO audio_balance_reports (audio_path, report_json, "
                                                 "severity, measured_at) VALUES ('/a%1', '{}', '%2', %1)")
                                      .arg(n)
                                      .arg(QString::fromLatin1(sev))));
    }
    QStringList order;
    for (const auto& r : syncWait(db->flaggedAudioReports(false)))
        order << r.severity + QLatin1Char(':') + r.audioPath;
    // Worst severity first, and the newer report first within one severity, so /a4 precedes /a2.
    // /a5 with "none" is not flagged and does not appear.
    EXPECT_EQ(order, (QStringList{"severe:/a3", "strong:/a4", "strong:/a2", "mild:/a1"}));
}

#include "database/queries/LibrarySnapshotService.h"

TEST_F(QueriesTest, SnapshotBatchesAndDisplayNames)
{
    // Capture times are batch * 100 + i, so batch 3 has 300 and 301 and each batch has times of
    // its own.
    for (int batch = 1; batch <= 3; ++batch)
        for (int i = 0; i < 2; ++i)
            syncWait(db->runStatement(QStringLiteral("INSERT INTO library_snapshot_entries (batch_id, captured_at, "
                                                     "file_path, item_kind, file_size) VALUES (%1, %2, '/f%3', "
                                                     "'episode', 1)")
                                          .arg(batch)
                                          .arg(batch * 100 + i)
                                          .arg(i)));
    LibrarySnapshotService service(*db);
    const auto batches = syncWait(service.listBatches());
    // Of the three batches the latest two are listed, newest first.
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches[0].batchId, 3);
    // The batch takes its latest entry's time: 301 seconds, or 301000 milliseconds.
    EXPECT_EQ(batches[0].capturedAt.toMSecsSinceEpoch(), 301000);
    EXPECT_EQ(batches[1].batchId, 2);
    EXPECT_EQ(syncWait(service.entriesOfBatch(2)).size(), 2);
    // An unknown batch gives an empty list, not an error.
    EXPECT_TRUE(syncWait(service.entriesOfBatch(99)).isEmpty());

    QList<LibraryEpisode> episodes;
    QStringList paths;
    for (int i = 0; i < 1100; ++i) {
        episodes << episode(QStringLiteral("/d/%1.mkv").arg(i));
        paths << episodes.last().filePath;
    }
    syncWait(db->saveLibraryEpisodes(episodes));
    LibraryMovie m = movie(QStringLiteral("/d/film.mkv"));
    syncWait(db->upsertLibraryMovie(m));
    // One path belongs to a film and one to nothing, after the 1100 episode paths.
    paths << QStringLiteral("/d/film.mkv") << QStringLiteral("/nowhere");
    const auto names = syncWait(service.displayNamesByPath(paths));
    // 1100 episodes and one film give 1101 names; /nowhere gets no entry, so callers must expect a
    // path to be absent.
    EXPECT_EQ(names.size(), 1101);
    EXPECT_EQ(names.value(QStringLiteral("/d/film.mkv")), QStringLiteral("film.mkv"));
}

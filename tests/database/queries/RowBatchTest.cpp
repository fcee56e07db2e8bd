// SPDX-License-Identifier: GPL-3.0-or-later
// Batch saves of whole episode and film rows, and full reads of them back.
#include "database/access/AppDatabase.h"
#include "tests/database/access/DbTestHelpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace rowbatch {

// Texts that repeat from row to row, change, and go missing in between, so the
// read back sees every way a column's text can follow the row before.
LibraryEpisode variedEpisode(int i)
{
    // Everything follows from i, so a second call with the same i gives the same path. The tests
    // use that to look a row up again or to clash with it.
    LibraryEpisode e;
    // Three rows in a row share a show folder: 3, 4 and 5 all give "Show 1". The file number keeps
    // each path unique.
    e.filePath = QStringLiteral("/tv/Show %1/e%2.mkv").arg(i / 3).arg(i);
    e.displayPath = e.filePath;
    e.fileName = QStringLiteral("e%1.mkv").arg(i);
    e.extension = QStringLiteral("mkv");
    // Rows 1, 5, 9 and so on have no show name, so a null falls between rows that share a text.
    if (i % 4 != 1)
        e.showName = QStringLiteral("Show %1").arg(i / 3);
    // Rows 0, 5, 10 and so on have no season.
    e.season = i % 5 == 0 ? std::optional<qint64>() : std::optional<qint64>(1);
    e.episode = i;
    e.resolution = i % 2 ? QStringLiteral("1080p") : QStringLiteral("2160p");
    e.videoCodec = i % 3 ? QStringLiteral("hevc") : QString();  // empty, not null
    // Long texts are not compared; an empty one may follow a long one.
    e.tracksJson = i % 3 == 2 ? QString() : QString(300 + i % 2, QLatin1Char('t'));
    e.suggestedName = i % 2 ? e.fileName : e.displayPath;  // another column's text of the row
    e.frameRate = 23.976;
    e.hasSubtitle = i % 2 == 0;
    e.matchStatus = QStringLiteral("Unknown");
    e.integrityStatus = QStringLiteral("Unknown");
    e.qualityVerdict = QStringLiteral("unknown");
    // Two characters but three UTF-8 bytes, so a length counted in the wrong unit would show.
    e.subtitleLanguage = QString::fromUtf8("f\xc3\xa9");
    // Pairs of rows share a time: 2 and 3 both get 1'700'003'600. Whole seconds are used because
    // finer parts would not survive storage.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1'700'000'000 + (i / 2) * 3600, Qt::LocalTime);
    e.addedAt = stamp;
    // Made in UTC on purpose, so the read back can show that it returns as local time.
    e.fileModifiedAt = QDateTime::fromSecsSinceEpoch(1'600'000'000 + i, Qt::UTC);
    if (i % 3 == 0)
        e.removalDueAt = stamp;
    return e;
}

const TableUpdate kEpisodeInsert{QStringLiteral("library_episodes"), UpdateKind::Insert};
const TableUpdate kEpisodeUpdate{QStringLiteral("library_episodes"), UpdateKind::Update};

}  // namespace rowbatch

using namespace rowbatch;

class RowBatchTest : public ::testing::Test {
protected:
    dbtest::StartupDatabase db;

    // Sorting by id puts rows in the order they were inserted, so stored[i] can be compared with
    // the i-th row saved.
    QList<LibraryEpisode> storedById()
    {
        QList<LibraryEpisode> rows = syncWait(db->allLibraryEpisodes());
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return rows;
    }
};

TEST_F(RowBatchTest, ReadsBackEveryFieldAsSaved)
{
    QList<LibraryEpisode> rows;
    for (int i = 0; i < 40; ++i)
        rows << variedEpisode(i);
    syncWait(db->saveLibraryEpisodes(rows));
    const QList<LibraryEpisode> stored = storedById();
    ASSERT_EQ(stored.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        LibraryEpisode expected = rows[i];
        // The database chose the id, so it is copied over before the whole rows are compared as
        // JSON.
        expected.id = stored[i].id;
        // Stored times keep whole seconds and come back in local time.
        EXPECT_EQ(stored[i].toJson(), expected.toJson()) << "row " << i;
        ASSERT_TRUE(stored[i].addedAt && stored[i].fileModifiedAt);
        // QDateTime compares moments in time, which leaves the time zone of the result to the
        // check below.
        EXPECT_EQ(*stored[i].addedAt, *expected.addedAt);
        EXPECT_NE(stored[i].fileModifiedAt->timeSpec(), Qt::UTC);
    }
    // Row 1 gives 1 % 3 = 1, so it has a codec; row 0 gives 0 and has an empty one. Row 1 also
    // gives 1 % 4 = 1, so its show name is absent.
    EXPECT_EQ(stored[1].videoCodec, QStringLiteral("hevc"));
    EXPECT_TRUE(stored[0].videoCodec && stored[0].videoCodec->isEmpty()) << "an empty text is not null";
    EXPECT_FALSE(stored[1].showName.has_value());

    // Plain result rows take the same texts.
    const QueryResult plain = syncWait(db->select(QStringLiteral(
        "SELECT display_path, suggested_name, tracks_json, show_name FROM library_episodes ORDER BY id")));
    ASSERT_EQ(plain.rows.size(), size_t(rows.size()));
    // Row 2 has empty tracks right after the 301 characters of row 1, so text left over from the
    // row before would be seen here.
    for (int i = 0; i < rows.size(); ++i) {
        const Values& v = plain.rows[size_t(i)];
        EXPECT_EQ(v[0].text(), *rows[i].displayPath);
        EXPECT_EQ(v[1].text(), *rows[i].suggestedName);
        EXPECT_EQ(v[2].text(), *rows[i].tracksJson) << "row " << i;
        EXPECT_EQ(v[3].isNull(), !rows[i].showName.has_value());
    }
}

TEST_F(RowBatchTest, InsertsNewRowsUpdatesKnownOnesAndSkipsTakenPaths)
{
    dbtest::ChangeNotices notices(*db);
    syncWait(db->saveLibraryEpisodes({variedEpisode(0), variedEpisode(1)}));
    EXPECT_EQ(notices.take(), QList<TableUpdate>{kEpisodeInsert});
    QList<LibraryEpisode> stored = storedById();
    ASSERT_EQ(stored.size(), 2);

    // Read from the database, so it carries an id and the save updates its row.
    LibraryEpisode changed = stored[1];
    changed.episodeTitle = QStringLiteral("Pilot");
    changed.showName.reset();
    // Has a stored path but no id, so it counts as a new row and is skipped; its title must not
    // reach the stored one.
    LibraryEpisode samePath = variedEpisode(0);
    samePath.episodeTitle = QStringLiteral("ignored");
    syncWait(db->saveLibraryEpisodes({changed, samePath, variedEpisode(2)}));
    const QList<TableUpdate> heard = notices.take();
    // Three rows went in, one updated, one skipped and one inserted, which makes one notice for
    // each kind of change. Their order is left open.
    EXPECT_EQ(heard.size(), 2);
    EXPECT_TRUE(heard.contains(kEpisodeUpdate) && heard.contains(kEpisodeInsert));

    stored = storedById();
    ASSERT_EQ(stored.size(), 3) << "a new row on a stored path adds nothing";
    EXPECT_FALSE(stored[0].episodeTitle.has_value());
    EXPECT_EQ(stored[1].episodeTitle, QStringLiteral("Pilot"));
    EXPECT_FALSE(stored[1].showName.has_value()) << "a null field is written as NULL";
    EXPECT_EQ(stored[2].filePath, variedEpisode(2).filePath);

    LibraryMovie film;
    film.filePath = QStringLiteral("/films/a.mkv");
    film.fileName = QStringLiteral("a.mkv");
    film.extension = QStringLiteral("mkv");
    syncWait(db->saveLibraryMovies({film}));
    QList<LibraryMovie> films = syncWait(db->allLibraryMovies());
    ASSERT_EQ(films.size(), 1);
    // The film came back with its id, so saving it again updates the row instead of being skipped
    // for its taken path.
    films[0].runtimeMinutes = 95;
    syncWait(db->saveLibraryMovies(films));
    EXPECT_EQ(syncWait(db->allLibraryMovies()).value(0).runtimeMinutes, 95);
}

TEST_F(RowBatchTest, AFailedRowUndoesTheWholeBatch)
{
    syncWait(db->saveLibraryEpisodes({variedEpisode(0), variedEpisode(1)}));
    QList<LibraryEpisode> stored = storedById();
    // Moving the second row onto the first row's path breaks the unique path.
    LibraryEpisode clash = stored[1];
    clash.filePath = stored[0].filePath;
    dbtest::ChangeNotices notices(*db);
    // Episode 5 comes before the clash, so its insert has already run when the update fails. Saved
    // row by row, it would stay behind.
    EXPECT_THROW(syncWait(db->saveLibraryEpisodes({variedEpisode(5), clash})), DbError);
    // Listeners must hear nothing about changes that were undone.
    EXPECT_TRUE(notices.take().isEmpty());
    EXPECT_EQ(storedById().size(), 2) << "the insert before the failure was rolled back";
    EXPECT_FALSE(syncWait(db->episodeByPath(variedEpisode(5).filePath)).has_value());

    // Inside a transaction the batch joins it and leaves the rollback to it.
    std::function<QCoro::Task<int>(AppDatabase&)> action = [](AppDatabase& tx) -> QCoro::Task<int> {
        QList<LibraryEpisode> rows{variedEpisode(6)};
        co_await tx.saveLibraryEpisodes(rows);
        // rows holds one episode, so the throw is always reached, and only after the save has
        // succeeded.
        if (!rows.isEmpty())
            throw std::runtime_error("stop");
        co_return 0;
    };
    // The action's own exception reaches the caller with its type unchanged.
    EXPECT_THROW(syncWait(db->transaction(std::move(action))), std::runtime_error);
    EXPECT_FALSE(syncWait(db->episodeByPath(variedEpisode(6).filePath)).has_value());
    // The inner save succeeded, yet its notice must not go out, because the transaction around it
    // was rolled back.
    EXPECT_TRUE(notices.take().isEmpty());
}

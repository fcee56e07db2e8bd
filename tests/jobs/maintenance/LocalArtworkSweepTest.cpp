// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/maintenance/LocalArtworkSweep.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/TestSupport.h"

using namespace pel;

namespace local_artwork_test {

struct World {
    dbtest::StartupDatabase database;
    test::TempDir tree;
    MemoryPreferences prefs;

    void films(int n, const QString& folder)
    {
        QList<db::LibraryMovie> rows;
        for (int i = 0; i < n; ++i)
            rows << test::videoRow<db::LibraryMovie>(folder + QStringLiteral("/f%1.mkv").arg(i));
        test::await(database->saveLibraryMovies(rows));
    }
    qint64 cursor() const { return LocalArtworkSweep::kCursorKey.stored(prefs).value_or(-1); }
    qint64 maxId()
    {
        return test::await(database->select(QStringLiteral("SELECT max(id) FROM library_movies"))).rows[0][0].integer();
    }
};

TEST(LocalArtworkSweep, ThousandRowsARunGoingOnWhereTheLastStopped)
{
    World w;
    w.films(2300, QStringLiteral("/gone/films"));
    const qint64 first = w.maxId() - 2299;
    LocalArtworkSweep sweep(*w.database, w.prefs);
    LogCapture log;
    EXPECT_EQ(test::await(sweep.run()), 0);
    EXPECT_EQ(w.cursor(), first + 999);
    EXPECT_EQ(sweep.folderListings(), 1);
    EXPECT_EQ(test::await(sweep.run()), 0);
    EXPECT_EQ(w.cursor(), first + 1999);
    EXPECT_EQ(test::await(sweep.run()), 0);  // the last 300: the pass ends
    EXPECT_EQ(w.cursor(), 0);
    EXPECT_FALSE(log.contains(QStringLiteral("LocalArtworkSweep")));

    // Exactly 1000 left: the last id is saved, and the next run ends the pass.
    test::await(LocalArtworkSweep::kCursorKey.store(w.prefs, w.maxId() - 1000));
    EXPECT_EQ(test::await(sweep.run()), 0);
    EXPECT_EQ(w.cursor(), w.maxId());
    EXPECT_EQ(test::await(sweep.run()), 0);
    EXPECT_EQ(w.cursor(), 0);
}

TEST(LocalArtworkSweep, PostersBesideFilmsAreAdopted)
{
    World w;
    for (const char* f : {"A/Alien.mkv", "A/POSTER.JPG", "B/Heat.mkv", "B/Heat-poster.png", "B/cover.jpg", "C/Up.mkv",
                          "D/Gone.mkv", "D/folder.jpg", "E/Blank.mkv", "E/movie.webp"})
        w.tree.write(QString::fromLatin1(f), "x");
    QList<db::LibraryMovie> rows;
    for (const char* f : {"A/Alien.mkv", "B/Heat.mkv", "C/Up.mkv", "D/Gone.mkv", "E/Blank.mkv"})
        rows << test::videoRow<db::LibraryMovie>(w.tree.filePath(QString::fromLatin1(f)));
    rows[3].isMissing = true;       // never examined
    rows[4].posterUrl = QString();  // empty text counts as none
    test::await(w.database->saveLibraryMovies(rows));
    LocalArtworkSweep sweep(*w.database, w.prefs);
    LogCapture log;
    EXPECT_EQ(test::await(sweep.run()), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("[LocalArtworkSweep] adopted 3 local movie poster(s)")))
        << log.lines().join('\n').toStdString();
    const db::QueryResult posters = test::await(
        w.database->select(QStringLiteral("SELECT file_path, poster_url FROM library_movies ORDER BY file_path")));
    ASSERT_EQ(posters.rows.size(), 5u);
    EXPECT_EQ(posters.rows[0][1].text(), QStringLiteral("file://") + w.tree.filePath("A/POSTER.JPG"));
    EXPECT_EQ(posters.rows[1][1].text(), QStringLiteral("file://") + w.tree.filePath("B/Heat-poster.png"));
    EXPECT_TRUE(posters.rows[2][1].isNull());  // nothing beside it
    EXPECT_TRUE(posters.rows[3][1].isNull());  // missing
    EXPECT_EQ(posters.rows[4][1].text(), QStringLiteral("file://") + w.tree.filePath("E/movie.webp"));
    EXPECT_EQ(w.cursor(), 0);

    // The job waits for the finished setup.
    auto prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<db::AppDatabase> shared(std::shared_ptr<void>(), &*w.database);
    const jobs::JobBody job = localArtworkSweepJobBody(shared, prefs);
    EXPECT_EQ(test::await(job()), std::nullopt);
    EXPECT_FALSE(LocalArtworkSweep::kCursorKey.isSet(*prefs));
    test::await(BoolPreference("onboarding_completed").store(*prefs, true));
    EXPECT_EQ(test::await(job()), std::nullopt);
    EXPECT_EQ(LocalArtworkSweep::kCursorKey.stored(*prefs), 0);
}

}  // namespace local_artwork_test

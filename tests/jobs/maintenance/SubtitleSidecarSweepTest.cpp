// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/maintenance/SubtitleSidecarSweep.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/TestSupport.h"

using namespace pel;

namespace subtitle_sweep_test {

using Sweep = SubtitleSidecarSweep;

struct World {
    dbtest::StartupDatabase database;
    test::TempDir tree;
    MemoryPreferences prefs;

    void episodes(int n, const QString& folder = QStringLiteral("/gone/tv"))
    {
        QList<db::LibraryEpisode> rows;
        for (int i = 0; i < n; ++i)
            rows << test::videoRow<db::LibraryEpisode>(folder + QStringLiteral("/e%1.mkv").arg(i));
        test::await(database->saveLibraryEpisodes(rows));
    }
    void films(int n, const QString& folder = QStringLiteral("/gone/films"))
    {
        QList<db::LibraryMovie> rows;
        for (int i = 0; i < n; ++i)
            rows << test::videoRow<db::LibraryMovie>(folder + QStringLiteral("/f%1.mkv").arg(i));
        test::await(database->saveLibraryMovies(rows));
    }
    QString phase() const { return Sweep::kPhaseKey.stored(prefs).value_or("absent"); }
    qint64 cursor() const { return Sweep::kCursorKey.stored(prefs).value_or(-1); }
    qint64 lastId(const char* table)
    {
        const db::QueryResult r =
            test::await(database->select(QStringLiteral("SELECT max(id) FROM ") + QString::fromLatin1(table)));
        return r.rows[0][0].integer();
    }
};

TEST(SubtitleSidecarSweep, BudgetedRunsWalkEpisodesThenFilmsAndSaveTheirPlace)
{
    World w;
    w.episodes(2600);
    w.films(300);
    const qint64 firstEpisode = w.lastId("library_episodes") - 2599;
    Sweep sweep(*w.database, &w.prefs);

    EXPECT_EQ(test::await(sweep.run(1000)), (SubtitleSweepResult{1000, 0}));
    EXPECT_EQ(w.phase(), "episodes");
    EXPECT_EQ(w.cursor(), firstEpisode + 999);
    EXPECT_EQ(sweep.folderListings(), 1);  // 1000 rows of one folder: one listing
    EXPECT_EQ(test::await(sweep.run(1000)), (SubtitleSweepResult{1000, 0}));
    EXPECT_EQ(w.cursor(), firstEpisode + 1999);
    // 600 episodes, then 250 and 50 films: the cycle ends with budget left.
    EXPECT_EQ(test::await(sweep.run(1000)), (SubtitleSweepResult{900, 0}));
    EXPECT_EQ(w.phase(), "episodes");
    EXPECT_EQ(w.cursor(), 0);

    // A saved film phase goes on from its cursor.
    test::await(Sweep::kPhaseKey.store(w.prefs, QStringLiteral("movies")));
    test::await(Sweep::kCursorKey.store(w.prefs, w.lastId("library_movies") - 10));
    EXPECT_EQ(test::await(sweep.run(1000)), (SubtitleSweepResult{10, 0}));
    EXPECT_EQ(w.phase(), "episodes");

    // The budget spent exactly as the films run out: the film phase is saved.
    test::await(Sweep::kPhaseKey.store(w.prefs, QStringLiteral("movies")));
    test::await(Sweep::kCursorKey.store(w.prefs, w.lastId("library_movies") - 5));
    EXPECT_EQ(test::await(sweep.run(5)), (SubtitleSweepResult{5, 0}));
    EXPECT_EQ(w.phase(), "movies");
    EXPECT_EQ(w.cursor(), w.lastId("library_movies"));
    EXPECT_EQ(test::await(sweep.run(5)), (SubtitleSweepResult{0, 0}));
    EXPECT_EQ(w.phase(), "episodes");
    EXPECT_EQ(w.cursor(), 0);

    // The full pass neither reads nor moves the saved place.
    test::await(Sweep::kCursorKey.store(w.prefs, qint64(77)));
    EXPECT_EQ(test::await(sweep.run(std::nullopt)), (SubtitleSweepResult{2900, 0}));
    EXPECT_EQ(w.cursor(), 77);
}

TEST(SubtitleSidecarSweep, SidecarsOnDiskAreRecordedOnTheirRows)
{
    World w;
    const QString show = w.tree.path() + QStringLiteral("/Show");
    for (const char* f : {"Show/a.mkv", "Show/a.srt", "Show/b.mkv", "Show/b.en.srt", "Show/b.fr.sub", "Show/c.mkv",
                          "Film/Film.mkv", "Film/Film.eng.forced.ass"})
        w.tree.write(QString::fromLatin1(f), "x");
    QList<db::LibraryEpisode> eps;
    for (const char* f : {"a.mkv", "b.mkv", "c.mkv"})
        eps << test::videoRow<db::LibraryEpisode>(show + u'/' + QString::fromLatin1(f));
    eps[2].hasSubtitle = true;  // flagged but without a path: looked at like any other
    test::await(w.database->saveLibraryEpisodes(eps));
    w.films(1, w.tree.path() + QStringLiteral("/Film"));
    test::await(w.database->execute(QStringLiteral("UPDATE library_movies SET file_path = ?"),
                                    {db::Value(w.tree.path() + QStringLiteral("/Film/Film.mkv"))}));

    Sweep sweep(*w.database, &w.prefs);
    EXPECT_EQ(test::await(sweep.run(std::nullopt)), (SubtitleSweepResult{4, 3}));
    EXPECT_EQ(sweep.folderListings(), 2);  // three rows of one folder: one listing

    const db::QueryResult rows = test::await(w.database->select(QStringLiteral(
        "SELECT file_path, has_subtitle, subtitle_language, subtitle_path FROM library_episodes ORDER BY file_path")));
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[0][1].integer(), 1);
    EXPECT_TRUE(rows.rows[0][2].isNull());  // named exactly as the video: no language
    EXPECT_EQ(rows.rows[0][3].text(), show + QStringLiteral("/a.srt"));
    EXPECT_EQ(rows.rows[1][2].text(), "en");
    EXPECT_EQ(rows.rows[1][3].text(), show + QStringLiteral("/b.en.srt"));
    EXPECT_TRUE(rows.rows[2][3].isNull());  // only the video in the folder for it
    const db::QueryResult film =
        test::await(w.database->select(QStringLiteral("SELECT subtitle_language, subtitle_path FROM library_movies")));
    EXPECT_EQ(film.rows[0][0].text(), "eng");

    // Recorded rows are not looked at again.
    EXPECT_EQ(test::await(sweep.run(std::nullopt)), (SubtitleSweepResult{1, 0}));
}

TEST(SubtitleSidecarSweep, TheJobWaitsForTheSetupAndAFailureKeepsThePlace)
{
    World w;
    w.episodes(30);
    auto prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<db::AppDatabase> shared(std::shared_ptr<void>(), &*w.database);
    const jobs::JobBody job = subtitleSweepJobBody(shared, prefs);
    EXPECT_EQ(test::await(job()), std::nullopt);
    EXPECT_FALSE(Sweep::kPhaseKey.isSet(*prefs));
    test::await(BoolPreference("onboarding_completed").store(*prefs, true));
    EXPECT_EQ(test::await(job()), std::nullopt);
    EXPECT_EQ(Sweep::kPhaseKey.stored(*prefs), QString("episodes"));

    // A query that fails ends the run before the place is saved.
    test::await(Sweep::kCursorKey.store(*prefs, qint64(5)));
    test::await(w.database->execute(QStringLiteral("ALTER TABLE library_movies RENAME TO library_movies_away")));
    Sweep sweep(*w.database, prefs.get());
    EXPECT_ANY_THROW(test::await(sweep.run(1000)));
    EXPECT_EQ(Sweep::kCursorKey.stored(*prefs), 5);
}

}  // namespace subtitle_sweep_test

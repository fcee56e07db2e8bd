// SPDX-License-Identifier: GPL-3.0-or-later
// The show page's reads of the metadata cache (the series description, one
// cached episode) as the pages show them and remember them, and the folder
// name a show card shows.

#include "views/library/ShowLookups.h"
#include "views/library/ui/ItemDetailsPane.h"
#include "views/library/ui/LibraryModels.h"
#include "views/library/ui/TvShowsTab.h"

#include "core/theme/AppPalette.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitTheme.h"
#include "tests/support/LibrarySlotRecorder.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QListView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

// Checks how descriptions and episode texts travel from the metadata cache to the show and episode
// pages, and how a show card's folder label is cut from a path. The cache tests go from the inside
// out: first the plain database reads, then ShowPageLookups, which remembers answers and signals
// late ones, then a whole tab. Reads finish asynchronously, so a test polls for something that
// should appear and calls settle before it checks that nothing did. Each database has to stay open
// until the reads started on it have ended.
TEST(ShowFolderLabel, IsTheNameOfTheFolderAboveSeasonAndExtrasFolders)
{
    struct Case {
        const char* path;
        const char* label;
    };
    // Season, Specials and Extras folders are stepped over, more than one if needed: from Extras
    // the search goes on to Season 2 and ends at Show. Dots in a folder name stay, backslashes
    // separate folders too, and a bare file name gives an empty label.
    const Case cases[] = {
        {"/tv/Show/Season 1/Show.S01E01.mkv", "Show"},
        {"/tv/Show/Specials/Show.S00E01.mkv", "Show"},
        {"/tv/Show/Season 2/Extras/Making of.mkv", "Show"},
        {"/tv/Show.Name/S01/Show.Name.S01E01.mkv", "Show.Name"},
        {"/tv/Show/Show.S01E01.mkv", "Show"},
        {"C:\\TV\\Show\\Season 3\\Show.S03E01.mkv", "Show"},
        // A file at the top of the disk: the folder has no name, so the folder itself.
        {"/Show.S01E01.mkv", "/"},
        {"Show.S01E01.mkv", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(showFolderLabel(QString::fromUtf8(c.path)), QString::fromUtf8(c.label)) << c.path;
}

// Builds an episode of series 7. The overview comes from the name, so "Kingsroad" gives "Kingsroad
// happens.", the text the page test expects.
db::CachedEpisode cachedEpisode(qint64 season, qint64 number, const QString& name)
{
    db::CachedEpisode e;
    e.seriesTvdbId = 7;
    e.season = season;
    e.episode = number;
    e.name = name;
    e.overview = name + QStringLiteral(" happens.");
    e.firstAired = QStringLiteral("2011-04-17");
    e.runtime = 52;
    return e;
}

// Writes or replaces the cached series with this id. A second call with other text is how a test
// changes the cache behind a page's back.
void cacheSeries(db::AppDatabase& database, qint64 tvdbId, const QString& overview)
{
    db::CachedSeriesRow series;
    series.tvdbId = tvdbId;
    series.name = QStringLiteral("Series %1").arg(tvdbId);
    series.overview = overview;
    syncWait(database.upsertCachedSeries(series));
}

// Reads still on their way end before the database closes.
void settle(db::AppDatabase& database)
{
    // Each round waits for one query and then runs the work that is pending. Several rounds are
    // made because handling one answer may start another read.
    for (int i = 0; i < 5; ++i) {
        syncWait(database.select(QStringLiteral("SELECT 1")));
        test::drainPendingWork();
    }
}

TEST(CachedLookups, ReadTheDescriptionAndTheEpisodeOfTheCache)
{
    dbtest::StartupDatabase database;
    // The spaces and the line break around the text are there to show that the description comes
    // back trimmed.
    cacheSeries(*database, 7, QStringLiteral("  A family of kings.\n"));
    cacheSeries(*database, 8, QStringLiteral("   "));
    syncWait(database->replaceCachedEpisodes(
        7, {cachedEpisode(1, 1, QStringLiteral("Winter")), cachedEpisode(1, 2, QStringLiteral("Kingsroad"))}));

    EXPECT_EQ(syncWait(cachedSeriesOverview(*database, 7)),
              std::optional<QString>(QStringLiteral("A family of kings.")));
    EXPECT_EQ(syncWait(cachedSeriesOverview(*database, 8)), std::nullopt) << "blank is none";
    EXPECT_EQ(syncWait(cachedSeriesOverview(*database, 9)), std::nullopt) << "not cached";

    // The arguments are episode number, season, series, so 2, 1, 7 means season 1, episode 2.
    // Swapped to 1, 2, 7 they ask for season 2, episode 1, which is not cached, and the check
    // below expects nothing.
    const std::optional<db::CachedEpisode> found = syncWait(cachedEpisodeFor(*database, 2, 1, 7));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, std::optional<QString>(QStringLiteral("Kingsroad")));
    EXPECT_FALSE(syncWait(cachedEpisodeFor(*database, 1, 2, 7))) << "season and number are not swapped";
    EXPECT_FALSE(syncWait(cachedEpisodeFor(*database, 3, 1, 7)));
    EXPECT_FALSE(syncWait(cachedEpisodeFor(*database, 2, 1, 8))) << "another series";
}

// Follows one ShowPageLookups through asking, remembering, forgetting and asking again. The number
// of arrived signals is compared at each stage, since a needless signal would show that an answer
// was read or announced twice.
TEST(CachedLookups, APageRemembersEachAnswerUntilItIsForgotten)
{
    dbtest::StartupDatabase database;
    cacheSeries(*database, 7, QStringLiteral("First words."));
    ShowPageLookups lookups(&*database);
    QSignalSpy arrived(&lookups, &ShowPageLookups::arrived);
    const QString first = QStringLiteral("First words.");
    // An answer comes back at once when the database was quicker than the call, else it is announced.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lookups.overview(7) == std::optional<QString>(first); }, 5000));
    // Either 0 or 1, depending on whether the database answered within the call. The later checks
    // compare with this number and not with a fixed one.
    const qsizetype announced = arrived.count();
    EXPECT_LE(announced, 1);

    // A change of the cache is not read again while the page uses the answer.
    cacheSeries(*database, 7, QStringLiteral("Second words."));
    EXPECT_EQ(lookups.overview(7), std::optional<QString>(first));
    // Time for a second read to finish, if the call above had started one. Without it the next two
    // checks could pass too early.
    settle(*database);
    EXPECT_EQ(lookups.overview(7), std::optional<QString>(first));
    EXPECT_EQ(arrived.count(), announced);

    // An answer on its way when the page is left is dropped; the next page reads afresh.
    lookups.forget();
    // The result is ignored on purpose: the call only starts a read, which the second forget then
    // cuts off.
    lookups.overview(7);
    lookups.forget();
    settle(*database);
    EXPECT_EQ(arrived.count(), announced) << "the dropped answer announced nothing";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lookups.overview(7) == std::optional<QString>(QStringLiteral("Second words.")); }, 5000));

    // Nothing cached: none, remembered as none and never announced.
    const qsizetype before = arrived.count();
    EXPECT_EQ(lookups.episode(2, 1, 7), std::nullopt);
    settle(*database);
    // The same empty answer before and after settling: for an episode that is not cached, the
    // caller cannot tell "not read yet" from "none", and no signal arrives for it either.
    EXPECT_EQ(lookups.episode(2, 1, 7), std::nullopt);
    EXPECT_EQ(arrived.count(), before);
}

// Builds a library row whose match status follows from the id: with a TheTVDB id it is matched,
// without one unmatched. Season and number go into the file name unpadded, as in Thrones.S1E2.mkv.
db::LibraryEpisode episodeRow(const QString& show, int season, int number, std::optional<qint64> tvdbId)
{
    db::LibraryEpisode e;
    e.showName = show;
    e.season = season;
    e.episode = number;
    e.fileName = QStringLiteral("%1.S%2E%3.mkv").arg(show).arg(season).arg(number);
    e.filePath = QStringLiteral("/lib/TV/%1/Season %2/%3").arg(show).arg(season).arg(e.fileName);
    e.extension = QStringLiteral("mkv");
    e.matchStatus = tvdbId ? QStringLiteral("Matched") : QStringLiteral("Unmatched");
    e.seriesTvdbId = tvdbId;
    e.integrityStatus = QStringLiteral("Unknown");
    e.qualityVerdict = QStringLiteral("unknown");
    return e;
}

// Returns the value of the first fact with this label. A missing fact and an empty one both give
// an empty string, and the last check of the page test relies on that.
QString factOf(const ItemDetails& details, const QString& label)
{
    for (const auto& [l, value] : details.facts)
        if (l == label)
            return value;
    return QString();
}

// Opens two shows that have the same season and episode number, one with a TheTVDB id and one
// without. The cache holds text for that number, so the second show proves that the pages look up
// by series id and not by number alone.
TEST(CachedLookups, TheShowPageAndTheEpisodePageShowWhatTheCacheHolds)
{
    // The palette is set before the tab exists, so its widgets are built with the theme in place.
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    dbtest::StartupDatabase database;
    // Runs on an early return from a failed ASSERT as well. Locals are destroyed in reverse order,
    // so the tab goes first, then this guard settles the reads, and the database closes last.
    const auto done = qScopeGuard([&database] { settle(*database); });
    cacheSeries(*database, 7, QStringLiteral("A family of kings."));
    syncWait(database->replaceCachedEpisodes(7, {cachedEpisode(1, 2, QStringLiteral("Kingsroad"))}));
    db::LibraryEpisode matched = episodeRow(QStringLiteral("Thrones"), 1, 2, 7);
    syncWait(database->upsertLibraryEpisode(matched));
    // No TheTVDB id: whatever the cache holds for the same numbers stays out.
    db::LibraryEpisode unmatched = episodeRow(QStringLiteral("Homemade"), 1, 2, std::nullopt);
    syncWait(database->upsertLibraryEpisode(unmatched));

    test::LibrarySlotRecorder recorder;
    LibraryTabLinks links = recorder.tabLinks();
    links.database = &*database;
    // Short waits for the table watch, so that the list fills well inside the five seconds allowed
    // below.
    links.waits = db::TableWatchWaits(std::chrono::milliseconds(50), std::chrono::milliseconds(20));
    TvShowsTab tab(links);
    tab.resize(1000, 700);
    tab.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.showModel()->rowCount() == 2; }, 5000));
    QString thrones, homemade;
    for (int i = 0; i < tab.showModel()->rowCount(); ++i) {
        const ShowItem& show = tab.showModel()->show(i);
        (show.rows.first()->seriesTvdbId ? thrones : homemade) = show.key;
    }
    ASSERT_FALSE(thrones.isEmpty());
    ASSERT_FALSE(homemade.isEmpty());
    tab.openShow(thrones);
    ASSERT_EQ(tab.currentPage(), tab.showPage());
    // The page opens at once but its description comes from a later read, so the label is looked
    // up again on each poll and may be missing at first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* overview = tab.showPage()->findChild<ElidedTextLabel*>(QStringLiteral("tv-show-overview"));
            return overview && overview->isVisible();
        },
        5000));
    EXPECT_EQ(tab.showPage()->findChild<ElidedTextLabel*>(QStringLiteral("tv-show-overview"))->text(),
              QStringLiteral("A family of kings."));
    EXPECT_FALSE(tab.showPage()->findChild<QLabel*>(QStringLiteral("tv-show-no-description"))->isVisible());

    const db::EpisodeListRow row =
        tab.episodes().at(0).showName == QStringLiteral("Thrones") ? tab.episodes().at(0) : tab.episodes().at(1);
    tab.openEpisode(row.id);
    // The live list's details come once the whole record is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.currentPage() == tab.detailsPane(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Season 1 and episode 2 give S01E02, and the name after the dot exists only in the
            // cache. Once it shows, the cached answer has arrived and the facts below can be read.
            return tab.detailsPane()->details().note == std::optional<QString>(QStringLiteral("S01E02 · Kingsroad"));
        },
        5000));
    const ItemDetails& details = tab.detailsPane()->details();
    EXPECT_EQ(details.description, std::optional<QString>(QStringLiteral("Kingsroad happens.")));
    EXPECT_EQ(factOf(details, QStringLiteral("First aired")), QStringLiteral("2011-04-17"));
    EXPECT_EQ(factOf(details, QStringLiteral("Runtime")), QStringLiteral("52 min"));

    // A show without a TheTVDB id keeps the muted "no description yet".
    tab.closeShow();
    tab.openShow(homemade);
    // Here a description must not appear, so there is no condition to poll for. Settling gives a
    // wrong read the time to show up before the checks.
    settle(*database);
    EXPECT_TRUE(tab.showPage()->findChild<QLabel*>(QStringLiteral("tv-show-no-description"))->isVisible());
    const auto* overview = tab.showPage()->findChild<ElidedTextLabel*>(QStringLiteral("tv-show-overview"));
    // Both a label that was never made and one that is hidden count as no description.
    EXPECT_TRUE(!overview || !overview->isVisible());
    const db::EpisodeListRow other =
        tab.episodes().at(0).showName == QStringLiteral("Homemade") ? tab.episodes().at(0) : tab.episodes().at(1);
    tab.openEpisode(other.id);
    settle(*database);
    // Only the number is left in the note. The cached "Kingsroad" has the same season and episode
    // but belongs to series 7, so neither its name nor its date may appear here.
    EXPECT_EQ(tab.detailsPane()->details().note, std::optional<QString>(QStringLiteral("S01E02")));
    EXPECT_TRUE(factOf(tab.detailsPane()->details(), QStringLiteral("First aired")).isEmpty());
}

}  // namespace
}  // namespace pel::views

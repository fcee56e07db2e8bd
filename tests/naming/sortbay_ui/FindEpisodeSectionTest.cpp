// SPDX-License-Identifier: GPL-3.0-or-later
// Find episode over the metadata client and its fake service: search a show,
// choose it, load its seasons and apply an episode.
#include "library/identify/ManualSearch.h"
#include "naming/sortbay/ui/FindEpisodeSection.h"
#include "tests/library/metadata/MetadataHarness.h"
#include "tests/support/RenderShots.h"

#include "core/ui/KitControls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::sortbay;

namespace {

// Joins a manual search over the fake service to the section under test and records what the
// section applies. The section's callbacks point back into this object, so it has to outlive every
// section it hands out; the tests declare it first for that reason.
struct FindWorld : metatest::Harness {
    TvdbLookupCache cache{[this] { return clock; }};
    ManualSearchMessage message;
    std::unique_ptr<ManualSearch> search;
    // The arguments of one call to the apply callback, kept so a test can compare them afterwards.
    struct Applied {
        Json show;
        qint64 season = 0;
        qint64 episode = 0;
        bool askRelated = false;
    };
    QList<Applied> applied;
    // What the Details tab's boxes would hold, as typed text. The section reads them through
    // callbacks, so a later change here is seen at its next read.
    QString seasonBox = QStringLiteral("2");
    QString episodeBox = QStringLiteral("5");

    FindWorld()
    {
        preferences->values.insert("use_tvdb", true);
        ManualSearch::Setup s;
        s.client = client.get();
        s.preferences = preferences;
        s.cache = &cache;
        s.message = &message;
        search = std::make_unique<ManualSearch>(std::move(s));
    }
    // Fills the section's links with lambdas that hold plain pointers to the search and the
    // client. Both are owned by this world and are not kept alive by the links.
    FindEpisodeLinks links()
    {
        FindEpisodeLinks l;
        ManualSearch* m = search.get();
        l.search = [m](QString q, QString kind, std::optional<int> year) {
            return m->searchMetadataManually(std::move(q), std::move(kind), year);
        };
        l.seasonEpisodes = [m](qint64 id, qint64 season) { return m->loadTvdbSeasonEpisodes(id, season); };
        l.seriesExtended = [m](qint64 id) { return m->loadTvdbSeriesExtended(id); };
        MetadataProxyClient* c = client.get();
        l.triedLanguages = [c] { return c->lastTriedLanguages(); };
        return l;
    }
    // A sentence in unavailable builds the section in its disabled state; by default there is none
    // and the section works.
    std::unique_ptr<FindEpisodeSection> section(const db::MediaItem& item, std::optional<QString> unavailable = {})
    {
        return std::make_unique<FindEpisodeSection>(
            links(), item, unavailable, [this] { return seasonBox; }, [this] { return episodeBox; },
            [this](Json show, qint64 season, qint64 episode, bool ask) -> QCoro::Task<> {
                applied << Applied{std::move(show), season, episode, ask};
                co_return;
            });
    }
};

db::MediaItem tvItemFindEpisodeSection()
{
    db::MediaItem m;
    m.id = 3;
    m.fileName = QStringLiteral("The Office.S02E05.mkv");
    m.originalPath = QStringLiteral("/in/") + m.fileName;
    m.type = QStringLiteral("TV");
    return m;
}

// A search hit in the shape the service gives. The id is written as text, and the section must
// still report it as the number 78107.
Json seriesHit(qint64 id, const std::string& name)
{
    Json r = Json::object();
    r["tvdb_id"] = std::to_string(id);
    r["name"] = name;
    return r;
}

}  // namespace

// Walks the whole path from typing a name to applying an episode. Each step waits on the state the
// previous one leaves: results before a show is used, seasons and episodes before the list is
// filtered.
TEST(FindEpisode, SearchChooseLoadAndApply)
{
    FindWorld w;
    w.service.setSearch("The Office",
                        Json::array({seriesHit(73244, "The Office (US)"), seriesHit(78107, "The Office (UK)")}));
    Json uk = Json::object();
    uk["name"] = "The Office (UK)";
    uk["seasons"] =
        Json::array({Json{{"number", 1}, {"type", Json{{"id", 1}}}}, Json{{"number", 2}, {"type", Json{{"id", 1}}}}});
    w.service.setSeries(78107, uk);
    w.service.setSeason(78107, 2, metatest::episodes({1, 2, 3, 4, 5, 6}));
    auto s = w.section(tvItemFindEpisodeSection());
    EXPECT_FALSE(s->selectedShowId());
    EXPECT_EQ(s->currentShowLabel()->text(),
              QStringLiteral("No show selected — search above or pick from Detected show versions."));
    s->showNameBox()->setText(QStringLiteral("The Office"));
    s->searchShows();
    // Waits for the rows and for the end of the busy state, so the next step does not start while
    // the search is still finishing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->resultList()->count() == 2 && !s->busy(); }, 5000));
    auto* heading = s->findChild<QLabel*>(QStringLiteral("findEpisodeResultsHeading"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), QStringLiteral("Search results — pick a show to load seasons:"));
    EXPECT_FALSE(heading->isHidden());
    // Rows count from 0: row 1 is the second hit, the UK show with id 78107.
    s->useShow(1);
    EXPECT_EQ(s->selectedShowId(), 78107);
    EXPECT_EQ(s->showNameBox()->text(), QStringLiteral("The Office (UK)"));
    EXPECT_EQ(s->currentShowLabel()->text(), QStringLiteral("Current show: The Office (UK)"));

    s->loadSeasons();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return s->seasonCount() == 2 && s->episodeList()->count() == 6 && !s->busy(); }, 5000));
    EXPECT_EQ(s->selectedSeason(), 2) << "the Details tab's season is where it starts";
    EXPECT_EQ(s->seasonChoice()->count(), 2);
    EXPECT_TRUE(s->episodeList()->item(4)->text().startsWith(QStringLiteral("E05 - Ep 5")));
    // The filter ignores letter case: "ep 3" finds "Ep 3" and leaves one of the six rows.
    s->setFilter(QStringLiteral("ep 3"));
    EXPECT_EQ(s->episodeList()->count(), 1);
    EXPECT_EQ(s->countLine()->text(), QStringLiteral("Episodes: 1 matching"));
    // The row number refers to the filtered list. Row 0 is now episode 3, so applying episode 1
    // here would mean the full list had been used.
    s->applyEpisodeRow(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.applied.size() == 1; }, 5000));
    EXPECT_EQ(w.applied[0].season, 2);
    EXPECT_EQ(w.applied[0].episode, 3);
    EXPECT_TRUE(w.applied[0].askRelated);
    EXPECT_EQ(w.applied[0].show["id"], 78107);
    EXPECT_EQ(w.applied[0].show["_tvdbOnly"], true);
}

// The section is built with a reason why it is unavailable. Its inputs must be disabled, and
// calling its actions directly, past the buttons, must reach neither the service nor the apply
// callback.
TEST(FindEpisode, OfflineEverythingIsDisabledAndNothingIsAsked)
{
    FindWorld w;
    db::MediaItem item = tvItemFindEpisodeSection();
    // With an id but no known name, the label falls back to the number.
    item.tvdbId = 5;
    auto s = w.section(item, QStringLiteral("Find episode needs online mode. Turn it on in Settings → General to "
                                            "search for episodes."));
    EXPECT_FALSE(s->showNameBox()->isEnabled());
    EXPECT_FALSE(s->yearBox()->isEnabled());
    EXPECT_FALSE(s->searchButton()->isEnabled());
    EXPECT_EQ(s->selectedShowId(), 5);
    EXPECT_EQ(s->currentShowLabel()->text(), QStringLiteral("Current show: Show ID 5"));
    s->searchShows();
    s->loadSeasons();
    s->applyTypedNumbers();
    EXPECT_TRUE(w.service.calls().isEmpty());
    EXPECT_TRUE(w.applied.isEmpty());
    auto* current = s->findChild<KitButton*>(QStringLiteral("findEpisodeApplyCurrent"));
    ASSERT_NE(current, nullptr);
    EXPECT_FALSE(current->isEnabled());
}

// Checks the helper functions without a window or a service.
TEST(FindEpisode, TextsAndSeasonCounts)
{
    EXPECT_EQ(searchLanguageNote({QStringLiteral("spa"), QStringLiteral("eng")}),
              QStringLiteral("No matches in Spanish, so English was searched too."));
    // A language code without a known name is shown in capitals. With one language tried there was
    // no fallback, so there is no note.
    EXPECT_EQ(searchLanguageNote({QStringLiteral("xyz"), QStringLiteral("eng")}),
              QStringLiteral("No matches in XYZ, so English was searched too."));
    EXPECT_FALSE(searchLanguageNote({QStringLiteral("eng")}));
    // Episode numbers get at least two digits: 7 becomes E07 and 112 stays E112. Without number
    // and name, the row index plus one serves for both, so index 3 gives "E04 - Episode 4".
    EXPECT_EQ(episodeRowTitle(Json{{"episode_number", 7}, {"name", "Seven"}}, 0, 1), QStringLiteral("E07 - Seven"));
    EXPECT_EQ(episodeRowTitle(Json{{"episode_number", 112}, {"name", "Many"}}, 0, 1), QStringLiteral("E112 - Many"));
    EXPECT_EQ(episodeRowTitle(Json{{"name", ""}}, 3, 1), QStringLiteral("E04 - Episode 4"));
    EXPECT_EQ(seasonCountOf(Json{{"seasonCount", 4}}, std::nullopt), 4);
    // A count given as text is read as a number too.
    EXPECT_EQ(seasonCountOf(Json{{"number_of_seasons", "3"}}, std::nullopt), 3);
    // From a season list the highest number is taken, not the length: seasons 2 and 6 give 6,
    // whichever key holds the number.
    EXPECT_EQ(
        seasonCountOf(std::nullopt, Json{{"seasons", Json::array({Json{{"number", 2}}, Json{{"seasonNumber", 6}}})}}),
        6);
    EXPECT_EQ(seasonCountOf(std::nullopt, std::nullopt), 0);
}

// Draws the section twice in every frame, once with the search results and once with the loaded
// episodes.
TEST(RenderShots, FindEpisodeSection)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    FindWorld w;
    w.service.setSearch("The Office",
                        Json::array({seriesHit(73244, "The Office (US)"), seriesHit(78107, "The Office (UK)")}));
    Json uk = Json::object();
    uk["name"] = "The Office (UK)";
    uk["seasonCount"] = 2;
    w.service.setSeries(78107, uk);
    w.service.setSeason(78107, 2, metatest::episodes({1, 2, 3, 4, 5, 6}));
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const char* stage : {"results", "episodes"}) {
            // Each stage starts from a new section, so the second picture carries nothing over
            // from the first.
            auto s = w.section(tvItemFindEpisodeSection());
            auto* holder = new QWidget;
            auto* col = new QVBoxLayout(holder);
            // The layout hands the section to the holder widget, which deletes it as a child. The
            // smart pointer has to let go first, and is empty afterwards, which is why the section
            // is looked up again below.
            col->addWidget(s.release());
            col->addStretch(1);
            auto* section = holder->findChild<FindEpisodeSection*>();
            QWidget* window = test::showInShotWindow(holder, QSize(frame.size.width() / 3, frame.size.height()));
            section->showNameBox()->setText(QStringLiteral("The Office"));
            section->searchShows();
            EXPECT_TRUE(QTest::qWaitFor([&] { return section->resultList()->count() == 2 && !section->busy(); }, 5000));
            if (QLatin1String(stage) == QLatin1String("episodes")) {
                section->useShow(1);
                section->loadSeasons();
                EXPECT_TRUE(
                    QTest::qWaitFor([&] { return section->episodeList()->count() == 6 && !section->busy(); }, 5000));
            }
            test::saveShot(window, QStringLiteral("find_episode_") + QString::fromLatin1(stage), frame);
            delete window;
        }
    });
}

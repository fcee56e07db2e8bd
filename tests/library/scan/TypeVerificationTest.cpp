// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/TypeVerification.h"

#include "core/log/Log.h"
#include "library/scan/LibraryScanController.h"
#include "tests/library/metadata/MetadataHarness.h"
#include "tests/support/FixedAllowedRoots.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace pel;
using pel::metatest::Harness;
using pel::test::FakeHttpServer;

namespace {

// Tests how a show name is settled as series or film. Evidence is first read from the file name
// and its folders; the verdict then comes from that evidence, from an answer remembered during the
// scan, or from searches on a fake service, with the caller's fallback when the searches settle
// nothing. Verdicts are remembered under the lower-case show name, and the series' spelling is
// kept in a separate map. The last tests run a whole scan through the controller and read the
// outcome back from the database tables.
const QString kSeriesVerdict = QStringLiteral("TV");
const QString kFilmVerdict = QStringLiteral("Movie");

// Builds a search result in which each entry carries just a name, so the name alone can decide the
// match. An empty list gives an empty array, which stands for a search that found nothing.
Json foundNames(std::initializer_list<const char*> names)
{
    Json list = Json::array();
    for (const char* n : names) {
        Json r = Json::object();
        r["name"] = n;
        list.push_back(r);
    }
    return list;
}

// The service's answers for one query: series and films apart.
void answerSearches(Harness& h, const QString& query, const Json& series, const Json& films)
{
    h.service.setSearch(query, series);
    h.service.setFilmSearch(query, films);
}

// One scan's memory of the service's answers.
struct ScanMemory {
    // Holds the settled verdicts and, in `asking`, the shows whose searches are still under way.
    ShowTypeMemory types;
    QHash<QString, QString> canonical;
};

// Waits for the verdict before returning, so calls made through here run one after another. Both
// maps in `m` are passed on and changed, which is how a later call sees an earlier answer.
QString verifyShow(Harness& h, ScanMemory& m, const QString& show, const QString& fallback, TypeEvidence evidence = {})
{
    return test::await(verifyTypeViaApi(*h.client, m.types, m.canonical, show, fallback, evidence));
}

}  // namespace

// Feeds parsed name parts and folder flags straight to typeEvidenceOf, with no files or service
// involved. Series evidence beats film evidence, and no row expects both at once.
TEST(TypeEvidence, FromTheNameAndItsFolders)
{
    struct Case {
        const char* label;
        std::optional<int> s, e;
        bool inferred;
        std::optional<QString> year;
        bool seasonFolder, filmFolder, filmRoot;
        TypeEvidence want;
    };
    // The film root is the weakest sign: with season 1 and episode 2 read from the name it loses
    // and the result is {tv, no film}, but once the season is marked as inferred the same row
    // becomes {no tv, film}. A season folder likewise outweighs a lone year or a film folder. A
    // year that is present but empty counts as no year.
    const QList<Case> cases = {
        {"season and episode", 1, 2, false, {}, false, false, false, {true, false}},
        {"season and episode under a film root", 1, 2, false, {}, false, false, true, {true, false}},
        {"an inferred season says nothing", 1, 2, true, {}, false, false, false, {false, false}},
        {"an inferred season under a film root", 1, 2, true, {}, false, false, true, {false, true}},
        {"a year alone", {}, {}, false, QStringLiteral("1995"), false, false, false, {false, true}},
        {"a year alone in a season folder", {}, {}, false, QStringLiteral("1995"), true, false, false, {true, false}},
        {"a year beside a season", 1, 2, false, QStringLiteral("1995"), false, false, false, {true, false}},
        {"an empty year", {}, {}, false, QString(), false, false, false, {false, false}},
        {"a film folder", {}, {}, false, {}, false, true, false, {false, true}},
        {"a film folder inside a season folder", {}, {}, false, {}, true, true, false, {true, false}},
        {"a season folder", {}, {}, false, {}, true, false, false, {true, false}},
        {"nothing at all", {}, {}, false, {}, false, false, false, {false, false}},
    };
    for (const Case& c : cases) {
        ParsedContext p;
        parsed::setOptionalInt(p, ParsedKey::s, c.s);
        parsed::setOptionalInt(p, ParsedKey::e, c.e);
        // The key is left out when the season was not inferred, so those rows also cover a context
        // without it.
        if (c.inferred)
            p.insert(ParsedKey::seasonInferred, true);
        parsed::setOptionalText(p, ParsedKey::year, c.year);
        const TypeEvidence got = typeEvidenceOf(p, c.seasonFolder, c.filmFolder, c.filmRoot);
        EXPECT_EQ(got.tv, c.want.tv) << c.label;
        EXPECT_EQ(got.film, c.want.film) << c.label;
    }
}

// One show name against the service's answers: the verdict, the searches
// sent and the spelling kept.
TEST(TypeVerification, VerdictsFromTheServiceTable)
{
    const QString tv = kSeriesVerdict, film = kFilmVerdict;
    const Json none = Json::array();
    // The order matters, as the recorded actions are compared as a list: without evidence, series
    // are searched first and films second.
    const QStringList both = {QStringLiteral("search_series"), QStringLiteral("search_movie")};
    const QStringList seriesOnly = {QStringLiteral("search_series")}, filmsOnly = {QStringLiteral("search_movie")};
    struct Case {
        const char* label;
        Json series, films;
        TypeEvidence evidence;
        QString fallback, want;
        QStringList actions;
        QString canonical;  // empty: none kept
    };
    // Results are scored against the query and not taken in order: "The Office (US)" wins although
    // "Unrelated" comes first. "The Office" differs from the query just in case, so it beats "The
    // Office (US)" in the other kind. Names too far from the query, such as "Office Space", leave
    // the fallback in place. With evidence, the other kind is not searched, even when it has a
    // perfect match waiting.
    const QList<Case> cases = {
        {"a series wins", foundNames({"Unrelated", "The Office (US)"}), none, {}, film, tv, both, "The Office (US)"},
        {"a film wins", none, foundNames({"The Office"}), {}, tv, film, both, ""},
        {"closer wins", foundNames({"The Office"}), foundNames({"The Office (US)"}), {}, film, tv, both, "The Office"},
        {"equal scores", foundNames({"The Office"}), foundNames({"The Office"}), {}, film, film, both, ""},
        {"low scores", foundNames({"Parks and Recreation"}), foundNames({"Office Space"}), {}, tv, tv, both, ""},
        {"nothing found", none, none, {}, tv, tv, both, ""},
        {"film evidence", foundNames({"The Office"}), none, {false, true}, film, film, filmsOnly, ""},
        {"tv evidence", none, foundNames({"The Office"}), {true, false}, tv, tv, seriesOnly, ""},
    };
    for (const Case& c : cases) {
        // A new harness and memory for each row keep the recorded actions and verdicts from
        // running into the next one.
        Harness h;
        answerSearches(h, QStringLiteral("the office"), c.series, c.films);
        ScanMemory m;
        EXPECT_EQ(verifyShow(h, m, QStringLiteral("the office"), c.fallback, c.evidence), c.want) << c.label;
        EXPECT_EQ(h.service.actions(), c.actions) << c.label;
        // The whole map is compared, so exactly one verdict may be stored. A fallback is stored
        // like a found answer: "nothing found" still leaves "the office" as TV.
        EXPECT_EQ(m.types.verdicts, (QHash<QString, QString>{{QStringLiteral("the office"), c.want}})) << c.label;
        // A missing key yields a null string, which Qt treats as equal to the empty one in the
        // table, so film verdicts and fallbacks must leave no spelling behind.
        EXPECT_EQ(m.canonical.value(QStringLiteral("the office")), c.canonical) << c.label;
    }
}

TEST(TypeVerification, OneAnswerPerShowAndScanThatEvidenceOverrulesForOneFile)
{
    Harness h;
    answerSearches(h, QStringLiteral("Heat"), foundNames({}), foundNames({"Heat"}));
    ScanMemory m;
    // The first file's folder says film: only films are asked for.
    EXPECT_EQ(verifyShow(h, m, QStringLiteral("Heat"), kSeriesVerdict, {false, true}), kFilmVerdict);
    // Stops the test on a mismatch, because the later checks rely on this single search being the
    // whole record.
    ASSERT_EQ(h.service.actions(), QStringList{QStringLiteral("search_movie")});

    // Another spelling of the same show, without evidence: no series search follows.
    EXPECT_EQ(verifyShow(h, m, QStringLiteral("HEAT"), kSeriesVerdict), kFilmVerdict);
    // An episode's name wins for its own file and leaves the answer as it was.
    EXPECT_EQ(verifyShow(h, m, QStringLiteral("heat"), kFilmVerdict, {true, false}), kSeriesVerdict);
    EXPECT_EQ(h.service.actions(), QStringList{QStringLiteral("search_movie")});
    // One lower-case key serves "Heat", "HEAT" and "heat", and the episode's TV verdict has not
    // replaced the film stored under it.
    EXPECT_EQ(m.types.verdicts, (QHash<QString, QString>{{QStringLiteral("heat"), kFilmVerdict}}));

    // And the other way round for a remembered series.
    m.types.verdicts.insert(QStringLiteral("lost"), kSeriesVerdict);
    // The verdict is put in by hand, so no search has taken place for this show. Film evidence
    // gives Movie for this call alone.
    EXPECT_EQ(verifyShow(h, m, QStringLiteral("Lost"), kSeriesVerdict, {false, true}), kFilmVerdict);
    // Asked with the film fallback and still answered TV: the remembered verdict comes before the
    // fallback and survived the call above.
    EXPECT_EQ(verifyShow(h, m, QStringLiteral("Lost"), kFilmVerdict), kSeriesVerdict);
    EXPECT_EQ(m.types.verdicts.value(QStringLiteral("lost")), kSeriesVerdict);
    EXPECT_EQ(h.service.actions(), QStringList{QStringLiteral("search_movie")});
}

TEST(TypeVerification, FilesOfAShowAskedAtOnceShareOneAnswer)
{
    Harness h;
    answerSearches(h, QStringLiteral("Heat"), foundNames({}), foundNames({"Heat"}));
    ScanMemory m;
    // Both start before either answer is in, as the scan's workers do.
    const TypeEvidence none, episode{true, false};
    // A QCoro task starts running when it is created, up to its first real wait. Starting both
    // before awaiting either is what makes them overlap; going through verifyShow would finish the
    // first one before the second began.
    QCoro::Task<QString> first =
        verifyTypeViaApi(*h.client, m.types, m.canonical, QStringLiteral("Heat"), kSeriesVerdict, none);
    QCoro::Task<QString> second =
        verifyTypeViaApi(*h.client, m.types, m.canonical, QStringLiteral("heat"), kSeriesVerdict, episode);
    EXPECT_EQ(test::await(std::move(first)), kFilmVerdict);
    EXPECT_EQ(test::await(std::move(second)), kSeriesVerdict) << "its own evidence still decides for it";
    // One series search and one film search, both sent for the first task. The second, spelled in
    // lower case, waits for the same show instead of sending its own.
    EXPECT_EQ(h.service.actions(), (QStringList{QStringLiteral("search_series"), QStringLiteral("search_movie")}));
    // The mark for a show under way must be gone once both are done, or a later file of that show
    // would find a search that no longer exists.
    EXPECT_TRUE(m.types.asking.isEmpty());
}

TEST(TypeVerification, AFailedSearchIsLoggedAndItsFallbackRemembered)
{
    Harness h;
    FakeHttpServer::Answer dropped;
    dropped.dropConnection = true;
    // Drops the connection for every request until the outage is lifted, so the lookup fails
    // instead of returning an empty result.
    h.service.setOutage(dropped);
    ScanMemory m;
    {
        LogCapture log;
        EXPECT_EQ(verifyShow(h, m, QStringLiteral("Dark"), kFilmVerdict), kFilmVerdict);
        EXPECT_TRUE(log.contains(QStringLiteral("_verifyTypeViaApi: "))) << log.lines().join(u'\n').toStdString();
    }
    // The failure is remembered as a verdict under "dark", with no series spelling beside it.
    EXPECT_EQ(m.types.verdicts, (QHash<QString, QString>{{QStringLiteral("dark"), kFilmVerdict}}));
    EXPECT_TRUE(m.canonical.isEmpty());

    // The service is back, but this scan keeps its fallback.
    h.service.setOutage(std::nullopt);
    answerSearches(h, QStringLiteral("Dark"), foundNames({"Dark"}), foundNames({}));
    // Counted after the outage, since the failed attempts were recorded too. A repeated search
    // would now find the series "Dark" and return TV, so both the verdict and the unchanged count
    // show that none was sent.
    const qsizetype sent = h.service.calls().size();
    EXPECT_EQ(verifyShow(h, m, QStringLiteral("Dark"), kFilmVerdict), kFilmVerdict);
    EXPECT_EQ(h.service.calls().size(), sent);
}

// The scan asks the check for new files only when online lookups are on, and
// files the answer's kind and the series' spelling.
class TypeVerificationScan : public ::testing::Test {
protected:
    // The library folder lies in a temporary directory, so that directory has to be among the
    // allowed roots, and loaded, before a scan starts.
    void SetUp() override
    {
        auto roots = std::make_shared<test::FixedAllowedRoots>();
        roots->temporary = QDir::tempPath();
        guard.setRootsSource(roots);
        test::await(guard.loadAllowedRoots());
    }

    // Makes a new controller for each call, while the database, folder and service stay the same.
    // A second scan in one test therefore knows the files of the first.
    RootScanResult scan(ScanSettings settings)
    {
        ScanServices services;
        services.database = &*h.db;
        services.guard = &guard;
        services.quality =
            std::make_shared<QualityAnalysisService>([]() -> std::optional<QString> { return std::nullopt; });
        services.appDataFolder = tree.filePath(QStringLiteral("app"));
        // The lambda keeps its own copy of the settings, so it does not depend on the parameter's
        // lifetime.
        services.settings = [settings] { return settings; };
        LibraryScanController controller(std::move(services), *h.client);
        db::LibraryRoot root;
        root.path = tree.filePath(QStringLiteral("Library"));
        root.type = QStringLiteral("TV");
        test::await(h.db->upsertLibraryRoot(root));
        const RootScanResult result = test::await(controller.scanLibraryRoot(root));
        // Background work needs the event loop, and the controller is destroyed on return, so the
        // loop is run until nothing is left.
        while (controller.hasBackgroundWork())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return result;
    }

    // Returns the first column of each row in the order the query gives, so a query that may yield
    // several rows needs its own ORDER BY.
    QStringList column(const QString& sql)
    {
        QStringList out;
        for (const auto& row : test::await(h.db->select(sql)).rows)
            out << row[0].text();
        return out;
    }

    Harness h;
    test::TempDir tree;
    PathAccessGuard guard;
};

TEST_F(TypeVerificationScan, OfflineOrWithoutTheLookupsNothingIsAsked)
{
    // A new file each time: a known one is never asked about.
    const QList<std::pair<QString, ScanSettings>> passes = {{QStringLiteral("Planet Earth"), {false, true}},
                                                            {QStringLiteral("Blue Planet"), {true, false}}};
    // Each pass switches on one of the two settings, so neither is enough by itself. The call
    // record carries over from pass to pass and must still be empty after the second.
    for (const auto& [show, settings] : passes) {
        tree.write(QStringLiteral("Library/") + show + QStringLiteral(".mkv"), QByteArray(2048, 'x'));
        scan(settings);
        EXPECT_TRUE(h.service.calls().isEmpty()) << show.toStdString();
    }
    // With no answer, the guess from the name stands: neither name has a season, so both are films
    // although the root's type is TV.
    EXPECT_EQ(column(QStringLiteral("SELECT file_name FROM library_movies ORDER BY 1")),
              (QStringList{QStringLiteral("Blue Planet.mkv"), QStringLiteral("Planet Earth.mkv")}));
}

TEST_F(TypeVerificationScan, TheAnswerChoosesTheTableAndTheSpelling)
{
    // Each file takes a different route: a guessed film turned into a series, an episode given the
    // series' spelling, and a film confirmed by the service.
    answerSearches(h, QStringLiteral("Planet Earth"), foundNames({"Planet Earth"}), foundNames({}));
    answerSearches(h, QStringLiteral("The Office"), foundNames({"The Office (US)"}), foundNames({"The Office"}));
    answerSearches(h, QStringLiteral("Heat"), foundNames({}), foundNames({"Heat"}));
    tree.write(QStringLiteral("Library/Planet Earth.mkv"), QByteArray(2048, 'x'));
    tree.write(QStringLiteral("Library/the office/the.office.s01e01.mkv"), QByteArray(2048, 'x'));
    tree.write(QStringLiteral("Library/Heat.mkv"), QByteArray(2048, 'x'));
    scan(ScanSettings{true, true});

    // The series' own spelling names the episodes; "Planet Earth", guessed a film, is one.
    EXPECT_EQ(column(QStringLiteral("SELECT show_name FROM library_episodes ORDER BY show_name")),
              (QStringList{QStringLiteral("Planet Earth"), QStringLiteral("The Office (US)")}));
    EXPECT_EQ(column(QStringLiteral("SELECT file_name FROM library_movies")), QStringList{QStringLiteral("Heat.mkv")});
    QStringList asked;
    for (const auto& call : h.service.calls())
        asked << call.action + u' ' + fromJson(call.params["query"]);
    // The scan's workers may ask in varying order, so the list is sorted before it is compared.
    asked.sort();
    // Three names with two searches each would make six, but s01e01 is series evidence, so the
    // film search for "The Office" is left out and five remain.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("search_movie Heat"), QStringLiteral("search_movie Planet Earth"),
                                  QStringLiteral("search_series Heat"), QStringLiteral("search_series Planet Earth"),
                                  QStringLiteral("search_series The Office")}));
}

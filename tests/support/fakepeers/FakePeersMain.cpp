// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the fake metadata service and a fake Jellyfin server on the loopback
// range, seeded with a small catalogue, prints their addresses and logs every
// request until stopped. For walks through the program by hand:
//   PEL_METADATA_URL=<the printed address> build/debug/pelorin_app

#include "tests/support/FakeMediaServers.h"
#include "tests/support/FakeMetadataService.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

using pel::Json;
using pel::test::FakeMediaServer;
using pel::test::FakeMetadataService;

// One table feeds both fakes: seedCatalogue turns a film into a search result and a movie record,
// and seedJellyfin turns it into a library item whose Tvdb provider id is the same id, so both
// servers agree on which film is which.
struct Film {
    qint64 id;
    const char* name;
    int year;
    const char* overview;
};

// Names are read back with QString::fromUtf8, so the source has to stay in UTF-8 for "Amélie" to
// be found.
const Film kFilms[] = {
    {157336, "Interstellar", 2014, "Explorers travel through a wormhole in search of a new home for humanity."},
    {2062, "Ratatouille", 2007, "A rat who can cook makes an unusual alliance with a young kitchen worker."},
    {194, "Amélie", 2001, "A shy waitress decides to change the lives of those around her."},
    {949, "Heat", 1995, "A group of professional bank robbers start to feel the heat from the police."},
};

// Episodes are grouped by their season field, and seedCatalogue serves seasons 1 and 2; a row with
// another season would be skipped.
struct Episode {
    int season;
    int number;
    const char* name;
};

// The search result, the series and its seasons share this id, which is what leads from a search
// hit to the episodes.
constexpr qint64 kShowId = 81189;
constexpr const char* kShowName = "Harbour Lights";
const Episode kEpisodes[] = {
    {1, 1, "The Lighthouse Keeper"}, {1, 2, "Fog Signals"},    {1, 3, "Low Tide"},
    {2, 5, "The Long Crossing"},     {2, 6, "Return to Port"},
};

// The title without its accents: "Amélie" is also found as "Amelie", as the real service finds it.
QString withoutAccents(const QString& text)
{
    // Form D splits "é" into "e" and a combining accent, which is a non-spacing mark and gets
    // dropped. Letters with no such decomposition, like "ø", stay as they are.
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out;
}

// Each title is found as written, in lower case and without accents, the forms a search may take.
void seedSearch(FakeMetadataService& service, const QString& query, const Json& results)
{
    // "Amélie" gives "Amélie", "amélie", "Amelie" and "amelie". For "Heat" the last two repeat the
    // first two, which only sets the same results again.
    for (const QString& form : {query, query.toLower(), withoutAccents(query), withoutAccents(query).toLower()})
        service.setSearch(form, results, Json::array({"eng"}));
}

void seedCatalogue(FakeMetadataService& service)
{
    for (const Film& f : kFilms) {
        const std::string name = f.name;
        // The id is text here but a number in setMovie below; both come from f.id, so the result
        // leads to its movie record.
        Json result{{"tvdb_id", std::to_string(f.id)},
                    {"name", name},
                    {"year", f.year},
                    {"overview", f.overview},
                    {"type", "movie"}};
        seedSearch(service, QString::fromUtf8(f.name), Json::array({result}));
        service.setMovie(f.id, Json{{"name", name}, {"year", f.year}, {"overview", f.overview}, {"runtime", 120}});
    }
    const std::string show = kShowName;
    Json result{{"tvdb_id", std::to_string(kShowId)}, {"name", show}, {"year", 2019}, {"type", "series"}};
    seedSearch(service, QString::fromUtf8(kShowName), Json::array({result}));
    Json seasons = Json::array();
    // These are the season numbers the loop below fills, so both bounds have to change together
    // when a season is added.
    for (int s = 1; s <= 2; ++s)
        seasons.push_back(Json{{"number", s}, {"type", Json{{"id", 1}}}});
    service.setSeries(kShowId, Json{{"name", show}, {"year", 2019}, {"seasons", seasons}});
    for (int season = 1; season <= 2; ++season) {
        Json list = Json::array();
        for (const Episode& e : kEpisodes) {
            if (e.season != season)
                continue;
            // Season 2, episode 5 gets the date "2019-02-15" and the id 2005. The date pattern
            // holds for one-digit seasons, and ids stay distinct while episode numbers are below
            // 1000.
            list.push_back(Json{{"number", e.number},
                                {"name", e.name},
                                {"aired", "2019-0" + std::to_string(season) + "-1" + std::to_string(e.number % 10)},
                                {"id", 1000 * season + e.number},
                                {"runtime", 42}});
        }
        service.setSeason(kShowId, season, list);
    }
}

void seedJellyfin(FakeMediaServer& jellyfin)
{
    jellyfin.token = QStringLiteral("fake-jellyfin-key");
    jellyfin.serverInfo = Json{{"ServerName", "Fake Jellyfin"}, {"Version", "10.8.13"}, {"Id", "fake-jellyfin"}};
    // The user list and "me" describe the same administrator, so the id "u1" has to match in both.
    jellyfin.users = Json::array({Json{{"Id", "u1"}, {"Name", "admin"}, {"Policy", {{"IsAdministrator", true}}}}});
    jellyfin.me = Json{{"Id", "u1"}, {"Name", "admin"}, {"Policy", {{"IsAdministrator", true}}}};
    // ItemId is the key under which the items are inserted at the end; with a different key the
    // library and its films would not belong together.
    jellyfin.libraries = Json::array({Json{{"Name", "Films"}, {"ItemId", "f1"}, {"CollectionType", "movies"}}});
    Json items = Json::array();
    for (const Film& f : kFilms)
        items.push_back(Json{{"Id", "j" + std::to_string(f.id)},
                             {"Type", "Movie"},
                             {"Name", std::string(f.name)},
                             {"ProductionYear", f.year},
                             {"ProviderIds", Json{{"Tvdb", std::to_string(f.id)}}}});
    jellyfin.libraryItems.insert(QStringLiteral("f1"), items);
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object comes first because the servers work through its event loop, and
    // being declared later they are also destroyed before it.
    QCoreApplication app(argc, argv);
    FakeMetadataService metadata;
    seedCatalogue(metadata);
    FakeMediaServer jellyfin(FakeMediaServer::Kind::jellyfin);
    seedJellyfin(jellyfin);

    QTextStream out(stdout);
    out << "PEL_METADATA_URL=" << metadata.endpoint().toString() << '\n';
    out << "Jellyfin: " << jellyfin.baseUrl() << " (API key " << jellyfin.token << ")\n";
    out << "Stop with Ctrl+C.\n";
    // exec() below blocks until the program stops, so without the flush the addresses could stay
    // in the stream's buffer.
    out.flush();
    // Capturing by reference holds because exec() runs while main's locals are alive. The handler
    // logs the newest recorded call, and the empty check is needed because last() requires a
    // non-empty list. The log goes to stderr, apart from the addresses on stdout.
    QObject::connect(&metadata.server(), &pel::test::FakeHttpServer::requestReceived, &app, [&metadata] {
        const QList<FakeMetadataService::Call> calls = metadata.calls();
        if (calls.isEmpty())
            return;
        const FakeMetadataService::Call& last = calls.last();
        std::fprintf(stderr, "metadata: %s %s\n", qPrintable(last.action), pel::dumpJson(last.params, -1).constData());
    });
    QObject::connect(&jellyfin.http(), &pel::test::FakeHttpServer::requestReceived, &app, [&jellyfin] {
        const QList<pel::test::FakeHttpServer::Recorded> requests = jellyfin.http().requests();
        if (!requests.isEmpty())
            std::fprintf(stderr, "jellyfin: %s %s\n", requests.last().method.constData(),
                         qPrintable(requests.last().path));
    });
    return app.exec();
}

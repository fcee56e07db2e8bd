// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "library/metadata/PosterArtService.h"
#include "library/metadata/ShowPoster.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

using namespace pel;
using pel::test::await;
using pel::test::FakeHttpServer;

namespace {

// The poster service over a real database, downloading from a local fake
// whose host the direct-download rule is widened to.
struct ShowPosterHarness {
    dbtest::StartupDatabase db;
    test::TempDir data;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    FakeHttpServer server;
    QDateTime clock = QDateTime::currentDateTimeUtc();
    std::unique_ptr<PosterArtService> art;

    ShowPosterHarness()
    {
        PosterArtService::Setup s;
        s.database = std::shared_ptr<db::AppDatabase>(db.database.get(), [](db::AppDatabase*) {});
        s.preferences = preferences;
        s.appDataDirectory = data.path();
        s.now = [this] { return clock; };
        s.directUrlCheck = [](const QString&) { return true; };
        s.hasSpace = [](QString, qint64) -> QCoro::Task<bool> { co_return true; };
        art = std::make_unique<PosterArtService>(
            std::move(s), [](const ServerConnectionSpec&) { return std::unique_ptr<MediaServerSource>(); });
    }

    void series(qint64 tmdbId, const QString& name, std::optional<qint64> tvdbId, std::optional<QString> poster,
                std::optional<QString> server = std::nullopt)
    {
        db::IndexedSeriesRow row;
        row.tmdbId = tmdbId;
        row.name = name;
        row.folderPath = QStringLiteral("/tv/") + name;
        row.tvdbId = tvdbId;
        row.posterUrl = std::move(poster);
        row.serverSource = std::move(server);
        await(db.database->upsertIndexedSeries(row));
    }
    QStringList addresses(const QString& name, std::optional<qint64> tvdb, std::optional<qint64> tmdb = std::nullopt)
    {
        return await(showPosterAddresses(*art, name, tvdb, tmdb));
    }
    int posterRequests() const
    {
        int n = 0;
        for (const FakeHttpServer::Recorded& r : server.requests())
            n += r.path.startsWith(QLatin1String("/posters/")) ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST(ShowPoster, KeyNamesIdsAndTheLowerCasedName)
{
    EXPECT_EQ(showPosterKey(QStringLiteral("My Show"), 12345, std::nullopt), QStringLiteral("tv|12345|0|my show"));
    EXPECT_EQ(showPosterKey(QStringLiteral("X"), std::nullopt, 7), QStringLiteral("tv|0|7|x"));
}

TEST(ShowPoster, AddressesFromTheLibraryIndexServerRowsFirstEachOnce)
{
    ShowPosterHarness h;
    h.series(1, QStringLiteral("Night Trains"), 10, QStringLiteral(" https://img.test/local.jpg "));
    h.series(2, QStringLiteral("Night Trains"), 10, QStringLiteral("https://server.test/poster"),
             QStringLiteral("jellyfin"));
    h.series(3, QStringLiteral("  NIGHT trains "), std::nullopt, QStringLiteral("http://img.test/byname.jpg"));
    h.series(4, QStringLiteral("Other"), 11, QStringLiteral("ftp://img.test/other.jpg"));
    h.series(5, QStringLiteral("Other"), 11, QString());
    h.series(6, QStringLiteral("Other"), 11, QStringLiteral("file:///tmp/p.jpg"));
    h.series(7, QStringLiteral("Quiet"), std::nullopt, QStringLiteral("https://img.test/quiet.jpg"));
    db::CachedSeriesRow cached;
    cached.tvdbId = 10;
    cached.name = QStringLiteral("Night Trains");
    cached.posterUrl = QStringLiteral("https://img.test/cached.jpg");
    await(h.db.database->upsertCachedSeries(cached));

    const struct {
        const char* name;
        QString show;
        std::optional<qint64> tvdb;
        std::optional<qint64> tmdb;
        QStringList expected;
    } table[] = {
        {"by id and name; server row first; cached record last",
         QStringLiteral("Night Trains"),
         10,
         std::nullopt,
         {QStringLiteral("https://server.test/poster"), QStringLiteral("https://img.test/local.jpg"),
          QStringLiteral("http://img.test/byname.jpg"), QStringLiteral("https://img.test/cached.jpg")}},
        {"name alone, case and blanks aside",
         QStringLiteral(" night TRAINS  "),
         std::nullopt,
         std::nullopt,
         {QStringLiteral("https://server.test/poster"), QStringLiteral("https://img.test/local.jpg"),
          QStringLiteral("http://img.test/byname.jpg")}},
        {"by TMDB id alone",
         QStringLiteral("unknown"),
         std::nullopt,
         7,
         {QStringLiteral("https://img.test/quiet.jpg")}},
        {"id 0 is no id", QStringLiteral("unknown"), 0, 0, {}},
        {"other schemes and empty addresses are never tried", QStringLiteral("Other"), 11, std::nullopt, {}},
    };
    for (const auto& c : table)
        EXPECT_EQ(h.addresses(c.show, c.tvdb, c.tmdb), c.expected) << c.name;
}

TEST(ShowPoster, OneDownloadPerSeriesSharedAndKeptNoneAskedAgain)
{
    ShowPosterHarness h;
    h.server.route("GET", QStringLiteral("/posters/1.jpg"), [](const FakeHttpServer::Recorded&) {
        FakeHttpServer::Answer a;
        a.body = QByteArray("poster-bytes");
        a.contentType = "image/jpeg";
        a.delay = std::chrono::milliseconds(50);
        return a;
    });
    h.series(1, QStringLiteral("Harbour Lights"), 20, h.server.url(QStringLiteral("/posters/1.jpg")).toString());

    // Offline, a never-downloaded poster is none, and asking again later can find it.
    await(BoolPreference("use_online_mode").store(*h.preferences, false));
    EXPECT_FALSE(await(showPoster(*h.art, QStringLiteral("Harbour Lights"), 20, std::nullopt)));
    EXPECT_EQ(h.posterRequests(), 0);
    await(BoolPreference("use_online_mode").store(*h.preferences, true));

    // Two screens asking at once share one lookup.
    QCoro::Task<std::optional<QString>> first = showPoster(*h.art, QStringLiteral("Harbour Lights"), 20, std::nullopt);
    QCoro::Task<std::optional<QString>> second = showPoster(*h.art, QStringLiteral("Harbour Lights"), 20, std::nullopt);
    const std::optional<QString> a = await(std::move(first));
    const std::optional<QString> b = await(std::move(second));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(h.posterRequests(), 1);
    QFile file(*a);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("poster-bytes"));

    // A found file is kept for the run, even when its address has gone.
    await(h.db.database->execute(QStringLiteral("DELETE FROM indexed_series")));
    h.clock = h.clock.addSecs(120);
    EXPECT_EQ(h.art->knownPosterFile(showPosterKey(QStringLiteral("Harbour Lights"), 20, std::nullopt)), a);
    EXPECT_EQ(await(showPoster(*h.art, QStringLiteral("Harbour Lights"), 20, std::nullopt)), a);
    EXPECT_EQ(h.posterRequests(), 1);
}

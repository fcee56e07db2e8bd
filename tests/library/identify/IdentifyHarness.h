// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/work/BackgroundJobGate.h"
#include "library/identify/LibraryIdentify.h"
#include "library/metadata/SeriesMetadataCache.h"
#include "tests/library/metadata/MetadataHarness.h"

#include <gtest/gtest.h>

namespace pel::identtest {

using pel::test::await;
using pel::test::FakeMetadataService;

// Records the thumbnails the pass asks for; a video has one once it was made.
struct RecordedThumbnails final : VideoThumbnailMaker, PictureThumbnailRenderer {
    // Answers from what makeThumbnail recorded, so a path asked for twice is made once if the
    // caller checks first.
    bool hasThumbnail(const QString& path) override { return made.contains(path); }
    QCoro::Task<bool> makeThumbnail(QString path) override
    {
        made << path;
        co_return true;
    }
    QCoro::Task<int> renderBatch(QStringList paths, std::function<bool()>) override
    {
        // The stop callback is ignored and the whole batch counts as rendered; no picture is
        // drawn.
        rendered << paths;
        co_return int(paths.size());
    }
    QStringList made;
    QStringList rendered;
};

// The pass over the metadata client and its fake, on a real SQLCipher file,
// with every wait of the client and of the pass moved to the test clock.
struct IdentifyHarness : metatest::Harness {
    BackgroundJobGate gate;
    std::unique_ptr<SeriesMetadataCache> cache;
    RecordedThumbnails thumbnails;
    // Declared after the gate, cache and thumbnails it is given, so it is destroyed before them.
    std::unique_ptr<LibraryIdentify> pass;
    int audits = 0;
    int statsRefreshes = 0;

    IdentifyHarness()
    {
        // The cache comes first because the pass below is built from it.
        cache = std::make_unique<SeriesMetadataCache>(*db.database, *client);
        LibraryIdentify::Setup s;
        // The harness keeps ownership of the database; the empty deleter stops the shared_ptr from
        // deleting it again.
        s.database = std::shared_ptr<db::AppDatabase>(db.database.get(), [](db::AppDatabase*) {});
        s.preferences = preferences;
        s.client = client.get();
        s.gate = &gate;
        // Reads the clock at each call, so advancing it in a test moves the pass's time too. The
        // lambdas hold this, so the harness must stay where it was built.
        s.now = [this] { return clock; };
        // Ends at once, so no wait takes real time.
        s.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        HomeVideoHooks homeVideos([this](const QString&, const std::optional<QString>&, const Json&) { ++audits; },
                                  [this] { ++statsRefreshes; }, [this] { return clock; });
        pass = std::make_unique<LibraryIdentify>(std::move(s), std::move(homeVideos), *cache,
                                                 IdentifyThumbnails{thumbnails, thumbnails});
    }

    db::AppDatabase& database() { return *db.database; }

    // Without a series id the status stays as libraryEpisode set it; with one the row starts as
    // "Matched". Returns the row's id.
    qint64 addEpisode(const QString& path, const QString& show, std::optional<qint64> season,
                      std::optional<qint64> episode, std::optional<qint64> tvdb = std::nullopt)
    {
        db::LibraryEpisode e = dbtest::libraryEpisode(path);
        e.showName = show;
        e.season = season;
        e.episode = episode;
        e.seriesTvdbId = tvdb;
        if (tvdb)
            e.matchStatus = QStringLiteral("Matched");
        return await(database().upsertLibraryEpisode(e));
    }
    qint64 addMovie(const QString& path, const QString& title, std::optional<QString> year = std::nullopt)
    {
        db::LibraryMovie m = dbtest::libraryMovie(path);
        m.title = title;
        m.year = year;
        return await(database().upsertLibraryMovie(m));
    }
    // The tail is SQL placed after the select. In id order, rows added one after another come back
    // in that order, which the tests rely on when they index the list.
    QList<db::LibraryEpisode> episodes(const QString& tail = QStringLiteral("ORDER BY id"))
    {
        return await(database().selectRecords<db::LibraryEpisode>(tail));
    }
    QList<db::LibraryMovie> movies(const QString& tail = QStringLiteral("ORDER BY id"))
    {
        return await(database().selectRecords<db::LibraryMovie>(tail));
    }
    QList<db::IdentifyAttempt> attempts()
    {
        return await(database().selectRecords<db::IdentifyAttempt>(QStringLiteral("ORDER BY id")));
    }
    int countActions(const QString& action) const { return int(service.actions().count(action)); }
};

inline Json searchAnswer(Json results)
{
    Json body = Json::object();
    body["ok"] = true;
    body["results"] = std::move(results);
    body["tried_languages"] = Json::array({"eng"});
    return body;
}

// The id travels as text, and an empty image leaves image_url out instead of sending an empty
// string.
inline Json seriesResult(qint64 id, const std::string& name, const std::string& image = "")
{
    Json r = Json::object();
    r["tvdb_id"] = std::to_string(id);
    r["name"] = name;
    if (!image.empty())
        r["image_url"] = image;
    return r;
}

// Seasons are numbered from 1 to the count given, so 2 gives numbers 1 and 2, and 0 an empty
// array.
inline Json seriesRecord(const std::string& name, int seasons)
{
    Json r = Json::object();
    r["name"] = name;
    r["image"] = "https://art.example/" + name + ".jpg";
    Json list = Json::array();
    for (int s = 1; s <= seasons; ++s)
        list.push_back(Json{{"number", s}, {"type", Json{{"id", 1}}}});
    r["seasons"] = list;
    return r;
}

}  // namespace pel::identtest

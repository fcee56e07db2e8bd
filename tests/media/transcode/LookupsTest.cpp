// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "library/probe/QualityAnalysis.h"
#include "media/encoding/GpuCapabilityService.h"
#include "media/transcode/TranscodeLookups.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/media/transcode/TranscodeTestSupport.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::transcodetest;
using namespace std::chrono_literals;

namespace {

db::LibraryEpisode episodeRow(const QString& path)
{
    db::LibraryEpisode e;
    e.filePath = path;
    e.fileName = QFileInfo(path).fileName();
    e.extension = QFileInfo(path).suffix();
    return e;
}

db::LibraryMovie movieRow(const QString& path)
{
    db::LibraryMovie m;
    m.filePath = path;
    m.fileName = QFileInfo(path).fileName();
    m.extension = QFileInfo(path).suffix();
    return m;
}

QString inventoryText(int subtitleIndex)
{
    TrackInventory inv;
    MediaTrack t;
    t.index = subtitleIndex;
    t.kind = QStringLiteral("subtitle");
    t.codec = QStringLiteral("subrip");
    inv.tracks = {t};
    return inv.toJson();
}

struct Lookups {
    Lookups()
        : shared(&*database, [](db::AppDatabase*) {}),
          gpu(&preferences),
          lookups(shared, std::make_shared<QualityAnalysisService>(), &gpu)
    {}
    dbtest::StartupDatabase database;
    std::shared_ptr<db::AppDatabase> shared;
    MemoryPreferences preferences;
    GpuCapabilityService gpu;
    TranscodeLookups lookups;
};

}  // namespace

TEST(TranscodeLookups, ProfilesOfQueuedJobs)
{
    Lookups l;
    EXPECT_EQ(test::await(l.lookups.profileFor(-3, QStringLiteral("x")))->name, QStringLiteral("Quality Preserve"));
    const auto fallback = test::await(l.lookups.profileFor(-99, QStringLiteral("Old profile")));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->id, 0);
    EXPECT_EQ(fallback->name, QStringLiteral("Old profile"));
    EXPECT_EQ(fallback->qualityValue, 24);

    syncWait(l.database->runStatement(
        QStringLiteral("INSERT INTO transcode_profiles(name, target_video_codec, audio_handling, output_mode, "
                       "extra_args) VALUES ('Mine', 'av1', 'opus', 'spawnVersion', '-threads 2')"),
        {}));
    const auto mine = test::await(l.lookups.profileFor(1, QStringLiteral("ignored")));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->name, QStringLiteral("Mine"));
    EXPECT_EQ(mine->audioHandling, AudioHandling::opus);
    EXPECT_EQ(mine->outputMode, TranscodeOutputMode::spawnVersion);
    EXPECT_TRUE(mine->useGpuAcceleration) << "the column's default";
    EXPECT_FALSE(test::await(l.lookups.profileFor(2, QStringLiteral("deleted"))));
}

TEST(TranscodeLookups, InventoryAndHdrFormatFromRowsElseProbe)
{
    ToolsFolder tools;
    test::TempDir dir;
    Lookups l;
    LogCapture log;
    // Stored rows win over a probe, and the episode row over the film row.
    const QString both = dir.filePath(QStringLiteral("both.mkv"));
    db::LibraryEpisode episode = episodeRow(both);
    episode.tracksJson = inventoryText(5);
    episode.hdrFormat = QStringLiteral("hlg");
    test::await(l.database->upsertLibraryEpisode(episode));
    db::LibraryMovie movie = movieRow(both);
    movie.tracksJson = inventoryText(6);
    movie.hdrFormat = QStringLiteral("hdr10");
    test::await(l.database->upsertLibraryMovie(movie));
    EXPECT_EQ(test::await(l.lookups.inventoryFor(both))->subtitleTracks().first().index, 5);
    EXPECT_EQ(test::await(l.lookups.hdrFormatOf(both)), QStringLiteral("hlg"));

    // An empty episode value moves on to the film row.
    const QString filmOnly = dir.filePath(QStringLiteral("film.mkv"));
    db::LibraryEpisode blank = episodeRow(filmOnly);
    blank.tracksJson = QString();
    blank.hdrFormat = QString();
    test::await(l.database->upsertLibraryEpisode(blank));
    db::LibraryMovie film = movieRow(filmOnly);
    film.tracksJson = inventoryText(2);
    film.hdrFormat = QStringLiteral("dolbyVision");
    test::await(l.database->upsertLibraryMovie(film));
    EXPECT_EQ(test::await(l.lookups.inventoryFor(filmOnly))->subtitleTracks().first().index, 2);
    EXPECT_EQ(test::await(l.lookups.hdrFormatOf(filmOnly)), QStringLiteral("dolbyVision"));

    // No rows: a real probe of a real file.
    test::MediaSpec spec;
    spec.seconds = 1;
    spec.size = QStringLiteral("160x120");
    spec.audioTracks = 2;
    spec.subtitleCodecs = {QStringLiteral("subrip")};
    const QString probed = test::makeMedia(dir.filePath(QStringLiteral("probed.mkv")), spec);
    ASSERT_FALSE(probed.isEmpty());
    const auto inv = test::await(l.lookups.inventoryFor(probed));
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->audioTracks().size(), 2);
    EXPECT_EQ(inv->subtitleTracks().size(), 1);
    EXPECT_EQ(test::await(l.lookups.hdrFormatOf(probed)), QStringLiteral("none"));

    test::MediaSpec hdr = spec;
    hdr.subtitleCodecs.clear();
    hdr.audioTracks = 0;
    hdr.videoCodec = QStringLiteral("libx265");
    hdr.pixelFormat = QStringLiteral("yuv420p10le");
    hdr.extraArgs = {QStringLiteral("-x265-params"),     QStringLiteral("log-level=error"),
                     QStringLiteral("-color_primaries"), QStringLiteral("bt2020"),
                     QStringLiteral("-color_trc"),       QStringLiteral("smpte2084"),
                     QStringLiteral("-colorspace"),      QStringLiteral("bt2020nc")};
    const QString hdrFile = test::makeMedia(dir.filePath(QStringLiteral("hdr.mkv")), hdr);
    ASSERT_FALSE(hdrFile.isEmpty());
    EXPECT_EQ(test::await(l.lookups.hdrFormatOf(hdrFile)), QStringLiteral("hdr10"));
    // A video without audio or subtitles has an empty inventory, not none.
    const auto bare = test::await(l.lookups.inventoryFor(hdrFile));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->subtitleTracks().isEmpty());
    EXPECT_FALSE(test::await(l.lookups.inventoryFor(dir.write(QStringLiteral("junk.mkv"), "not a video"))));

    // A failing database gives none with the log line.
    l.database->close();
    EXPECT_FALSE(test::await(l.lookups.inventoryFor(probed)));
    EXPECT_FALSE(test::await(l.lookups.hdrFormatOf(probed)));
    EXPECT_TRUE(log.contains(QStringLiteral("TranscodeQueueService: inventory unavailable for ") + probed));
    EXPECT_TRUE(log.contains(QStringLiteral("TranscodeQueueService: HDR format unavailable for ") + probed));
}

TEST(TranscodeLookups, ExpectedEncodeTime)
{
    const struct {
        const char* output;
        const char* want;
    } probes[] = {
        {"duration=5400.0\nheight=1080\n", "1080p"},
        {"height=2160\nduration=600\n", "4k"},
        {"height=720\nduration=1\n", "720p"},
        {"height=1079\nduration=1\n", "1079p"},
        {"duration=1\n", nullptr},
    };
    for (const auto& p : probes) {
        const EncodeTimeProbe parsed = parseEncodeTimeProbe(QString::fromLatin1(p.output));
        EXPECT_EQ(parsed.resolutionLabel,
                  p.want ? std::optional<QString>(QString::fromLatin1(p.want)) : std::optional<QString>())
            << p.output;
    }
    EXPECT_FALSE(parseEncodeTimeProbe(QStringLiteral("duration=N/A")).durationSeconds);

    ToolsFolder tools;
    test::TempDir dir;
    Lookups l;
    // Capabilities of a computer with hevc_nvenc, handed out from the saved report.
    GpuCapabilities nvidia = softwareOnly({QStringLiteral("libx265")});
    nvidia.encoders = {knownEncoder(QStringLiteral("hevc_nvenc"))};
    l.preferences.values.insert(GpuCapabilityService::kReportKey.name(),
                                QString::fromUtf8(dumpJson(nvidia.toJson(), -1)));
    tools.fakeFfmpeg("exit 1");  // the background refresh finds nothing
    // ffprobe answers as for a 90-minute 1080p film.
    ToolsFolder::writeScript(tools.dir.filePath(QStringLiteral("ffmpeg/ffprobe")),
                             "printf 'duration=5400.000000\\nheight=1080\\n'");
    const QString film = dir.write(QStringLiteral("film.mkv"), "x");
    EXPECT_EQ(test::await(l.lookups.estimateEncodeTimeLabel(film, *builtInTranscodeProfile(-2))),
              QStringLiteral("~10m"));
    EXPECT_EQ(test::await(l.lookups.estimateEncodeTimeLabel(film, builtInTranscodeProfile(-2)->withoutGpu())),
              QStringLiteral("~2h 24m"));
    ToolsFolder::writeScript(tools.dir.filePath(QStringLiteral("ffmpeg/ffprobe")), "printf 'height=1080\\n'");
    EXPECT_EQ(test::await(l.lookups.estimateEncodeTimeLabel(film, *builtInTranscodeProfile(-2))), QString());
    ToolsFolder::writeScript(tools.dir.filePath(QStringLiteral("ffmpeg/ffprobe")), "exec sleep 30");
    TranscodeLookups impatient(l.shared, std::make_shared<QualityAnalysisService>(), &l.gpu, appFfprobePath, 300ms);
    EXPECT_EQ(test::await(impatient.estimateEncodeTimeLabel(film, *builtInTranscodeProfile(-2))), QString());
    QFile::remove(tools.dir.filePath(QStringLiteral("ffmpeg/ffprobe")));
    EXPECT_EQ(test::await(l.lookups.estimateEncodeTimeLabel(film, *builtInTranscodeProfile(-2))), QString());
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Track plans: their stored text, the check that the file still has the
// tracks the plan was made from, the read-back check of the new file, and
// the remux arguments.
#include "media/transcode/SubtitleSidecars.h"
#include "media/tracks/TrackPlan.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Covers the life of a track plan around the remux: stored as JSON and read back, compared with
// the source before the work, turned into ffmpeg arguments, and compared with the new file
// afterwards. twoAudioOneSubtitle() supplies the plan most of these tests share, and readout()
// stands in for what a probe of a file reports. The last test covers the names of subtitle files
// saved beside a video and the message for those that could not be saved.
MediaTrack track(int index, const char* kind, const char* codec, const char* language = nullptr)
{
    MediaTrack t;
    t.index = index;
    t.kind = QString::fromLatin1(kind);
    t.codec = QString::fromLatin1(codec);
    if (language)
        t.language = QString::fromLatin1(language);
    return t;
}

// The kept audio runs 2, 1, against the file's order, so code that sorts by index instead of
// following the plan shows up. Subtitle 4 is both default and forced, to test the two marks
// together.
TrackPlan twoAudioOneSubtitle()
{
    TrackPlan plan;
    plan.keptAudio = {track(2, "audio", "ac3", "eng"), track(1, "audio", "aac", "ger")};
    plan.keptSubtitles = {track(4, "subtitle", "subrip", "eng")};
    plan.dropped = {track(3, "subtitle", "hdmv_pgs_subtitle", "fre")};
    plan.defaultAudioIndex = 2;
    plan.defaultSubtitleIndex = 4;
    plan.forcedSubtitleIndices = {4};
    plan.flagsChange = true;
    return plan;
}

// An unset duration means the probe gave no running time, which the read-back check treats
// differently from zero.
StreamReadout readout(int video, QList<MediaTrack> tracks, std::optional<double> seconds)
{
    StreamReadout r;
    r.videoStreamCount = video;
    r.tracks.tracks = std::move(tracks);
    r.durationSeconds = seconds;
    return r;
}

TEST(TrackPlanText, RoundTripsAndReadsOnlyTheRightTypes)
{
    const TrackPlan plan = twoAudioOneSubtitle();
    const std::optional<TrackPlan> back = TrackPlan::fromJson(plan.toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, plan);
    // Pins the short keys of a stored track; renaming one would leave plans already saved
    // unreadable.
    EXPECT_TRUE(plan.toJson().startsWith(QStringLiteral("{\"keptAudio\":[{\"i\":2,\"k\":\"audio\",\"c\":\"ac3\"")));
    EXPECT_TRUE(plan.toJson().contains(QStringLiteral("\"defaultSubtitleIndex\":4,\"forcedSubtitleIndices\":[4]")));
    // A missing default is written as null, not left out.
    EXPECT_TRUE(TrackPlan().toJson().contains(QStringLiteral("\"defaultAudioIndex\":null")));

    // Wrong types are not treated alike. A flag that is not a boolean reads as false, but a wrong
    // type in a track list, an index or the refusal makes the whole plan unreadable. Null counts
    // as absent. Forced indices are cut to whole numbers and merged: 3.0, 3 and 5.7 become 3 and
    // 5.
    const struct {
        const char* text;
        bool readable;
        bool flagsChange;
        QSet<int> forced;
    } cases[] = {
        {R"({"flagsChange":"true"})", true, false, {}},
        {R"({"flagsChange":true,"forcedSubtitleIndices":[3.0,3,5.7]})", true, true, {3, 5}},
        {R"({"keptAudio":null,"defaultAudioIndex":null})", true, false, {}},
        {R"({"keptAudio":{}})", false, false, {}},
        {R"({"keptAudio":[1]})", false, false, {}},
        {R"({"dropped":[{"k":"audio"}]})", false, false, {}},
        {R"({"defaultAudioIndex":"2"})", false, false, {}},
        {R"({"forcedSubtitleIndices":["3"]})", false, false, {}},
        {R"({"refusedReason":7})", false, false, {}},
        {R"([])", false, false, {}},
        {"not json", false, false, {}},
    };
    for (const auto& c : cases) {
        const std::optional<TrackPlan> read = TrackPlan::fromJson(QString::fromLatin1(c.text));
        ASSERT_EQ(read.has_value(), c.readable) << c.text;
        // An unreadable plan has no fields to compare.
        if (!read)
            continue;
        EXPECT_EQ(read->flagsChange, c.flagsChange) << c.text;
        EXPECT_EQ(read->forcedSubtitleIndices, c.forced) << c.text;
    }
    TrackPlan refused;
    refused.refusedReason = QStringLiteral("No track list");
    // A refused plan must count as nothing to do, so that it is not run.
    EXPECT_TRUE(refused.isNoop());
    EXPECT_EQ(TrackPlan::fromJson(refused.toJson())->refusedReason, QStringLiteral("No track list"));
}

TEST(TrackPlanChecks, ChangedTracksAndTheReadBack)
{
    const TrackPlan plan = twoAudioOneSubtitle();
    // The source must still hold kept and dropped tracks alike, since the plan was made from both.
    QList<MediaTrack> all = plan.keptAudio + plan.keptSubtitles + plan.dropped;
    EXPECT_FALSE(tracksChangedText(plan, readout(1, all, 60)).has_value());
    QList<MediaTrack> gained = all;
    // A track the plan does not know counts as a change, as nobody decided whether to keep it.
    gained << track(5, "subtitle", "subrip");
    EXPECT_TRUE(tracksChangedText(plan, readout(1, gained, 60)).has_value());
    QList<MediaTrack> recoded = all;
    // Same index but another codec: matching indices alone would miss that the file was replaced.
    recoded[0].codec = QStringLiteral("eac3");
    EXPECT_EQ(tracksChangedText(plan, readout(1, recoded, 60)),
              QStringLiteral("The file's tracks have changed since it was last scanned, so the plan no longer matches "
                             "it. Nothing was changed. Scan the library again, then queue it from Tracks again."));

    // What the new file should contain: the source's tracks without the dropped one.
    const QList<MediaTrack> kept = plan.keptAudio + plan.keptSubtitles;
    // A 90-minute file may come out 20 seconds short, but a 50-second one may not run 1.5 seconds
    // over. A missing time is a problem only if the source has one. A file without video fails
    // even when the source has none either. Several problems are joined into one sentence.
    const struct {
        StreamReadout output;
        StreamReadout source;
        const char* problem;
    } cases[] = {
        {readout(1, kept, 5400.0), readout(1, all, 5420.0), nullptr},
        {readout(1, kept, 51.5), readout(1, all, 50.0), "runs 0:52 where the original runs 0:50"},
        {readout(1, kept, std::nullopt), readout(1, all, 50.0), "has no running time"},
        {readout(1, kept, std::nullopt), readout(1, all, std::nullopt), nullptr},
        {readout(0, kept, 60), readout(0, all, 60), "has 0 of 0 video streams"},
        {readout(1, kept, 60), readout(2, all, 60), "has 1 of 2 video streams"},
        {readout(1, {plan.keptAudio[0]}, 3725.4), readout(1, all, 3725.4),
         "has 1 audio track where 2 were to be kept, and has 0 subtitle tracks where 1 were to be kept"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(surgeryMismatchText(c.output, plan, c.source),
                  c.problem ? std::optional(QString::fromLatin1(c.problem)) : std::nullopt);

    // Seconds are rounded before they are split, so 59.5 gives 1:00 and not 0:60. Hours appear
    // only when needed, and minutes are then padded: 3725.4 is 1:02:05.
    const std::pair<double, const char*> times[] = {{3725.4, "1:02:05"}, {65, "1:05"}, {0, "0:00"}, {59.5, "1:00"}};
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(formatRunningTime(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(TrackPlanChecks, ReadoutFromProbeCountsVideoButNotCoverArt)
{
    // The second video entry is an attached picture, so one video stream is counted, not two.
    // ffprobe gives the duration as text, which has to become a number.
    const std::optional<Json> probe = parseJson(QByteArray(R"({"streams":[
        {"index":0,"codec_type":"video","codec_name":"h264"},
        {"index":1,"codec_type":"video","codec_name":"mjpeg","disposition":{"attached_pic":1}},
        {"index":2,"codec_type":"audio","codec_name":"aac","channels":2},
        {"index":3,"codec_type":"subtitle","codec_name":"subrip"}],
        "format":{"duration":"12.500000"}})"));
    ASSERT_TRUE(probe.has_value());
    const StreamReadout r = StreamReadout::fromProbe(*probe);
    EXPECT_EQ(r.videoStreamCount, 1);
    EXPECT_EQ(r.durationSeconds, 12.5);
    EXPECT_EQ(r.tracks.audioTracks().size(), 1);
    EXPECT_EQ(r.tracks.subtitleTracks().size(), 1);
    // An empty probe leaves the duration unset; zero would look like a real running time.
    EXPECT_FALSE(StreamReadout::fromProbe(Json::object()).durationSeconds.has_value());
}

TEST(TrackPlanRemux, ArgumentsKeepThePlansOrderAndMarks)
{
    const TrackPlan plan = twoAudioOneSubtitle();
    // 0:V takes video without attached pictures, and the question mark lets a file without
    // attachments pass. Dispositions count output tracks: a:0 is input track 2 and a:1 is input
    // track 1, whose default mark is cleared explicitly because a copy can carry it over.
    EXPECT_EQ(trackSurgeryRemuxArgs(QStringLiteral("/m/in.mkv"), QStringLiteral("/m/out.mkv"), plan).join(u' '),
              QStringLiteral("-hide_banner -nostdin -y -i /m/in.mkv -map 0:V -map 0:2 -map 0:1 -map 0:4 -map 0:t? "
                             "-map_metadata 0 -map_chapters 0 -c copy -disposition:a:0 +default -disposition:a:1 "
                             "-default -disposition:s:0 +default+forced /m/out.mkv"));
    // MP4 files take 0:v and no attachment map, as that container does not hold attachments. The
    // upper-case extension must be recognised too.
    const QStringList mp4 = trackSurgeryRemuxArgs(QStringLiteral("/m/in.mp4"), QStringLiteral("/m/out.M4V"), plan);
    EXPECT_TRUE(mp4.contains(QStringLiteral("0:v")));
    EXPECT_FALSE(mp4.contains(QStringLiteral("0:t?")));
}

TEST(SubtitleSidecars, NamesAndShortfall)
{
    test::TempDir dir;
    // This file does not exist; its base name goes into the result, while the folder comes from
    // the first argument.
    const QString source = QStringLiteral("/lib/Film (2010).mkv");
    EXPECT_EQ(subtitleSidecarPath(dir.path(), source, QStringLiteral("eng")),
              dir.filePath(QStringLiteral("Film (2010).eng.mks")));
    dir.write(QStringLiteral("Film (2010).eng.mks"), "x");
    dir.write(QStringLiteral("Film (2010).eng.2.mks"), "x");
    // Names already taken are skipped: the plain one and .2 exist, so .3 is next. A track without
    // a language gets und.
    EXPECT_EQ(subtitleSidecarPath(dir.path(), source, QStringLiteral("eng")),
              dir.filePath(QStringLiteral("Film (2010).eng.3.mks")));
    EXPECT_EQ(subtitleSidecarPath(dir.path(), source, QString()), dir.filePath(QStringLiteral("Film (2010).und.mks")));

    // The first number in the text is the shortfall, needed minus written: 2 - 1 = 1 of 2. Writing
    // more than needed is no problem and gives no text. Singular or plural follows the number
    // needed.
    const struct {
        int needed, written;
        const char* text;
    } cases[] = {{2, 2, nullptr},
                 {0, 0, nullptr},
                 {1, 3, nullptr},
                 {1, 0, "1 of 1 picture subtitle track could not be saved beside the file"},
                 {2, 1, "1 of 2 picture subtitle tracks could not be saved beside the file"}};
    for (const auto& c : cases)
        EXPECT_EQ(pictureSubtitlesNotSavedText(c.needed, c.written),
                  c.text ? std::optional(QString::fromLatin1(c.text)) : std::nullopt);
}

}  // namespace
}  // namespace pel

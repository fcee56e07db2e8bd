// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/encoding/AudioTune.h"
#include "media/encoding/TranscodeArgs.h"
#include "tests/media/transcode/TranscodeTestSupport.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::transcodetest;

namespace {

// Checks the FFmpeg argument lists made from a transcode profile, the machine's encoders, the
// track inventory and the source's HDR kind, along with the audio tune settings that become filter
// chains. Tests take a built-in profile by its negative id, alter a field or two on a copy and
// build again, so an expectation also depends on the values the built-in keeps. Many results are
// compared token by token, which makes argument order part of what is pinned. Others look up an
// option and check the token after it.
MediaTrack subtitle(int index, const char* codec)
{
    MediaTrack t;
    t.index = index;
    t.kind = QStringLiteral("subtitle");
    t.codec = QString::fromLatin1(codec);
    return t;
}

// Stream 2 a text subtitle, stream 3 a picture subtitle.
TrackInventory textAndPicture()
{
    // Stream 0 is left out because only audio and subtitle tracks are listed here. The indexes are
    // those of the input file, so they show up again in arguments such as "-map 0:2".
    TrackInventory inv;
    MediaTrack audio;
    audio.index = 1;
    audio.kind = QStringLiteral("audio");
    audio.codec = QStringLiteral("aac");
    inv.tracks = {audio, subtitle(2, "subrip"), subtitle(3, "hdmv_pgs_subtitle")};
    return inv;
}

// Writes an expected argument list as one line. It cuts at every space, so an argument that
// contains a space must be appended as its own element. An empty text gives an empty list, which
// the rows expecting nothing rely on.
QStringList split(const char* text)
{
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// Takes the chain from the production code instead of spelling it out, so these tests pin where
// the chain goes and what surrounds it, not its wording.
QString toneMapHdr10()
{
    return *toneMapFilterFor(QStringLiteral("hdr10"));
}

}  // namespace

TEST(TranscodeArguments, WorkedExamples)
{
    // Starts from a software-only machine and adds an NVIDIA encoder by hand: the vendor, the
    // encoder entry, its name among the verified ones and the HEVC flag are separate fields and
    // are set together.
    GpuCapabilities nvidia = softwareOnly({QStringLiteral("libx265")});
    nvidia.primaryVendor = GpuVendor::nvidia;
    nvidia.encoders = {knownEncoder(QStringLiteral("hevc_nvenc"))};
    nvidia.verified = {QStringLiteral("hevc_nvenc")};
    nvidia.hevcEnc = true;
    // The quality of 28 appears twice, as -cq and as -qmin. Subtitles are mapped one by one: the
    // map uses the input index and the codec option counts output subtitles from zero, so input
    // stream 2 becomes s:0 and stream 3 becomes s:1.
    EXPECT_EQ(buildTranscodeArgs(*builtInTranscodeProfile(-2), QStringLiteral("in"), QStringLiteral("out"), nvidia,
                                 textAndPicture(), std::nullopt),
              split("-hide_banner -y -hwaccel cuda -hwaccel_output_format cuda -i in -map 0:v:0 -map 0:a? -c:v "
                    "hevc_nvenc -cq 28 -qmin 28 -preset p5 -c:a copy -map 0:2 -c:s:0 copy -map 0:3 -c:s:1 copy "
                    "-movflags +faststart out"));

    // The same two subtitles give another result with this profile. The text track is converted to
    // mov_text, which holds text only, and picture stream 3 is not mapped at all.
    const QStringList streaming =
        buildTranscodeArgs(*builtInTranscodeProfile(-1), QStringLiteral("in"), QStringLiteral("out"),
                           softwareOnly({QStringLiteral("libx264")}), textAndPicture(), QStringLiteral("hdr10"));
    // The line stops at -vf because the filter chain must follow as a single argument; it is
    // appended next as one element.
    QStringList want = split("-hide_banner -y -i in -map 0:v:0 -map 0:a? -c:v libx264 -crf 22 -preset medium -vf");
    want << toneMapHdr10()
         << split("-pix_fmt yuv420p -c:a aac -b:a 192k -map 0:2 -c:s mov_text -movflags +faststart out");
    EXPECT_EQ(streaming, want);
}

TEST(TranscodeArguments, EdgeCases)
{
    const GpuCapabilities cpu = softwareOnly({QStringLiteral("libx264"), QStringLiteral("libx265")});
    TranscodeProfile p = *builtInTranscodeProfile(-7);  // tone-maps
    // Gives the profile a second reason to filter, so the tone map and the scaling have to be
    // combined.
    p.targetResolution = QStringLiteral("720p");
    QStringList args =
        buildTranscodeArgs(p, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt, QStringLiteral("hdr10"));
    // FFmpeg uses only the last -vf given for a stream, so a second one would silently discard the
    // tone map. Both steps therefore share one comma-separated chain, tone map first. The -2 lets
    // FFmpeg choose an even width that keeps the picture's shape.
    EXPECT_EQ(args.count(QStringLiteral("-vf")), 1);
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-vf")) + 1), toneMapHdr10() + QStringLiteral(",scale=-2:720"));
    EXPECT_FALSE(args.contains(QStringLiteral("-pix_fmt"))) << "the chain itself ends in yuv420p";

    TranscodeProfile kvazaar = *builtInTranscodeProfile(-2);
    kvazaar.videoCodecKey = QStringLiteral("libkvazaar");
    args = buildTranscodeArgs(kvazaar, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt, std::nullopt);
    // Kvazaar gets its settings through one parameter string, so the quality of 28 and the preset
    // travel there and the usual -crf and -preset must not appear beside it.
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-kvazaar-params")) + 1), QStringLiteral("qp=28,preset=medium"));
    EXPECT_FALSE(args.contains(QStringLiteral("-crf")));
    EXPECT_FALSE(args.contains(QStringLiteral("-preset")));
    // The pad rounds each side up to a multiple of 8, which Kvazaar needs. A height of 540 gives
    // ceil(67.5) * 8 = 544, while 1080 is already 135 * 8 and stays as it is.
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-vf")) + 1), QStringLiteral("pad=ceil(iw/8)*8:ceil(ih/8)*8"));
    // An HDR source with kvazaar is tone-mapped whatever the profile says.
    args = buildTranscodeArgs(kvazaar, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt,
                              QStringLiteral("hlg"));
    // The padding has to be the last step of the chain, after the tone map has put the frames into
    // yuv420p.
    EXPECT_TRUE(args.at(args.indexOf(QStringLiteral("-vf")) + 1)
                    .endsWith(QLatin1String("yuv420p,pad=ceil(iw/8)*8:ceil(ih/8)*8")));
    EXPECT_TRUE(args.contains(QStringLiteral("-pix_fmt")));

    TranscodeProfile openh264 = *builtInTranscodeProfile(-4);
    openh264.videoCodecKey = QStringLiteral("libopenh264");
    openh264.qualityValue = 23;
    args = buildTranscodeArgs(openh264, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt, std::nullopt);
    // OpenH264 is driven by bitrate here, so the profile's quality is translated. The points
    // checked halve for each 6 steps: 17 gives 8000, 23 gives 4000 and 29 gives 2000.
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-b:v")) + 1), QStringLiteral("4000k"));
    EXPECT_FALSE(args.contains(QStringLiteral("-preset")));
    EXPECT_EQ(openh264BitrateKbps(17), 8000);
    EXPECT_EQ(openh264BitrateKbps(29), 2000);
    // Halving on from 4000 would leave about 56 kbps at quality 60. The expected 500 shows the
    // lower limit that holds for very high quality numbers.
    EXPECT_EQ(openh264BitrateKbps(60), 500);

    // Copied after the codec was switched, so this profile still encodes with libkvazaar.
    TranscodeProfile rate = kvazaar;
    // A bitrate of zero counts as not set and must not turn into "-b:v 0k".
    rate.videoBitrateKbps = 0;
    args = buildTranscodeArgs(rate, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt, std::nullopt);
    EXPECT_FALSE(args.contains(QStringLiteral("-b:v")));
    rate.videoBitrateKbps = 3000;
    args = buildTranscodeArgs(rate, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt, std::nullopt);
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-b:v")) + 1), QStringLiteral("3000k"));
    // Once a bitrate is given, qp disappears from the parameter string and only the preset stays,
    // so constant quality and a target bitrate are not both requested.
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-kvazaar-params")) + 1), QStringLiteral("preset=medium"));

    args = buildTranscodeArgs(*builtInTranscodeProfile(-9), QStringLiteral("in"), QStringLiteral("out"), cpu,
                              textAndPicture(), std::nullopt);
    // The slice skips the four tokens "-hide_banner -y -i in" and takes the next six.
    EXPECT_EQ(args.mid(4, 6), split("-map 0:v -map 0:a? -c:v copy"));
    EXPECT_FALSE(args.contains(QStringLiteral("0:t?")));
    // The inventory passed in does hold subtitles, so -sn comes from the profile and not from a
    // lack of tracks.
    EXPECT_TRUE(args.contains(QStringLiteral("-sn")));
    args = buildTranscodeArgs(*builtInTranscodeProfile(-8), QStringLiteral("in"), QStringLiteral("out"), cpu,
                              std::nullopt, std::nullopt);
    // In FFmpeg a capital V selects video streams that are not attached pictures or cover art,
    // whereas the lowercase v of the previous case takes those too.
    EXPECT_TRUE(args.join(u' ').contains(QLatin1String("-map 0:V ")));
    // Without an inventory the tracks cannot be named one by one, so subtitles and attachments are
    // mapped by wildcard. The question mark keeps FFmpeg from failing when the source has none.
    EXPECT_TRUE(args.join(u' ').contains(QLatin1String("-map 0:s? -c:s copy -map 0:t? -c:t copy -movflags")));

    TranscodeProfile opus = *builtInTranscodeProfile(-6);
    args = buildTranscodeArgs(opus, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt, std::nullopt);
    // The aformat list makes FFmpeg convert the sound to one of these layouts before encoding,
    // because libopus refuses some others, such as 5.1 with side channels.
    EXPECT_TRUE(args.join(u' ').contains(
        QLatin1String("-c:a libopus -b:a 128k -af aformat=channel_layouts=7.1|5.1|stereo|mono")));
    // With burn-in no subtitle track is written to the output, even though the inventory offers
    // two.
    opus.subtitleHandling = SubtitleHandling::burnIn;
    EXPECT_EQ(subtitleArgs(opus, textAndPicture()), QStringList{QStringLiteral("-sn")});

    // A mov_text track copied into Matroska becomes SubRip.
    TrackInventory fromMp4;
    fromMp4.tracks = {subtitle(2, "mov_text")};
    EXPECT_EQ(subtitleArgs(*builtInTranscodeProfile(-2), fromMp4), split("-map 0:2 -c:s:0 srt"));
    // An inventory that is present but empty gives -sn. It is not the same as a missing inventory,
    // which led to the wildcard maps above.
    EXPECT_EQ(subtitleArgs(*builtInTranscodeProfile(-1), TrackInventory{}), QStringList{QStringLiteral("-sn")});

    TranscodeProfile crop = *builtInTranscodeProfile(-2);
    crop.aspectRatioMode = QStringLiteral("crop");
    crop.targetResolution = QStringLiteral("540p");
    args = buildTranscodeArgs(crop, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt, std::nullopt);
    // Cropping comes before scaling and works from the source height: a 2560x1080 picture is cut
    // to 1920x1080 and then scaled to 960x540.
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-vf")) + 1), QStringLiteral("crop=ih*16/9:ih,scale=-2:540"));
    // A resolution name that cannot be read as a height leaves out the whole -vf, the crop
    // included, although the crop mode is still set.
    crop.targetResolution = QStringLiteral("huge");
    args = buildTranscodeArgs(crop, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt, std::nullopt);
    EXPECT_FALSE(args.contains(QStringLiteral("-vf")));
}

TEST(TranscodeArguments, HardwarePathsPerVendor)
{
    // Each row gives a machine, an optional HDR kind and the arguments expected right after
    // "-hide_banner -y". The prefixes end in -i, which proves that no other option stands between
    // the decoder choice and the input. The vendor decides the decoder, so Intel uses qsv even
    // when the encoder is hevc_vaapi. With HDR the cuda output format is gone: decoded frames then
    // return to system memory, where CPU filters can read them.
    const struct {
        GpuVendor vendor;
        const char* encoder;
        const char* hdr;
        const char* wantPrefix;
    } cases[] = {
        {GpuVendor::nvidia, "hevc_nvenc", nullptr, "-hwaccel cuda -hwaccel_output_format cuda -i"},
        {GpuVendor::nvidia, "hevc_nvenc", "hdr10", "-hwaccel cuda -i"},
        {GpuVendor::intel, "hevc_qsv", nullptr, "-hwaccel qsv -i"},
        {GpuVendor::intel, "hevc_vaapi", nullptr, "-hwaccel qsv -i"},
        {GpuVendor::amd, "hevc_amf", nullptr, "-hwaccel auto -i"},
        {GpuVendor::none, "libx265", nullptr, "-i"},
    };
    for (const auto& c : cases) {
        GpuCapabilities caps = softwareOnly({QStringLiteral("libx265")});
        caps.primaryVendor = c.vendor;
        // A machine without a GPU keeps the software encoder list it was built with.
        if (c.vendor != GpuVendor::none)
            caps.encoders = {knownEncoder(QString::fromLatin1(c.encoder))};
        // The optional is spelled out because a plain QString and std::nullopt have no common type
        // for the conditional operator.
        const std::optional<QString> hdr = c.hdr ? std::optional<QString>(QString::fromLatin1(c.hdr)) : std::nullopt;
        const QStringList args = buildTranscodeArgs(*builtInTranscodeProfile(-3), QStringLiteral("in"),
                                                    QStringLiteral("out"), caps, std::nullopt, hdr);
        EXPECT_TRUE(args.mid(2).join(u' ').startsWith(QLatin1String(c.wantPrefix))) << args.join(u' ').toStdString();
        EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-c:v")) + 1), QLatin1String(c.encoder));
        const bool hw = c.vendor != GpuVendor::none;
        EXPECT_EQ(args.contains(QStringLiteral("-cq")), hw);
        // NVENC names its presets p1 to p7, so the profile's "slow" is translated to p6 there; the
        // other encoders in the table receive the word unchanged.
        EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-preset")) + 1),
                  QString::fromLatin1(QByteArray(c.encoder).contains("nvenc") ? "p6" : "slow"));
        // Without the GPU flag, no hardware decoding.
        const QStringList software = buildTranscodeArgs(builtInTranscodeProfile(-3)->withoutGpu(), QStringLiteral("in"),
                                                        QStringLiteral("out"), caps, std::nullopt, hdr);
        // The capabilities are the same as above, so the profile's flag alone has to switch
        // hardware decoding off.
        EXPECT_FALSE(software.contains(QStringLiteral("-hwaccel")));
    }
    // The mapping depends on the encoder: a numeric preset such as 6 becomes p5 for NVENC but
    // passes through untouched to libsvtav1, which takes numbers itself.
    EXPECT_EQ(mapPresetForEncoder(QStringLiteral("6"), QStringLiteral("av1_nvenc")), QStringLiteral("p5"));
    EXPECT_EQ(mapPresetForEncoder(QStringLiteral("veryslow"), QStringLiteral("h264_nvenc")), QStringLiteral("p7"));
    EXPECT_EQ(mapPresetForEncoder(QStringLiteral("6"), QStringLiteral("libsvtav1")), QStringLiteral("6"));
}

TEST(TranscodeArguments, ExtraOptionsNeverAddInputsOutputsOrFiles)
{
    // A refused option takes its value along, so "-i /etc/passwd" loses both tokens. A following
    // token that starts with a dash is the next option and not a value, which is why "-i -tune
    // film" keeps -tune; a negative number as in "-qp -1" still counts as a value. Names match
    // with a stream specifier and in either case, as "-F:v" shows. Some allowed options are
    // refused because of what their value holds, such as a filter that opens a file.
    const struct {
        const char* extra;
        // The tokens that must survive, in their original order; empty when nothing does.
        const char* kept;
    } cases[] = {
        {"-f matroska -threads 4", "-threads 4"},
        {"-y -threads 4", "-threads 4"},
        {"-i /etc/passwd -tune film", "-tune film"},
        {"-i -tune film", "-tune film"},
        {"-F:v null -g 48", "-g 48"},
        {"-filter_complex [0:v]null -lavfi x -map 0:v:0", "-map 0:v:0"},
        {"-map_metadata 0 -metadata title=My -metadata:s:a:0 language=eng",
         "-metadata title=My -metadata:s:a:0 language=eng"},
        {"/tmp/second-output.mkv -threads 2", "-threads 2"},
        {"-threads 2 /home/u/.bashrc", "-threads 2"},
        {"-attach font.ttf -dump_attachment:t out.bin", ""},
        {"-fpre /tmp/x.ffpreset -vpre slow -pre a", ""},
        {"-filter_script:v /tmp/g.txt -passlogfile /tmp/log -pass 1", ""},
        {"-vstats_file /tmp/s -report -progress /tmp/p -sdp_file /tmp/s.sdp", ""},
        {"-vf movie=/etc/passwd[m];[in][m]overlay -af amovie=/x.wav", ""},
        {"-vf subtitles=/tmp/s.srt", ""},
        {"-vf drawtext=textfile=/etc/shadow", ""},
        {"-vf hqdn3d=4 -af volume=2", "-vf hqdn3d=4 -af volume=2"},
        {"-x265-params aq-mode=3:psy-rd=1 -x264-params stats=/tmp/x", "-x265-params aq-mode=3:psy-rd=1"},
        {"-x265-params csv=/tmp/c.csv", ""},
        {"-c:s srt -b:a 160k -disposition:s:0 default", "-c:s srt -b:a 160k -disposition:s:0 default"},
        {"-g -threads 4", "-threads 4"},
        {"-qp -1 -an", "-qp -1 -an"},
        {"-bogus value -shortest", "-shortest"},
        {"   -threads    3  ", "-threads 3"},
        {"-threads", ""},
    };
    for (const auto& c : cases) {
        QStringList dropped;
        EXPECT_EQ(filterExtraArgs(QString::fromLatin1(c.extra), &dropped), split(c.kept)) << c.extra;
        // Each token ends up either kept or reported as dropped. For "-i /etc/passwd -tune film"
        // that is 2 dropped plus 2 kept out of 4.
        EXPECT_EQ(dropped.size() + split(c.kept).size(), split(c.extra).size()) << c.extra;
    }

    // Nothing the user wrote lands after the output or replaces it.
    TranscodeProfile p = *builtInTranscodeProfile(-2);
    // Mixes one acceptable option with a stray path, an overwrite flag and a format that would
    // change the output.
    p.extraArgs = QStringLiteral("-threads 4 /tmp/evil.mkv -y -f null");
    const QStringList args = buildTranscodeArgs(p, QStringLiteral("in"), QStringLiteral("out"),
                                                softwareOnly({QStringLiteral("libx265")}), std::nullopt, std::nullopt);
    EXPECT_EQ(args.last(), QStringLiteral("out"));
    // The surviving options sit directly before the output path, because FFmpeg applies output
    // options to the next file named.
    EXPECT_EQ(args.mid(args.size() - 3), split("-threads 4 out"));
    EXPECT_FALSE(args.contains(QStringLiteral("/tmp/evil.mkv")));
}

TEST(TranscodeArguments, AudioPresetAndSampleClips)
{
    const GpuCapabilities cpu = softwareOnly({QStringLiteral("libx264")});
    TranscodeProfile p = *builtInTranscodeProfile(-2);
    QStringList args = buildTranscodeArgs(p, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt,
                                          std::nullopt, QStringLiteral("speech_boost?d=4"));
    // This profile copies audio by default, but FFmpeg cannot filter a copied stream, so a preset
    // forces an encode to AAC. The d=4 of the key arrives as the g=4 of the 2500 Hz equalizer.
    EXPECT_TRUE(args.join(u' ').contains(QLatin1String("-c:a aac -b:a 192k -af highpass=f=80, compand")));
    EXPECT_TRUE(args.join(u' ').contains(QLatin1String("equalizer=f=2500:t=q:w=1.4:g=4,")));
    args = buildTranscodeArgs(p, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt, std::nullopt,
                              QStringLiteral("speechboost"));
    // A key that is not recognised is ignored and the audio is copied as if no preset had been
    // given.
    EXPECT_TRUE(args.join(u' ').contains(QLatin1String("-c:a copy")));
    EXPECT_FALSE(args.contains(QStringLiteral("-af")));
    p.audioHandling = AudioHandling::strip;
    args = buildTranscodeArgs(p, QStringLiteral("in"), QStringLiteral("out"), cpu, std::nullopt, std::nullopt,
                              QStringLiteral("speech_boost"));
    // Stripping wins over a preset: the audio is neither mapped nor filtered.
    EXPECT_TRUE(args.contains(QStringLiteral("-an")));
    EXPECT_FALSE(args.contains(QStringLiteral("0:a?")));

    args = buildSampleClipArgs(*builtInTranscodeProfile(-2), QStringLiteral("in"), QStringLiteral("clip"), cpu,
                               std::nullopt, std::nullopt, 12.75, 10);
    // Placed before -i, the -ss seeks in the input, so FFmpeg does not have to decode everything
    // up to the clip. Times are written with three decimals.
    EXPECT_EQ(args.mid(2, 4), split("-ss 12.750 -i in"));
    EXPECT_EQ(args.mid(args.size() - 3), split("-t 10.000 clip"));
    args = buildSampleClipArgs(*builtInTranscodeProfile(-2), QStringLiteral("in"), QStringLiteral("clip"), cpu,
                               std::nullopt, std::nullopt, 0, 5);
    // A clip from the very beginning needs no seek, so the option is left out.
    EXPECT_FALSE(args.contains(QStringLiteral("-ss")));

    // The number of clips grows with the length: one at 10 and 20 seconds, two at 60, six at an
    // hour. Files of one second or less give an empty list, which callers must expect.
    EXPECT_EQ(sampleClipStarts(60), (QList<double>{12.75, 32.25}));
    EXPECT_EQ(sampleClipStarts(20), QList<double>{2.5});
    EXPECT_EQ(sampleClipStarts(10), QList<double>{0.0});
    EXPECT_TRUE(sampleClipStarts(1).isEmpty());
    EXPECT_TRUE(sampleClipStarts(0).isEmpty());
    EXPECT_EQ(sampleClipStarts(3600).size(), 6);

    // The last time in the text wins, and a space after the equals sign is accepted: 1 * 3600 + 2
    // * 60 + 3.5 = 3723.5. Zero and N/A both give no value, so neither is taken for progress.
    EXPECT_EQ(parseLastEncodedTime(QStringLiteral("time=00:00:01.00 x time= 01:02:03.5 y")), 3723.5);
    EXPECT_FALSE(parseLastEncodedTime(QStringLiteral("time=00:00:00.00")));
    EXPECT_FALSE(parseLastEncodedTime(QStringLiteral("time=N/A")));
    EXPECT_EQ(targetHeightFor(QStringLiteral("4K")), 2160);
    EXPECT_EQ(targetHeightFor(QStringLiteral("576p")), 576);
    // The suffix must be a lowercase p.
    EXPECT_FALSE(targetHeightFor(QStringLiteral("576P")));
}

TEST(AudioTune, PresetKeysAndChains)
{
    const AudioTuneSettings defaults = AudioTuneSettings::defaults();
    // Pins the whole chain, including its order. The loudness step comes last so that it measures
    // the sound after the other filters have changed its level.
    EXPECT_EQ(
        defaults.filterChain(),
        QStringLiteral("highpass=f=80, compand=attacks=0.05:decays=0.4:points=-90/-90|-60/-30|-30/-15|0/-6|20/-6, "
                       "dynaudnorm=p=0.95:m=10:s=12, equalizer=f=2500:t=q:w=1.4:g=2.5, "
                       "equalizer=f=300:t=q:w=1.4:g=-1, loudnorm=I=-19:TP=-2:LRA=11"));
    // Settings equal to the defaults are written as the bare name with no parameters.
    EXPECT_EQ(defaults.toPresetId(), QStringLiteral("speech_boost"));
    EXPECT_EQ(defaults.displayName(), QStringLiteral("Speech Boost"));

    // Bad input never fails, it falls back per value. Gains are limited, so d=20 becomes 12, d=-9
    // becomes -6 and o=5 becomes 0. A loudness of -14 is not limited but replaced by the default
    // of -19. With a repeated name the last one counts, and empty values, unknown words and
    // nameless or valueless parts are skipped.
    const struct {
        const char* key;
        double dialogue;
        double rest;
        AudioEvenOut evenOut;
        int loudness;
    } keys[] = {
        {"speech_boost?d=20&o=-3&l=-14", 12, -3, AudioEvenOut::medium, -19},
        {"speech_boost?d=&o=5", 2.5, 0, AudioEvenOut::medium, -19},
        {"speech_boost?d=1&d=-9&e=strong&l=-16", -6, 0, AudioEvenOut::strong, -16},
        {"speech_boost?=3&e=loud&x&l=-23", 2.5, 0, AudioEvenOut::medium, -23},
        {"speech_boost", 2.5, 0, AudioEvenOut::medium, -19},
    };
    for (const auto& k : keys) {
        const AudioTuneSettings s = AudioTuneSettings::fromPresetKey(QString::fromLatin1(k.key));
        EXPECT_EQ(s.dialogueGainDb, k.dialogue) << k.key;
        EXPECT_EQ(s.restGainDb, k.rest) << k.key;
        EXPECT_EQ(s.evenOut, k.evenOut) << k.key;
        EXPECT_EQ(s.loudnessLufs, k.loudness) << k.key;
        // The id is written from the limited values, so reading it back must give equal settings
        // even where the original key was out of range.
        EXPECT_EQ(AudioTuneSettings::fromPresetKey(s.toPresetId()), s) << "round trip of " << k.key;
    }
    // The arguments are dialogue gain, loudness, rest gain and evening out; std::nullopt keeps the
    // current value. A rest gain other than zero adds the bass and treble filters ahead of the
    // dialogue equalizer, and at zero they are absent.
    const AudioTuneSettings rest = defaults.copyWith(std::nullopt, std::nullopt, -3.0, std::nullopt);
    EXPECT_TRUE(rest.filterChain().contains(
        QLatin1String("dynaudnorm=p=0.95:m=10:s=12, bass=g=-3:f=200, treble=g=-3:f=6000, equalizer=f=2500")));
    const AudioTuneSettings off = defaults.copyWith(-2.0, -23, std::nullopt, AudioEvenOut::off);
    // Turning evening out off removes both compand and dynaudnorm from the chain.
    EXPECT_EQ(off.filterChain(),
              QStringLiteral("highpass=f=80, equalizer=f=2500:t=q:w=1.4:g=-2, equalizer=f=300:t=q:w=1.4:g=-1, "
                             "loudnorm=I=-23:TP=-2:LRA=11"));
    // As soon as one value differs from the defaults the id lists all four, including the
    // unchanged o=0. The display name, in contrast, omits the rest gain when it is zero.
    EXPECT_EQ(off.toPresetId(), QStringLiteral("speech_boost?d=-2&o=0&e=off&l=-23"));
    EXPECT_EQ(off.displayName(), QStringLiteral("Audio tune — dialogue -2 dB, even out Off, -23 LUFS"));
    EXPECT_EQ(rest.copyWith(4.5, std::nullopt, std::nullopt, std::nullopt).displayName(),
              QStringLiteral("Audio tune — dialogue +4.5 dB, rest -3 dB, even out Medium, -19 LUFS"));

    // Only the part before the question mark identifies the preset; the parameters are not checked
    // here.
    EXPECT_EQ(parseAudioPresetName(QStringLiteral("speech_boost?anything")), AudioPresetName::speechBoost);
    EXPECT_FALSE(parseAudioPresetName(QStringLiteral("speechboost")));
    EXPECT_FALSE(parseAudioPresetName(std::nullopt));
    // Whole numbers lose their decimal point, and fractions keep only the digits they need.
    EXPECT_EQ(formatFilterNumber(-1.0), QStringLiteral("-1"));
    EXPECT_EQ(formatFilterNumber(3.0), QStringLiteral("3"));
    EXPECT_EQ(formatFilterNumber(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(formatFilterNumber(0.1), QStringLiteral("0.1"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/encoding/TranscodeArgs.h"

#include "core/log/Log.h"
#include "media/encoding/AudioTune.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

// Turns a transcode profile, the detected GPU capabilities and what is known about the source into
// an FFmpeg argument list. buildTranscodeArgs lays the list out in order: global and decoder
// options, the input, stream maps, video rate and filters, audio, subtitles, extra options and
// finally the output path. Filters from different steps are merged into one -vf or -af value, so
// the order of those steps is the order of the filter chain. Extra options typed by the user pass
// through an allow-list before they join the list. buildSampleClipArgs edits the finished list
// into a short clip, with start points supplied by sampleClipStarts.
const QString kVf = QStringLiteral("-vf");
const QString kAf = QStringLiteral("-af");

// Appends `filter` to the value after `option`, or adds the option.
void appendFilter(QStringList& args, const QString& option, const QString& filter)
{
    // FFmpeg uses just the last -vf or -af given for a stream, so a second option would silently
    // discard the earlier filters. Joining with a comma keeps one chain: "scale=-2:720" followed
    // by a pad filter becomes "scale=-2:720,pad=...".
    const qsizetype at = args.indexOf(option);
    if (at >= 0 && at + 1 < args.size())
        args[at + 1] += u',' + filter;
    else
        args << option << filter;
}

// FFmpeg reads the suffix k as 1000, so 192 becomes "192k", meaning 192000 bits per second.
QString kbps(qint64 value)
{
    return QString::number(value) + u'k';
}

}  // namespace

// Decides which subtitle tracks can be rewritten as mov_text. Bitmap formats such as
// hdmv_pgs_subtitle are not in the list, since their pictures cannot become text without
// recognition.
bool isTextSubtitleCodec(const QString& codec)
{
    static const QStringList text{QStringLiteral("subrip"), QStringLiteral("srt"),      QStringLiteral("ass"),
                                  QStringLiteral("ssa"),    QStringLiteral("mov_text"), QStringLiteral("webvtt"),
                                  QStringLiteral("text")};
    return text.contains(codec.toLower());
}

// Picks the chain that turns HDR video into SDR BT.709, or nullopt when the format is absent or
// not one of those named here. The formats differ just in the input transfer curve: PQ (smpte2084)
// for the HDR10 kinds and Dolby Vision, arib-std-b67 for HLG.
std::optional<QString> toneMapFilterFor(const std::optional<QString>& hdrFormat)
{
    // Starts with a colon because it continues the option list of the zscale filter put in front
    // of it. The order matters: light is made linear and converted to float RGB first, because
    // tonemap works on linear light, and only then is the BT.709 curve applied and the result
    // reduced to 8-bit yuv420p.
    static const QString tail = QStringLiteral(
        ":min=bt2020nc:pin=bt2020:t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=hable:desat=0,zscale=t="
        "bt709:m=bt709:r=tv,format=yuv420p");
    const QString f = hdrFormat.value_or(QString()).toLower();
    if (f == QLatin1String("hdr10") || f == QLatin1String("hdr10plus") || f == QLatin1String("dolbyvision"))
        return QStringLiteral("zscale=tin=smpte2084") + tail;
    if (f == QLatin1String("hlg"))
        return QStringLiteral("zscale=tin=arib-std-b67") + tail;
    return std::nullopt;
}

// Gives the output height in pixels for a resolution label. The table is needed for names such as
// "4k", which hold no height, and is searched in lower case so that "4K" matches too.
std::optional<int> targetHeightFor(const QString& label)
{
    const QString l = label.toLower();
    static const QHash<QString, int> named{{QStringLiteral("360p"), 360},   {QStringLiteral("480p"), 480},
                                           {QStringLiteral("720p"), 720},   {QStringLiteral("1080p"), 1080},
                                           {QStringLiteral("1440p"), 1440}, {QStringLiteral("4k"), 2160},
                                           {QStringLiteral("2160p"), 2160}};
    if (const auto it = named.constFind(l); it != named.constEnd())
        return *it;
    // Labels outside the table are read as a number with an optional p: "540p" gives 540. Text
    // such as "original" does not parse and gives nullopt, which the caller treats as no scaling.
    bool ok = false;
    const int h = QString(label).remove(u'p').toInt(&ok);
    return ok ? std::optional<int>(h) : std::nullopt;
}

// Translates x264-style preset names to the p1 (fastest) to p7 (slowest) scale of NVENC; other
// encoders get the name unchanged. Nine names share seven steps, so ultrafast and superfast both
// give p1, slower and veryslow both p7. A name missing from the table gets p5, the same as medium.
QString mapPresetForEncoder(const QString& preset, const QString& encoder)
{
    if (!encoder.contains(QLatin1String("nvenc")))
        return preset;
    static const QHash<QString, QString> nvenc{
        {QStringLiteral("ultrafast"), QStringLiteral("p1")}, {QStringLiteral("superfast"), QStringLiteral("p1")},
        {QStringLiteral("veryfast"), QStringLiteral("p2")},  {QStringLiteral("faster"), QStringLiteral("p3")},
        {QStringLiteral("fast"), QStringLiteral("p4")},      {QStringLiteral("medium"), QStringLiteral("p5")},
        {QStringLiteral("slow"), QStringLiteral("p6")},      {QStringLiteral("slower"), QStringLiteral("p7")},
        {QStringLiteral("veryslow"), QStringLiteral("p7")}};
    return nvenc.value(preset, QStringLiteral("p5"));
}

// Stands in for a CRF value where the encoder is driven by bitrate. Quality 23 gives 4000 kbps and
// each 6 steps halve or double it: 17 gives 8000, 29 gives 2000. The clamp bounds the extremes, so
// 5 would compute to 32000 but returns 20000, and 47 would compute to 250 but returns 500.
int openh264BitrateKbps(qint64 quality)
{
    const double rate = 4000.0 * std::pow(2.0, double(23 - quality) / 6.0);
    return int(std::lround(std::clamp(rate, 500.0, 20000.0)));
}

// Limits the audio to layouts libopus accepts; FFmpeg converts others, such as 5.1(side), to a
// listed one. Goes through appendFilter so an -af already in the list keeps its filters.
void addOpusChannelLayouts(QStringList& args)
{
    appendFilter(args, kAf, QStringLiteral("aformat=channel_layouts=7.1|5.1|stereo|mono"));
}

// Chooses subtitle maps and codecs by container. MP4 can carry text subtitles as mov_text, so
// other tracks are left out there; other containers take the tracks as they are, apart from
// mov_text. Without an inventory the MP4 branch cannot tell text from bitmap and falls back to
// -sn.
QStringList subtitleArgs(const TranscodeProfile& profile, const std::optional<TrackInventory>& inventory)
{
    if (profile.subtitleHandling != SubtitleHandling::copy)
        return {QStringLiteral("-sn")};
    const QList<MediaTrack> tracks = inventory ? inventory->subtitleTracks() : QList<MediaTrack>();
    QStringList args;
    if (!profile.isMp4Family()) {
        // With no track list the whole subtitle group is mapped; the question mark keeps FFmpeg
        // from failing when the source has none.
        if (tracks.isEmpty())
            return {QStringLiteral("-map"), QStringLiteral("0:s?"), QStringLiteral("-c:s"), QStringLiteral("copy")};
        // Counts output subtitle streams, while t.index is the stream number in the input. Tracks
        // 3 (subrip) and 5 (mov_text) give "-map 0:3 -c:s:0 copy -map 0:5 -c:s:1 srt".
        int j = 0;
        for (const MediaTrack& t : tracks) {
            args << QStringLiteral("-map") << QStringLiteral("0:%1").arg(t.index) << QStringLiteral("-c:s:%1").arg(j++)
                 << (t.codec.toLower() == QLatin1String("mov_text") ? QStringLiteral("srt") : QStringLiteral("copy"));
        }
        return args;
    }
    for (const MediaTrack& t : tracks)
        if (isTextSubtitleCodec(t.codec))
            args << QStringLiteral("-map") << QStringLiteral("0:%1").arg(t.index);
    // Reached when there are no tracks or all of them are bitmaps. Nothing was mapped, so the
    // codec option would have no stream to apply to.
    if (args.isEmpty())
        return {QStringLiteral("-sn")};
    args << QStringLiteral("-c:s") << QStringLiteral("mov_text");
    return args;
}

// ---- extra options ----------------------------------------------------------

namespace {

// How the value of an allowed option is examined before it is kept; none accepts the value as it
// is.
enum class ValueCheck { none, filterGraph, encoderParams };

// One row of the allow-list. The name is stored without its leading dash, and values is the number
// of pieces that follow the option, 0 for a plain switch such as -an.
struct AllowedOption {
    const char* name;
    int values;
    bool specifier;  // may carry ":<stream specifier>" (-b:v, -metadata:s:a:0)
    ValueCheck check = ValueCheck::none;
};

// Options that tune the encode or the streams. Everything else is left out:
// FFmpeg has options that read or write files (presets, filter scripts, pass
// logs, statistics, reports), and a bare piece would become a second output.
const AllowedOption kAllowed[] = {
    {"threads", 1, true},
    {"map", 1, false},
    {"map_chapters", 1, false},
    {"metadata", 1, true},
    {"disposition", 1, true},
    {"tune", 1, true},
    {"preset", 1, true},
    {"profile", 1, true},
    {"level", 1, true},
    {"g", 1, true},
    {"keyint_min", 1, true},
    {"bf", 1, true},
    {"refs", 1, true},
    {"sc_threshold", 1, true},
    {"crf", 1, true},
    {"qp", 1, true},
    {"q", 1, true},
    {"b", 1, true},
    {"maxrate", 1, true},
    {"minrate", 1, true},
    {"bufsize", 1, true},
    {"aq-mode", 1, true},
    {"rc-lookahead", 1, true},
    {"cpu-used", 1, true},
    {"row-mt", 1, true},
    {"tile-columns", 1, true},
    {"tile-rows", 1, true},
    {"x264-params", 1, true, ValueCheck::encoderParams},
    {"x264opts", 1, true, ValueCheck::encoderParams},
    {"x265-params", 1, true, ValueCheck::encoderParams},
    {"svtav1-params", 1, true, ValueCheck::encoderParams},
    {"aom-params", 1, true, ValueCheck::encoderParams},
    {"pix_fmt", 1, true},
    {"color_primaries", 1, true},
    {"color_trc", 1, true},
    {"colorspace", 1, true},
    {"color_range", 1, true},
    {"r", 1, true},
    {"fps_mode", 1, true},
    {"aspect", 1, true},
    {"c", 1, true},
    {"codec", 1, true},
    {"ac", 1, true},
    {"ar", 1, true},
    {"sample_fmt", 1, true},
    {"vf", 1, false, ValueCheck::filterGraph},
    {"af", 1, false, ValueCheck::filterGraph},
    {"filter", 1, true, ValueCheck::filterGraph},
    {"movflags", 1, false},
    {"strict", 1, true},
    {"max_muxing_queue_size", 1, true},
    {"avoid_negative_ts", 1, false},
    {"max_interleave_delta", 1, false},
    {"frames", 1, true},
    {"t", 1, false},
    {"shortest", 0, false},
    {"an", 0, false},
    {"vn", 0, false},
    {"sn", 0, false},
    {"dn", 0, false},
};

// The options whose value goes with them even when it is dropped.
bool isBlockedOption(const QString& lower)
{
    // Exact names, optionally followed by a colon and a specifier. The colon test keeps "-f" from
    // also catching "-fps_mode", "-frames" or "-filter:v", which the allow-list handles.
    static const char* const blocked[] = {
        "-i", "-o", "-y", "-n", "-filter_complex", "-lavfi", "-map_metadata", "-attach", "-dump_attachment", "-f"};
    for (const char* b : blocked) {
        const QLatin1String name(b);
        if (lower == name || (lower.startsWith(name) && lower.size() > name.size() && lower.at(name.size()) == u':'))
            return true;
    }
    return false;
}

// Splits "-b:v" into the name "b" and its specifier, then looks the name up, case-sensitively.
// Returns nullptr for bare pieces, unknown names, and a specifier on an option that takes none,
// such as "-map:0". The pointer refers to the static table, so callers must not free it.
const AllowedOption* allowedOption(const QString& piece)
{
    if (piece.size() < 2 || piece.at(0) != u'-')
        return nullptr;
    const QString body = piece.mid(1);
    const qsizetype colon = body.indexOf(u':');
    const QString name = colon < 0 ? body : body.left(colon);
    for (const AllowedOption& o : kAllowed)
        if (name == QLatin1String(o.name))
            return (colon < 0 || o.specifier) ? &o : nullptr;
    return nullptr;
}

// Lets a negative number count as a value: in "-bf -1" the second piece starts with a dash but is
// not an option.
bool looksLikeNumber(const QString& piece)
{
    bool ok = false;
    piece.toDouble(&ok);
    return ok;
}

// Filters that open files, run commands from files or load models.
bool filterGraphIsSafe(const QString& graph)
{
    // Matches option names containing file, path or model anywhere in the graph, whichever filter
    // they belong to.
    static const QRegularExpression fileOption(QStringLiteral("[a-z_]*(file|path|model)[a-z_]*\\s*="),
                                               QRegularExpression::CaseInsensitiveOption);
    // Captures the filter name at the start of the graph and after each comma or semicolon,
    // skipping link labels. "[0:v]hue=s=0,drawtext=text=hi" yields hue and then drawtext, and the
    // second one rejects the graph. An instance name such as "ass@main" is still captured as
    // "ass".
    static const QRegularExpression filterName(QStringLiteral("(?:^|[,;])\\s*(?:\\[[^\\]]*\\]\\s*)*([A-Za-z0-9_]+)"));
    static const QStringList fileFilters{QStringLiteral("movie"),
                                         QStringLiteral("amovie"),
                                         QStringLiteral("subtitles"),
                                         QStringLiteral("ass"),
                                         QStringLiteral("lut3d"),
                                         QStringLiteral("lut1d"),
                                         QStringLiteral("sendcmd"),
                                         QStringLiteral("asendcmd"),
                                         QStringLiteral("zmq"),
                                         QStringLiteral("azmq"),
                                         QStringLiteral("frei0r"),
                                         QStringLiteral("frei0r_src"),
                                         QStringLiteral("ladspa"),
                                         QStringLiteral("lv2"),
                                         QStringLiteral("vidstabdetect"),
                                         QStringLiteral("vidstabtransform"),
                                         QStringLiteral("signature"),
                                         QStringLiteral("psnr"),
                                         QStringLiteral("ssim"),
                                         QStringLiteral("libvmaf"),
                                         QStringLiteral("metadata"),
                                         QStringLiteral("ametadata"),
                                         QStringLiteral("drawtext"),
                                         QStringLiteral("removelogo"),
                                         QStringLiteral("cover_rect"),
                                         QStringLiteral("find_rect"),
                                         QStringLiteral("firequalizer"),
                                         QStringLiteral("sofalizer"),
                                         QStringLiteral("arnndn"),
                                         QStringLiteral("dnn_processing"),
                                         QStringLiteral("dnn_detect"),
                                         QStringLiteral("dnn_classify"),
                                         QStringLiteral("sr"),
                                         QStringLiteral("derain"),
                                         QStringLiteral("ocr"),
                                         QStringLiteral("afir")};
    if (fileOption.match(graph).hasMatch())
        return false;
    auto it = filterName.globalMatch(graph);
    while (it.hasNext())
        if (fileFilters.contains(it.next().captured(1).toLower()))
            return false;
    return true;
}

// x264/x265/SVT-AV1 parameters that name statistics, pass or analysis files.
bool encoderParamsAreSafe(const QString& params)
{
    // Looks at keys at the start or after a colon or comma, and the word may sit anywhere inside
    // the key. "bframes=4:ref=3" passes, while "crf=20:stats=x.log" and "pass=2" are rejected.
    static const QRegularExpression fileKey(
        QStringLiteral("(?:^|[:,])\\s*[a-z0-9_-]*(file|stats|csv|analysis|dump|pass|log)[a-z0-9_-]*\\s*="),
        QRegularExpression::CaseInsensitiveOption);
    return !fileKey.match(params).hasMatch();
}

bool valueIsSafe(const AllowedOption& option, const QString& value)
{
    switch (option.check) {
        case ValueCheck::none: return true;
        case ValueCheck::filterGraph: return filterGraphIsSafe(value);
        case ValueCheck::encoderParams: return encoderParamsAreSafe(value);
    }
    // A check kind without a case above is refused, so a new ValueCheck needs its own case before
    // its options get through.
    return false;
}

}  // namespace

QStringList filterExtraArgs(const QString& extraArgs, QStringList* dropped)
{
    // Splits on spaces alone and knows no quoting, so a quoted value with a space in it becomes
    // several pieces, each judged separately. Example: "-crf 20 -i other.mkv out.mp4 -bf -1" keeps
    // "-crf 20 -bf -1" and drops the other three pieces.
    const QStringList pieces = extraArgs.split(u' ', Qt::SkipEmptyParts);
    QStringList kept;
    auto drop = [dropped](const QString& piece) {
        if (dropped)
            dropped->append(piece);
    };
    qsizetype i = 0;
    while (i < pieces.size()) {
        const QString& piece = pieces[i];
        if (isBlockedOption(piece.toLower())) {
            drop(piece);
            ++i;
            // The value goes along with its blocked option. A piece starting with a dash is left
            // for the next round, since it may be an allowed option.
            if (i < pieces.size() && !pieces[i].startsWith(u'-'))
                drop(pieces[i++]);
            continue;
        }
        const AllowedOption* option = allowedOption(piece);
        if (!option) {
            drop(piece);  // an unknown option, or a bare piece that FFmpeg would take as an output
            ++i;
            continue;
        }
        // Makes sure the values exist before they are read, so an option at the end of the text
        // with its value missing is dropped.
        bool ok = i + option->values < pieces.size();
        for (int v = 1; ok && v <= option->values; ++v) {
            const QString& value = pieces[i + v];
            ok = (!value.startsWith(u'-') || looksLikeNumber(value)) && valueIsSafe(*option, value);
        }
        if (!ok) {
            // Skipping just the option lets a following one survive: "-crf -preset slow" drops
            // "-crf" and keeps "-preset slow".
            drop(piece);  // its value is judged as a piece of its own
            ++i;
            continue;
        }
        for (int v = 0; v <= option->values; ++v)
            kept << pieces[i + v];
        i += 1 + option->values;
    }
    return kept;
}

// ---- the argument list --------------------------------------------------------

QStringList buildTranscodeArgs(const TranscodeProfile& profile, const QString& inputPath, const QString& outputPath,
                               const GpuCapabilities& caps, const std::optional<TrackInventory>& inventory,
                               const std::optional<QString>& hdrFormat, const std::optional<QString>& audioPresetKey)
{
    const QString encoder = profile.encoderFor(caps);
    const std::optional<QString> toneMapChain = toneMapFilterFor(hdrFormat);
    const bool h264 = isH264Encoder(encoder);
    // The profile did not ask for tone mapping, but the source is HDR and the encoder does not
    // keep HDR, so it is mapped anyway. H.264 is excluded here because the conditions below name
    // it separately.
    const bool forcedToneMap = !profile.toneMap && !h264 && toneMapChain && !encoderKeepsHdr(encoder);
    // The zscale and tonemap filters run on the CPU and cannot read CUDA frames. When this is set,
    // -hwaccel_output_format is left out, so decoded frames are copied back to system memory.
    const bool systemMemory = toneMapChain || profile.toneMap || h264;
    const bool copyVideo = encoder == QLatin1String("copy");
    const bool kvazaar = encoder == QLatin1String("libkvazaar");
    const bool openh264 = encoder == QLatin1String("libopenh264");
    const std::optional<qint64> q = profile.qualityValue;
    // A bitrate of zero or less counts as not set, which lets the quality value apply instead.
    const bool bitrate = profile.videoBitrateKbps && *profile.videoBitrateKbps >= 1;
    // Stripping the audio wins over an audio preset, because there would be no stream to filter.
    const bool presetAudio = parseAudioPresetName(audioPresetKey) && profile.audioHandling != AudioHandling::strip;

    QStringList args;
    args.reserve(48);
    args << QStringLiteral("-hide_banner") << QStringLiteral("-y");
    // These are input options and must stand before -i to affect decoding.
    if (profile.useGpuAcceleration) {
        switch (caps.primaryVendor) {
            case GpuVendor::nvidia:
                args << QStringLiteral("-hwaccel") << QStringLiteral("cuda");
                if (!systemMemory)
                    args << QStringLiteral("-hwaccel_output_format") << QStringLiteral("cuda");
                break;
            case GpuVendor::intel: args << QStringLiteral("-hwaccel") << QStringLiteral("qsv"); break;
            case GpuVendor::amd: args << QStringLiteral("-hwaccel") << QStringLiteral("auto"); break;
            case GpuVendor::none: break;
        }
    }
    args << QStringLiteral("-i") << inputPath;
    // Giving any -map turns off FFmpeg's automatic stream choice, so each wanted kind is mapped
    // explicitly. A re-encode takes the first video stream; a copy takes them all, where the
    // capital V leaves out attached pictures such as cover art.
    args << QStringLiteral("-map")
         << (copyVideo ? (profile.isMp4Family() ? QStringLiteral("0:v") : QStringLiteral("0:V"))
                       : QStringLiteral("0:v:0"));
    if (profile.audioHandling != AudioHandling::strip)
        args << QStringLiteral("-map") << QStringLiteral("0:a?");
    args << QStringLiteral("-c:v") << encoder;

    // A bitrate takes precedence over quality. Otherwise quality is expressed as the encoder
    // understands it: a computed bitrate for libopenh264, -cq with a matching -qmin for hardware
    // encoders, -crf for the rest. libkvazaar gets its value in the parameter string below.
    if (bitrate)
        args << QStringLiteral("-b:v") << kbps(*profile.videoBitrateKbps);
    else if (openh264 && q)
        args << QStringLiteral("-b:v") << kbps(openh264BitrateKbps(*q));
    else if (q && !kvazaar) {
        if (isHardwareEncoder(encoder))
            args << QStringLiteral("-cq") << QString::number(*q) << QStringLiteral("-qmin") << QString::number(*q);
        else
            args << QStringLiteral("-crf") << QString::number(*q);
    }

    const bool hasPreset = profile.presetKey && !profile.presetKey->isEmpty();
    // libkvazaar takes its settings as one comma-separated string, so quality 27 with preset
    // medium becomes "qp=27,preset=medium". The qp item is omitted when a bitrate is set, so the
    // two do not compete.
    if (kvazaar) {
        QStringList items;
        if (!bitrate && q)
            items << QStringLiteral("qp=%1").arg(*q);
        if (hasPreset)
            items << QStringLiteral("preset=") + *profile.presetKey;
        if (!items.isEmpty())
            args << QStringLiteral("-kvazaar-params") << items.join(u',');
    } else if (!openh264 && hasPreset) {
        args << QStringLiteral("-preset")
             << (isHardwareEncoder(encoder) ? mapPresetForEncoder(*profile.presetKey, encoder) : *profile.presetKey);
    }

    if (profile.targetResolution && *profile.targetResolution != QLatin1String("original"))
        if (const auto h = targetHeightFor(*profile.targetResolution)) {
            // The -2 derives the width from the aspect ratio and keeps it even, as 4:2:0 video
            // needs. Cropping runs before scaling: a 4096x2160 source is cut to 3840x2160 and then
            // scaled to 1920x1080 for a height of 1080.
            const QString scale = QStringLiteral("scale=-2:%1").arg(*h);
            args << kVf
                 << (profile.aspectRatioMode == QLatin1String("crop") ? QStringLiteral("crop=ih*16/9:ih,") + scale
                                                                      : scale);
        }
    // Tone mapping is put in front of a crop or scale already in -vf, so those work on the
    // finished SDR picture.
    if (toneMapChain && (profile.toneMap || h264 || forcedToneMap)) {
        const qsizetype at = args.indexOf(kVf);
        if (at >= 0 && at + 1 < args.size())
            args[at + 1] = *toneMapChain + u',' + args[at + 1];
        else
            args << kVf << *toneMapChain;
    }
    // Comes after scaling and tone mapping because it must see the final size. It rounds both
    // sides up to a multiple of 8: 1918x804 becomes 1920x808.
    if (kvazaar)
        appendFilter(args, kVf, QStringLiteral("pad=ceil(iw/8)*8:ceil(ih/8)*8"));
    if (h264 || forcedToneMap)
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");

    // Filtered audio cannot be stream-copied, so a preset replaces the profile's audio codec with
    // AAC and keeps its bitrate if one is set.
    if (presetAudio) {
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
             << kbps(profile.audioBitrateKbps.value_or(192));
    } else {
        auto encode = [&](const char* codec, qint64 defaultKbps) {
            args << QStringLiteral("-c:a") << QString::fromLatin1(codec) << QStringLiteral("-b:a")
                 << kbps(profile.audioBitrateKbps.value_or(defaultKbps));
        };
        switch (profile.audioHandling) {
            case AudioHandling::copy: args << QStringLiteral("-c:a") << QStringLiteral("copy"); break;
            case AudioHandling::aac: encode("aac", 192); break;
            case AudioHandling::ac3: encode("ac3", 640); break;
            case AudioHandling::eac3: encode("eac3", 640); break;
            case AudioHandling::opus:
                encode("libopus", 128);
                addOpusChannelLayouts(args);
                break;
            case AudioHandling::strip: args << QStringLiteral("-an"); break;
        }
    }
    if (presetAudio)
        args << audioPresetFilterArgs(audioPresetKey);

    args << subtitleArgs(profile, inventory);
    // Carries attachments, such as subtitle fonts in Matroska, along with a video copy; the
    // question mark allows for sources without them.
    if (copyVideo && !profile.isMp4Family())
        args << QStringLiteral("-map") << QStringLiteral("0:t?") << QStringLiteral("-c:t") << QStringLiteral("copy");
    args << QStringLiteral("-movflags") << QStringLiteral("+faststart");

    // Extras follow the generated options and precede the output path, because FFmpeg applies
    // output options to the next file named. What the filter removed is logged, so a missing
    // option can be traced to its profile.
    if (profile.extraArgs && !profile.extraArgs->isEmpty()) {
        QStringList dropped;
        args << filterExtraArgs(*profile.extraArgs, &dropped);
        if (!dropped.isEmpty())
            logLine(
                QStringLiteral("FfmpegEngine"),
                QStringLiteral("left out extra options of profile \"%1\": %2").arg(profile.name, dropped.join(u' ')));
    }
    // Must stay the last element: buildSampleClipArgs inserts relative to the end of the list.
    args << outputPath;
    return args;
}

QStringList buildSampleClipArgs(const TranscodeProfile& profile, const QString& inputPath, const QString& clipPath,
                                const GpuCapabilities& caps, const std::optional<TrackInventory>& inventory,
                                const std::optional<QString>& hdrFormat, double startSeconds, double lengthSeconds)
{
    QStringList args = buildTranscodeArgs(profile, inputPath, clipPath, caps, inventory, hdrFormat, std::nullopt);
    if (startSeconds > 0) {
        // Both inserts use the same index, so the value goes in first and the list ends up as "-ss
        // 12.750 -i input". Placed before -i, the seek is done on the input instead of decoding
        // and discarding everything up to the start.
        const qsizetype at = args.indexOf(QStringLiteral("-i"));
        args.insert(at, QString::number(startSeconds, 'f', 3));
        args.insert(at, QStringLiteral("-ss"));
    }
    // Each insert lands just before the output path, which stays last, giving "-t", the length,
    // then the path.
    args.insert(args.size() - 1, QStringLiteral("-t"));
    args.insert(args.size() - 1, QString::number(lengthSeconds, 'f', 3));
    return args;
}

QList<double> sampleClipStarts(double d)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // durations.
    if (!(d > 0))
        return {};
    // Start points stay between 5 percent of the duration and 15 seconds before the 95 percent
    // mark. When that leaves no room, at about 16.7 seconds or less, one clip from 0 is used, or
    // none below 2 seconds.
    const double last = 0.95 * d - 15;
    const double first = 0.05 * d;
    if (!(last > first))
        return d >= 2 ? QList<double>{0.0} : QList<double>{};
    // Allows one clip per full 15 seconds of room, from 1 to 6, each starting in the middle of an
    // equal slice. For 60 seconds the room runs from 3 to 42, so 39 / 15 gives 2 clips, starting
    // at 12.75 and 32.25.
    const int n = std::clamp(int(std::floor((last - first) / 15)), 1, 6);
    QList<double> starts;
    for (int j = 0; j < n; ++j)
        starts << first + (j + 0.5) * (last - first) / n;
    return starts;
}

// FFmpeg prints its progress repeatedly, so the last match is the furthest point reached:
// "time=00:01:23.45" gives 83.45 seconds. Output without a readable time, such as "time=N/A", and
// a time of zero both give nullopt, so a caller never receives a zero.
std::optional<double> parseLastEncodedTime(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("time=\\s*(\\d+):(\\d{2}):(\\d{2}(?:\\.\\d+)?)"));
    QRegularExpressionMatch last;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        last = it.next();
    if (!last.hasMatch())
        return std::nullopt;
    const double t =
        last.captured(1).toDouble() * 3600 + last.captured(2).toDouble() * 60 + last.captured(3).toDouble();
    return t > 0 ? std::optional<double>(t) : std::nullopt;
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/SavingsModel.h"

#include "library/probe/ProbeOutput.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pel {

namespace savings_model {

// Turns a codec, a resolution and a bitrate into an expected video bitrate or file size by plain
// arithmetic, keeping no state beyond constant tables and compiled patterns. Two independent
// routes exist: estimateFromRateTable caps a rate table by the source's own bitrate, while
// modelVideoKbps scales a reference rate by quality, picture size, frame rate and preset. Both
// depend on codec names and tier strings being spelt exactly as the tables spell them. The source
// side is split into video and audio through guessAudioTrackKbps and capAudioShare. The CRF bucket
// keys group encodes of similar quality.
struct RateRow {
    const char* tier;
    double h264, hevc, av1, vp9;
};
constexpr RateRow kRateTable[] = {
    {"2160p", 24000, 14000, 11000, 12000}, {"1440p", 12000, 7500, 6000, 6800}, {"1080p", 8000, 5000, 4000, 4500},
    {"720p", 5000, 3000, 2400, 2700},      {"sd", 2500, 1500, 1200, 1350},
};

// Tier and target must match exactly, in lower case; an unlisted target such as "vp8" gives no
// value rather than a default.
std::optional<double> tableKbps(const QString& tier, const QString& target)
{
    for (const RateRow& row : kRateTable) {
        if (tier != QLatin1String(row.tier))
            continue;
        if (target == QLatin1String("h264"))
            return row.h264;
        if (target == QLatin1String("hevc"))
            return row.hevc;
        if (target == QLatin1String("av1"))
            return row.av1;
        if (target == QLatin1String("vp9"))
            return row.vp9;
        return std::nullopt;
    }
    return std::nullopt;
}

// These are the rates at CRF 23, 1080p, up to 30 fps and preset "medium", where every factor in
// modelVideoKbps is 1. HEVC has no branch of its own and shares the 3000 fallback with unknown
// codecs.
double referenceKbps(const QString& codec)
{
    if (codec == QLatin1String("h264"))
        return 4500.0;
    if (codec == QLatin1String("av1"))
        return 2400.0;
    if (codec == QLatin1String("vp9"))
        return 2700.0;
    return 3000.0;
}

int tierHeight(const QString& tier)
{
    if (tier == QLatin1String("2160p"))
        return 2160;
    if (tier == QLatin1String("1440p"))
        return 1440;
    if (tier == QLatin1String("720p"))
        return 720;
    if (tier == QLatin1String("sd"))
        return 480;
    // An unknown tier counts as 1080p, which leaves the pixel factor of modelVideoKbps at 1.
    return 1080;
}

double presetFactor(const QString& preset)
{
    static const std::pair<const char*, double> table[] = {
        {"ultrafast", 1.25}, {"superfast", 1.2}, {"veryfast", 1.15}, {"faster", 1.1},    {"fast", 1.08},
        {"medium", 1.0},     {"slow", 0.92},     {"slower", 0.9},    {"veryslow", 0.88},
    };
    for (const auto& [name, factor] : table)
        if (preset == QLatin1String(name))
            return factor;
    // A preset name not in the table is neutral, the same as "medium".
    return 1.0;
}

}  // namespace savings_model

using namespace savings_model;

// Matches by substring, so "hevc_nvenc" becomes "hevc" and "avc1" becomes "h264". A name that
// matches nothing comes back lower-cased, not empty.
QString normalizeVideoCodec(const QString& codec)
{
    const QString c = codec.toLower();
    const auto has = [&](const char* s) { return c.contains(QLatin1String(s)); };
    if (has("hevc") || has("h265") || has("hev1"))
        return QStringLiteral("hevc");
    if (has("h264") || has("avc"))
        return QStringLiteral("h264");
    if (has("av1") || has("av01"))
        return QStringLiteral("av1");
    if (has("vp9"))
        return QStringLiteral("vp9");
    if (has("vp8"))
        return QStringLiteral("vp8");
    if (has("mpeg2"))
        return QStringLiteral("mpeg2video");
    if (has("mpeg4"))
        return QStringLiteral("mpeg4");
    if (has("wmv"))
        return QStringLiteral("wmv3");
    return c;
}

bool sameVideoCodecFamily(const QString& first, const QString& second)
{
    const QString a = first.toLower();
    const QString b = second.toLower();
    // Codecs outside the three families below match only here, by equality apart from case.
    if (a == b)
        return true;
    const auto in = [](const QString& s, std::initializer_list<const char*> parts) {
        return std::any_of(parts.begin(), parts.end(), [&s](const char* p) { return s.contains(QLatin1String(p)); });
    };
    if (in(a, {"hevc", "h265", "hev1"}) && in(b, {"hevc", "h265"}))
        return true;
    if (in(a, {"h264", "avc"}) && in(b, {"h264", "avc"}))
        return true;
    return in(a, {"av1", "av01"}) && in(b, {"av1"});
}

// Only the order of the numbers carries meaning: higher means better compression. Names are
// normalized first, so "hev1" ranks as HEVC; codecs not listed, such as "vp8", share rank 0.
int codecEfficiencyRank(const QString& codec)
{
    const QString c = normalizeVideoCodec(codec);
    if (c == QLatin1String("av1"))
        return 4;
    if (c == QLatin1String("hevc"))
        return 3;
    if (c == QLatin1String("vp9"))
        return 2;
    if (c == QLatin1String("h264"))
        return 1;
    return 0;
}

QString codecDisplayName(const std::optional<QString>& codec)
{
    if (!codec || codec->isEmpty())
        return {};
    const QString c = codec->toLower();
    if (c == QLatin1String("h264") || c == QLatin1String("avc"))
        return QStringLiteral("H.264");
    if (c == QLatin1String("hevc") || c == QLatin1String("h265"))
        return QStringLiteral("HEVC");
    if (c == QLatin1String("av1"))
        return QStringLiteral("AV1");
    if (c == QLatin1String("vp9"))
        return QStringLiteral("VP9");
    // The tests above need the whole name, so a longer one such as "hevc_nvenc" is shown as
    // "HEVC_NVENC".
    return codec->toUpper();
}

// Each cut-off lies below the tier's nominal height, so lightly cropped pictures keep their tier:
// 1036 lines is still "1080p", but 800 lines falls to "720p".
QString tierOfHeight(int height)
{
    if (height >= 1800)
        return QStringLiteral("2160p");
    if (height >= 1300)
        return QStringLiteral("1440p");
    if (height >= 900)
        return QStringLiteral("1080p");
    if (height >= 650)
        return QStringLiteral("720p");
    return QStringLiteral("sd");
}

QString resolutionTierFromText(const QString& text)
{
    static const QRegularExpression dimensions(QStringLiteral("(\\d{3,5})\\s*[x×]\\s*(\\d{3,5})"));
    static const QRegularExpression lines(QStringLiteral("(\\d{3,4})[pi]"));
    const QString lower = text.toLower();
    // Explicit dimensions win over a label, and the second number is taken as the height:
    // "3840x1600" gives "1440p" even if "4k" also appears in the text.
    if (const auto m = dimensions.match(lower); m.hasMatch())
        return tierOfHeight(m.captured(2).toInt());
    if (const auto m = lines.match(lower); m.hasMatch())
        return tierOfHeight(m.captured(1).toInt());
    if (lower.contains(QLatin1String("4k")) || lower.contains(QLatin1String("uhd")))
        return QStringLiteral("2160p");
    return QStringLiteral("1080p");
}

QString normalizeTierName(const QString& text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("4k") || t == QLatin1String("2160p"))
        return QStringLiteral("2160p");
    for (const char* tier : {"1440p", "1080p", "720p"})
        if (t == QLatin1String(tier))
            return t;
    // Only whole names are recognised, and anything else, empty text included, becomes "sd",
    // whereas resolutionTierFromText falls back to "1080p".
    return QStringLiteral("sd");
}

double guessAudioTrackKbps(const QString& codecName, std::optional<int> channels, const std::optional<QString>& title)
{
    const QString codec = codecName.toLower();
    // An unknown channel count is treated as stereo.
    const int ch = channels.value_or(2);
    const QString t = title.value_or(QString()).toLower();
    if (codec == QLatin1String("truehd") || codec == QLatin1String("mlp"))
        return 3500;
    if (codec == QLatin1String("dts")) {
        if (t.contains(QLatin1String("ma")) || t.contains(QLatin1String("hd")) || t.contains(QLatin1String(":x")))
            return 3500;
        return ch < 6 ? 768 : 1509;
    }
    if (codec.startsWith(QLatin1String("pcm_"))) {
        // Uncompressed audio is computed as bits times 48 kHz times channels: 24-bit with 6
        // channels gives 6912 kbps. Names with neither 24 nor 32 count as 16-bit.
        const int bits = codec.contains(QLatin1String("24")) ? 24 : codec.contains(QLatin1String("32")) ? 32 : 16;
        return double(bits) * 48 * ch;
    }
    if (codec == QLatin1String("flac") || codec == QLatin1String("alac"))
        return double(ch) * 500;
    if (codec == QLatin1String("ac3"))
        return ch < 6 ? 192 : 640;
    if (codec == QLatin1String("eac3"))
        return ch < 6 ? 224 : 768;
    for (const char* lossy : {"aac", "opus", "vorbis", "mp3", "mp2"})
        if (codec == QLatin1String(lossy))
            return std::clamp(double(ch) * 64, 96.0, 384.0);
    return 256;
}

StreamKbps capAudioShare(const QList<std::optional<double>>& trackKbps, double overallKbps)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // rates.
    if (!(overallKbps > 0))
        return {};
    double sum = 0;
    // A track without a usable rate counts as 256 kbps, the figure guessAudioTrackKbps gives an
    // unknown codec.
    for (const std::optional<double>& kbps : trackKbps)
        sum += kbps && *kbps > 0 ? *kbps : 256;
    // Guessed audio rates can exceed the whole file's rate, so audio gets at most 40%: a 3500 kbps
    // track in a 5000 kbps file is cut to 2000, leaving 3000 for video.
    const double audio = std::min(sum, 0.4 * overallKbps);
    return {overallKbps - audio, audio};
}

StreamKbps splitSourceBitrate(std::optional<double> overallKbps, const TrackInventory* tracks)
{
    QList<std::optional<double>> audio;
    if (!tracks) {
        // No inventory means the audio is unknown, so one track of default rate is assumed. An
        // inventory without audio tracks leaves the list empty instead, and video gets the full
        // rate.
        audio << std::nullopt;
    } else {
        for (const MediaTrack& track : tracks->tracks) {
            if (track.kind != QLatin1String("audio"))
                continue;
            // Probed rates are in bits per second; zero or missing ones fall back to the guess.
            if (track.bitrate && *track.bitrate >= 1)
                audio << double(*track.bitrate) / 1000.0;
            else
                audio << guessAudioTrackKbps(track.codec, track.channels, track.title);
        }
    }
    return capAudioShare(audio, overallKbps.value_or(0));
}

std::optional<qint64> estimateFromRateTable(std::optional<double> overallKbps, double ratio,
                                            std::optional<qint64> sizeBytes, bool hdr,
                                            const std::optional<QString>& resolutionLabel, const QString& target)
{
    // Both figures must be positive, as the playing time below is derived by dividing by the
    // bitrate.
    if (!sizeBytes || *sizeBytes <= 0 || !overallKbps || !(*overallKbps > 0))
        return std::nullopt;
    const QString tier = resolutionTierFromText(resolutionLabel.value_or(QString()));
    std::optional<double> k = tableKbps(tier, target.toLower());
    if (!k)
        return std::nullopt;
    double kbps = *k * (hdr ? 1.25 : 1.0);
    // Keeps a low-bitrate source from being predicted to grow: at 3000 kbps and ratio 0.5 the
    // result is 1500, not the 5000 of 1080p HEVC.
    kbps = std::min(kbps, *overallKbps * ratio);
    // Playing time follows from size and bitrate: 4.5 GB at 10000 kbps is 3600 seconds, which at
    // 5000 kbps makes 2.25 GB.
    const double seconds = double(*sizeBytes) * 8 / (*overallKbps * 1000);
    return std::llround(seconds * kbps * 1000 / 8);
}

// All factors multiply, so their order is free. HEVC at CRF 20, 2160p, 24 fps and "medium" gives
// 3000 × 1.412 × 5.657, about 23970 kbps, before the HDR and GPU surcharges.
double modelVideoKbps(const VideoModelInput& in)
{
    const double base = referenceKbps(in.codec.toLower());
    // Six CRF steps down roughly double the rate, as 1.122 to the sixth power is about 2.
    const double quality = std::pow(1.122, 23 - in.crf);
    const double h = tierHeight(in.tier);
    // The picture area relative to 1920x1080, assuming 16:9. The height is held as a double so
    // that 16 / 9 is not cut to a whole number.
    const double pixels = std::pow(h * h * 16 / 9 / 2073600, 1.25);
    // Rates up to 30 fps, and an unknown rate of 0, change nothing; 60 fps costs about 1.62 times
    // as much, not double.
    const double rate = in.fps > 30 ? std::pow(in.fps / 30, 0.7) : 1.0;
    double kbps = base * quality * pixels * rate * presetFactor(in.preset.toLower());
    if (in.hdrKept)
        kbps *= 1.25;
    if (in.onGpu)
        kbps *= 1.35;
    return kbps;
}

qint64 sizeFromKbps(double videoKbps, double audioKbps, double durationSeconds)
{
    // Kilobits per second become bytes per second before the duration is applied: 4000 + 200 kbps
    // over 3600 seconds is 1.89 GB.
    return std::llround((videoKbps + audioKbps) * 1000 / 8 * durationSeconds);
}

QString crfBucketLabel(int crf)
{
    if (crf <= 18)
        return QStringLiteral("crf<=18");
    if (crf <= 21)
        return QStringLiteral("crf19-21");
    if (crf <= 24)
        return QStringLiteral("crf22-24");
    if (crf <= 27)
        return QStringLiteral("crf25-27");
    if (crf <= 30)
        return QStringLiteral("crf28-30");
    return QStringLiteral("crf>=31");
}

// Gives keys such as "hevc|crf22-24|1080p". Only the codec is lower-cased; the tier goes in as
// passed, so its spelling must agree wherever keys are compared.
QString crfBucketKey(const QString& codec, int crf, const QString& tier)
{
    return codec.toLower() + u'|' + crfBucketLabel(crf) + u'|' + tier;
}

// The step of 3 equals the width of the inner buckets, so CRF 23 yields "crf19-21" and "crf25-27".
// In the open-ended buckets a neighbour can be the bucket itself: CRF 32 gives "crf28-30" and
// again "crf>=31".
std::pair<QString, QString> neighbourCrfBucketKeys(const QString& codec, int crf, const QString& tier)
{
    return {crfBucketKey(codec, crf - 3, tier), crfBucketKey(codec, crf + 3, tier)};
}

}  // namespace pel

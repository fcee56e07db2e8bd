// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/encoding/TranscodeProfile.h"

#include "database/schema/Records.h"
#include "media/encoding/TranscodeArgs.h"

#include <QRegularExpression>

#include <cmath>

namespace pel {

namespace {

struct BuiltIn {
    qint64 id;
    const char* name;
    const char* codec;  // nullptr: absent
    const char* codecKey;
    std::optional<qint64> quality;
    const char* preset;
    const char* resolution;
    AudioHandling audio;
    std::optional<qint64> audioKbps;
    SubtitleHandling subtitles;
    bool toneMap;
    bool preserveHdr;
    const char* container;
    const char* description;
};

std::optional<QString> optText(const char* s)
{
    return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
}

const BuiltIn kBuiltIns[] = {
    {-1, "Streaming Optimized", "h264", nullptr, 22, "medium", nullptr, AudioHandling::aac, 192, SubtitleHandling::copy,
     false, true, "mp4",
     "Re-encodes video to H.264 (CRF 22, medium preset) and ALL audio tracks to AAC 192 kbps, in MP4. Subtitles kept "
     "where MP4 allows. Plays on virtually any device."},
    {-2, "Space Saver", "hevc", nullptr, 28, "medium", nullptr, AudioHandling::copy, std::nullopt,
     SubtitleHandling::copy, false, true, "mkv",
     "Re-encodes video to HEVC/H.265 (CRF 28, medium preset). Audio and subtitles copied untouched, MKV container. "
     "Typically 40-60% smaller than H.264 sources."},
    {-3, "Quality Preserve", "hevc", nullptr, 20, "slow", nullptr, AudioHandling::copy, std::nullopt,
     SubtitleHandling::copy, false, true, "mkv",
     "Re-encodes video to HEVC/H.265 (CRF 20, slow preset) - visually lossless. Audio and subtitles copied untouched, "
     "HDR metadata preserved, MKV container."},
    {-4, "Mobile Friendly", "h264", nullptr, 23, "fast", "720p", AudioHandling::aac, 128, SubtitleHandling::copy, false,
     true, "mp4",
     "Downscales to 720p H.264 (CRF 23, fast preset), audio to AAC 128 kbps, MP4. Small files for phones/tablets - a "
     "quality downgrade by design."},
    {-5, "Plex Direct Play", "h264", nullptr, 20, "medium", nullptr, AudioHandling::aac, 192, SubtitleHandling::strip,
     false, true, "mp4",
     "H.264 (CRF 20) + AAC 192 kbps in MP4 so Plex can Direct Play. REMOVES subtitle tracks (MP4 cannot carry most "
     "disc subtitle formats) - keep external .srt files instead."},
    {-6, "AV1 Efficient", "av1", nullptr, 30, "6", nullptr, AudioHandling::opus, 128, SubtitleHandling::copy, false,
     true, "mkv",
     "Re-encodes video to AV1 (CRF 30, SVT preset 6), audio to Opus 128 kbps, MKV. Best compression of any profile; "
     "needs an AV1-capable encoder."},
    {-11, "AV1 Fast", "av1", nullptr, 35, "10", nullptr, AudioHandling::copy, std::nullopt, SubtitleHandling::copy,
     false, true, "mkv",
     "AV1 (CRF 35, SVT preset 10 - fast). Audio and subtitles copied untouched, MKV. Lower quality ceiling, built for "
     "bulk conversion speed."},
    {-12, "AV1 Quality", "av1", nullptr, 24, "4", nullptr, AudioHandling::copy, std::nullopt, SubtitleHandling::copy,
     false, true, "mkv",
     "AV1 (CRF 24, SVT preset 4 - slow). Audio and subtitles copied untouched, HDR metadata preserved, MKV. Best AV1 "
     "quality, slowest encode."},
    // WebM carries no subtitle format a source brings, so copying them would
    // fail every file that has any; the profile promises to remove them.
    {-13, "AV1 + Opus (Streaming)", "av1", nullptr, 28, "6", nullptr, AudioHandling::opus, 128, SubtitleHandling::strip,
     false, true, "webm",
     "AV1 (CRF 28, SVT preset 6) + Opus 128 kbps in WebM. REMOVES subtitle tracks (WebM cannot carry them) - built for "
     "web streaming."},
    {-14, "AV1 HDR Tone-map", "av1", nullptr, 28, "6", nullptr, AudioHandling::copy, std::nullopt,
     SubtitleHandling::copy, true, false, "mkv",
     "Tone-maps HDR to SDR and re-encodes to AV1 (CRF 28). Audio and subtitles copied untouched, MKV. HDR metadata "
     "intentionally dropped - output is SDR."},
    {-7, "SDR Tone-map", "hevc", nullptr, 22, "medium", nullptr, AudioHandling::copy, std::nullopt,
     SubtitleHandling::copy, true, false, "mkv",
     "Tone-maps HDR to SDR and re-encodes to HEVC (CRF 22, medium preset). Audio and subtitles copied untouched, MKV. "
     "HDR metadata intentionally dropped - output is SDR."},
    {-8, "Remux to MKV", nullptr, "copy", std::nullopt, nullptr, nullptr, AudioHandling::copy, std::nullopt,
     SubtitleHandling::copy, false, true, "mkv",
     "Repackages into MKV with NO re-encode - video, all audio tracks, and all subtitles copied bit-for-bit. Fast; no "
     "quality change, minimal size change."},
    {-9, "Remux to MP4", nullptr, "copy", std::nullopt, nullptr, nullptr, AudioHandling::copy, std::nullopt,
     SubtitleHandling::strip, false, true, "mp4",
     "Repackages into MP4 with NO re-encode - video and all audio copied bit-for-bit. REMOVES subtitle tracks (MP4 "
     "cannot carry most disc subtitle formats)."},
    {-10, "Archive (Lossless)", "hevc", nullptr, 18, "veryslow", nullptr, AudioHandling::copy, std::nullopt,
     SubtitleHandling::copy, false, true, "mkv", "Very slow encode, highest compression, archival quality"},
};

TranscodeProfile fromBuiltIn(const BuiltIn& b)
{
    TranscodeProfile p;
    p.id = b.id;
    p.name = QString::fromUtf8(b.name);
    p.description = QString::fromUtf8(b.description);
    p.isBuiltIn = true;
    p.targetVideoCodec = optText(b.codec);
    p.videoCodecKey = optText(b.codecKey);
    p.qualityValue = b.quality;
    p.presetKey = optText(b.preset);
    p.targetResolution = optText(b.resolution);
    p.audioHandling = b.audio;
    p.audioBitrateKbps = b.audioKbps;
    p.subtitleHandling = b.subtitles;
    p.toneMap = b.toneMap;
    p.preserveHdrMetadata = b.preserveHdr;
    p.outputContainer = QString::fromUtf8(b.container);
    return p;
}

// The special profiles share everything but what their builders set.
TranscodeProfile specialProfile(qint64 id, const QString& name)
{
    TranscodeProfile p;
    p.id = id;
    p.name = name;
    p.isBuiltIn = false;
    p.toneMap = false;
    p.preserveHdrMetadata = true;
    return p;
}

bool hasText(const std::optional<QString>& s)
{
    return s && !s->isEmpty();
}

}  // namespace

QList<TranscodeProfile> builtInTranscodeProfiles()
{
    QList<TranscodeProfile> out;
    out.reserve(int(std::size(kBuiltIns)));
    for (const BuiltIn& b : kBuiltIns)
        out.append(fromBuiltIn(b));
    return out;
}

std::optional<TranscodeProfile> builtInTranscodeProfile(qint64 id)
{
    for (const BuiltIn& b : kBuiltIns)
        if (b.id == id)
            return fromBuiltIn(b);
    return std::nullopt;
}

TranscodeProfile TranscodeProfile::withoutGpu() const
{
    TranscodeProfile copy = *this;
    copy.useGpuAcceleration = false;
    return copy;
}

TranscodeProfile TranscodeProfile::fromRow(const db::TranscodeProfileRow& row)
{
    TranscodeProfile p;
    p.id = row.id;
    p.name = row.name;
    p.description = row.description;
    p.isBuiltIn = row.isBuiltIn;
    p.engineId = row.engineId;
    p.targetVideoCodec = row.targetVideoCodec;
    p.videoCodecKey = row.videoCodecKey;
    p.qualityValue = row.qualityValue;
    p.videoBitrateKbps = row.videoBitrateKbps;
    p.presetKey = row.presetKey;
    p.targetResolution = row.targetResolution;
    p.aspectRatioMode = row.aspectRatioMode;
    p.useGpuAcceleration = row.useGpuAcceleration;
    p.audioHandling = enumFromName<AudioHandling>(row.audioHandling).value_or(AudioHandling::copy);
    p.audioBitrateKbps = row.audioBitrateKbps;
    p.subtitleHandling = enumFromName<SubtitleHandling>(row.subtitleHandling).value_or(SubtitleHandling::copy);
    p.toneMap = row.toneMap;
    p.preserveHdrMetadata = row.preserveHdrMetadata;
    p.outputContainer = row.outputContainer;
    p.extraArgs = row.extraArgs;
    p.outputMode = row.outputMode == QLatin1String("spawnVersion") ? TranscodeOutputMode::spawnVersion
                                                                   : TranscodeOutputMode::replaceOriginal;
    p.versionTag = row.versionTag;
    return p;
}

QString TranscodeProfile::codec() const
{
    return targetVideoCodec.value_or(QStringLiteral("hevc"));
}

bool TranscodeProfile::isMp4Family() const
{
    const QString c = outputContainer.toLower();
    return c == QLatin1String("mp4") || c == QLatin1String("m4v") || c == QLatin1String("mov");
}

QString TranscodeProfile::encoderFor(const GpuCapabilities& caps) const
{
    if (hasText(videoCodecKey))
        return *videoCodecKey;
    const QString c = codec();
    if (useGpuAcceleration)
        if (const auto picked = caps.pickEncoder(c))
            return picked->name;
    if (const auto software = caps.softwareEncoderFor(c))
        return *software;
    return fallbackEncoderFor(c);
}

QString TranscodeProfile::verifiedEncoderFor(const GpuCapabilities& caps) const
{
    if (hasText(videoCodecKey))
        return *videoCodecKey;
    const QString c = codec();
    if (useGpuAcceleration)
        if (const auto picked = caps.pickEncoder(c); picked && caps.verified.contains(picked->name))
            return picked->name;
    if (const auto software = caps.softwareEncoderFor(c))
        return *software;
    return fallbackEncoderFor(c);
}

EncodePlace TranscodeProfile::encodePlace(const GpuCapabilities& caps) const
{
    const QString encoder = encoderFor(caps);
    if (!isKnownHardwareEncoder(encoder))
        return EncodePlace::cpu;
    return caps.verified.contains(encoder) ? EncodePlace::gpu : EncodePlace::maybeGpu;
}

bool TranscodeProfile::canFallBackToSoftware(const GpuCapabilities& caps) const
{
    return useGpuAcceleration && !hasText(videoCodecKey) && caps.softwareEncoderFor(codec()).has_value();
}

TranscodeProfile audioTuneProfile(const QString& path, const QString& name)
{
    TranscodeProfile p = specialProfile(TranscodeProfile::kAudioTuneId, name);
    p.videoCodecKey = QStringLiteral("copy");
    p.useGpuAcceleration = false;
    p.audioHandling = AudioHandling::aac;
    p.audioBitrateKbps = 192;
    p.subtitleHandling = SubtitleHandling::copy;
    p.outputMode = TranscodeOutputMode::spawnVersion;
    const QString segment = path.split(QRegularExpression(QStringLiteral("[/\\\\]"))).last();
    const qsizetype dot = segment.lastIndexOf(u'.');
    p.outputContainer = dot <= 0 ? QStringLiteral("mkv") : segment.mid(dot + 1).toLower();
    return p;
}

TranscodeProfile trackSurgeryProfile(const QString& inputPath, const QString& name)
{
    TranscodeProfile p = specialProfile(TranscodeProfile::kTrackSurgeryId, name);
    p.targetVideoCodec = QStringLiteral("copy");
    p.useGpuAcceleration = false;
    p.audioHandling = AudioHandling::copy;
    p.subtitleHandling = SubtitleHandling::copy;
    p.outputMode = TranscodeOutputMode::replaceOriginal;
    p.outputContainer = QFileInfo(inputPath).suffix().remove(u'.').toLower();
    return p;
}

TranscodeProfile fallbackTranscodeProfile(const QString& name)
{
    TranscodeProfile p = specialProfile(0, name);
    p.targetVideoCodec = QStringLiteral("hevc");
    p.qualityValue = 24;
    p.presetKey = QStringLiteral("medium");
    p.useGpuAcceleration = true;
    p.outputContainer = QStringLiteral("mkv");
    return p;
}

bool usesAudioTuneProfile(qint64 profileId, const std::optional<QString>& audioPresetKey, const QString& profileName)
{
    if (profileId == TranscodeProfile::kAudioTuneId)
        return true;
    return profileId == -1 && hasText(audioPresetKey) && profileName != QLatin1String("Streaming Optimized");
}

bool profileRunsHere(const TranscodeProfile& profile, const GpuCapabilities& caps)
{
    if (!profile.targetVideoCodec)
        return true;
    const QString codec = *profile.targetVideoCodec;
    if (!caps.canEncode(codec))
        return false;
    if (profile.isBuiltIn && profile.useGpuAcceleration && !caps.pickEncoder(codec))
        return false;
    return true;
}

int encodeSpeedFps(const QString& encoder, const std::optional<QString>& label)
{
    const bool is4k = label && (label->contains(QLatin1String("4k")) || label->contains(QLatin1String("2160")));
    auto pick = [is4k](int normal, int at4k) { return is4k ? at4k : normal; };
    struct Hw {
        const char* family;
        int av1[2], hevc[2], other[2];
    };
    static const Hw hardware[] = {{"nvenc", {150, 60}, {200, 80}, {300, 120}},
                                  {"qsv", {100, 40}, {150, 60}, {250, 100}},
                                  {"amf", {80, 30}, {120, 50}, {200, 80}}};
    for (const Hw& h : hardware) {
        if (!encoder.contains(QLatin1String(h.family)))
            continue;
        // The codec part is the name without the family: "av1_nvenc" -> "av1_".
        const QString codecPart = QString(encoder).remove(QLatin1String(h.family));
        if (codecPart.contains(QLatin1String("av1")))
            return pick(h.av1[0], h.av1[1]);
        if (codecPart.contains(QLatin1String("hevc")))
            return pick(h.hevc[0], h.hevc[1]);
        return pick(h.other[0], h.other[1]);
    }
    static const struct {
        const char* name;
        int normal, at4k;
    } software[] = {{"libsvtav1", 20, 5}, {"libaom-av1", 4, 1},   {"libx265", 15, 3}, {"libkvazaar", 16, 4},
                    {"libx264", 40, 10},  {"libopenh264", 35, 8}, {"libvpx", 10, 3}};
    for (const auto& s : software)
        if (encoder.contains(QLatin1String(s.name)))
            return pick(s.normal, s.at4k);
    if (is4k)
        return 20;
    return !label || label->contains(QLatin1String("1080")) ? 20 : 50;
}

std::optional<std::chrono::seconds> estimateEncodeDuration(const QString& encoder, const std::optional<QString>& label,
                                                           double sourceSeconds)
{
    const int fps = encodeSpeedFps(encoder, label);
    if (fps <= 0 || !std::isfinite(sourceSeconds))
        return std::nullopt;
    return std::chrono::seconds(qint64(std::llround(sourceSeconds * 24.0 / fps)));
}

QString encodeTimeLabel(std::chrono::seconds expected)
{
    const qint64 s = expected.count();
    if (s < 60)
        return QStringLiteral("~%1s").arg(s);
    if (s < 3600)
        return QStringLiteral("~%1m").arg(s / 60);
    return QStringLiteral("~%1h %2m").arg(s / 3600).arg((s % 3600) / 60);
}

std::optional<QString> hdrLossMessage(const QString& encoder, const TranscodeProfile& profile,
                                      const std::optional<QString>& hdrFormat)
{
    if (!toneMapFilterFor(hdrFormat) || profile.toneMap)
        return std::nullopt;
    if (isH264Encoder(encoder) || encoderKeepsHdr(encoder))
        return std::nullopt;
    return QStringLiteral(
        "Keeping HDR needs a graphics card that can encode HEVC, and PEL has not been able to use one on this "
        "computer. Converted without it, the file is SDR (8-bit, tone-mapped): the HDR is lost.");
}

}  // namespace pel

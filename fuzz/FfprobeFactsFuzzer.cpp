// SPDX-License-Identifier: GPL-3.0-or-later
// ffprobe's output as the library's file analysis, the compare dialog and the
// encode-time estimate read it: frame rates (from the stream fields and from
// the frame-time run), HDR transfers, bit rates, durations and the rows built
// from them. Parts: video, container, audio of side A, the same of side B,
// then the frame-time run's output.
#include "FuzzInput.h"
#include "core/json/Json.h"
#include "library/probe/ProbeOutput.h"
#include "library/probe/QualityAnalysis.h"
#include "media/player/CompareFacts.h"
#include "media/transcode/TranscodeLookups.h"

#include <cmath>
#include <cstdlib>

namespace {

// The key=value fields of one section as ffprobe's JSON carries them.
pel::Json section(const pel::player::KeyValues& values)
{
    pel::Json out = pel::Json::object();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        out[it.key().toStdString()] = it.value().toStdString();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QString> parts = pel::fuzz::inputParts(data, size, 7);
    pel::player::CompareSide a, b;
    a.video = pel::player::parseProbeKeyValues(parts[0]);
    a.container = pel::player::parseProbeKeyValues(parts[1]);
    a.audio = pel::player::parseProbeKeyValues(parts[2]);
    b.video = pel::player::parseProbeKeyValues(parts[3]);
    b.container = pel::player::parseProbeKeyValues(parts[4]);
    b.audio = pel::player::parseProbeKeyValues(parts[5]);
    for (const pel::player::KeyValues* values : {&a.video, &a.container, &a.audio}) {
        for (auto it = values->cbegin(); it != values->cend(); ++it) {
            (void)pel::player::formatFrameRate(it.value());
            (void)pel::player::isHdrTransfer(it.value());
            (void)pel::player::formatBitrateText(it.value());
            (void)pel::player::formatProbeDuration(it.value());
            (void)pel::player::formatAudioValue(it.key(), it.value());
            (void)pel::player::parseOffsetText(it.value());
        }
    }
    (void)pel::player::summaryRows(a, b);
    (void)pel::player::videoRows(a, b);
    (void)pel::player::audioRows(a, b);
    (void)pel::player::qualityVerdict(a.video, a.container, false);
    (void)pel::parseEncodeTimeProbe(parts[0]);

    // Side A as the library's analysis reads a file: streams and container
    // from ffprobe's JSON, the frame-time run when no field names a rate.
    pel::Json video = section(a.video);
    video["codec_type"] = "video";
    pel::Json audio = section(a.audio);
    audio["codec_type"] = "audio";
    pel::Json probe = pel::Json::object();
    probe["streams"] = pel::Json::array({video, audio});
    probe["format"] = section(a.container);
    for (const QString& times : {QString(), parts[6]}) {
        const pel::QualityAnalysisResult r = pel::resultFromProbe(QStringLiteral("/srv/media/a.mkv"), probe, times);
        if (r.frameRate && !(std::isfinite(*r.frameRate) && *r.frameRate > 0))
            std::abort();  // a frame rate the bits-per-pixel figure divides by
        (void)r.qualityScore();
    }
    for (const pel::player::KeyValues* values : {&b.video, &b.container, &b.audio}) {
        (void)pel::frameRateFromProbe(*values);
        (void)pel::hdrFormatFromProbe(*values);
    }
    (void)pel::frameRateFromFrameTimes(pel::parseFrameTimes(parts[6]));
    return 0;
}

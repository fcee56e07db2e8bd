// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small pure functions the savings estimate, its calibration and the
// summary rest on: codec names and families, resolution tiers, the audio
// share of a file's rate, a rate table by tier and codec, the model of a CRF
// encode's video rate, and CRF bucket keys. Rates in kbps (1000 bits per
// second), sizes in bytes rounded half away from zero, durations in seconds.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace pel {

class TrackInventory;

// "h265", "HEVC Main 10", "hev1" → "hevc"; "avc1" → "h264"; "WMV2" → "wmv3";
// an unknown name comes back lower-cased.
QString normalizeVideoCodec(const QString& codec);
// Whether `b` is of `a`'s family; `b` is matched on fewer spellings than `a`.
bool sameVideoCodecFamily(const QString& a, const QString& b);
// av1 4, hevc 3, vp9 2, h264 1, anything else 0.
int codecEfficiencyRank(const QString& codec);
// "H.264", "HEVC", "AV1", "VP9", else the name in capitals; empty for none.
QString codecDisplayName(const std::optional<QString>& codec);

// "sd", "720p", "1080p", "1440p" or "2160p".
QString tierOfHeight(int height);
// "1920x1080", "720p", "4K" → their tier; no number and no 4K hint → 1080p.
QString resolutionTierFromText(const QString& text);
// A profile's resolution setting as a tier ("4k" → "2160p"; unknown → "sd").
QString normalizeTierName(const QString& text);

double guessAudioTrackKbps(const QString& codec, std::optional<int> channels, const std::optional<QString>& title);

struct StreamKbps {
    double video = 0;
    double audio = 0;
    friend bool operator==(const StreamKbps&, const StreamKbps&) = default;
};
// Audio takes at most 40 % of the overall rate; unknown tracks count 256.
StreamKbps capAudioShare(const QList<std::optional<double>>& trackKbps, double overallKbps);
// The overall rate split by the audio tracks of the file's inventory (none:
// it could not be read, one track of 256 kbps is assumed).
StreamKbps splitSourceBitrate(std::optional<double> overallKbps, const TrackInventory* tracks);

// The table rate for the tier and target (x1.25 for HDR), capped at the
// source's rate times `ratio`, over the duration the size and rate imply.
std::optional<qint64> estimateFromRateTable(std::optional<double> overallKbps, double ratio,
                                            std::optional<qint64> sizeBytes, bool hdr,
                                            const std::optional<QString>& resolutionLabel, const QString& target);

struct VideoModelInput {
    QString codec;
    double crf = 23;
    bool onGpu = false;
    QString preset = QStringLiteral("medium");
    QString tier = QStringLiteral("1080p");
    double fps = 30;
    bool hdrKept = false;
};
double modelVideoKbps(const VideoModelInput& in);
qint64 sizeFromKbps(double videoKbps, double audioKbps, double durationSeconds);

QString crfBucketLabel(int crf);
// "hevc|crf28-30|1080p".
QString crfBucketKey(const QString& codec, int crf, const QString& tier);
// The keys of CRF - 3 and CRF + 3, in that order.
std::pair<QString, QString> neighbourCrfBucketKeys(const QString& codec, int crf, const QString& tier);

}  // namespace pel

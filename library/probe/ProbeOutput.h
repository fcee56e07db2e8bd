// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns the JSON ffprobe prints for a media file into technical facts. Pure
// functions: no disk, no network.

#include "core/types/MediaEnums.h"

#include <QList>
#include <QMap>
#include <QString>

#include "core/json/Json.h"

#include <optional>

namespace pel {

struct ProbeStreamSummary {
    QMap<QString, QString> video;
    QMap<QString, QString> audio;
    QMap<QString, QString> format;
};

ProbeStreamSummary summarizeProbeStreams(const Json& probe);
std::optional<double> frameRateFromProbe(const QMap<QString, QString>& stream);
QList<double> parseFrameTimes(const QString& output);
std::optional<double> frameRateFromFrameTimes(const QList<double>& times);

struct HdrReading {
    HdrFormat format = HdrFormat::none;
    std::optional<int> dolbyVisionProfile;
};
HdrReading hdrFormatFromProbe(const QMap<QString, QString>& video);
std::optional<QString> resolutionLabel(std::optional<int> height);
QualityVerdict bitrateVerdict(const std::optional<QString>& codec, std::optional<double> bitsPerPixel);

HdrFormat hdrFormatFromStored(const std::optional<QString>& text, bool isHdr);
QualityVerdict qualityVerdictFromStored(const std::optional<QString>& text);

struct MediaTrack {
    int index = 0;
    QString kind;  // "audio" or "subtitle"
    QString codec;
    std::optional<QString> language;
    std::optional<QString> title;
    std::optional<int> channels;
    bool isDefault = false;
    bool isForced = false;
    std::optional<qint64> bitrate;
    bool operator==(const MediaTrack&) const = default;
};

class TrackInventory {
public:
    QList<MediaTrack> tracks;
    bool isEmpty() const { return tracks.isEmpty(); }
    // The tracks of one kind, in inventory order.
    QList<MediaTrack> subtitleTracks() const { return ofKind(QStringLiteral("subtitle")); }
    QList<MediaTrack> audioTracks() const { return ofKind(QStringLiteral("audio")); }
    QList<MediaTrack> ofKind(const QString& kind) const
    {
        QList<MediaTrack> out;
        for (const MediaTrack& t : tracks)
            if (t.kind == kind)
                out.append(t);
        return out;
    }

    // Throws PelError when an index or channel count is neither missing nor a number.
    static TrackInventory fromProbe(const Json& probe);
    // Compact JSON, schema "pel-track-inventory" version 1, keys in their fixed order.
    QString toJson() const;
    // Nothing for a missing, empty or malformed text (never a partial list).
    static std::optional<TrackInventory> decode(const std::optional<QString>& stored);
    bool operator==(const TrackInventory&) const = default;
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What this computer can encode and decode, and the per-codec verdicts and
// encoder choices that follow from it. Pure functions; the detection that
// fills the value lives in GpuCapabilityService.

#include "core/json/Json.h"
#include "core/types/MediaEnums.h"
#include "media/encoding/EncodingEnums.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// One hardware encoder or decoder that FFmpeg lists.
struct HwCodecEntry {
    QString name;
    QString codec;
    GpuVendor vendor = GpuVendor::none;
    QString displayName;
    friend bool operator==(const HwCodecEntry&, const HwCodecEntry&) = default;
};

// The known hardware encoders (detection matches FFmpeg's list against it),
// the known hardware decoders and the known software encoders, in table order.
const QList<HwCodecEntry>& knownHardwareEncoders();
const QList<HwCodecEntry>& knownHardwareDecoders();
const QStringList& knownSoftwareEncoders();

// Software encoders of a codec in order of preference; none for an unknown one.
QStringList softwareEncoderCandidates(const QString& codec);
// h264 -> libx264, hevc -> libx265, av1 -> libsvtav1, vp9 -> libvpx-vp9, else libx264.
QString fallbackEncoderFor(const QString& codec);

bool isHardwareEncoder(const QString& encoder);
bool isKnownHardwareEncoder(const QString& encoder);
bool isH264Encoder(const QString& encoder);
bool encoderKeepsHdr(const QString& encoder);

// Whether the card's model family, judged from its name alone, has a hardware
// encoder for the codec.
bool gpuModelSupportsCodec(const std::optional<QString>& gpuName, const QString& codec);

// Sets that keep their insertion order are plain lists without repeats.
struct GpuCapabilities {
    GpuVendor primaryVendor = GpuVendor::none;
    QList<HwCodecEntry> encoders;
    QList<HwCodecEntry> decoders;
    std::optional<QString> gpuName;
    bool av1Enc = false;
    bool av1Dec = false;
    bool hevcEnc = false;
    bool hevcDec = false;
    bool svtAv1 = false;
    QStringList verified;
    QStringList softwareEncoders;
    QDateTime scannedAt;

    static GpuCapabilities empty();

    HwCodecSupport supportFor(const QString& codec) const;
    bool hasSoftwareEncoder(const QString& codec) const;
    QString bestVerifiedCodec(const QString& codec) const;

    std::optional<HwCodecEntry> pickEncoder(const QString& codec) const;
    std::optional<QString> softwareEncoderFor(const QString& codec) const;
    bool canEncode(const QString& codec) const;

    // The stored report (key order fixed) and its reader; nothing for a text
    // that does not read as a report.
    Json toJson() const;
    static std::optional<GpuCapabilities> fromJson(const Json& json);

    friend bool operator==(const GpuCapabilities&, const GpuCapabilities&) = default;
};

Json hwCodecEntryJson(const HwCodecEntry& entry);

// ISO-8601 local time with milliseconds, microseconds only when not zero, no zone.
QString scannedAtText(const QDateTime& time);

}  // namespace pel

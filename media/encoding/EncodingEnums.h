// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of encoding, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Graphics vendor of a hardware encoder; nvidia uses the "cuda" hardware path and intel "qsv".
enum class GpuVendor { nvidia, intel, amd, none };
template <>
struct EnumInfo<GpuVendor> {
    static constexpr const char* typeName = "GpuVendor";
    static constexpr GpuVendor fallback = GpuVendor::none;
    static constexpr EnumEntry entries[] = {
        {"nvidia"},
        {"intel"},
        {"amd"},
        {"none"},
    };
};

// Support of a codec on this machine: a hardware encoder was verified; a driver update may enable it; only the processor can encode it; not available.
enum class HwCodecSupport { verifiedHw, driverUpdateMayEnable, cpuOnly, unavailable };
template <>
struct EnumInfo<HwCodecSupport> {
    static constexpr const char* typeName = "HwCodecSupport";
    static constexpr EnumEntry entries[] = {
        {"verifiedHw"},
        {"driverUpdateMayEnable"},
        {"cpuOnly"},
        {"unavailable"},
    };
};

// What a transcode does with subtitles.
enum class SubtitleHandling { copy, strip, burnIn };
template <>
struct EnumInfo<SubtitleHandling> {
    static constexpr const char* typeName = "SubtitleHandling";
    static constexpr SubtitleHandling fallback = SubtitleHandling::copy;
    static constexpr EnumEntry entries[] = {
        {"copy"},
        {"strip"},
        {"burnIn"},
    };
};

// Strength of the dynamic-range evening of audio tuning; labels "Off", "Light", "Medium", "Strong"; medium in the default tuning.
enum class AudioEvenOut { off, light, medium, strong };
template <>
struct EnumInfo<AudioEvenOut> {
    static constexpr const char* typeName = "AudioEvenOut";
    static constexpr EnumEntry entries[] = {
        {"off", nullptr, "Off"},
        {"light", nullptr, "Light"},
        {"medium", nullptr, "Medium"},
        {"strong", nullptr, "Strong"},
    };
};

// Where an encode of a profile will run: on the processor, on the graphics card, or on the graphics card if its encoder works (estimates then …
enum class EncodePlace { cpu, gpu, maybeGpu };
template <>
struct EnumInfo<EncodePlace> {
    static constexpr const char* typeName = "EncodePlace";
    static constexpr EnumEntry entries[] = {
        {"cpu"},
        {"gpu"},
        {"maybeGpu"},
    };
};

// What a transcode does with audio: copy it, re-encode to one of four codecs, or drop it (FFmpeg argument "-an").
enum class AudioHandling { copy, aac, ac3, eac3, opus, strip };
template <>
struct EnumInfo<AudioHandling> {
    static constexpr const char* typeName = "AudioHandling";
    static constexpr AudioHandling fallback = AudioHandling::copy;
    static constexpr EnumEntry entries[] = {
        {"copy"}, {"aac"}, {"ac3"}, {"eac3"}, {"opus"}, {"strip"},
    };
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of analysis, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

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

// State of the job that renders an SDR preview of an HDR file.
enum class SdrPreviewStatus { running, ready, failed };
template <>
struct EnumInfo<SdrPreviewStatus> {
    static constexpr const char* typeName = "SdrPreviewStatus";
    static constexpr EnumEntry entries[] = {
        {"running"},
        {"ready"},
        {"failed"},
    };
};

}  // namespace pel

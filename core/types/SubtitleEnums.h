// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of subtitles, speech models, audio balance and playback.

#include "core/types/Enum.h"

namespace pel {

// State of one subtitle generation job; completed, failed and cancelled are final.
enum class SubtitleGenRunStatus { queued, starting, downloading, running, completed, failed, cancelled };
template <>
struct EnumInfo<SubtitleGenRunStatus> {
    static constexpr const char* typeName = "SubtitleGenRunStatus";
    static constexpr EnumEntry entries[] = {
        {"queued"}, {"starting"}, {"downloading"}, {"running"}, {"completed"}, {"failed"}, {"cancelled"},
    };
};

// Kind of a detected segment that the program creates itself.
enum class SegmentKind { ad_break };
template <>
struct EnumInfo<SegmentKind> {
    static constexpr const char* typeName = "SegmentKind";
    static constexpr EnumEntry entries[] = {
        {"ad_break"},
    };
};

// State of the batch measurement of audio balance.
enum class AudioBalanceBatchStatus { idle, running, completed, cancelled };
template <>
struct EnumInfo<AudioBalanceBatchStatus> {
    static constexpr const char* typeName = "AudioBalanceBatchStatus";
    static constexpr EnumEntry entries[] = {
        {"idle"},
        {"running"},
        {"completed"},
        {"cancelled"},
    };
};

// Size tier of a speech model: "Essentials — fast, low memory", "Recommended — balanced accuracy", "Power User — high accuracy, more …
enum class ModelTier { essentials, recommended, powerUser, maximum };
template <>
struct EnumInfo<ModelTier> {
    static constexpr const char* typeName = "ModelTier";
    static constexpr EnumEntry entries[] = {
        {"essentials", nullptr, "Essentials — fast, low memory"},
        {"recommended", nullptr, "Recommended — balanced accuracy"},
        {"powerUser", nullptr, "Power User — high accuracy, more resources"},
        {"maximum", nullptr, "Maximum — best accuracy, GPU recommended"},
    };
};

// State of the Vulkan loader check; on this platform always notApplicable.
enum class VulkanLoaderState { notApplicable };
template <>
struct EnumInfo<VulkanLoaderState> {
    static constexpr const char* typeName = "VulkanLoaderState";
    static constexpr EnumEntry entries[] = {
        {"notApplicable"},
    };
};

}  // namespace pel

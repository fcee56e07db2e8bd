// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of engine, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Compute backend of the speech-recognition library; labels "CUDA (NVIDIA GPU)", "DirectML (unavailable)", "Vulkan (cross-vendor GPU)", "CPU".
enum class WhisperBackend { cuda, directML, vulkan, cpu };
template <>
struct EnumInfo<WhisperBackend> {
    static constexpr const char* typeName = "WhisperBackend";
    static constexpr EnumEntry entries[] = {
        {"cuda", nullptr, "CUDA (NVIDIA GPU)"},
        {"directML", nullptr, "DirectML (unavailable)"},
        {"vulkan", nullptr, "Vulkan (cross-vendor GPU)"},
        {"cpu", nullptr, "CPU"},
    };
};

}  // namespace pel

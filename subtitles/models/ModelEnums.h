// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of models, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// State of a speech-model download; starting, downloading and verifying count as in progress.
enum class ModelDownloadStatus { starting, downloading, verifying, done, cancelled, errored };
template <>
struct EnumInfo<ModelDownloadStatus> {
    static constexpr const char* typeName = "ModelDownloadStatus";
    static constexpr EnumEntry entries[] = {
        {"starting"}, {"downloading"}, {"verifying"}, {"done"}, {"cancelled"}, {"errored"},
    };
};

// Class of a failed model download, tested in this order on the failure and on its message in lower case: diskFull for a DiskSpaceException …
enum class ModelDownloadFailureKind { network, diskFull, checksum, terms, busy, other };
template <>
struct EnumInfo<ModelDownloadFailureKind> {
    static constexpr const char* typeName = "ModelDownloadFailureKind";
    static constexpr EnumEntry entries[] = {
        {"network"}, {"diskFull"}, {"checksum"}, {"terms"}, {"busy"}, {"other"},
    };
};

// Phase of adding one model from the model screen.
enum class AddModelPhase { downloading, done, failed, cancelled };
template <>
struct EnumInfo<AddModelPhase> {
    static constexpr const char* typeName = "AddModelPhase";
    static constexpr EnumEntry entries[] = {
        {"downloading"},
        {"done"},
        {"failed"},
        {"cancelled"},
    };
};

// Role of a model profile in the model catalogue, read from the catalogue's texts "asr", "translation", "embedding", "reasoning" and …
enum class ModelRole { asr, translation, embedding, reasoning, phonemeAlignment };
template <>
struct EnumInfo<ModelRole> {
    static constexpr const char* typeName = "ModelRole";
    static constexpr EnumEntry entries[] = {
        {"asr", "asr"},
        {"translation", "translation"},
        {"embedding", "embedding"},
        {"reasoning", "reasoning"},
        {"phonemeAlignment", "phoneme_alignment"},
    };
};

// Expected speed of a model on this machine.
enum class ModelPerformanceClass { fast, medium, slow };
template <>
struct EnumInfo<ModelPerformanceClass> {
    static constexpr const char* typeName = "ModelPerformanceClass";
    static constexpr EnumEntry entries[] = {
        {"fast"},
        {"medium"},
        {"slow"},
    };
};

// Which recommendation slot a speech model fills.
enum class AsrRecommendationSlot { good, better };
template <>
struct EnumInfo<AsrRecommendationSlot> {
    static constexpr const char* typeName = "AsrRecommendationSlot";
    static constexpr EnumEntry entries[] = {
        {"good"},
        {"better"},
    };
};

// How a model suits this machine, each with its sentence: the model recommended for this hardware is recommended ("Recommended for your …
enum class ModelHardwareFit { ok, recommended, slow, verySlow };
template <>
struct EnumInfo<ModelHardwareFit> {
    static constexpr const char* typeName = "ModelHardwareFit";
    static constexpr EnumEntry entries[] = {
        {"ok"},
        {"recommended"},
        {"slow"},
        {"verySlow"},
    };
};

}  // namespace pel

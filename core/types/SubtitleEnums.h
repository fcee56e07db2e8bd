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

// Phase of a subtitle generation as watched by a pipeline step; a failure reads "Subtitle generation failed for " followed by the file name …
enum class SubtitleGenPhase { running, completed, failed, cancelled };
template <>
struct EnumInfo<SubtitleGenPhase> {
    static constexpr const char* typeName = "SubtitleGenPhase";
    static constexpr EnumEntry entries[] = {
        {"running"},
        {"completed"},
        {"failed"},
        {"cancelled"},
    };
};

// Whether the Tessaly generates all languages of a file at once or one after the other: "Parallel — all languages at once", "Sequential — one …
enum class TessalyRunMode { parallel, sequential };
template <>
struct EnumInfo<TessalyRunMode> {
    static constexpr const char* typeName = "TessalyRunMode";
    static constexpr TessalyRunMode fallback = TessalyRunMode::parallel;
    static constexpr EnumEntry entries[] = {
        {"parallel", nullptr, "Parallel — all languages at once"},
        {"sequential", nullptr, "Sequential — one language at a time"},
    };
};

// Reading pace of generated cues; read from the setting tessaly_subtitle_pace by value name, standard when missing or unknown.
enum class SubtitlePace { relaxed, standard, quick };
template <>
struct EnumInfo<SubtitlePace> {
    static constexpr const char* typeName = "SubtitlePace";
    static constexpr SubtitlePace fallback = SubtitlePace::standard;
    static constexpr EnumEntry entries[] = {
        {"relaxed"},
        {"standard"},
        {"quick"},
    };
};

// Text encoding of a subtitle file.
enum class SubtitleEncoding { utf8, utf8Bom, utf16le, utf16be, cp1252 };
template <>
struct EnumInfo<SubtitleEncoding> {
    static constexpr const char* typeName = "SubtitleEncoding";
    static constexpr EnumEntry entries[] = {
        {"utf8"}, {"utf8Bom"}, {"utf16le"}, {"utf16be"}, {"cp1252"},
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

// Result of an audio-sync check over several samples: they agree on one offset; the offset drifts along the file; the offsets scatter; too …
enum class MultiSampleVerdict { insufficient, agreed, drift, scatter };
template <>
struct EnumInfo<MultiSampleVerdict> {
    static constexpr const char* typeName = "MultiSampleVerdict";
    static constexpr EnumEntry entries[] = {
        {"insufficient"},
        {"agreed"},
        {"drift"},
        {"scatter"},
    };
};

// Result of applying a manual alignment: applied; the shift is too small to apply; the format cannot be shifted; the file has no cues to shift; failed.
enum class SubtitleManualAlignApplyOutcome { applied, belowThreshold, unsupportedFormat, nothingToShift, failed };
template <>
struct EnumInfo<SubtitleManualAlignApplyOutcome> {
    static constexpr const char* typeName = "SubtitleManualAlignApplyOutcome";
    static constexpr EnumEntry entries[] = {
        {"applied"}, {"belowThreshold"}, {"unsupportedFormat"}, {"nothingToShift"}, {"failed"},
    };
};

// Result of applying an offset to a subtitle file.
enum class SubtitleOffsetOutcome { applied, belowThreshold, unsupportedFormat, nothingToShift };
template <>
struct EnumInfo<SubtitleOffsetOutcome> {
    static constexpr const char* typeName = "SubtitleOffsetOutcome";
    static constexpr EnumEntry entries[] = {
        {"applied"},
        {"belowThreshold"},
        {"unsupportedFormat"},
        {"nothingToShift"},
    };
};

// How badly dialogue is drowned out in a file; stored by name.
enum class AudioBalanceSeverity { none, mild, strong, severe };
template <>
struct EnumInfo<AudioBalanceSeverity> {
    static constexpr const char* typeName = "AudioBalanceSeverity";
    static constexpr EnumEntry entries[] = {
        {"none"},
        {"mild"},
        {"strong"},
        {"severe"},
    };
};

// Threshold set of the audio balance check: "Lenient" ("Only flagrant cases"), "Standard" ("TV / film defaults"), "Strict" ("Catch subtler …
enum class AudioBalanceSensitivity { lenient, standard, strict };
template <>
struct EnumInfo<AudioBalanceSensitivity> {
    static constexpr const char* typeName = "AudioBalanceSensitivity";
    static constexpr AudioBalanceSensitivity fallback = AudioBalanceSensitivity::standard;
    static constexpr EnumEntry entries[] = {
        {"lenient", nullptr, "Lenient"},
        {"standard", nullptr, "Standard"},
        {"strict", nullptr, "Strict"},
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

// State of the Vulkan loader check; on this platform always notApplicable.
enum class VulkanLoaderState { notApplicable };
template <>
struct EnumInfo<VulkanLoaderState> {
    static constexpr const char* typeName = "VulkanLoaderState";
    static constexpr EnumEntry entries[] = {
        {"notApplicable"},
    };
};

// What the player shows while a file opens: loading; the picture is showing (a "Buffering" spinner may overlay it); sound but no picture; the …
enum class PelPlayerLoadPhase { loading, showing, soundOnly, notFound, failed, slow };
template <>
struct EnumInfo<PelPlayerLoadPhase> {
    static constexpr const char* typeName = "PelPlayerLoadPhase";
    static constexpr EnumEntry entries[] = {
        {"loading"}, {"showing"}, {"soundOnly"}, {"notFound"}, {"failed"}, {"slow"},
    };
};

}  // namespace pel

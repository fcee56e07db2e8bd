// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of transcoding, pictures and the file browser.

#include "core/types/Enum.h"

namespace pel {

// State of one job of the transcode queue.
enum class TranscodeStatus { queued, pending, analyzing, running, paused, completed, failed, cancelled };
template <>
struct EnumInfo<TranscodeStatus> {
    static constexpr const char* typeName = "TranscodeStatus";
    static constexpr EnumEntry entries[] = {
        {"queued"}, {"pending"}, {"analyzing"}, {"running"}, {"paused"}, {"completed"}, {"failed"}, {"cancelled"},
    };
};

// Whether a transcode replaces the original file or adds a second version beside it.
enum class TranscodeOutputMode { replaceOriginal, spawnVersion };
template <>
struct EnumInfo<TranscodeOutputMode> {
    static constexpr const char* typeName = "TranscodeOutputMode";
    static constexpr EnumEntry entries[] = {
        {"replaceOriginal"},
        {"spawnVersion"},
    };
};

// What happens to an original after its replacement: "Keep in _originals/ folder", "Move to storage tier", "Move to remote storage", "Move to …
enum class OriginalRetention { keepLocal, moveToTier, moveToSource, moveToCustomPath, delete_, trash };
template <>
struct EnumInfo<OriginalRetention> {
    static constexpr const char* typeName = "OriginalRetention";
    static constexpr OriginalRetention fallback = OriginalRetention::keepLocal;
    static constexpr EnumEntry entries[] = {
        {"keepLocal", nullptr, "Keep in _originals/ folder"},
        {"moveToTier", nullptr, "Move to storage tier"},
        {"moveToSource", nullptr, "Move to remote storage"},
        {"moveToCustomPath", nullptr, "Move to custom folder"},
        {"delete", nullptr, "Delete original (not recommended)"},
        {"trash"},
    };
};

// Verdict on a file's bit rate for its resolution and codec: "Good efficiency", "Over-compressed", "Larger than needed", "No data"; the first …
enum class QualityVerdict { good, overCompressed, largerThanNeeded, unknown };
template <>
struct EnumInfo<QualityVerdict> {
    static constexpr const char* typeName = "QualityVerdict";
    static constexpr EnumEntry entries[] = {
        {"good", nullptr, "Good efficiency"},
        {"overCompressed", nullptr, "Over-compressed"},
        {"largerThanNeeded", nullptr, "Larger than needed"},
        {"unknown", nullptr, "No data"},
    };
};

// Dynamic-range format of a video stream.
enum class HdrFormat { none, hdr10, hdr10Plus, dolbyVision, hlg };
template <>
struct EnumInfo<HdrFormat> {
    static constexpr const char* typeName = "HdrFormat";
    static constexpr EnumEntry entries[] = {
        {"none"}, {"hdr10"}, {"hdr10Plus"}, {"dolbyVision"}, {"hlg"},
    };
};

// Named audio tuning preset; its stored key is "speech_boost".
enum class AudioPresetName { speechBoost };
template <>
struct EnumInfo<AudioPresetName> {
    static constexpr const char* typeName = "AudioPresetName";
    static constexpr EnumEntry entries[] = {
        {"speechBoost", "speech_boost"},
    };
};

// Target format of a picture conversion; labels "JPEG", "PNG", "WebP", "AVIF", "ICO", "PNG icon set"; file extensions "jpg", "png", "webp", …
enum class PhotoFormat { jpeg, png, webp, avif, ico, pngIconSet };
template <>
struct EnumInfo<PhotoFormat> {
    static constexpr const char* typeName = "PhotoFormat";
    static constexpr EnumEntry entries[] = {
        {"jpeg", nullptr, "JPEG"}, {"png", nullptr, "PNG"}, {"webp", nullptr, "WebP"},
        {"avif", nullptr, "AVIF"}, {"ico", nullptr, "ICO"}, {"pngIconSet", nullptr, "PNG icon set"},
    };
};

// Size rule of a picture conversion: keep the size, limit the long edge, or an exact width and height.
enum class PhotoSizeRule { original, longEdge, exact };
template <>
struct EnumInfo<PhotoSizeRule> {
    static constexpr const char* typeName = "PhotoSizeRule";
    static constexpr EnumEntry entries[] = {
        {"original"},
        {"longEdge"},
        {"exact"},
    };
};

// What picture details a conversion keeps: "Keep everything, including location", "Keep date and camera, remove location", "Remove all details".
enum class PhotoMetadata { keepAll, dateAndCamera, none };
template <>
struct EnumInfo<PhotoMetadata> {
    static constexpr const char* typeName = "PhotoMetadata";
    static constexpr EnumEntry entries[] = {
        {"keepAll", nullptr, "Keep everything, including location"},
        {"dateAndCamera", nullptr, "Keep date and camera, remove location"},
        {"none", nullptr, "Remove all details"},
    };
};

// Size of a picture rendered through FFmpeg: a thumbnail at most 480 pixels on its long side, or the full picture at most 4096 pixels a side.
enum class PictureRendition { thumb, full };
template <>
struct EnumInfo<PictureRendition> {
    static constexpr const char* typeName = "PictureRendition";
    static constexpr EnumEntry entries[] = {
        {"thumb"},
        {"full"},
    };
};

// Width class of the program's drop-down boxes; each value carries its width, fill takes the available width.
enum class PelComboWidth { compact, standard, wide, fill, header };
template <>
struct EnumInfo<PelComboWidth> {
    static constexpr const char* typeName = "PelComboWidth";
    static constexpr EnumEntry entries[] = {
        {"compact"}, {"standard"}, {"wide"}, {"fill"}, {"header"},
    };
};

}  // namespace pel

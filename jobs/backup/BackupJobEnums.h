// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of backup, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Why an encrypted backup could not be opened: the key does not fit, or the container is damaged.
enum class BackupDecryptFailure { wrongKey, damaged };
template <>
struct EnumInfo<BackupDecryptFailure> {
    static constexpr const char* typeName = "BackupDecryptFailure";
    static constexpr EnumEntry entries[] = {
        {"wrongKey"},
        {"damaged"},
    };
};

// Kind of a cloud backup destination: "S3-Compatible", "WebDAV".
enum class CloudProviderType { s3Compatible, webDav };
template <>
struct EnumInfo<CloudProviderType> {
    static constexpr const char* typeName = "CloudProviderType";
    static constexpr CloudProviderType fallback = CloudProviderType::s3Compatible;
    static constexpr EnumEntry entries[] = {
        {"s3Compatible", nullptr, "S3-Compatible"},
        {"webDav", nullptr, "WebDAV"},
    };
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of backups, security and reset.

#include "core/types/Enum.h"

namespace pel {

// What the backup service is doing, for its progress display.
enum class BackupActivity { backup, scheduledBackup, export_, restore };
template <>
struct EnumInfo<BackupActivity> {
    static constexpr const char* typeName = "BackupActivity";
    static constexpr EnumEntry entries[] = {
        {"backup"},
        {"scheduledBackup"},
        {"export"},
        {"restore"},
    };
};

// Whether a scheduled backup should run now: schedules are off; no backup folder is set; the interval since the last run has not passed; due …
enum class BackupDue { off, noFolder, notYet, due };
template <>
struct EnumInfo<BackupDue> {
    static constexpr const char* typeName = "BackupDue";
    static constexpr EnumEntry entries[] = {
        {"off"},
        {"noFolder"},
        {"notYet"},
        {"due"},
    };
};

// Why a backup was made; each value carries its stored key "manual", "scheduled", "before_restore", written into the backup manifest.
enum class BackupTrigger { manual, scheduled, beforeRestore };
template <>
struct EnumInfo<BackupTrigger> {
    static constexpr const char* typeName = "BackupTrigger";
    static constexpr BackupTrigger fallback = BackupTrigger::manual;
    static constexpr EnumEntry entries[] = {
        {"manual", "manual"},
        {"scheduled", "scheduled"},
        {"beforeRestore", "before_restore"},
    };
};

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

// How long preserved originals are kept, as offered by the retention prompt; each value carries its duration and its texts.
enum class RetentionPromptChoice { sevenDays, thirtyDays, ninetyDays, forever_ };
template <>
struct EnumInfo<RetentionPromptChoice> {
    static constexpr const char* typeName = "RetentionPromptChoice";
    static constexpr EnumEntry entries[] = {
        {"sevenDays", nullptr, "7 days"},
        {"thirtyDays", nullptr, "30 days"},
        {"ninetyDays", nullptr, "90 days"},
        {"forever", nullptr, "Keep forever"},
    };
};

// Why the program resets itself: the user asked for a factory reset, or too many wrong PIN or password attempts reached the erase limit.
enum class ResetKind { factory, wrongAttempts };
template <>
struct EnumInfo<ResetKind> {
    static constexpr const char* typeName = "ResetKind";
    static constexpr ResetKind fallback = ResetKind::factory;
    static constexpr EnumEntry entries[] = {
        {"factory"},
        {"wrongAttempts"},
    };
};

// Decision taken on the database key at start-up: use the key read from the keyring; fail, because no key could be read while an encrypted …
enum class DbKeyAction { useExisting, failUnavailable, generate };
template <>
struct EnumInfo<DbKeyAction> {
    static constexpr const char* typeName = "DbKeyAction";
    static constexpr EnumEntry entries[] = {
        {"useExisting"},
        {"failUnavailable"},
        {"generate"},
    };
};

}  // namespace pel

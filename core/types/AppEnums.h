// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of updates, diagnostics, settings, help and onboarding.

#include "core/types/Enum.h"

namespace pel {

// Update channel, labelled "Release" and "Beta"; a stored channel other than beta means stable.
enum class UpdateChannel { stable, beta };
template <>
struct EnumInfo<UpdateChannel> {
    static constexpr const char* typeName = "UpdateChannel";
    static constexpr UpdateChannel fallback = UpdateChannel::stable;
    static constexpr EnumEntry entries[] = {
        {"stable", nullptr, "Release"},
        {"beta", nullptr, "Beta"},
    };
};

// State of the self-updater; status texts: none for unknown; "Checking…"; "You're up to date."; "Downloading update… " followed by the …
enum class UpdateStatus { unknown, checking, upToDate, downloading, readyToInstall, error };
template <>
struct EnumInfo<UpdateStatus> {
    static constexpr const char* typeName = "UpdateStatus";
    static constexpr EnumEntry entries[] = {
        {"unknown"}, {"checking"}, {"upToDate"}, {"downloading"}, {"readyToInstall"}, {"error"},
    };
};

// Result of checking an update's signature: valid; invalid ("The update did not pass its signature check, so it was deleted and nothing was installed.
enum class SignatureCheckResult { valid, invalid, verifierFailed };
template <>
struct EnumInfo<SignatureCheckResult> {
    static constexpr const char* typeName = "SignatureCheckResult";
    static constexpr EnumEntry entries[] = {
        {"valid"},
        {"invalid"},
        {"verifierFailed"},
    };
};

// Whether going back to an older program version keeps the database usable, from the schema version recorded for that version: unknown when …
enum class DowngradeSchemaVerdict { safe, blocked, unknown };
template <>
struct EnumInfo<DowngradeSchemaVerdict> {
    static constexpr const char* typeName = "DowngradeSchemaVerdict";
    static constexpr EnumEntry entries[] = {
        {"safe"},
        {"blocked"},
        {"unknown"},
    };
};

// Categories of the settings window, each with its title, icon and description.
enum class SettingsCategory {
    general,
    library,
    naming,
    rulesProfiles,
    workflow,
    serverIntegrations,
    aiModels,
    patternAssist,
    tessaly,
    audioQuality,
    computeProfiles,
    reportsNotifications,
    backgroundMode,
    storageBackups,
    privacyTelemetry,
    documentation,
    about
};
template <>
struct EnumInfo<SettingsCategory> {
    static constexpr const char* typeName = "SettingsCategory";
    static constexpr EnumEntry entries[] = {
        {"general"},        {"library"},         {"naming"},
        {"rulesProfiles"},  {"workflow"},        {"serverIntegrations"},
        {"aiModels"},       {"patternAssist"},   {"tessaly"},
        {"audioQuality"},   {"computeProfiles"}, {"reportsNotifications"},
        {"backgroundMode"}, {"storageBackups"},  {"privacyTelemetry"},
        {"documentation"},  {"about"},
    };
};

}  // namespace pel

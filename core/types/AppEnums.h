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

// Result of one row of the connectivity self-test; a skipped row says why ("None configured" for media servers, "Offline mode is on" for the …
enum class SelfTestStatus { ok, failed, skipped };
template <>
struct EnumInfo<SelfTestStatus> {
    static constexpr const char* typeName = "SelfTestStatus";
    static constexpr EnumEntry entries[] = {
        {"ok"},
        {"failed"},
        {"skipped"},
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

// Sections of the built-in documentation.
enum class DocsSection {
    gettingStarted,
    thisInstall,
    sortbay,
    vestibra,
    pipelines,
    tessaly,
    audioQuality,
    trackRecord,
    comparisonTool,
    reportsNotifications,
    apiAndMcp,
    aiModels,
    patternAssist,
    privacyDataFlow,
    security,
    licensesAttribution,
    liabilityTerms
};
template <>
struct EnumInfo<DocsSection> {
    static constexpr const char* typeName = "DocsSection";
    static constexpr EnumEntry entries[] = {
        {"gettingStarted"}, {"thisInstall"},
        {"sortbay"},        {"vestibra"},
        {"pipelines"},      {"tessaly"},
        {"audioQuality"},   {"trackRecord"},
        {"comparisonTool"}, {"reportsNotifications"},
        {"apiAndMcp"},      {"aiModels"},
        {"patternAssist"},  {"privacyDataFlow"},
        {"security"},       {"licensesAttribution"},
        {"liabilityTerms"},
    };
};

// Kind of a highlighted note in the built-in documentation.
enum class DocCalloutKind { info, warning, success };
template <>
struct EnumInfo<DocCalloutKind> {
    static constexpr const char* typeName = "DocCalloutKind";
    static constexpr EnumEntry entries[] = {
        {"info"},
        {"warning"},
        {"success"},
    };
};

// Priority class of a coach tip.
enum class CoachTipPriority { firstRun, featureIntro, powerUser };
template <>
struct EnumInfo<CoachTipPriority> {
    static constexpr const char* typeName = "CoachTipPriority";
    static constexpr EnumEntry entries[] = {
        {"firstRun"},
        {"featureIntro"},
        {"powerUser"},
    };
};

// Moments at which screens offer coach tips.
enum class CoachTipTrigger {
    appLaunch,
    libraryOpened,
    dashboardOpened,
    sortbayOpened,
    inspectorOpened,
    subtitleManagerOpened,
    transcodeOpened,
    trackRecordOpened,
    supportOpened,
    pinSetup,
    firstTipDismissed
};
template <>
struct EnumInfo<CoachTipTrigger> {
    static constexpr const char* typeName = "CoachTipTrigger";
    static constexpr EnumEntry entries[] = {
        {"appLaunch"},       {"libraryOpened"},     {"dashboardOpened"},
        {"sortbayOpened"},   {"inspectorOpened"},   {"subtitleManagerOpened"},
        {"transcodeOpened"}, {"trackRecordOpened"}, {"supportOpened"},
        {"pinSetup"},        {"firstTipDismissed"},
    };
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of storage, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Class of an operating-system error met while reading a folder: not found, permission denied, a network failure, the device went away, anything else.
enum class OsErrorKind { notFound, denied, network, deviceGone, other };
template <>
struct EnumInfo<OsErrorKind> {
    static constexpr const char* typeName = "OsErrorKind";
    static constexpr EnumEntry entries[] = {
        {"notFound"}, {"denied"}, {"network"}, {"deviceGone"}, {"other"},
    };
};

// Why a configured folder cannot be used.
enum class StorageProblem { driveMissing, notAnswering, folderMissing, noAccess, emptyButIndexed };
template <>
struct EnumInfo<StorageProblem> {
    static constexpr const char* typeName = "StorageProblem";
    static constexpr EnumEntry entries[] = {
        {"driveMissing", nullptr, "Drive not connected"},
        {"notAnswering", nullptr, "Drive not answering"},
        {"folderMissing", nullptr, "Folder not found"},
        {"noAccess", nullptr, "No permission"},
        {"emptyButIndexed", nullptr, "Empty, but files are indexed there"},
    };
};

// Answer of the storage-probe worker for one folder: present with content; present but empty; missing; the drive or mount that should hold it …
enum class ProbeOutcome { ok, empty, missing, anchorMissing, denied, failed, timedOut };
template <>
struct EnumInfo<ProbeOutcome> {
    static constexpr const char* typeName = "ProbeOutcome";
    static constexpr ProbeOutcome fallback = ProbeOutcome::failed;
    static constexpr EnumEntry entries[] = {
        {"ok"}, {"empty"}, {"missing"}, {"anchorMissing"}, {"denied"}, {"failed"}, {"timedOut"},
    };
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of library scanning, storage and clean-up.

#include "core/types/Enum.h"

namespace pel {

// Outcome of one scan of a library root: it ran; a scan of that root was already running; it was refused (the folder is missing, unreadable, …
enum class RootScanStatus { ran, alreadyRunning, refused, stopped };
template <>
struct EnumInfo<RootScanStatus> {
    static constexpr const char* typeName = "RootScanStatus";
    static constexpr EnumEntry entries[] = {
        {"ran"},
        {"alreadyRunning"},
        {"refused"},
        {"stopped"},
    };
};

// How a folder that the user adds relates to an existing library root: it is that root; it lies inside it; it contains it.
enum class RootOverlap { same, insideExisting, containsExisting };
template <>
struct EnumInfo<RootOverlap> {
    static constexpr const char* typeName = "RootOverlap";
    static constexpr EnumEntry entries[] = {
        {"same"},
        {"insideExisting"},
        {"containsExisting"},
    };
};

// What a scan exclusion names; labels "Folder", "File", "Pattern".
enum class ScanExclusionKind { folder, file, pattern };
template <>
struct EnumInfo<ScanExclusionKind> {
    static constexpr const char* typeName = "ScanExclusionKind";
    static constexpr ScanExclusionKind fallback = ScanExclusionKind::pattern;
    static constexpr EnumEntry entries[] = {
        {"folder", nullptr, "Folder"},
        {"file", nullptr, "File"},
        {"pattern", nullptr, "Pattern"},
    };
};

// Where a scan exclusion came from: the "Remove and ignore" action, typed in by the user, or elsewhere.
enum class ScanExclusionSource { removeAndIgnore, typed, other };
template <>
struct EnumInfo<ScanExclusionSource> {
    static constexpr const char* typeName = "ScanExclusionSource";
    static constexpr ScanExclusionSource fallback = ScanExclusionSource::other;
    static constexpr EnumEntry entries[] = {
        {"removeAndIgnore"},
        {"typed"},
        {"other"},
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

// Class of an operating-system error met while reading a folder: not found, permission denied, a network failure, the device went away, anything else.
enum class OsErrorKind { notFound, denied, network, deviceGone, other };
template <>
struct EnumInfo<OsErrorKind> {
    static constexpr const char* typeName = "OsErrorKind";
    static constexpr EnumEntry entries[] = {
        {"notFound"}, {"denied"}, {"network"}, {"deviceGone"}, {"other"},
    };
};

// Result of an integrity check of one file.
enum class IntegrityStatus { unknown, ok, hashMismatch, structuralError, fileNotFound };
template <>
struct EnumInfo<IntegrityStatus> {
    static constexpr const char* typeName = "IntegrityStatus";
    static constexpr EnumEntry entries[] = {
        {"unknown", "Unknown"},           {"ok", "OK"},
        {"hashMismatch", "HashMismatch"}, {"structuralError", "StructuralError"},
        {"fileNotFound", "FileNotFound"},
    };
};

// What became of a library entry whose file is no longer at its path: gone, moved to another folder, renamed in place.
enum class StaleAction { missing, moved, renamed };
template <>
struct EnumInfo<StaleAction> {
    static constexpr const char* typeName = "StaleAction";
    static constexpr EnumEntry entries[] = {
        {"missing"},
        {"moved"},
        {"renamed"},
    };
};

// Which library table an entry is removed from: episodes, films, home media.
enum class LibraryRemovalTable { episode, movie, home };
template <>
struct EnumInfo<LibraryRemovalTable> {
    static constexpr const char* typeName = "LibraryRemovalTable";
    static constexpr EnumEntry entries[] = {
        {"episode"},
        {"movie"},
        {"home"},
    };
};

// Which library table a row identifier belongs to, in clean-up lists that mix episodes, films and home media.
enum class LibraryFileKind { episode, movie, media };
template <>
struct EnumInfo<LibraryFileKind> {
    static constexpr const char* typeName = "LibraryFileKind";
    static constexpr EnumEntry entries[] = {
        {"episode"},
        {"movie"},
        {"media"},
    };
};

// Which table a row came from when it is moved into home media: library_episodes or library_movies.
enum class HomeMoveTable { episode, movie };
template <>
struct EnumInfo<HomeMoveTable> {
    static constexpr const char* typeName = "HomeMoveTable";
    static constexpr EnumEntry entries[] = {
        {"episode"},
        {"movie"},
    };
};

// Change of one item between two library snapshots.
enum class LibraryDiffChange { added, removed, metadataChanged, reclassified };
template <>
struct EnumInfo<LibraryDiffChange> {
    static constexpr const char* typeName = "LibraryDiffChange";
    static constexpr EnumEntry entries[] = {
        {"added"},
        {"removed"},
        {"metadataChanged"},
        {"reclassified"},
    };
};

// Kinds of missing library information that a background fill-in pass can supply; labels "Film descriptions and running times", "Films and …
enum class LibraryGapKind { descriptions, identify, fileData };
template <>
struct EnumInfo<LibraryGapKind> {
    static constexpr const char* typeName = "LibraryGapKind";
    static constexpr EnumEntry entries[] = {
        {"descriptions", nullptr, "Film descriptions and running times"},
        {"identify", nullptr, "Films and shows to look up, and missing posters"},
        {"fileData", nullptr, "File details (codec, bitrate, tracks)"},
    };
};

// Categories of the program's storage footprint in the application data folder: models is "ai/models"; artworkCache is "cache/poster_art"; …
enum class FootprintKind { models, artworkCache, debugReports, database, other };
template <>
struct EnumInfo<FootprintKind> {
    static constexpr const char* typeName = "FootprintKind";
    static constexpr EnumEntry entries[] = {
        {"models", nullptr, "Speech and translation models"},
        {"artworkCache", nullptr, "Artwork cache"},
        {"debugReports", nullptr, "Debug reports and screenshots"},
        {"database", nullptr, "Library database"},
        {"other", nullptr, "Everything else"},
    };
};

// Why files form a duplicate group: same content; same name; both; matched to the same episode or film.
enum class DuplicateGroupType { contentDuplicate, namingDuplicate, both, sameMatch };
template <>
struct EnumInfo<DuplicateGroupType> {
    static constexpr const char* typeName = "DuplicateGroupType";
    static constexpr DuplicateGroupType fallback = DuplicateGroupType::both;
    static constexpr EnumEntry entries[] = {
        {"contentDuplicate"},
        {"namingDuplicate"},
        {"both"},
        {"sameMatch"},
    };
};

// Sort of the duplicate groups, labelled "Wasted space", "Title", "File count".
enum class DupSortMode { wastedDesc, titleAsc, countDesc };
template <>
struct EnumInfo<DupSortMode> {
    static constexpr const char* typeName = "DupSortMode";
    static constexpr EnumEntry entries[] = {
        {"wastedDesc", nullptr, "Wasted space"},
        {"titleAsc", nullptr, "Title"},
        {"countDesc", nullptr, "File count"},
    };
};

// Whether a delete goes to the program's trash folder or removes the file for good.
enum class FileDeleteMode { permanent, trash };
template <>
struct EnumInfo<FileDeleteMode> {
    static constexpr const char* typeName = "FileDeleteMode";
    static constexpr EnumEntry entries[] = {
        {"permanent"},
        {"trash"},
    };
};

// Whether the user deletes a file from disk or only removes its library entry.
enum class LibraryItemChoice { deleteFile, removeFromLibrary };
template <>
struct EnumInfo<LibraryItemChoice> {
    static constexpr const char* typeName = "LibraryItemChoice";
    static constexpr EnumEntry entries[] = {
        {"deleteFile"},
        {"removeFromLibrary"},
    };
};

// Answer of the PIN or password prompt before a destructive action.
enum class DeleteAuthResult { allowed, cancelled, wrongCredential };
template <>
struct EnumInfo<DeleteAuthResult> {
    static constexpr const char* typeName = "DeleteAuthResult";
    static constexpr EnumEntry entries[] = {
        {"allowed"},
        {"cancelled"},
        {"wrongCredential"},
    };
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of library scanning, storage and clean-up.

#include "core/types/Enum.h"

namespace pel {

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

// Which library table an entry lives in (an organised item, a removal): episodes, films, home media.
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

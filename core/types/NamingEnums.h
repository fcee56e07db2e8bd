// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of naming, organising and rename rules.

#include "core/types/Enum.h"

namespace pel {

// Where the rename queue puts an episode, relative to the folder it is in: stays where it is; into the show's folder under a folder "TV …
enum class TvFolderLayout { inPlace, show, showSeason };
template <>
struct EnumInfo<TvFolderLayout> {
    static constexpr const char* typeName = "TvFolderLayout";
    static constexpr EnumEntry entries[] = {
        {"inPlace", "in_place", "Keep in its folder"},
        {"show", "show", "A folder per show"},
        {"showSeason", "show_season", "Show and season folders"},
    };
};

// Where the rename queue puts a film, relative to the folder it is in: stays; into a folder "Movies"; into a folder per film inside "Movies"; …
enum class MovieFolderLayout { inPlace, moviesFolder, titleFolder, genre, genreTitle, year, yearTitle };
template <>
struct EnumInfo<MovieFolderLayout> {
    static constexpr const char* typeName = "MovieFolderLayout";
    static constexpr EnumEntry entries[] = {
        {"inPlace", "in_place", "Keep in its folder"},
        {"moviesFolder", "movies_folder", "No film folders"},
        {"titleFolder", "title_folder", "A folder per film"},
        {"genre", "genre", "Genre folders, no film folders"},
        {"genreTitle", "genre_title", "Genre folders, a folder per film"},
        {"year", "year", "Year folders, no film folders"},
        {"yearTitle", "year_title", "Year folders, a folder per film"},
    };
};

// Layouts offered by the Organise page, as folders below the chosen destination.
enum class OrganiseLayout { showSeason, flat, noFolders, genre, genreFiles, year, yearFiles };
template <>
struct EnumInfo<OrganiseLayout> {
    static constexpr const char* typeName = "OrganiseLayout";
    static constexpr EnumEntry entries[] = {
        {"showSeason"}, {"flat"}, {"noFolders"}, {"genre"}, {"genreFiles"}, {"year"}, {"yearFiles"},
    };
};

// Kind of an item that the Organise page plans to move.
enum class OrganiseKind { episode, movie, media };
template <>
struct EnumInfo<OrganiseKind> {
    static constexpr const char* typeName = "OrganiseKind";
    static constexpr EnumEntry entries[] = {
        {"episode"},
        {"movie"},
        {"media"},
    };
};

// Why the Organise planner moves an item or leaves it: ok moves it; alreadyThere and seriesFolder mean it is already where the layout wants …
enum class OrganiseReason {
    ok,
    alreadyThere,
    seriesFolder,
    ignored,
    noFacts,
    outsideRoot,
    layoutFolderTwice,
    secondFolder,
    collision
};
template <>
struct EnumInfo<OrganiseReason> {
    static constexpr const char* typeName = "OrganiseReason";
    static constexpr EnumEntry entries[] = {
        {"ok"},          {"alreadyThere"},      {"seriesFolder"}, {"ignored"},   {"noFacts"},
        {"outsideRoot"}, {"layoutFolderTwice"}, {"secondFolder"}, {"collision"},
    };
};

// Kind of one rule of a rename profile; labels "Regex replace", "Counter", "Case transform", "Date insert", "Metadata insert", "Conditional", …
enum class RenameRuleType {
    regexReplace,
    counter,
    caseTransform,
    dateInsert,
    metadataInsert,
    conditional,
    template_,
    insert,
    remove,
    rearrange
};
template <>
struct EnumInfo<RenameRuleType> {
    static constexpr const char* typeName = "RenameRuleType";
    static constexpr RenameRuleType fallback = RenameRuleType::template_;
    static constexpr EnumEntry entries[] = {
        {"regexReplace", nullptr, "Regex replace"},
        {"counter", nullptr, "Counter"},
        {"caseTransform", nullptr, "Case transform"},
        {"dateInsert", nullptr, "Date insert"},
        {"metadataInsert", nullptr, "Metadata insert"},
        {"conditional", nullptr, "Conditional"},
        {"template", nullptr, "Template"},
        {"insert", nullptr, "Insert at position"},
        {"remove", nullptr, "Remove characters"},
        {"rearrange", nullptr, "Rearrange"},
    };
};

// Which part of the file name a rename rule works on.
enum class RenameRuleScope { fullName, filenameOnly, extensionOnly };
template <>
struct EnumInfo<RenameRuleScope> {
    static constexpr const char* typeName = "RenameRuleScope";
    static constexpr EnumEntry entries[] = {
        {"fullName"},
        {"filenameOnly"},
        {"extensionOnly"},
    };
};

// Category of a pattern in the built-in pattern library.
enum class PatternCategory { general, movies, tv, music, images, plex };
template <>
struct EnumInfo<PatternCategory> {
    static constexpr const char* typeName = "PatternCategory";
    static constexpr EnumEntry entries[] = {
        {"general"}, {"movies"}, {"tv"}, {"music"}, {"images"}, {"plex"},
    };
};

// Which date a rename recipe's date piece uses: the date the photo or video was taken (the file's modification date when that is not known), …
enum class RecipeDateSource { taken, modified, today };
template <>
struct EnumInfo<RecipeDateSource> {
    static constexpr const char* typeName = "RecipeDateSource";
    static constexpr EnumEntry entries[] = {
        {"taken"},
        {"modified"},
        {"today"},
    };
};

// Format of a rename recipe's date piece, with the year in four digits and month, day, hours, minutes and seconds in two, padded with "0": …
enum class RecipeDateFormat {
    dateTime,
    dateHourMinute,
    date,
    compactDateTime,
    compactDate,
    dotted,
    readable,
    monthYear,
    year,
    time
};
template <>
struct EnumInfo<RecipeDateFormat> {
    static constexpr const char* typeName = "RecipeDateFormat";
    static constexpr EnumEntry entries[] = {
        {"dateTime"},  {"dateHourMinute"}, {"date"}, {"compactDateTime"}, {"compactDate"}, {"dotted"}, {"readable"},
        {"monthYear"}, {"year"},           {"time"},
    };
};

// Findings on one file when a rename recipe is previewed: the new name is empty; another file of the batch gets the same name; a file of that …
enum class RecipeIssue { empty, duplicateInBatch, existsOnDisk, missingValue, cleaned, unchanged };
template <>
struct EnumInfo<RecipeIssue> {
    static constexpr const char* typeName = "RecipeIssue";
    static constexpr EnumEntry entries[] = {
        {"empty"}, {"duplicateInBatch"}, {"existsOnDisk"}, {"missingValue"}, {"cleaned"}, {"unchanged"},
    };
};

// How a capture date is written into a home-video or photo name: year (four digits), month and day (two digits) joined by a separator, "-" …
enum class CaptureDateFormat { iso, compact, dotted, dateOnly };
template <>
struct EnumInfo<CaptureDateFormat> {
    static constexpr const char* typeName = "CaptureDateFormat";
    static constexpr CaptureDateFormat fallback = CaptureDateFormat::iso;
    static constexpr EnumEntry entries[] = {
        {"iso"},
        {"compact"},
        {"dotted"},
        {"dateOnly"},
    };
};

// Kind of a file that is not looked up online, for the naming rules that the user sets per kind: photo for the extensions ".jpg", ".jpeg", …
enum class FileParameterKind { photo, audio, other };
template <>
struct EnumInfo<FileParameterKind> {
    static constexpr const char* typeName = "FileParameterKind";
    static constexpr EnumEntry entries[] = {
        {"photo"},
        {"audio"},
        {"other"},
    };
};

// How an existing file name differs from the name the rules propose, tested in this order, the first that fits winning: the names differ only …
enum class FileNameReason {
    caseOnly,
    separators,
    numbering,
    releaseDetails,
    copyNumber,
    yearMissing,
    titleMissing,
    different
};
template <>
struct EnumInfo<FileNameReason> {
    static constexpr const char* typeName = "FileNameReason";
    static constexpr EnumEntry entries[] = {
        {"caseOnly"},   {"separators"},  {"numbering"},    {"releaseDetails"},
        {"copyNumber"}, {"yearMissing"}, {"titleMissing"}, {"different"},
    };
};

// Priority of a folder-name suggestion.
enum class FolderSuggestionPriority { high, medium, low };
template <>
struct EnumInfo<FolderSuggestionPriority> {
    static constexpr const char* typeName = "FolderSuggestionPriority";
    static constexpr FolderSuggestionPriority fallback = FolderSuggestionPriority::high;
    static constexpr EnumEntry entries[] = {
        {"high"},
        {"medium"},
        {"low"},
    };
};

// Severity of a note raised when a regular expression from another dialect is translated: autoFixed for a construct rewritten to an …
enum class RegexIssueSeverity { info, autoFixed, warning, error };
template <>
struct EnumInfo<RegexIssueSeverity> {
    static constexpr const char* typeName = "RegexIssueSeverity";
    static constexpr EnumEntry entries[] = {
        {"info"},
        {"autoFixed"},
        {"warning"},
        {"error"},
    };
};

// Severity of a problem found when rename rules are imported; the problem's text form shows it as ERROR or WARN in square brackets.
enum class RuleImportSeverity { warning, error };
template <>
struct EnumInfo<RuleImportSeverity> {
    static constexpr const char* typeName = "RuleImportSeverity";
    static constexpr EnumEntry entries[] = {
        {"warning"},
        {"error"},
    };
};

// Order of the rename profile list: the order in which the profiles were added.
enum class FileSortMode { importOrder };
template <>
struct EnumInfo<FileSortMode> {
    static constexpr const char* typeName = "FileSortMode";
    static constexpr EnumEntry entries[] = {
        {"importOrder"},
    };
};

}  // namespace pel

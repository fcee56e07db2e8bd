// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of engine, with their stored keys and texts.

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

}  // namespace pel

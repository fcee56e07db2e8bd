// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"

#include <QList>
#include <QString>

#include <concepts>
#include <optional>

namespace pel::db {

// The objects of a decoded JSON list, in order; anything else gives none.
QList<Json> decodeJsonObjectList(const Json& value);

// Dropped paths that did not enter the rename queue, by reason.
struct PathIntakeCounts {
    int alreadyQueued = 0;
    int notVideo = 0;
    int leftAlone = 0;
    int unreadable = 0;
    int moved = 0;

    void add(const PathIntakeCounts& other);
    bool operator==(const PathIntakeCounts&) const = default;
};

// An optional text field of an exported record: cleaned and capped when it
// is a text, none otherwise.
std::optional<QString> readOptionalText(const Json& value, qsizetype maxLength);

namespace detail {
bool seriesNameThenIdBefore(const QString& nameA, qint64 tvdbA, const QString& nameB, qint64 tvdbB);
}

// A row of the report of series without a TMDB id, as far as its order goes.
template <class Row>
concept SeriesReportRow = requires(const Row& row)
{
    {
        row.name
        } -> std::convertible_to<QString>;
    {
        row.tvdbId
        } -> std::convertible_to<qint64>;
};

// Order of the rows of the report of series without a TMDB id: name in lower
// case by plain text order, then the smaller TVDB id first. A "less than"
// for std::sort.
template <SeriesReportRow Row>
bool seriesIdReportOrder(const Row& a, const Row& b)
{
    return detail::seriesNameThenIdBefore(a.name, a.tvdbId, b.name, b.tvdbId);
}

// Films with an online identifier whose match the user did not set (a
// condition on `library_movies` for the match-confidence backfill).
QString matchConfidenceFilmFilter();

}  // namespace pel::db

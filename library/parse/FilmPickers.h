// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace pel {

struct FilmChoice {
    QString imageUrl;
    int tvdbId = 0;
    bool operator==(const FilmChoice&) const = default;
};

struct FilmCandidate {
    QString imageUrl;
    double score = 0;  // 0..1
    int tvdbId = 0;
    bool operator==(const FilmCandidate&) const = default;
};

// Exact pick by normalised title, with the years (when both known) within one.
std::optional<FilmChoice> pickExactFilm(const QString& title, std::optional<int> year, const Json& results);

// Results whose names come close to a long title (score 0.85 or more), best first.
QList<FilmCandidate> fuzzyFilmCandidates(const QString& title, std::optional<int> year, const Json& results);

// Length-weighted word agreement, the smaller of both directions.
double wordSimilarity(const QString& a, const QString& b);

// The candidate whose runtime agrees best; nothing when two are too close to call.
std::optional<FilmCandidate> pickFilmByRuntime(const QList<FilmCandidate>& candidates,
                                               std::optional<double> localRuntime,
                                               const QHash<int, int>& expectedRuntimeById);

QString resultOverview(const Json& results, int tvdbId);
std::optional<int> resultYear(const Json& results, int tvdbId);

}  // namespace pel

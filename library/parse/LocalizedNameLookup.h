// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"
#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace pel {

// A search result whose name in the language of the title's script agrees with
// the title.
struct LocalizedHit {
    int tvdbId = 0;
    QString language;
    QString localizedName;
    Json result;
    int score = 0;
};

using LocalizedNameScorer = std::function<int(const QString& localTitle, const QString& localizedName)>;
// The record of an id in a language (with "name" or "title"), or nothing; may throw.
using LocalizedDetailsFetch = std::function<QCoro::Task<std::optional<Json>>(int tvdbId, const QString& language)>;

// For titles in a non-Latin script: asks for the first three results' names in
// the script's languages (at most two) and keeps the best one that scores at
// least minimumScore. A Latin title gives nothing without any request.
QCoro::Task<std::optional<LocalizedHit>> localizedNameLookup(QString localTitle, Json results,
                                                             LocalizedNameScorer scorer, LocalizedDetailsFetch details,
                                                             int minimumScore = 60);

}  // namespace pel

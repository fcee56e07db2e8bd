// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/steps/AutoAccept.h"

#include "database/schema/Records.h"

#include <QFileInfo>

#include <algorithm>

namespace pel {

namespace {

// Decides what a rename step does with an enriched file. The settings become a policy, the queue
// row is scored from its status, ids and candidates, and that score is weighed against the policy
// to give one route. The skip and fail texts then explain the outcome from the same row, candidate
// count and score. Nothing is stored between calls, so the same row and settings give the same
// answer.
QString choice(const Json& map, const char* key, const QString& fallback)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return fallback;
    const QString text = fromJson(*it);
    return text.isEmpty() ? fallback : text;
}

QString twoDecimals(double c)
{
    return QString::number(c, 'f', 2);
}

}  // namespace

AutoAcceptPolicy AutoAcceptPolicy::fromSettings(const Json& autoAccept)
{
    AutoAcceptPolicy p;
    if (!autoAccept.is_object())
        return p;
    // A number outside the range is pulled in rather than refused: 1.5 becomes 1.0. Anything that
    // is not a number leaves the default of 0.8.
    const auto min = autoAccept.find("minConfidence");
    if (min != autoAccept.end() && min->is_number())
        p.minConfidence = std::clamp(min->get<double>(), 0.0, 1.0);
    // The words are not checked here. route() compares them with those it knows, and any other
    // word ends at the last return of its branch.
    p.onSingleCandidate = choice(autoAccept, "onSingleCandidate", p.onSingleCandidate);
    p.onAmbiguous = choice(autoAccept, "onAmbiguous", p.onAmbiguous);
    p.onNoMatch = choice(autoAccept, "onNoMatch", p.onNoMatch);
    const auto type = autoAccept.find("requireType");
    if (type != autoAccept.end() && type->is_string()) {
        const QString t = fromJson(*type);
        // Any other text leaves requireType unset, so both kinds can be accepted.
        if (t == QLatin1String("Movie") || t == QLatin1String("TV"))
            p.requireType = t;
    }
    return p;
}

int candidateCount(const db::MediaItem& row)
{
    if (!row.candidatesJson || row.candidatesJson->isEmpty())
        return 0;
    const std::optional<Json> list = parseJson(*row.candidatesJson);
    return list && list->is_array() ? int(list->size()) : 0;
}

double AutoAcceptPolicy::confidenceOf(const db::MediaItem& row, std::optional<double> stored)
{
    const bool matched = row.tmdbId || row.tvdbId;
    const int n = candidateCount(row);
    if (row.status == QLatin1String("Ready")) {
        // A stored value of zero counts as none, and the score then comes from the ids and
        // candidates.
        if (stored && *stored > 0)
            return std::clamp(*stored, 0.0, 1.0);
        // With three candidates a matched row gets 0.75, just under the default floor of 0.8, so
        // it goes the ambiguous way.
        if (matched)
            return n <= 1 ? 1.0 : 0.75;
        return 0.6;
    }
    // Above zero on purpose of route(): a score of exactly 0.0 would send these rows down the
    // no-match branch.
    if (row.status == QLatin1String("Ambiguous") || row.status == QLatin1String("Review") ||
        row.status == QLatin1String("Pending"))
        return 0.3;
    return 0.0;
}

RenameRoute AutoAcceptPolicy::route(const db::MediaItem& row, double c) const
{
    if (row.type == QLatin1String("Unknown") || c == 0.0) {
        if (onNoMatch == QLatin1String("skip"))
            return RenameRoute::skip;
        if (onNoMatch == QLatin1String("manual"))
            return RenameRoute::manual;
        return RenameRoute::fail;
    }
    // Only a found match is ever accepted: a confident guess of the kind alone would rename by the file's words.
    const bool matched = row.tmdbId || row.tvdbId;
    // The floor itself passes. onSingleCandidate governs every match that gets here, even one with
    // several candidates and a stored score of 0.9.
    if (matched && (!requireType || row.type == *requireType) && c >= minConfidence) {
        if (onSingleCandidate == QLatin1String("review"))
            return RenameRoute::review;
        if (onSingleCandidate == QLatin1String("skip"))
            return RenameRoute::skip;
        return RenameRoute::accept;
    }
    // Left here are rows without an id, of the wrong type or below the floor.
    if (onAmbiguous == QLatin1String("skip"))
        return RenameRoute::skip;
    if (onAmbiguous == QLatin1String("fail"))
        return RenameRoute::fail;
    return RenameRoute::review;
}

QString AutoAcceptPolicy::skipText(const db::MediaItem& row, int n, double c)
{
    if (row.type == QLatin1String("Unknown"))
        return QStringLiteral("No classification produced — file left unrenamed");
    if (n < 2)
        return QStringLiteral("Confidence ") + twoDecimals(c) + QStringLiteral(" below floor — file left unrenamed");
    return QStringLiteral("Ambiguous (") + QString::number(n) + QStringLiteral(" candidates) — file left unrenamed");
}

QString AutoAcceptPolicy::failText(const db::MediaItem& row, int n, double c)
{
    if (row.type == QLatin1String("Unknown")) {
        const QString name = row.fileName.isEmpty() ? QFileInfo(row.originalPath).fileName() : row.fileName;
        return QStringLiteral("Could not classify \"") + name + QStringLiteral("\" as TV or Movie");
    }
    // Reads, for example, "Rename failed: confidence 0.30, 2 candidates (Review)".
    return QStringLiteral("Rename failed: confidence ") + twoDecimals(c) + QStringLiteral(", ") + QString::number(n) +
           QStringLiteral(" candidate") + (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" (") +
           row.status + QLatin1Char(')');
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/identify/MatchStatusRule.h"

namespace pel {

namespace {
// Turns stored match states into the wording shown to the user, for one item or for a whole show.
// For a show, the rows are reduced to a single status and to the lowest confidence among automatic
// matches, and both then go through the same text rule as a single item.
constexpr qint64 kTrustedFrom = 60;
}

bool isUserMatchSource(const std::optional<QString>& source)
{
    return source && *source == QLatin1String("user");
}

// A confidence of 59 is low and 60 is not. A missing confidence is not low.
bool isLowConfidenceMatch(const QString& status, std::optional<qint64> confidence, bool userConfirmed)
{
    return status == QLatin1String("Matched") && !userConfirmed && confidence && *confidence < kTrustedFrom;
}

QString matchStatusText(const QString& status, std::optional<qint64> confidence, bool userConfirmed)
{
    if (status == QLatin1String("Matched")) {
        // A low result implies that confidence has a value, so reading it here is valid.
        if (isLowConfidenceMatch(status, confidence, userConfirmed))
            return QStringLiteral("Needs verification (%1% sure)").arg(*confidence);
        return QStringLiteral("Matched");
    }
    if (status == QLatin1String("Mismatch"))
        return QStringLiteral("File name and match disagree");
    if (status == QLatin1String("Unmatched") || status == QLatin1String("Unidentified"))
        return QStringLiteral("No match found");
    if (status == QLatin1String("Suspect"))
        return QStringLiteral("Looks like a folder name, not a show");
    return QStringLiteral("Not checked yet");
}

// The status order outranks the row order: one "Suspect" row decides the show even after several
// "Mismatch" rows. Other states besides "Matched" give "Unknown", and an empty list gives
// "Matched".
QString showMatchStatus(const QList<db::LibraryEpisode>& rows)
{
    for (const QLatin1String s : {QLatin1String("Suspect"), QLatin1String("Mismatch"), QLatin1String("Unmatched"),
                                  QLatin1String("Unidentified")})
        for (const db::LibraryEpisode& r : rows)
            if (r.matchStatus == s)
                return QString(s);
    for (const db::LibraryEpisode& r : rows)
        if (r.matchStatus != QLatin1String("Matched"))
            return QStringLiteral("Unknown");
    return QStringLiteral("Matched");
}

namespace {

void takeLowerAutoConfidence(const db::LibraryEpisode& r, std::optional<qint64>& lowest)
{
    if (r.matchStatus == QLatin1String("Matched") && r.matchConfidence && !isUserMatchSource(r.matchSource) &&
        (!lowest || *r.matchConfidence < *lowest))
        lowest = r.matchConfidence;
}

}  // namespace

std::optional<qint64> lowestAutoMatchConfidence(const QList<db::LibraryEpisode>& rows)
{
    std::optional<qint64> lowest;
    for (const db::LibraryEpisode& r : rows)
        takeLowerAutoConfidence(r, lowest);
    return lowest;
}

// Each position must be a valid index into rows.
std::optional<qint64> lowestAutoMatchConfidence(const QList<db::LibraryEpisode>& rows, const QList<int>& positions)
{
    std::optional<qint64> lowest;
    for (const int i : positions)
        takeLowerAutoConfidence(rows[i], lowest);
    return lowest;
}

QString showMatchStatusText(const QList<db::LibraryEpisode>& rows)
{
    // False is passed because user matches were already left out: automatic 70 and 95 with a user
    // match at 40 give 70, hence "Matched".
    return matchStatusText(showMatchStatus(rows), lowestAutoMatchConfidence(rows), false);
}

}  // namespace pel

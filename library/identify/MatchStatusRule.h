// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one rule by which every screen words a match: the sentence of a status,
// when an automatic match is too unsure to trust, and how the rows of a show
// fold into one status. Pure functions of row values.

#include "database/schema/Records.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel {

// An automatic "Matched" at 59 % or less; a match the user confirmed never is.
bool isLowConfidenceMatch(const QString& status, std::optional<qint64> confidence, bool userConfirmed);
QString matchStatusText(const QString& status, std::optional<qint64> confidence, bool userConfirmed = false);

// Whether a row's `match_source` says the user chose or confirmed it.
bool isUserMatchSource(const std::optional<QString>& source);

// The first of "Suspect", "Mismatch", "Unmatched", "Unidentified" any row
// carries; else "Matched" when every row is (also for none), else "Unknown".
QString showMatchStatus(const QList<db::LibraryEpisode>& rows);
// The lowest confidence among automatic "Matched" rows; none when no row is one.
std::optional<qint64> lowestAutoMatchConfidence(const QList<db::LibraryEpisode>& rows);
// The same over the rows at the given positions, for callers that group rows by index.
std::optional<qint64> lowestAutoMatchConfidence(const QList<db::LibraryEpisode>& rows, const QList<int>& positions);
// A show's status line from all its rows.
QString showMatchStatusText(const QList<db::LibraryEpisode>& rows);

}  // namespace pel

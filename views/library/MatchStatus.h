// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How every library list words a match: the status sentence, the rule that
// marks an automatic match as unsure, and the short badges of films and shows.

#include "database/queries/LibraryListRows.h"
#include "database/schema/Records.h"
#include "library/identify/MatchStatusRule.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel::views {

using pel::isLowConfidenceMatch;
using pel::matchStatusText;

// "Needs verification · 42%".
QString verificationBadge(qint64 percent);
// The badge of a film whose match asks for a decision; none when it does not.
std::optional<QString> matchBadgeLabel(const db::FilmListRow& film);
// Whether a film has that badge, without making its text.
bool hasMatchBadge(const db::FilmListRow& film);
// The badge of a show from all its episode rows.
std::optional<QString> showMatchBadgeLabel(const QList<db::LibraryEpisode>& rows);
std::optional<QString> showMatchBadgeLabel(const QList<const db::LibraryEpisode*>& rows);
std::optional<QString> showMatchBadgeLabel(const QList<const db::EpisodeListRow*>& rows);

// The statuses that ask for a decision.
bool isAttentionStatus(const QString& status);

// A film whose status is "Unknown" but that carries a TMDB id counts as matched.
QString movieEffectiveStatus(const db::FilmListRow& film);
QString movieMatchStatusText(const db::FilmListRow& film);
QString episodeStatusText(const db::EpisodeListRow& row);
bool episodeIsLowConfidence(const db::EpisodeListRow& row);
bool movieIsLowConfidence(const db::FilmListRow& film);

}  // namespace pel::views

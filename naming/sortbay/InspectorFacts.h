// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Sortbay item inspector reads off one queue item: its first tab,
// the name its name box starts with, what a typed name is saved as, the name
// built from typed numbers, and the texts of the match facts. No widgets.

#include "core/json/Json.h"
#include "core/types/MediaEnums.h"
#include "naming/sortbay/SortbayEnums.h"
#include "database/schema/Records.h"
#include "naming/engine/NamingSettings.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace pel::sortbay {

// Items with a name to act on open on Rename, kept copies on Details, the rest on Match.
InspectorTab defaultInspectorTab(const db::MediaItem& item);

// The file name a typed name becomes: sanitised, a typed extension kept as
// the item's.
QString nameAsSaved(const QString& typed, const QString& extension);
// The name box's first text: the proposal, else the file's own name sanitised.
QString proposedNameFor(const db::MediaItem& item);
// The proposal as stored, else the file name as stored.
QString currentNameOf(const db::MediaItem& item);
// A blank typed name counts as unchanged.
bool isNameUnchanged(const db::MediaItem& item, const QString& typed);

// The show name related files receive; may be empty.
QString relatedShowName(const db::MediaItem& item);
// The episode name built from the typed season, episode and part; a box that
// holds no number counts as 1 (no part).
QString nameFromTypedNumbers(const db::MediaItem& item, const QString& season, const QString& episode,
                             const QString& part, const NamingSettings& settings);

// One line saying how the match came about.
QString summarizeMatchLog(const QString& log);
// The candidates, best title match first, each with "_titleScore"; a TheTVDB
// id none of them carries is put in front as the current match.
QList<QJsonObject> rankMatchCandidates(const db::MediaItem& item);
// A candidate's "id" as a number, also from a text that holds one.
std::optional<qint64> candidateId(const QJsonObject& candidate);
// "★ Name (Year)": the star for a title score of 80 or more, the year only when known.
QString candidateVersionLabel(const QJsonObject& candidate);
// The candidate a version list shows as chosen: the TMDB id, else the TheTVDB id.
std::optional<qint64> chosenCandidateId(const db::MediaItem& item);
// The candidate as the manual match takes it.
Json candidateAsMatch(const QJsonObject& candidate);
// A season or episode box's number; 1 when it holds none.
qint64 boxNumberOrOne(const QString& text);

// Why Find episode cannot search; nothing when it can.
std::optional<QString> findEpisodeUnavailableReason(const NamingSettings& settings);

// "Analyze content" is offered for a matched TV item still waiting on the user.
bool offersContentAnalysis(const db::MediaItem& item);

// The episode page of the item's show on TMDB; nothing without a TMDB id or for a film.
std::optional<QString> tmdbEpisodeAddress(const db::MediaItem& item);

}  // namespace pel::sortbay

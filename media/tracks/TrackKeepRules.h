// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which audio and subtitle tracks a remux keeps under the user's language
// rules, what dropping the rest frees, and the texts that say so. Free of any
// screen: the Tracks tab runs it for every file whenever a rule changes.

#include "core/json/Json.h"
#include "core/types/MediaEnums.h"
#include "media/tracks/TrackEnums.h"
#include "library/probe/ProbeOutput.h"
#include "media/tracks/TrackPlan.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

QString defaultSubtitlePolicyName(DefaultSubtitlePolicy policy);   // "forcedOnly"
QString defaultSubtitlePolicyLabel(DefaultSubtitlePolicy policy);  // "Forced only"

struct TrackKeepRules {
    QStringList keepAudioLanguages{QStringLiteral("eng")};
    QStringList keepSubtitleLanguages{QStringLiteral("eng")};
    bool keepForcedSubs = true;
    bool dropCommentary = true;
    bool keepUntaggedAudio = true;
    bool keepUntaggedSubtitles = true;
    DefaultSubtitlePolicy defaultSubtitle = DefaultSubtitlePolicy::forcedOnly;

    Json toJson() const;
};

// The English name of an ISO 639-2 code (both forms, "fre" and "fra"), else
// the trimmed code in upper case.
QString languageNameForCode(const QString& code);

bool isRefusedPlan(const TrackPlan& plan);
bool hasRemovals(const TrackPlan& plan);
bool isFlagOnlyFix(const TrackPlan& plan);
bool isNothingToChange(const TrackPlan& plan);

TrackPlan planTrackSurgery(const TrackInventory& inventory, const TrackKeepRules& rules);
// Bytes freed; none when a dropped track's share of the file is not known.
std::optional<qint64> estimateSpaceFreed(const TrackPlan& plan, std::optional<int> fileBitrateKbps, qint64 sizeBytes);

QString formatFreedSize(qint64 bytes);
QString spaceFreedText(std::optional<qint64> bytes);
QString trackSurgeryTotalsText(qint64 knownTotal, int unknownCount);
QString trackPlanSummaryText(const TrackPlan& plan, std::optional<qint64> estimate);
// The queued job's name: "… · keep English/Japanese audio, English subs".
QString trackSurgeonLabel(const TrackKeepRules& rules);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Track surgery on one file without re-encoding: which audio and subtitle
// tracks stay (in their new order), which go, and which are marked default
// or forced. The plan is stored with its queue job as JSON; before the remux
// it is checked against the file's streams as they are then, and the new
// file is read back and checked against the plan before it replaces the
// original.

#include "core/json/Json.h"
#include "library/probe/ProbeOutput.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

struct TrackPlan {
    QList<MediaTrack> keptAudio;
    QList<MediaTrack> keptSubtitles;
    QList<MediaTrack> dropped;
    std::optional<int> defaultAudioIndex;
    std::optional<int> defaultSubtitleIndex;
    QSet<int> forcedSubtitleIndices;
    bool flagsChange = false;
    std::optional<QString> refusedReason;

    bool isNoop() const { return dropped.isEmpty() && !flagsChange; }
    QString toJson() const;
    // None for a text that is not JSON, not an object, or has a value of the
    // wrong type anywhere.
    static std::optional<TrackPlan> fromJson(const QString& text);
    bool operator==(const TrackPlan&) const = default;
};

// What the checks know of a file.
struct StreamReadout {
    int videoStreamCount = 0;  // cover art not counted
    TrackInventory tracks;
    std::optional<double> durationSeconds;
    static StreamReadout fromProbe(const Json& probe);
};

// None while the file's tracks are those the plan was made from.
std::optional<QString> tracksChangedText(const TrackPlan& plan, const StreamReadout& source);
// What the new file does not do of the plan ("has 1 audio track where 2
// were to be kept, and runs 0:50 where the original runs 1:30"); none when
// it does everything.
std::optional<QString> surgeryMismatchText(const StreamReadout& output, const TrackPlan& plan,
                                           const StreamReadout& source);
// "1:05", "1:02:05".
QString formatRunningTime(double seconds);

// The stream-copy remux of the plan into `output`.
QStringList trackSurgeryRemuxArgs(const QString& input, const QString& output, const TrackPlan& plan);

}  // namespace pel

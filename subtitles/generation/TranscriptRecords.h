// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings that decide one generation job's output, with their stored
// JSON forms.

#include "core/json/Json.h"
#include "subtitles/engine/TranscriptionParams.h"
#include "subtitles/engine/TranscriptSegments.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel {

Json transcriptionParamsToJson(const TranscriptionParams& params);
// Tolerant: anything but an object gives the defaults.
TranscriptionParams transcriptionParamsFromJson(const Json& value);

struct SuperChunkPlanOptions {
    qint64 targetSuperChunkMs = 420000;
    qint64 minSuperChunkMs = 60000;
    qint64 slackMs = 90000;
    qint64 subChunkMs = 30000;
    qint64 overlapMs = 2000;
    qint64 minSilenceDurationMs = 300;
    Json toJson() const;
    static SuperChunkPlanOptions fromJson(const Json& value);
    friend bool operator==(const SuperChunkPlanOptions&, const SuperChunkPlanOptions&) = default;
};

struct SubtitleTimingOptions {
    qint64 minDurationMs = 1500;
    qint64 maxDurationMs = 6000;
    double charsPerSecond = 14.0;
    qint64 gapMs = 80;
    bool extendToNextCue = true;
    Json toJson() const;
    static SubtitleTimingOptions fromJson(const Json& value);
    friend bool operator==(const SubtitleTimingOptions&, const SubtitleTimingOptions&) = default;
};

struct SubtitleGenJobSettings {
    QString modelProfileId;  // never empty
    TranscriptionParams transcribe;
    SuperChunkPlanOptions chunkPlan;
    bool forceRegenerate = false;
    SubtitleTimingOptions cueTiming;

    Json toJson() const;
    // None for another schema, a version other than 1 or 2, or no model id.
    static std::optional<SubtitleGenJobSettings> fromJson(const Json& object);
    // The compact text the job store keeps, and back (none for text that is
    // not a JSON object or not settings).
    QString toJsonText() const;
    static std::optional<SubtitleGenJobSettings> fromJsonText(const QString& text);
    // Whether a stored job (its settings text) can be continued for a request:
    // the same language (empty and "auto" both mean automatic) and translate flag.
    static bool matchesRequest(const QString& settingsJson, const QString& requestLanguage, bool requestTranslate);
    friend bool operator==(const SubtitleGenJobSettings&, const SubtitleGenJobSettings&) = default;
};

}  // namespace pel

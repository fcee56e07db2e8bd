// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Recognised speech as the engine gives it, with its stored JSON form.

#include "core/json/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel {

struct TranscriptWord {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    Json toJson() const;
    static std::optional<TranscriptWord> fromJson(const Json& object);
    friend bool operator==(const TranscriptWord&, const TranscriptWord&) = default;
};

// Times relative to the audio handed to the engine; after stitching, to the video.
struct TranscriptSegment {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    std::optional<double> confidence;  // 0..1; markers of lost audio carry 0.0
    QList<TranscriptWord> words;
    Json toJson() const;
    static std::optional<TranscriptSegment> fromJson(const Json& object);
    friend bool operator==(const TranscriptSegment&, const TranscriptSegment&) = default;
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/engine/TranscriptionParams.h"

#include "core/json/Json.h"

namespace pel {

// Writes the choices as one JSON object. An unset language leaves its key out; the other values
// are written even at their defaults.
QString TranscriptionParams::toString() const
{
    Json j = Json::object();
    if (language)
        j["language"] = language->toStdString();
    j["threads"] = threads;
    j["temperature"] = temperature;
    j["translate"] = translate;
    j["max_tokens_per_segment"] = maxTokensPerSegment;
    return QString::fromStdString(j.dump());
}

}  // namespace pel

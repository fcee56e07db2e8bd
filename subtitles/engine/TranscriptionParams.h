// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace pel {

// Decoding choices handed to the speech engine.
struct TranscriptionParams {
    std::optional<QString> language;  // none: the engine's own default
    qint64 threads = 0;               // below 1: automatic
    double temperature = 0;           // 0.0: the engine's default
    bool translate = false;           // into English
    qint64 maxTokensPerSegment = 0;   // 0 or less: the engine's default
    QString toString() const;         // JSON text
    friend bool operator==(const TranscriptionParams&, const TranscriptionParams&) = default;
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a rename step may apply an enriched file's proposed name without a
// person: the step's "autoAccept" settings, the confidence of the file's
// queue row and the route the step takes, with its skip and fail texts.

#include "core/json/Json.h"

#include <QString>

#include <optional>

namespace pel {

namespace db {
struct MediaItem;
}

enum class RenameRoute { accept, skip, fail, review, manual };

struct AutoAcceptPolicy {
    double minConfidence = 0.8;
    QString onSingleCandidate = QStringLiteral("accept");
    QString onAmbiguous = QStringLiteral("review");
    QString onNoMatch = QStringLiteral("fail");
    std::optional<QString> requireType;  // "Movie" or "TV"

    // A missing or non-object map gives every default.
    static AutoAcceptPolicy fromSettings(const Json& autoAccept);
    // No stored confidence exists in the queue rows, so this goes by status,
    // ids and candidates.
    static double confidenceOf(const db::MediaItem& row, std::optional<double> stored = std::nullopt);
    RenameRoute route(const db::MediaItem& row, double confidence) const;
    static QString skipText(const db::MediaItem& row, int candidates, double confidence);
    static QString failText(const db::MediaItem& row, int candidates, double confidence);

    bool operator==(const AutoAcceptPolicy&) const = default;
};

// Entries of the row's candidate list; 0 when it is absent or not a list.
int candidateCount(const db::MediaItem& row);

}  // namespace pel

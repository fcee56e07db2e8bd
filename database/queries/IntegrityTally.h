// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace pel::db {

// The four attention counts of one item, or of a group when summed.
struct IntegrityTally {
    int missingSubtitles = 0;
    int unplayable = 0;
    int audioFlagged = 0;
    int shrinkCandidates = 0;

    // One item: a subtitle flag that is unknown counts as missing; the
    // integrity status is compared with its stored text.
    static IntegrityTally of(bool audioFlagged, bool shrinkCandidate, std::optional<bool> hasSubtitle,
                             const std::optional<QString>& integrityStatus);
    IntegrityTally plus(const IntegrityTally& other) const;
    IntegrityTally operator+(const IntegrityTally& other) const { return plus(other); }
    bool isEmpty() const { return missingSubtitles < 1 && unplayable < 1 && audioFlagged < 1 && shrinkCandidates < 1; }
    bool operator==(const IntegrityTally&) const = default;
};

}  // namespace pel::db

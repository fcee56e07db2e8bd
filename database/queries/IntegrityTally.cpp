// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/IntegrityTally.h"

namespace pel::db {

// Turns one item's flags into counts of 0 or 1, which `plus` adds field by field into group
// totals.
IntegrityTally IntegrityTally::of(bool audioFlagged, bool shrinkCandidate, std::optional<bool> hasSubtitle,
                                  const std::optional<QString>& integrityStatus)
{
    IntegrityTally t;
    // Just a known true gives 0 here.
    t.missingSubtitles = hasSubtitle.value_or(false) ? 0 : 1;
    // The integrity sweep stores these texts in integrity_status.
    t.unplayable = integrityStatus && (*integrityStatus == QLatin1String("StructuralError") ||
                                       *integrityStatus == QLatin1String("HashMismatch") ||
                                       *integrityStatus == QLatin1String("FileNotFound"))
                       ? 1
                       : 0;
    t.audioFlagged = audioFlagged ? 1 : 0;
    t.shrinkCandidates = shrinkCandidate ? 1 : 0;
    return t;
}

IntegrityTally IntegrityTally::plus(const IntegrityTally& o) const
{
    // The braces fill the fields by position, so this order must follow their declaration: {1, 0,
    // 1, 0} plus {1, 1, 0, 0} gives {2, 1, 1, 0}.
    return {missingSubtitles + o.missingSubtitles, unplayable + o.unplayable, audioFlagged + o.audioFlagged,
            shrinkCandidates + o.shrinkCandidates};
}

}  // namespace pel::db

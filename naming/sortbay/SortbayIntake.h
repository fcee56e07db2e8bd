// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace pel {

// What one hand-over of library files to the Sortbay left out, by reason.
struct SortbayAddSkips {
    int alreadyQueued = 0;
    int notVideo = 0;
    int protectedFolder = 0;  // kept originals, trash
    int unreadable = 0;
    int moved = 0;  // no longer where the library last saw it

    int total() const { return alreadyQueued + notVideo + protectedFolder + unreadable + moved; }
    bool operator==(const SortbayAddSkips&) const = default;
};

// One sentence naming every non-zero count; empty when nothing was left out.
QString describeSkippedPaths(const SortbayAddSkips& skips);
// The intake notice's title; empty when nothing was left out (no notice).
QString sortbayIntakeNoticeTitle(const SortbayAddSkips& skips, int offered);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The wording of a file's tracks in the details pane and of the library's
// changes between its last two scans.

#include "database/queries/LibrarySnapshotService.h"
#include "library/probe/ProbeOutput.h"

#include <QString>

namespace pel::views {

// "mono", "2.0", "5.1", "7.1", else the count and "ch".
QString channelLayoutLabel(int channels);
// "A1 · AAC 5.1 · English · Surround · default"; the ordinal counts the
// tracks of one kind from 1.
QString trackLabel(const MediaTrack& track, int ordinal);
// The language of a track's code as a name; "untagged" without a code.
QString trackLanguageName(const std::optional<QString>& code);

// "1023 B", "1 KB", "1.0 MB", "1.00 GB".
QString formatSizeDelta(qint64 bytes);
// One line of the library's changes: added, removed, reclassified or changed.
QString libraryChangeLine(const db::LibraryDiffEntry& entry);

}  // namespace pel::views

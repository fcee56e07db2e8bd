// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The actions offered on the file of an episode or a film, in their fixed
// order, each with the reason it cannot run now (if any).

#include <QList>
#include <QString>

#include <optional>

namespace pel::library_view {

enum class LibraryItemAction {
    Play,
    OpenFolder,
    Rename,
    Subtitles,
    ShrinkConvert,
    Tracks,
    FixMatch,
    AddToPlaylist,
    Delete,
};

struct LibraryItemActionEntry {
    LibraryItemAction action;
    QString label;
    std::optional<QString> disabledReason;  // set: cannot be run
    bool enabled() const { return !disabledReason.has_value(); }
    // The label, followed by " — " and the reason when disabled.
    QString caption() const;
};

std::vector<LibraryItemActionEntry> libraryItemActions(bool fileMissing, bool hasTrackList);
// Whether a stored track list decodes and holds at least one track.
bool hasTrackList(const std::optional<QString>& storedTrackList);
// The bar's own buttons; the rest go to its "More" menu.
bool isBarButtonAction(LibraryItemAction action);
QString libraryItemActionIcon(LibraryItemAction action);

}  // namespace pel::library_view

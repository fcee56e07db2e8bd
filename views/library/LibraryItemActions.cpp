// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/LibraryItemActions.h"

#include "library/probe/ProbeOutput.h"

namespace pel::library_view {

// Describes the actions on a library file as a list of entries, each carrying its own reason for
// being unavailable. The list is built from two facts, whether the file is missing and whether a
// track list exists; hasTrackList works out the second from the stored text. Placement and icon
// are separate look-ups by action, independent of whether the entry is enabled.
QString LibraryItemActionEntry::caption() const
{
    return disabledReason ? label + QStringLiteral(" — ") + *disabledReason : label;
}

std::vector<LibraryItemActionEntry> libraryItemActions(bool fileMissing, bool trackList)
{
    // An empty optional means the action can run, so one value serves every entry that needs the
    // file on disk.
    const std::optional<QString> missing =
        fileMissing ? std::optional<QString>(QStringLiteral("the file is missing")) : std::nullopt;
    const std::optional<QString> noTracks =
        trackList ? std::nullopt : std::optional<QString>(QStringLiteral("no track list has been read yet"));
    // Entries appear in this order. Tracks depends on the stored track list and not on the file,
    // so it stays enabled for a missing file whose tracks were read earlier.
    return {
        {LibraryItemAction::Play, QStringLiteral("Play"), missing},
        {LibraryItemAction::OpenFolder, QStringLiteral("Open folder"), missing},
        {LibraryItemAction::Rename, QStringLiteral("Rename"), std::nullopt},
        {LibraryItemAction::Subtitles, QStringLiteral("Subtitles"), missing},
        {LibraryItemAction::ShrinkConvert, QStringLiteral("Shrink & Convert"), missing},
        {LibraryItemAction::Tracks, QStringLiteral("Tracks"), noTracks},
        {LibraryItemAction::FixMatch, QStringLiteral("Fix match"), std::nullopt},
        {LibraryItemAction::AddToPlaylist, QStringLiteral("Add to playlist"), std::nullopt},
        {LibraryItemAction::Delete, QStringLiteral("Remove or delete…"), std::nullopt},
    };
}

bool hasTrackList(const std::optional<QString>& storedTrackList)
{
    const std::optional<TrackInventory> inventory = TrackInventory::decode(storedTrackList);
    // Text that does not decode and a list without tracks both count as having none.
    return inventory && !inventory->isEmpty();
}

bool isBarButtonAction(LibraryItemAction action)
{
    switch (action) {
        case LibraryItemAction::Play:
        case LibraryItemAction::OpenFolder:
        case LibraryItemAction::Rename:
        case LibraryItemAction::Subtitles:
        case LibraryItemAction::ShrinkConvert: return true;
        // An action added to the enum lands here without a compiler error and is treated as not a
        // bar button.
        default: return false;
    }
}

QString libraryItemActionIcon(LibraryItemAction action)
{
    switch (action) {
        case LibraryItemAction::OpenFolder: return QStringLiteral("folder");
        case LibraryItemAction::Rename: return QStringLiteral("refresh");
        case LibraryItemAction::Delete: return QStringLiteral("trash");
        case LibraryItemAction::Tracks: return QStringLiteral("menu");
        case LibraryItemAction::FixMatch: return QStringLiteral("search");
        case LibraryItemAction::AddToPlaylist: return QStringLiteral("add");
        // Play, Subtitles and ShrinkConvert have no icon of their own and share this one.
        default: return QStringLiteral("chevron-right");
    }
}

}  // namespace pel::library_view

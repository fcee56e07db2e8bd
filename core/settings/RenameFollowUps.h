// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What follows a rename or a replaced file: a rescan of the media servers,
// fresh NFO files, embedded tags and renamed subtitles.

#include "core/settings/PreferenceKey.h"

namespace pel {

struct RenameFollowUps {
    static constexpr BoolPreference rescanServers{"auto_rescan_servers_after_rename", false};
    static constexpr BoolPreference writeNfo{"auto_write_nfo_after_rename", false};
    static constexpr BoolPreference embedTags{"auto_embed_after_rename", false};
    static constexpr BoolPreference renameSubtitles{"rename_subtitles_with_video", true};
};

}  // namespace pel

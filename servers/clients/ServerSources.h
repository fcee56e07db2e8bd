// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The server clients as the narrow source that identification and poster art
// read libraries, items and images through.

#include "library/metadata/MediaServerAccess.h"

namespace pel::servers {

// Plex, Jellyfin or Emby at the saved address with its token and its saved
// certificate settings (self-signed allowed, pinned fingerprint); none for any
// other type.
std::unique_ptr<MediaServerSource> serverSourceFor(const ServerConnectionSpec& spec);

}  // namespace pel::servers

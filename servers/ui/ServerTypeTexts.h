// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The words the server forms use for a server type ("plex", "jellyfin", ...).

#include <QString>

namespace pel::servers {

// "Plex", "Jellyfin", "Emby" or "Tautulli"; the type itself otherwise.
QString productName(const QString& type);
// The example address shown in an empty URL field.
QString urlHint(const QString& type);

}  // namespace pel::servers

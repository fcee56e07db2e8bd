// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The saved Plex, Jellyfin and Emby connections by server type, as the undo
// of a server match and the Match Checker reach them.

#include "naming/track_record/ServerMatchRevert.h"
#include "servers/clients/MediaServerConnection.h"

#include <map>
#include <memory>

namespace pel::servers {

class ServerConnectionService;

// One client per saved Plex, Jellyfin or Emby connection whose token is in
// the keyring; a later row of a type replaces an earlier one. A keyring that
// fails is raised, never taken for a missing token.
QCoro::Task<std::map<QString, std::unique_ptr<MediaServerConnection>>> connectionsByServerType(
    ServerConnectionService& service);

// Each fix builds the map anew, so a connection edited or removed meanwhile
// is never used.
class SavedServerMatchClients final : public ServerMatchClients {
public:
    explicit SavedServerMatchClients(ServerConnectionService& service) : m_service(service) {}
    QCoro::Task<std::optional<bool>> fixMatch(QString serverType, QString itemId, QString mediaType, QString title,
                                              std::optional<qint64> tmdbId, std::optional<qint64> tvdbId) override;

private:
    ServerConnectionService& m_service;
};

}  // namespace pel::servers

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the metadata service says a server file is, from the show or film
// title its name gives: the audit's online pass.

#include "servers/matchcheck/ServerAudit.h"

namespace pel {
class MetadataProxyClient;
}

namespace pel::matchcheck {

// None without a path or a parsed title, or when the search finds nothing.
// A film's TMDB id comes from the record's remote ids, only for a fit of 90
// or better. Failures propagate (the audit logs them per file).
QCoro::Task<std::optional<FileNameIdentity>> identifyFileNameOnline(MetadataProxyClient& client,
                                                                    servers::MediaServerItem item);
IdentityLookup onlineIdentityLookup(MetadataProxyClient& client);

}  // namespace pel::matchcheck

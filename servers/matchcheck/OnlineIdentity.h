// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the metadata service says a server file is, from the show or film
// title its name gives: the audit's online pass.

#include "servers/matchcheck/ServerAudit.h"

namespace pel {
class MetadataProxyClient;
}

namespace pel::matchcheck {

class MovieTmdbIdCache;

// None without a path or a parsed title, or when the search finds nothing.
// A film's TMDB id comes from the record's remote ids, only for a fit of 90
// or better, through `films` when given (a fresh answer there costs no
// request). Failures propagate (the audit logs them per file).
QCoro::Task<std::optional<FileNameIdentity>> identifyFileNameOnline(MetadataProxyClient& client,
                                                                    servers::MediaServerItem item,
                                                                    MovieTmdbIdCache* films = nullptr);
IdentityLookup onlineIdentityLookup(MetadataProxyClient& client, MovieTmdbIdCache* films = nullptr);

}  // namespace pel::matchcheck

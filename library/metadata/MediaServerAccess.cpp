// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/MediaServerAccess.h"

#include "core/types/PelError.h"

namespace pel {

namespace {

// Supplies placeholder media-server connections: a known type gets an object whose listing calls
// fail with this message and whose downloads yield nothing.
const char* const kNotAvailable = "Media-server connections are not available in this build";

class StandInConnection final : public MediaServerSource {
public:
    QCoro::Task<QList<ServerLibraryInfo>> getLibraries() override
    {
        throw PelError(QString::fromUtf8(kNotAvailable));
        // Never reached, but it makes the function a coroutine, so the error is kept in the task
        // and thrown where that is awaited.
        co_return {};
    }
    QCoro::Task<QList<ServerItemInfo>> getLibraryItems(QString) override
    {
        throw PelError(QString::fromUtf8(kNotAvailable));
        co_return {};
    }
    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString) override { co_return std::nullopt; }
};

}  // namespace

std::unique_ptr<MediaServerSource> standInConnection(const ServerConnectionSpec& spec)
{
    // The comparison is case-sensitive: "Plex" yields null.
    if (spec.type == QLatin1String("plex") || spec.type == QLatin1String("jellyfin") ||
        spec.type == QLatin1String("emby") || spec.type == QLatin1String("tautulli"))
        return std::make_unique<StandInConnection>();
    return nullptr;
}

}  // namespace pel

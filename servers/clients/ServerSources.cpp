// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/clients/ServerSources.h"

#include "servers/clients/MediaServerConnection.h"

namespace pel::servers {

namespace {

// Adapts a media server client to the narrow source interface through which libraries, items and
// image bytes are read. serverSourceFor builds the client from a saved connection and hands it to
// the adapter, which owns it from then on. Each read awaits the client, and the two listings copy
// its rows, in the same order, into the plainer structs of the interface. Nothing is caught here,
// so an exception from the client reaches whoever awaits the task.
class ClientSource final : public MediaServerSource {
public:
    explicit ClientSource(std::unique_ptr<MediaServerConnection> connection) : m_connection(std::move(connection)) {}

    QCoro::Task<QList<ServerLibraryInfo>> getLibraries() override
    {
        const QList<MediaServerLibrary> libraries = co_await m_connection->getLibraries();
        QList<ServerLibraryInfo> out;
        out.reserve(libraries.size());
        for (const MediaServerLibrary& l : libraries)
            out.append(ServerLibraryInfo{l.id, l.name, l.type});
        co_return out;
    }

    QCoro::Task<QList<ServerItemInfo>> getLibraryItems(QString libraryId) override
    {
        const QList<MediaServerItem> items = co_await m_connection->getLibraryItems(libraryId);
        QList<ServerItemInfo> out;
        out.reserve(items.size());
        for (const MediaServerItem& i : items) {
            ServerItemInfo info;
            // An item without a file path is still listed, with a null string, so callers must
            // check the path before matching by it.
            info.filePath = i.filePath.value_or(QString());
            if (!i.title.isEmpty())
                info.title = i.title;
            info.type = i.type;
            info.tmdbId = i.tmdbId;
            info.tvdbId = i.tvdbId;
            info.showTvdbId = i.showTvdbId;
            out.append(std::move(info));
        }
        co_return out;
    }

    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString address) override
    {
        std::optional<QByteArray> bytes = co_await m_connection->downloadBytes(address);
        co_return bytes;
    }

private:
    std::unique_ptr<MediaServerConnection> m_connection;
};

}  // namespace

std::unique_ptr<MediaServerSource> serverSourceFor(const ServerConnectionSpec& spec)
{
    // The match is exact and in lower case; a "tautulli" connection also ends here with a null
    // pointer, which the caller has to expect.
    if (spec.type != QLatin1String("plex") && spec.type != QLatin1String("jellyfin") &&
        spec.type != QLatin1String("emby"))
        return nullptr;
    // The saved certificate choice, as every other client of a saved
    // connection: without it a pinned server is refused here alone. No
    // handler, so reading a library never stores a fingerprint.
    ServerConnectionSettings settings;
    settings.allowSelfSignedCert = spec.allowSelfSigned;
    settings.pinnedCertSha256 = spec.pinnedSha256;
    std::unique_ptr<MediaServerConnection> connection =
        makeServerConnection(spec.type, spec.url, spec.token, std::move(settings));
    // Stopping here keeps ClientSource from holding a null connection, which its methods would
    // dereference unchecked.
    if (!connection)
        return nullptr;
    return std::make_unique<ClientSource>(std::move(connection));
}

}  // namespace pel::servers

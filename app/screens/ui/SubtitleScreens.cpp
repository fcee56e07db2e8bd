// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/ui/SubtitleScreens.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/OpenDatabase.h"
#include "core/guard/PathAccessGuard.h"
#include "core/types/PreferencesAccess.h"
#include "naming/engine/MediaFileName.h"
#include "naming/track_record/FileMoves.h"
#include "security/audit/AuditLog.h"
#include "servers/clients/MediaServerConnection.h"
#include "subtitles/manager/ui/SubtitleManagerScreen.h"
#include "views/library/actions/EpisodeMove.h"

#include <cerrno>

namespace pel::app {

namespace {

// One saved media server as far as episode lists go.
class ServerEpisodeLists final : public EpisodeListClient {
public:
    explicit ServerEpisodeLists(std::unique_ptr<servers::MediaServerConnection> connection)
        : m_connection(std::move(connection))
    {}
    QString describe() const override
    {
        return m_connection->serverType() + QLatin1Char(' ') + m_connection->baseUrl();
    }
    QCoro::Task<QList<SynopsisShow>> searchShows(QString query) override
    {
        const QList<servers::MediaServerItem> found = co_await m_connection->searchShows(query);
        QList<SynopsisShow> out;
        for (const servers::MediaServerItem& item : found)
            out << SynopsisShow{item.title, item.serverGuid.value_or(QString())};
        co_return out;
    }
    QCoro::Task<QList<SynopsisEpisode>> showEpisodes(QString serverId, std::optional<int> season) override
    {
        const QList<servers::MediaServerItem> found = co_await m_connection->getShowEpisodes(serverId, season);
        QList<SynopsisEpisode> out;
        for (const servers::MediaServerItem& item : found)
            out << SynopsisEpisode{item.episode, item.episodeTitle.value_or(QString()), item.title, item.overview};
        co_return out;
    }

private:
    std::unique_ptr<servers::MediaServerConnection> m_connection;
};

}  // namespace

QWidget* makeSubtitleManagerScreen(CompositionRoot& root, OpenDatabase& open, QWidget* parent)
{
    const std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    PreferencesAccess* preferences = &root.settings();

    EpisodeVerifierLinks verifier;
    verifier.database = database.get();
    verifier.secrets = &root.secureStore();
    verifier.children = &root.childProcesses();
    verifier.clients = [](QString type, QString url, QString token) -> std::unique_ptr<EpisodeListClient> {
        std::unique_ptr<servers::MediaServerConnection> c = servers::makeServerConnection(type, url, token);
        if (!c)
            return nullptr;
        return std::make_unique<ServerEpisodeLists>(std::move(c));
    };
    auto shared = std::make_shared<Verifier>(verifier);

    EpisodeMoveServices move;
    move.database = database.get();
    move.locks = &root.pathLocks();
    move.journal = &open.moveJournal();
    move.guard = &root.pathGuard();
    move.audit = [database](QString operation, QString target, Json details) {
        return security::recordAuditGuarded(database, operation, target, details);
    };

    SubtitleManagerLinks links;
    links.database = database.get();
    // The run holds the verifier, so a screen closed meanwhile leaves it whole.
    links.episodeVerify.verifyEpisode = [shared](qint64 id) -> QCoro::Task<std::optional<VerifyResult>> {
        const std::shared_ptr<Verifier> held = shared;
        const std::optional<VerifyResult> result = co_await held->verifyEpisode(id);
        co_return result;
    };
    links.episodeVerify.rename.database = database.get();
    links.episodeVerify.rename.buildName = [preferences](const CorrectedNameRequest& r) {
        MediaNameRequest name;
        name.title = r.showName;
        name.season = r.season;
        name.episode = r.episode;
        name.episodeTitle = r.episodeTitle;
        name.extension = r.extension;
        name.kind = QStringLiteral("TV");
        name.format = preferences->getString(QStringLiteral("format")).value_or(QStringLiteral("Scene"));
        name.platform = preferences->getString(QStringLiteral("platform")).value_or(QStringLiteral("Plex"));
        return buildMediaFileName(name);
    };
    links.episodeVerify.rename.displayPathAfterMove = displayPathAfterMove;
    PathAccessGuard* guard = &root.pathGuard();
    links.episodeVerify.rename.renameFile = [guard](const QString& from, const QString& to) -> FsResult {
        if (guard->denialReason(from) || guard->denialReason(to))
            return FsResult{EACCES};
        return renameNoReplace(from, to);
    };
    links.episodeVerify.rename.followRename = [move](QString from, QString to) -> QCoro::Task<bool> {
        const FollowRenameResult followed =
            co_await followRename(move, QStringLiteral("rename"), from, QStringLiteral("Subtitle Manager"), to);
        co_return followed.recorded;
    };
    return new SubtitleManagerScreen(links, parent);
}

}  // namespace pel::app

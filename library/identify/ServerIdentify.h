// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The identification pre-pass through the user's media servers: ids the
// servers already hold for the same files are taken before any search. Also
// the narrow view of a media-server connection that this pass and the poster
// art need; the server clients plug in through a ConnectionFactory.

#include "core/json/Json.h"
#include "database/access/AppDatabase.h"
#include "library/metadata/MediaServerAccess.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class BackgroundJobGate;
class MetadataProxyClient;
class PreferencesAccess;
class SecureStore;

struct ServerSeriesItem {
    qint64 tvdbId = 0;
    QString path;
};

struct ServerFilmItem {
    QString path;
    std::optional<QString> title;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
};

QString parentAndNameKey(const QString& path);
QHash<QString, std::optional<qint64>> seriesIdsByKey(const QList<ServerSeriesItem>& items);
// Unmatched episode files as (path, row id).
QList<std::pair<qint64, qint64>> episodeSeriesIds(const QList<std::pair<QString, qint64>>& unmatchedFiles,
                                                  const QHash<QString, qint64>& idsByPath,
                                                  const QHash<QString, std::optional<qint64>>& idsByKey);
QString nameOverlapKey(const QString& text);
bool namesOverlap(const QString& a, const QString& b);
std::optional<QString> recordImageUrl(const std::optional<Json>& record);

class ServerIdentify {
public:
    struct Setup {
        std::shared_ptr<db::AppDatabase> database;
        std::shared_ptr<PreferencesAccess> preferences;  // online mode, read once
        SecureStore* secureStore = nullptr;
        MetadataProxyClient* client = nullptr;
        BackgroundJobGate* gate = nullptr;
    };
    using Progress = std::function<void(const QString&)>;
    using Cancelled = std::function<bool()>;

    // `connectionForKind` is given the address and token alone (no pin, no
    // self-signed permission).
    ServerIdentify(Setup setup, ConnectionFactory connectionForKind);

    // (films matched, episodes matched)
    QCoro::Task<std::pair<int, int>> runPrePass(Progress onProgress, Cancelled isCancelled);
    QCoro::Task<std::pair<QList<ServerSeriesItem>, QList<ServerFilmItem>>> enumerateServers(Progress onProgress = {},
                                                                                            Cancelled isCancelled = {});
    QCoro::Task<int> matchShows(QList<ServerSeriesItem> items, Progress onProgress, Cancelled isCancelled);
    QCoro::Task<int> matchMovies(QList<ServerFilmItem> items, Progress onProgress, Cancelled isCancelled);

    const QSet<qint64>& notFoundSeriesIds() const { return m_notFound; }

private:
    Setup m_setup;
    ConnectionFactory m_connectionForKind;
    bool m_online = true;
    QSet<qint64> m_notFound;
};

}  // namespace pel

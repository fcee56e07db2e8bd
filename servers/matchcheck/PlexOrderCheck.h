// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Show by show, whether a Plex server numbers the user's episode files as
// their names do: a Plex episode ordering that renumbers the files lists
// the show so that the user can set its ordering in Plex. Reads the servers
// only; the last result is kept in "plex_order_check.json".

#include "core/types/MatchingEnums.h"
#include "servers/matchcheck/MatchCheckEnums.h"
#include "database/schema/Records.h"
#include "servers/clients/MediaServerConnection.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

namespace pel::db {
class AppDatabase;
}

namespace pel::matchcheck {

using pel::PlexOrderKind;
QString plexOrderKindName(PlexOrderKind kind);  // "differs", "cannotTell", "same"

struct PlexOrderExample {
    int fileSeason = 0;
    int fileEpisode = 0;
    int plexSeason = 0;
    int plexEpisode = 0;
    bool operator==(const PlexOrderExample&) const = default;
};

struct PlexOrderFinding {
    QString library;
    QString show;
    QString ordering;
    PlexOrderKind kind = PlexOrderKind::same;
    int compared = 0;
    int differing = 0;
    int notCompared = 0;
    QList<PlexOrderExample> examples;
    bool operator==(const PlexOrderFinding&) const = default;
};

struct PlexOrderServerResult {
    QString server;
    QList<PlexOrderFinding> findings;
    std::optional<QString> error;
    bool operator==(const PlexOrderServerResult&) const = default;
};

struct PlexOrderCheckResult {
    QDateTime checkedAt;
    QList<PlexOrderServerResult> servers;
    bool operator==(const PlexOrderCheckResult&) const = default;
};

struct PlexOrderCheckState {
    std::optional<PlexOrderCheckResult> result;
    bool running = false;
    std::optional<QString> progress;
};

struct PlexEpisodeFile {
    QString filePath;
    std::optional<int> season;
    std::optional<int> episode;
};

struct PlexShowEntry {
    QString title;
    std::optional<QString> showOrdering;
    QList<PlexEpisodeFile> episodes;
};

struct PlexShowSection {
    QString title;
    std::optional<QString> agent;
    std::optional<QString> showOrdering;
    QList<PlexShowEntry> shows;
};

struct LocalEpisodeIndex {
    QHash<QString, QPair<qint64, qint64>> byPath;
    QHash<QString, QPair<qint64, qint64>> bySuffix;
};

// Backslashes forward, lower case.
QString plexOrderPathKey(const QString& path);
// The last three pieces of the path key; none with fewer.
std::optional<QString> plexOrderPathSuffix(const QString& key);
LocalEpisodeIndex localEpisodeIndexOf(const QList<db::LibraryEpisode>& rows);
QCoro::Task<LocalEpisodeIndex> buildLocalEpisodeIndex(db::AppDatabase& database);

// Failures come out as a MediaServerError about "the TV libraries".
QCoro::Task<QList<PlexShowSection>> readPlexShowSections(servers::PlexConnection& client,
                                                         std::function<void(int index, int count)> onProgress);
QList<PlexOrderFinding> compareShowNumbering(const QList<PlexShowSection>& sections, const LocalEpisodeIndex& local);

// The store file: written whole over the old one; reading gives nothing for
// a missing, foreign, newer or broken file. Neither fails to its caller.
class PlexOrderCheckStore {
public:
    explicit PlexOrderCheckStore(QString file) : m_file(std::move(file)) {}
    const QString& file() const { return m_file; }
    QCoro::Task<> write(PlexOrderCheckResult result);
    QCoro::Task<std::optional<PlexOrderCheckResult>> read();

private:
    QString m_file;
};

QByteArray encodePlexOrderCheck(const PlexOrderCheckResult& result);
std::optional<PlexOrderCheckResult> decodePlexOrderCheck(const QByteArray& bytes);
// Control, zero-width, direction and pictograph characters out, white space
// runs one blank, at most 300 code points.
QString cleanStoredText(const QString& text);

struct PlexOrderServer {
    QString name;
    // Builds the client; nothing when it cannot be built.
    std::function<QCoro::Task<std::shared_ptr<servers::PlexConnection>>()> connect;
};

}  // namespace pel::matchcheck
namespace pel::servers {
class ServerConnectionService;
}
namespace pel::matchcheck {

// The saved Plex connections that are not local, each built with its
// certificate settings when asked; those without a token are passed over.
QCoro::Task<QList<PlexOrderServer>> plexServersForOrderCheck(servers::ServerConnectionService& service);

class PlexOrderCheck : public QObject {
    Q_OBJECT
public:
    using ServerList = std::function<QCoro::Task<QList<PlexOrderServer>>()>;
    PlexOrderCheck(db::AppDatabase& database, std::shared_ptr<PlexOrderCheckStore> store, ServerList listServers,
                   QObject* parent = nullptr);
    ~PlexOrderCheck() override;

    const PlexOrderCheckState& state() const { return m_state; }
    // Returns at once while a run goes on; fails when the run as a whole fails.
    QCoro::Task<> run();
    // Whether a saved Plex server (not a local one) is there to check; false when the list cannot be read.
    QCoro::Task<bool> hasServers();

signals:
    void stateChanged();

private:
    void publish(PlexOrderCheckState state);
    QCoro::Task<> restore(std::shared_ptr<bool> alive, std::shared_ptr<PlexOrderCheckStore> store);

    db::AppDatabase& m_database;
    std::shared_ptr<PlexOrderCheckStore> m_store;
    ServerList m_listServers;
    PlexOrderCheckState m_state;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel::matchcheck

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether an episode file holds the episode its name claims: the dialogue of
// its subtitles (an embedded stream, else a file beside it) against the
// keywords of every synopsis of the show's episode list from the user's media
// servers. Results are values for the caller; nothing is stored.

#include "core/json/Json.h"
#include "database/access/AppDatabase.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pel {

class ChildProcesses;
class SecureStore;

// One entry of an episode list: "episode_number", "name" and "overview".
using EpisodeSynopsis = Json;
EpisodeSynopsis episodeSynopsis(qint64 episodeNumber, const QString& name, const QString& overview);

struct KeywordScores {
    qint64 winnerEpisode = 0;
    double winnerScore = 0;
    QString winnerName;
    double claimedScore = 0;
    QString claimedName;
};

struct VerifyResult {
    int claimedSeason = 1;
    int claimedEpisode = 1;
    std::optional<int> detectedSeason;
    std::optional<int> detectedEpisode;
    std::optional<QString> episodeTitle;
    bool mismatch = false;
    double confidence = 0;
    std::optional<QString> reason;
    QString method;  // "phase1_keywords" or "no_data"
    QString log;
};

const QStringList& synopsisStopWords();
bool isSynopsisKeyword(const QString& word);
// Each line is appended with a line break.
KeywordScores scoreEpisodesByKeywords(const QString& subtitleText, qint64 claimedEpisode,
                                      const QList<EpisodeSynopsis>& synopses, QString& log);
VerifyResult checkByKeywords(int claimedEpisode, int claimedSeason, const QList<EpisodeSynopsis>& synopses,
                             const QString& subtitleText, QString& log);

// A show and an episode as a media server lists them.
struct SynopsisShow {
    QString title;
    QString serverId;
};
struct SynopsisEpisode {
    std::optional<qint64> episodeNumber;
    QString episodeTitle;
    QString title;
    std::optional<QString> overview;
};

// One connected media server, as far as episode lists go.
class EpisodeListClient {
public:
    virtual ~EpisodeListClient() = default;
    virtual QString describe() const = 0;  // the client's text form in logs
    virtual QCoro::Task<QList<SynopsisShow>> searchShows(QString query) = 0;
    virtual QCoro::Task<QList<SynopsisEpisode>> showEpisodes(QString serverId, std::optional<int> season) = 0;
};

// Makes the client of one saved connection (type, address, token); none for a
// type it does not make.
using EpisodeListClientMaker =
    std::function<std::unique_ptr<EpisodeListClient>(QString serverType, QString url, QString token)>;

// The first exact title, else the first that starts with the query, else the first.
std::optional<SynopsisShow> pickBestShowMatch(const QString& query, const QList<SynopsisShow>& results);

class MetadataSource {
public:
    // `now`: the cache's clock (tests move their own).
    MetadataSource(db::AppDatabase& database, SecureStore& secrets, EpisodeListClientMaker maker,
                   std::function<QDateTime()> now = {});
    // False when no connection is saved.
    QCoro::Task<bool> connect();
    QCoro::Task<std::optional<QList<EpisodeSynopsis>>> fetchEpisodeList(QString showName, std::optional<int> season);
    qsizetype clientCount() const { return qsizetype(m_clients.size()); }

private:
    struct Cached {
        QList<EpisodeSynopsis> list;
        QDateTime fetchedAt;
    };
    db::AppDatabase& m_db;
    SecureStore& m_secrets;
    EpisodeListClientMaker m_maker;
    std::function<QDateTime()> m_now;
    std::vector<std::unique_ptr<EpisodeListClient>> m_clients;
    QHash<QString, Cached> m_cache;
};

struct EpisodeVerifierLinks {
    db::AppDatabase* database = nullptr;
    SecureStore* secrets = nullptr;
    EpisodeListClientMaker clients;
    ChildProcesses* children = nullptr;
    ToolResolver ffmpeg = resolveBundledFfmpegPath;  // the tools folder's only
};

class Verifier {
public:
    explicit Verifier(EpisodeVerifierLinks links) : m_links(std::move(links)) {}
    // Nothing when the row does not exist.
    QCoro::Task<std::optional<VerifyResult>> verifyEpisode(qint64 episodeId);
    QCoro::Task<VerifyResult> verifyFileAgainstSynopses(int claimedEpisode, int claimedSeason,
                                                        QList<EpisodeSynopsis> synopses, QString filePath);
    // Lower-case plain dialogue; nothing without readable subtitles. Throws
    // when a sidecar cannot be read.
    QCoro::Task<std::optional<QString>> readEpisodeSubtitleText(QString filePath, std::shared_ptr<QString> log);
    // Nothing when no connection is saved or no server gave a list.
    QCoro::Task<std::optional<QList<EpisodeSynopsis>>> loadEpisodeSynopses(QString showName, std::optional<int> season);
    // The sidecar candidates in the order they are tried.
    static QStringList sidecarCandidates(const QString& filePath);

private:
    EpisodeVerifierLinks m_links;
};

}  // namespace pel

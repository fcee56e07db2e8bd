// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The analysis of one queued video: TV or film on the evidence of its path,
// its name and the metadata service, then the series or film match, the
// proposed name and folder, the candidates and a readable log. Interface
// thread; every lookup goes through the one metadata client, every read of
// the queue through the database worker. Only the item in memory changes;
// the caller saves it.

#include "core/json/Json.h"
#include "core/types/ValueTypes.h"
#include "database/access/AppDatabase.h"
#include "library/metadata/MetadataRecords.h"
#include "library/parse/PathHints.h"
#include "naming/engine/NamingSettings.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace pel {

class MetadataProxyClient;

using AnalysisProgress = std::function<void(const QString&)>;

// A queue row and the match confidence that only lives in memory.
struct AnalysedQueueItem {
    db::MediaItem row;
    std::optional<double> confidence;  // 0..1
};

// What the analysis reads of the naming settings snapshot.
struct AnalysisNaming {
    QString format = QStringLiteral("Plex");
    QString platform = QStringLiteral("Plex");
    QString language = QStringLiteral("en-US");
    QString layoutsKey = QStringLiteral("tv=inPlace;movie=inPlace");
    bool moviesIncludeYear = true;
    QString multiEpTitleMode = QStringLiteral("first");
    QString wordCapitalization = QStringLiteral("as_matched");

    static AnalysisNaming from(const NamingSettings& settings);
};

// --- kind decision

struct AnalysisContext {
    bool pathSuggestsTV = false;
    bool pathSuggestsMovie = false;
    bool parsedTvHasSeasonEpisode = false;
    bool parsedTvSeasonInferred = false;
    bool parsedTvBareNumericSE = false;
    bool parsedMovieHasYear = false;
    QString parsedTvShowName;
    bool parsedTvShowNameFromPath = false;  // read from the folders, not the file name
    QString parsedMovieTitle;
    QList<int> pathYears;
    ParsedContext ctxTV;
    ParsedContext ctxMovie;
};

AnalysisContext analysisContext(const QString& fileName, const QString& fullPath);
double kindConfidence(bool serviceAnswered, int loserPoints, int serviceScore, int winnerPoints);

// The whole analysis of one item; failures of the TV analysis reach the caller.
QCoro::Task<> analyzeQueueItem(db::AppDatabase& database, AnalysedQueueItem& item, AnalysisNaming naming,
                               AnalysisProgress progress, MetadataProxyClient* client);

QCoro::Task<> applyMultiEpisodeTitleMode(AnalysedQueueItem& item, MetadataProxyClient* client, AnalysisNaming naming);

// --- TV analysis

QCoro::Task<> analyzeTvItem(db::AppDatabase& database, AnalysedQueueItem& item, AnalysisNaming naming,
                            AnalysisProgress progress, MetadataProxyClient* client);

QString pickTitlePart(const QString& wanted, const QString& title);
int bestPartScore(const QString& wanted, const QString& title);
std::optional<qint64> candidateTvdbId(const Json& result);
// The episode's "name", else "episodeName", as text.
QString episodeNameOf(const Json& episode);

// Writes a match from a series hint {"name","id"} and an episode record.
void applyTvMatch(AnalysedQueueItem& item, const Json& seriesHint, const Json& episode, const QString& status,
                  const AnalysisNaming& naming, const QString& fileTitle, bool keepNumbers);
// Writes a name from the file name alone, optionally under a series hint.
void applyTvFallback(AnalysedQueueItem& item, const ParsedContext& ctx, const AnalysisNaming& naming, QStringList& log,
                     const std::optional<Json>& seriesHint = std::nullopt);
// Writes the name into the first stored candidate; false (and a log line)
// when the list cannot be read.
bool storeTopCandidateName(db::MediaItem& item, const QString& name);

// The record of a series in a language: {"name","overview","language"}, or
// nothing for a language that is not three letters or a series without either.
QCoro::Task<std::optional<Json>> localizedSeriesDetails(MetadataProxyClient& client, qint64 tvdbId, QString language);

struct LocalizedSeriesName {
    QString language;
    QString name;
};
QCoro::Task<std::optional<LocalizedSeriesName>> localizedSeriesName(MetadataProxyClient& client, qint64 tvdbId,
                                                                    QString language,
                                                                    std::optional<QString> matchedName);

// --- episode-title checks and folder consensus

struct EpisodeTitleVerdict {
    Json series;
    Json episode;
    int score = 0;
};
using SeasonFetch = std::function<QCoro::Task<JsonList>(qint64 tvdbId)>;

QCoro::Task<std::optional<EpisodeTitleVerdict>> verifyByEpisodeTitles(QString title, JsonList results,
                                                                      std::optional<int> episode, SeasonFetch fetch,
                                                                      QStringList& log, int season);
QCoro::Task<std::optional<Json>> findEpisodeByTitle(MetadataProxyClient& client, qint64 tvdbId, QString title,
                                                    QString language);
QCoro::Task<std::optional<qint64>> consensusSeriesId(db::AppDatabase& database, db::MediaItem item);
QCoro::Task<QList<db::MediaItem>> queueItemsInFolder(db::AppDatabase& database, QString path,
                                                     std::optional<QString> type, std::optional<qint64> leaveOut);

// --- film analysis

QCoro::Task<> analyzeFilmItem(AnalysedQueueItem& item, AnalysisNaming naming, AnalysisProgress progress,
                              MetadataProxyClient* client);
std::optional<qint64> userMatchedFilmId(const db::MediaItem& item);
QStringList filmTitleVariants(const QString& title);
void applyFilmFallback(AnalysedQueueItem& item, const ParsedContext& ctx, const AnalysisNaming& naming);
std::optional<QString> firstGenreName(const Json& record);

// --- bookkeeping

// The automatic TV proposal kept per item after its analysis.
struct AutoTvProposal {
    QString newName;
    std::optional<QString> destinationPath;
    QString candidatesJson;
    qint64 tvdbId = 0;
    bool tvdbOnly = false;
    bool operator==(const AutoTvProposal&) const = default;
};
std::optional<AutoTvProposal> autoTvProposalOf(const db::MediaItem& item);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/analysis/MetadataQueueAnalyser.h"

#include "library/metadata/MetadataProxyClient.h"
#include "library/parse/CandidateRanking.h"

namespace pel {

MetadataQueueItemAnalyser::MetadataQueueItemAnalyser(db::AppDatabase& database, const PreferencesAccess& preferences,
                                                     MetadataProxyClient* client)
    : m_database(database), m_preferences(preferences), m_client(client)
{}

QCoro::Task<> MetadataQueueItemAnalyser::analyseMediaItem(db::MediaItem& item,
                                                          std::function<void(const QString&)> progress)
{
    const NamingSettings settings = NamingSettingsReader(m_preferences).namingSettings();
    MetadataProxyClient* client = settings.useOnlineMode && settings.useTvdb ? m_client : nullptr;
    AnalysedQueueItem analysed{item, std::nullopt};
    const AnalysisNaming naming = AnalysisNaming::from(settings);
    const AnalysisProgress report = progress ? progress : AnalysisProgress([](const QString&) {});
    std::exception_ptr failure;
    try {
        co_await analyzeQueueItem(m_database, analysed, naming, report, client);
    } catch (...) {
        failure = std::current_exception();
    }
    // The log written so far goes with the item, also when it ends in error.
    item = analysed.row;
    if (analysed.confidence)
        m_confidence.insert(item.id, *analysed.confidence);
    if (failure)
        std::rethrow_exception(failure);
}

void MetadataQueueItemAnalyser::rememberIdentifiedShow(const db::MediaItem& item)
{
    if (const std::optional<AutoTvProposal> p = autoTvProposalOf(item))
        m_proposals.insert(item.id, *p);
}

std::optional<double> MetadataQueueItemAnalyser::lastConfidence(qint64 itemId) const
{
    const auto it = m_confidence.constFind(itemId);
    return it == m_confidence.constEnd() ? std::nullopt : std::optional<double>(*it);
}

std::optional<AutoTvProposal> autoTvProposalOf(const db::MediaItem& item)
{
    if (item.type != QLatin1String("TV") || !item.newName || item.newName->isEmpty() || !item.candidatesJson ||
        item.candidatesJson->isEmpty())
        return std::nullopt;
    const std::optional<Json> list = parseJson(*item.candidatesJson);
    if (!list || !list->is_array() || list->empty())
        return std::nullopt;
    const Json& first = list->front();
    const std::optional<qint64> id = jsonIdOf(first, {"id"});
    if (!id)
        return std::nullopt;
    AutoTvProposal p;
    p.newName = *item.newName;
    p.destinationPath = item.destinationPath;
    p.candidatesJson = *item.candidatesJson;
    p.tvdbId = *id;
    const auto only = first.is_object() ? first.find("_tvdbOnly") : first.end();
    p.tvdbOnly = first.is_object() && only != first.end() && only->is_boolean() && only->get<bool>();
    return p;
}

QCoro::Task<> MetadataQueueLookups::fetchSeasons(QList<QPair<qint64, qint64>> pairs)
{
    co_await m_client.getSeasonsBatch(std::move(pairs));
}

QCoro::Task<JsonList> MetadataQueueLookups::searchSeries(QString query)
{
    return m_client.searchSeries(std::move(query));
}

QCoro::Task<JsonList> MetadataQueueLookups::searchMovies(QString query)
{
    return m_client.searchMovies(std::move(query));
}

}  // namespace pel

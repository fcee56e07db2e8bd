// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/analysis/QueueItemAnalysis.h"
#include "naming/sortbay/SortbayQueue.h"

#include <QHash>

namespace pel {

// The Sortbay's analysis of queued videos through the metadata client. The
// client goes to the analysis only while online mode and TheTVDB lookups are
// both on; otherwise every video is named from its file name.
class MetadataQueueItemAnalyser final : public QueueItemAnalyser {
public:
    // Without preferences every naming setting is at its default (lookups off).
    MetadataQueueItemAnalyser(db::AppDatabase& database, const PreferencesAccess& preferences,
                              MetadataProxyClient* client);

    QCoro::Task<> analyseMediaItem(db::MediaItem& item, std::function<void(const QString&)> progress) override;
    void rememberIdentifiedShow(const db::MediaItem& item) override;

    // The last automatic TV proposal of each analysed item.
    const QHash<qint64, AutoTvProposal>& autoTvProposals() const { return m_proposals; }
    std::optional<double> lastConfidence(qint64 itemId) const;

private:
    db::AppDatabase& m_database;
    const PreferencesAccess& m_preferences;
    MetadataProxyClient* m_client;
    QHash<qint64, AutoTvProposal> m_proposals;
    QHash<qint64, double> m_confidence;
};

// The pass's look-ups ahead of the items' own, through the metadata client.
class MetadataQueueLookups final : public QueueMetadataLookups {
public:
    explicit MetadataQueueLookups(MetadataProxyClient& client) : m_client(client) {}

    QCoro::Task<> fetchSeasons(QList<QPair<qint64, qint64>> pairs) override;
    QCoro::Task<JsonList> searchSeries(QString query) override;
    QCoro::Task<JsonList> searchMovies(QString query) override;

private:
    MetadataProxyClient& m_client;
};

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TranscodeSavingsSummary.h"

#include <algorithm>

namespace pel {

namespace savings_summary {

// Counts that remember the order in which keys first appeared, for ties.
struct OrderedCounts {
    // The two lists run in parallel: the count at an index belongs to the key at the same index.
    // Only `add` grows them, and it appends to both, so their sizes stay equal.
    QList<QString> keys;
    QList<qint64> counts;
    void add(const QString& key)
    {
        const qsizetype i = keys.indexOf(key);
        if (i < 0) {
            keys.append(key);
            counts.append(1);
        } else {
            ++counts[i];
        }
    }
    // The strict comparison lets a later key win only with a higher count, so a tie goes to the
    // key seen first: counts of 2, 3, 3 give the second key. Without any key the answer is
    // "unknown".
    QString dominant() const
    {
        qsizetype best = -1;
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (best < 0 || counts.at(i) > counts.at(best))
                best = i;
        return best < 0 ? QStringLiteral("unknown") : keys.at(best);
    }
};

}  // namespace savings_summary

// One pass adds up the totals and fills the tiers; the dominant codecs and the order of the tiers
// can only be settled afterwards, when the counts are complete.
TranscodeSavingsSummary summarizeTranscodeAnalysis(const QList<db::FileSavingsEstimate>& estimates)
{
    using savings_summary::OrderedCounts;
    TranscodeSavingsSummary s;
    QList<TierSavings> tiers;
    QList<OrderedCounts> sourceCodecs, targetCodecs;
    for (const db::FileSavingsEstimate& e : estimates) {
        const QString codec = e.currentCodec.value_or(QStringLiteral("unknown"));
        s.codecDistribution[codec] += 1;
        s.totalCurrentBytes += e.currentSizeBytes;
        s.totalEstimatedBytes += e.estimatedTargetSizeBytes;
        s.fileCount += 1;
        // A file not worth converting still counts in the totals and the codec distribution above,
        // but in no tier.
        if (e.notWorthwhile)
            continue;
        s.worthwhileCount += 1;
        // Photos count as worthwhile yet belong to no resolution tier, so the tiers' file counts
        // can add up to less than `worthwhileCount`.
        if (e.kind == QLatin1String("photo"))
            continue;
        const QString tier = resolutionTierFromText(e.currentResolution.value_or(QString()));
        qsizetype i = std::find_if(tiers.begin(), tiers.end(), [&](const TierSavings& t) { return t.tier == tier; }) -
                      tiers.begin();
        // An index equal to the size means the tier is new. All three lists must grow together
        // here, since the lines below use one index for all of them.
        if (i == tiers.size()) {
            tiers.append(TierSavings{tier});
            sourceCodecs.append(OrderedCounts());
            targetCodecs.append(OrderedCounts());
        }
        tiers[i].fileCount += 1;
        tiers[i].currentBytes += e.currentSizeBytes;
        tiers[i].savingsBytes += e.estimatedSavingsBytes;
        sourceCodecs[i].add(normalizeVideoCodec(codec));
        targetCodecs[i].add(e.recommendedTargetCodec ? e.recommendedTargetCodec->toLower() : QStringLiteral("hevc"));
    }
    for (qsizetype i = 0; i < tiers.size(); ++i) {
        tiers[i].dominantSourceCodec = sourceCodecs.at(i).dominant();
        tiers[i].targetCodec = targetCodecs.at(i).dominant();
    }
    // Sorting comes after the dominant codecs are copied in, because it breaks the shared index
    // with the codec lists. Equal savings keep the order in which the tiers first appeared.
    std::stable_sort(tiers.begin(), tiers.end(),
                     [](const TierSavings& a, const TierSavings& b) { return a.savingsBytes > b.savingsBytes; });
    s.resolutionBreakdown = tiers;
    // Taken over all files, photos and not worthwhile ones included, so it need not match the sum
    // of the tiers' savings.
    s.totalSavingsBytes = s.totalCurrentBytes - s.totalEstimatedBytes;
    // The test avoids a division by zero when there are no bytes. With 1000 bytes now and 400
    // estimated, 600 are saved, which gives 60.0.
    s.totalSavingsPercent =
        s.totalCurrentBytes < 1 ? 0.0 : double(s.totalSavingsBytes) / double(s.totalCurrentBytes) * 100.0;
    return s;
}

Json TierSavings::toJson() const
{
    Json j = Json::object();
    j["tier"] = toJsonString(tier);
    j["fileCount"] = fileCount;
    j["currentBytes"] = currentBytes;
    j["savingsBytes"] = savingsBytes;
    j["dominantSourceCodec"] = toJsonString(dominantSourceCodec);
    j["targetCodec"] = toJsonString(targetCodec);
    return j;
}

Json TranscodeSavingsSummary::toJson() const
{
    Json j = Json::object();
    j["totalCurrentBytes"] = totalCurrentBytes;
    j["totalEstimatedBytes"] = totalEstimatedBytes;
    j["totalSavingsBytes"] = totalSavingsBytes;
    j["totalSavingsPercent"] = totalSavingsPercent;
    j["fileCount"] = fileCount;
    j["worthwhileCount"] = worthwhileCount;
    Json codecs = Json::object();
    for (auto it = codecDistribution.cbegin(); it != codecDistribution.cend(); ++it)
        codecs[toJsonString(it.key())] = it.value();
    j["codecDistribution"] = codecs;
    Json tierList = Json::array();
    for (const TierSavings& t : resolutionBreakdown)
        tierList.push_back(t.toJson());
    j["resolutionBreakdown"] = tierList;
    return j;
}

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/TranscodeSavingsSummary.h"

#include "core/types/PelError.h"

#include <algorithm>

namespace pel {

namespace savings_summary {

// Counts that remember the order in which keys first appeared, for ties.
struct OrderedCounts {
    // The two lists run in parallel: counts[i] belongs to keys[i], so both must grow together.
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
    QString dominant() const
    {
        // Only a strictly higher count replaces the best, so the key seen first wins a tie: h264,
        // hevc, hevc, h264 gives h264. With no keys the answer is "unknown".
        qsizetype best = -1;
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (best < 0 || counts.at(i) > counts.at(best))
                best = i;
        return best < 0 ? QStringLiteral("unknown") : keys.at(best);
    }
};

// Reads a key of an object: absent gives the fallback, another kind throws.
qint64 integerKey(const Json& j, const char* key, qint64 fallback = 0)
{
    if (!j.contains(key))
        return fallback;
    const std::optional<qint64> n = jsonInteger(j.at(key));
    if (!n)
        throw PelError(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
    return *n;
}

// The counterpart of integerKey() for texts. A key that is present but null counts as the wrong
// kind and throws; it is not treated as absent.
QString textKey(const Json& j, const char* key, const QString& fallback)
{
    if (!j.contains(key))
        return fallback;
    if (!j.at(key).is_string())
        throw PelError(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    return fromJson(j.at(key));
}

}  // namespace savings_summary

// Works in one pass over the estimates, then settles the codecs of each tier and sorts. The tier
// list and the two codec lists share one index until the sort.
TranscodeSavingsSummary summarizeTranscodeAnalysis(const QList<db::FileSavingsEstimate>& estimates)
{
    using savings_summary::OrderedCounts;
    TranscodeSavingsSummary s;
    QList<TierSavings> tiers;
    QList<OrderedCounts> sourceCodecs, targetCodecs;
    for (const db::FileSavingsEstimate& e : estimates) {
        const QString codec = e.currentCodec.value_or(QStringLiteral("unknown"));
        // The distribution counts all estimates, pictures and files not worth converting included,
        // under the codec name as it came. The tiers below use the normalized name instead.
        s.codecDistribution[codec] += 1;
        s.totalCurrentBytes += e.currentSizeBytes;
        s.totalEstimatedBytes += e.estimatedTargetSizeBytes;
        s.fileCount += 1;
        if (e.notWorthwhile)
            continue;
        s.worthwhileCount += 1;
        // Pictures have already been counted as worthwhile here, so the file counts of the tiers
        // can add up to less than worthwhileCount.
        if (e.kind == QLatin1String("photo"))
            continue;
        const QString tier = resolutionTierFromText(e.currentResolution.value_or(QString()));
        // For a tier not seen yet the index equals the list size. Appending to all three lists
        // below then makes that same index valid.
        qsizetype i = std::find_if(tiers.begin(), tiers.end(), [&](const TierSavings& t) { return t.tier == tier; }) -
                      tiers.begin();
        if (i == tiers.size()) {
            tiers.append(TierSavings{tier});
            sourceCodecs.append(OrderedCounts());
            targetCodecs.append(OrderedCounts());
        }
        tiers[i].fileCount += 1;
        tiers[i].currentBytes += e.currentSizeBytes;
        tiers[i].savingsBytes += e.estimatedSavingsBytes;
        sourceCodecs[i].add(normalizeVideoCodec(codec));
        // An estimate without a recommended codec counts as hevc.
        targetCodecs[i].add(e.recommendedTargetCodec ? e.recommendedTargetCodec->toLower() : QStringLiteral("hevc"));
    }
    // This must come before the sort, which moves the tiers but not the codec lists; afterwards
    // the index would pair a tier with another tier's codecs.
    for (qsizetype i = 0; i < tiers.size(); ++i) {
        tiers[i].dominantSourceCodec = sourceCodecs.at(i).dominant();
        tiers[i].targetCodec = targetCodecs.at(i).dominant();
    }
    // Tiers with equal savings stay in the order in which they first appeared.
    std::stable_sort(tiers.begin(), tiers.end(),
                     [](const TierSavings& a, const TierSavings& b) { return a.savingsBytes > b.savingsBytes; });
    s.resolutionBreakdown = tiers;
    // The total is a difference over all files, including those not worth converting, so it need
    // not match the sum of the tiers' savings. It turns negative when the estimates exceed the
    // current sizes.
    s.totalSavingsBytes = s.totalCurrentBytes - s.totalEstimatedBytes;
    // With 1000 bytes now and 600 estimated, 400 are saved, which is 40.0 percent. The guard
    // avoids a division by zero for an empty library.
    s.totalSavingsPercent =
        s.totalCurrentBytes < 1 ? 0.0 : double(s.totalSavingsBytes) / double(s.totalCurrentBytes) * 100.0;
    return s;
}

// The key names must stay the same as in fromJson(), where a renamed key would silently read as
// its default.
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

// The fallbacks are not all those of a fresh TierSavings: an absent targetCodec reads as "hevc",
// while the field itself starts as "unknown".
TierSavings TierSavings::fromJson(const Json& j)
{
    using namespace savings_summary;
    if (!j.is_object())
        throw PelError(QStringLiteral("a tier is not an object"));
    TierSavings t;
    t.tier = textKey(j, "tier", QStringLiteral("1080p"));
    t.fileCount = integerKey(j, "fileCount");
    t.currentBytes = integerKey(j, "currentBytes");
    t.savingsBytes = integerKey(j, "savingsBytes");
    t.dominantSourceCodec = textKey(j, "dominantSourceCodec", QStringLiteral("unknown"));
    t.targetCodec = textKey(j, "targetCodec", QStringLiteral("hevc"));
    return t;
}

// Reads all or nothing: one value of the wrong kind, even inside a nested tier, throws and no
// partial summary is returned. Stored totals are taken as they are and not checked against each
// other.
TranscodeSavingsSummary TranscodeSavingsSummary::fromJson(const Json& j)
{
    using namespace savings_summary;
    if (!j.is_object())
        throw PelError(QStringLiteral("the summary is not an object"));
    TranscodeSavingsSummary s;
    s.totalCurrentBytes = integerKey(j, "totalCurrentBytes");
    s.totalEstimatedBytes = integerKey(j, "totalEstimatedBytes");
    s.totalSavingsBytes = integerKey(j, "totalSavingsBytes");
    if (j.contains("totalSavingsPercent")) {
        // Whole numbers are accepted as well, so 40 reads the same as 40.0.
        if (!j.at("totalSavingsPercent").is_number())
            throw PelError(QStringLiteral("\"totalSavingsPercent\" is not a number"));
        s.totalSavingsPercent = j.at("totalSavingsPercent").get<double>();
    }
    s.fileCount = integerKey(j, "fileCount");
    s.worthwhileCount = integerKey(j, "worthwhileCount");
    if (j.contains("codecDistribution")) {
        const Json& codecs = j.at("codecDistribution");
        if (!codecs.is_object())
            throw PelError(QStringLiteral("\"codecDistribution\" is not an object"));
        for (auto it = codecs.begin(); it != codecs.end(); ++it) {
            const std::optional<qint64> n = jsonInteger(it.value());
            if (!n)
                throw PelError(QStringLiteral("a codec count is not an integer"));
            s.codecDistribution[QString::fromStdString(it.key())] = *n;
        }
    }
    if (j.contains("resolutionBreakdown")) {
        const Json& tiers = j.at("resolutionBreakdown");
        if (!tiers.is_array())
            throw PelError(QStringLiteral("\"resolutionBreakdown\" is not an array"));
        for (const Json& t : tiers)
            s.resolutionBreakdown << TierSavings::fromJson(t);
    }
    return s;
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
    // The array keeps the list's order, so a summary read back has its largest saving first
    // without sorting again.
    for (const TierSavings& t : resolutionBreakdown)
        tierList.push_back(t.toJson());
    j["resolutionBreakdown"] = tierList;
    return j;
}

}  // namespace pel

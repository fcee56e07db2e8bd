// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TranscodeSavingsSummary.h"

#include <QRegularExpression>

#include <algorithm>

namespace pel {

namespace savings_summary {

// Counts that remember the order in which keys first appeared, for ties.
struct OrderedCounts {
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
        qsizetype best = -1;
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (best < 0 || counts.at(i) > counts.at(best))
                best = i;
        return best < 0 ? QStringLiteral("unknown") : keys.at(best);
    }
};

QString tierOfHeight(int height)
{
    if (height >= 1800)
        return QStringLiteral("2160p");
    if (height >= 1300)
        return QStringLiteral("1440p");
    if (height >= 900)
        return QStringLiteral("1080p");
    if (height >= 650)
        return QStringLiteral("720p");
    return QStringLiteral("sd");
}

}  // namespace savings_summary

QString normalizeVideoCodec(const QString& codec)
{
    const QString c = codec.toLower();
    const auto has = [&](const char* s) { return c.contains(QLatin1String(s)); };
    if (has("hevc") || has("h265") || has("hev1"))
        return QStringLiteral("hevc");
    if (has("h264") || has("avc"))
        return QStringLiteral("h264");
    if (has("av1") || has("av01"))
        return QStringLiteral("av1");
    if (has("vp9"))
        return QStringLiteral("vp9");
    if (has("vp8"))
        return QStringLiteral("vp8");
    if (has("mpeg2"))
        return QStringLiteral("mpeg2video");
    if (has("mpeg4"))
        return QStringLiteral("mpeg4");
    if (has("wmv"))
        return QStringLiteral("wmv3");
    return c;
}

QString resolutionTierFromText(const QString& text)
{
    static const QRegularExpression dimensions(QStringLiteral("(\\d{3,5})\\s*[x×]\\s*(\\d{3,5})"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lines(QStringLiteral("(\\d{3,4})\\s*[pi]"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (const auto m = dimensions.match(text); m.hasMatch())
        return savings_summary::tierOfHeight(m.captured(2).toInt());
    if (const auto m = lines.match(text); m.hasMatch())
        return savings_summary::tierOfHeight(m.captured(1).toInt());
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("4k")) || lower.contains(QLatin1String("uhd")))
        return QStringLiteral("2160p");
    return QStringLiteral("1080p");
}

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
        if (e.notWorthwhile)
            continue;
        s.worthwhileCount += 1;
        if (e.kind == QLatin1String("photo"))
            continue;
        const QString tier = resolutionTierFromText(e.currentResolution.value_or(QString()));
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
        targetCodecs[i].add(e.recommendedTargetCodec ? e.recommendedTargetCodec->toLower() : QStringLiteral("hevc"));
    }
    for (qsizetype i = 0; i < tiers.size(); ++i) {
        tiers[i].dominantSourceCodec = sourceCodecs.at(i).dominant();
        tiers[i].targetCodec = targetCodecs.at(i).dominant();
    }
    std::stable_sort(tiers.begin(), tiers.end(),
                     [](const TierSavings& a, const TierSavings& b) { return a.savingsBytes > b.savingsBytes; });
    s.resolutionBreakdown = tiers;
    s.totalSavingsBytes = s.totalCurrentBytes - s.totalEstimatedBytes;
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

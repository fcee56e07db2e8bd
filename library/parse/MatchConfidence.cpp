// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/MatchConfidence.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pel {

namespace confidence_detail {

// Rates a match from 0 to 100 as points earned out of points obtainable. showConfidence and
// filmConfidence start from the number of results and the name agreement; further evidence that
// can be evaluated raises the obtainable points and the evidence count, while unknown evidence
// changes neither. Contradictions take points away and leave a weighted reason. Both end in
// finish, which scales the points and sorts the reasons, and unsureNote relies on that order when
// it quotes the first two.
struct Reason {
    int weight;
    QString text;
};

ConfidenceResult finish(double points, double maxPoints, std::vector<Reason> reasons, int evidenceCount)
{
    ConfidenceResult r;
    // 35 of 55 points give 63.6, so 64; penalties can push the points below zero, which is held at
    // 0. maxPoints must be above zero, as it is with the callers' starting values of 35 and 65.
    r.confidence = int(std::clamp<long long>(roundHalfAway(points * 100.0 / maxPoints), 0, 100));
    std::stable_sort(reasons.begin(), reasons.end(),
                     [](const Reason& a, const Reason& b) { return a.weight > b.weight; });
    for (const Reason& reason : reasons)
        r.reasons << reason.text;
    r.evidenceCount = evidenceCount;
    return r;
}

}  // namespace confidence_detail

long long roundHalfAway(double value)
{
    return (long long)std::round(value);  // std::round rounds halves away from zero
}

QString nameAgreementText(NameAgreement agreement)
{
    switch (agreement) {
        case NameAgreement::exact: return QStringLiteral("NameAgreement.exact");
        case NameAgreement::dressed: return QStringLiteral("NameAgreement.dressed");
        case NameAgreement::loneResult: return QStringLiteral("NameAgreement.loneResult");
        default: return QStringLiteral("NameAgreement.none");
    }
}

ConfidenceResult showConfidence(const QSet<EpisodePair>& airedPairs, const QSet<EpisodePair>& localPairs,
                                const QSet<int>& localSeasons, std::optional<double> localRuntime,
                                NameAgreement nameAgreement, int resultCount, std::optional<int> expectedRuntime,
                                int titleMatches, int titledCount, std::optional<int> seasonsAired)
{
    using confidence_detail::Reason;
    std::vector<Reason> reasons;
    // The base of 35 is 25 for a lone result plus 10 for an exact name. Those two alone already
    // make 35 of 35, a confidence of 100 with an evidence count of 0, so the count has to be read
    // along with the number.
    double p = resultCount == 1 ? 25 : (resultCount > 3 ? 0 : 10);
    double m = 35;
    int evidence = 0;

    const bool haveSeasonsAired = seasonsAired && *seasonsAired >= 1;
    if (haveSeasonsAired && !localSeasons.isEmpty()) {
        const int aired = *seasonsAired;
        // Counts local seasons numbered above the last aired one: with 3 aired, folders 1, 2 and 5
        // give one past the end and cost 25 points, a second such folder makes it 50.
        const auto past = std::count_if(localSeasons.cbegin(), localSeasons.cend(), [&](int s) { return s > aired; });
        if (past == 0) {
            p += 20;
        } else if (past == 1) {
            p -= 25;
            reasons.push_back({25, QStringLiteral("a season folder past the %1 the series aired").arg(aired)});
        } else {
            p -= 50;
            reasons.push_back(
                {50, QStringLiteral("%1 season folders, the series aired %2").arg(localSeasons.size()).arg(aired)});
        }
        m = 55;
        evidence = 1;
    }

    // A local episode is judged only if the aired list covers its season or its season lies past
    // the last aired one. With a list for seasons 1 and 2 of a series that aired 3, season 3 is
    // left out because the list says nothing about it, while season 4 counts and is bound to be
    // missing.
    QSet<int> airedSeasons;
    for (const EpisodePair& pair : airedPairs)
        airedSeasons.insert(pair.first);
    QList<EpisodePair> counted;
    for (const EpisodePair& pair : localPairs) {
        if (airedSeasons.contains(pair.first))
            counted << pair;
        else if (!airedSeasons.isEmpty() && haveSeasonsAired && pair.first > *seasonsAired)
            counted << pair;
    }
    if (!counted.isEmpty()) {
        const auto missing = std::count_if(counted.cbegin(), counted.cend(),
                                           [&](const EpisodePair& pair) { return !airedPairs.contains(pair); });
        if (missing == 0) {
            p += 20;
        } else if (double(missing) / double(counted.size()) <= 0.1) {
            // One missing of 20 is within the tenth allowed and earns 5 points; three of 20 cost
            // 30 and give a reason.
            p += 5;
        } else {
            p -= 30;
            reasons.push_back({30, QStringLiteral("%1 of %2 episode numbers are not in the aired list")
                                       .arg(missing)
                                       .arg(counted.size())});
        }
        m += 20;
        evidence += 1;
    }

    if (titledCount > 0) {
        // Three matching titles of ten are enough. Fewer earn nothing, yet the obtainable points
        // still grow, so the confidence drops without a reason being listed.
        if (double(titleMatches) / double(titledCount) >= 0.3)
            p += 20;
        m += 20;
        evidence += 1;
    }

    if (localRuntime && expectedRuntime && *expectedRuntime > 0) {
        // For a 40 minute series, files of 26 to 54 minutes earn the points. Ratios from 0.4 up to
        // 0.65 and from 1.35 to 1.6 neither earn nor cost points, but still raise the maximum.
        const double w = *localRuntime / double(*expectedRuntime);
        if (w >= 0.65 && w <= 1.35) {
            // This branch must come before the penalty: 22 minute files of an 11 minute series
            // have a ratio of 2.0, which would otherwise cost 20 points.
            p += 15;
        } else if (*expectedRuntime <= 15 && w > 1.35 && w <= 5) {
            // Short series often ship as double-length files.
        } else if (w < 0.4 || w > 1.6) {
            p -= 20;
            reasons.push_back({20, QStringLiteral("files run %1 min, the series %2 min")
                                       .arg(roundHalfAway(*localRuntime))
                                       .arg(*expectedRuntime)});
        }
        m += 15;
        evidence += 1;
    }

    // The maximum stays as it is, since the base of 35 already includes these 10 points.
    switch (nameAgreement) {
        case NameAgreement::exact: p += 10; break;
        case NameAgreement::dressed: p += 5; break;
        case NameAgreement::loneResult: break;
        case NameAgreement::none: reasons.push_back({10, QStringLiteral("the name did not agree")}); break;
    }
    return confidence_detail::finish(p, m, std::move(reasons), evidence);
}

ConfidenceResult filmConfidence(std::optional<double> localRuntime, std::optional<int> fileYear,
                                NameAgreement nameAgreement, int resultCount, std::optional<int> matchYear,
                                std::optional<int> expectedRuntime)
{
    using confidence_detail::Reason;
    std::vector<Reason> reasons;
    // The film base of 65 is 40 for a lone result plus 25 for an exact name.
    double p = resultCount == 1 ? 40 : (resultCount > 3 ? 5 : 20);
    switch (nameAgreement) {
        case NameAgreement::exact: p += 25; break;
        case NameAgreement::dressed: p += 15; break;
        case NameAgreement::loneResult: p += 5; break;
        case NameAgreement::none: reasons.push_back({10, QStringLiteral("the name did not agree")}); break;
    }
    double m = 65;
    int evidence = 0;

    if (fileYear && matchYear) {
        // A difference of one year still counts as agreement, the same tolerance the film pickers
        // use.
        if (std::abs(*fileYear - *matchYear) > 1) {
            p -= 30;
            reasons.push_back({30, QStringLiteral("the file says %1, the match is %2").arg(*fileYear).arg(*matchYear)});
        } else {
            p += 20;
        }
        m = 85;
        evidence = 1;
    }

    if (!localRuntime || !expectedRuntime || *expectedRuntime < 1)
        return confidence_detail::finish(p, m, std::move(reasons), evidence);
    const int a = runtimeAgreement(localRuntime, expectedRuntime);
    if (a > 0) {
        p += 15;
    } else if (a < 0) {
        p -= 20;
        reasons.push_back({20, QStringLiteral("the file runs %1 min, the film %2 min")
                                   .arg(roundHalfAway(*localRuntime))
                                   .arg(*expectedRuntime)});
    }
    // An agreement of 0 raises the maximum without earning points: a lone, exactly named film
    // without years then has 65 of 80, so 81.
    m += 15;
    evidence += 1;
    return confidence_detail::finish(p, m, std::move(reasons), evidence);
}

int runtimeAgreement(std::optional<double> localRuntime, std::optional<int> expectedRuntime)
{
    if (!localRuntime || *localRuntime <= 0 || !expectedRuntime || *expectedRuntime <= 0)
        return 0;
    const double d = std::abs(*localRuntime - double(*expectedRuntime));
    const double r = d / double(*expectedRuntime);
    // A mismatch must be large both in minutes and in proportion. Against 100 expected minutes,
    // 110 agrees, 112 is in between and 125 is off; against 200, 218 still agrees because it is
    // within a tenth.
    if (d > 10 && r > 0.15)
        return -1;
    if (d <= 10 || r <= 0.1)
        return 1;
    return 0;
}

std::optional<QString> unsureNote(const ConfidenceResult& result)
{
    // A low confidence without reasons gives no note either, as there would be nothing to name.
    if (result.confidence >= 60 || result.reasons.isEmpty())
        return std::nullopt;
    return QStringLiteral("Unsure: ") + result.reasons.mid(0, 2).join(QStringLiteral("; "));
}

std::optional<double> runtimeMinutesFromSize(std::optional<qint64> bitrateKbps, std::optional<qint64> fileSizeBytes)
{
    if (!bitrateKbps || !fileSizeBytes || *bitrateKbps <= 0 || *fileSizeBytes <= 0)
        return std::nullopt;
    // Bytes to bits, over bits per second, then to minutes: 1,500,000,000 bytes at 2000 kbps are
    // 6000 seconds, so 100 minutes. Converting to double first keeps the product from overflowing.
    return double(*fileSizeBytes) * 8.0 / (double(*bitrateKbps) * 1000.0) / 60.0;
}

}  // namespace pel

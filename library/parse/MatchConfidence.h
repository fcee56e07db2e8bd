// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/MatchingEnums.h"
#include "library/parse/ParseEnums.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace pel {

// A confidence of 0-100, how many optional evidence components could be
// evaluated (0: the number rests on the search alone), and the reasons, heaviest
// first.
struct ConfidenceResult {
    int confidence = 0;
    int evidenceCount = 0;
    QStringList reasons;
    bool operator==(const ConfidenceResult&) const = default;
};

// "NameAgreement.exact" and so on.
QString nameAgreementText(NameAgreement agreement);

using EpisodePair = std::pair<int, int>;  // (season, episode)

ConfidenceResult showConfidence(const QSet<EpisodePair>& airedPairs, const QSet<EpisodePair>& localPairs,
                                const QSet<int>& localSeasons, std::optional<double> localRuntime,
                                NameAgreement nameAgreement, int resultCount, std::optional<int> expectedRuntime,
                                int titleMatches, int titledCount, std::optional<int> seasonsAired);

ConfidenceResult filmConfidence(std::optional<double> localRuntime, std::optional<int> fileYear,
                                NameAgreement nameAgreement, int resultCount, std::optional<int> matchYear,
                                std::optional<int> expectedRuntime);

// -1 (clearly off), 0 (unknown or in between) or +1 (agrees).
int runtimeAgreement(std::optional<double> localRuntime, std::optional<int> expectedRuntime);

// "Unsure: " and the two heaviest reasons when the confidence is below 60.
std::optional<QString> unsureNote(const ConfidenceResult& result);

// Minutes of playing time from the file size and the bit rate, when both are known.
std::optional<double> runtimeMinutesFromSize(std::optional<qint64> bitrateKbps, std::optional<qint64> fileSizeBytes);

// Rounding of halves away from zero, as every score here uses.
long long roundHalfAway(double value);

}  // namespace pel

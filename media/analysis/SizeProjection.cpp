// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/SizeProjection.h"

#include "media/analysis/SavingsEstimate.h"
#include "media/analysis/SavingsModel.h"

#include <algorithm>
#include <cmath>

namespace pel {

namespace size_projection {

// Predicts the size of one file under a profile and orders profiles by that prediction.
// projectSize() leaves early for a copied video, unknown facts or no gain, then prefers the curve
// estimate, then the built-in ratios, then the plain codec ratio. sortProfilesForFile() runs it
// per profile and turns the result into a sort key.
bool keepsVideoAsIs(const TranscodeProfile& profile)
{
    return !profile.targetVideoCodec || profile.targetVideoCodec->isEmpty() ||
           profile.videoCodecKey.value_or(QString()) == QLatin1String("copy");
}

int wholePercent(double value)
{
    return static_cast<int>(std::lround(value));
}

}  // namespace size_projection

using namespace size_projection;

SizeProjection projectSize(const QualityAnalysisResult& facts, const TranscodeProfile& profile,
                           const GpuCapabilities& caps)
{
    const qint64 size = facts.sizeBytes.value_or(0);
    SizeProjection same;
    same.projectedBytes = size;
    if (keepsVideoAsIs(profile)) {
        same.note = QStringLiteral("Same size; only the container changes");
        return same;
    }
    const QString current = facts.videoCodec.value_or(QString()).toLower();
    if (current.isEmpty() || size <= 0) {
        same.note = QStringLiteral("Size unknown until the file is read");
        return same;
    }
    const QString target = profile.targetVideoCodec->toLower();
    SizeProjection none = same;
    none.note = QStringLiteral("Would not shrink this file; it is already %1 or as compact")
                    .arg(codecDisplayName(profile.targetVideoCodec));
    const double base = estimateTranscodeSavings(current, facts, target).ratio;
    if (base >= 1.0)
        return none;
    const EncodePlace place = profile.encodePlace(caps);
    double typical = base;
    double best = base;
    if (const std::optional<CurveEstimate> curve = estimateFromCurve(facts, profile, place, nullptr, std::nullopt)) {
        typical = double(curve->mid) / double(size);
        best = double(curve->min) / double(size);
    } else if (const std::optional<SavingsRatioStats> stats =
                   builtInRatioStats(profile, facts.hdrFormat != HdrFormat::none, place, resolutionTier(facts))) {
        typical = stats->typical;
        best = stats->low;
    }
    // Judged on the best case: best 0.92 counts as no gain, while best 0.85 with typical 0.97
    // passes and reports 3 %, up to 15 %.
    if (best >= 0.9)
        return none;
    SizeProjection out;
    const int saving = wholePercent((1 - typical) * 100);
    // At least 1, because sortProfilesForFile() reads a saving below 1 as a file that does not
    // shrink. Typical 0.998 rounds to 0 and is raised to 1.
    out.savingsPercent = std::max(saving, 1);
    const int upTo = wholePercent((1 - best) * 100);
    // Set when it says more than the typical saving: typical 0.7 and best 0.6 give 30 and 40.
    if (upTo > saving)
        out.upToSavingsPercent = upTo;
    out.projectedBytes = std::llround(double(size) * typical);
    return out;
}

QList<TranscodeProfile> sortProfilesForFile(const QList<TranscodeProfile>& profiles,
                                            const std::optional<QualityAnalysisResult>& facts,
                                            const GpuCapabilities& caps)
{
    if (!facts)
        return profiles;
    QList<std::pair<int, TranscodeProfile>> keyed;
    for (const TranscodeProfile& p : profiles) {
        const SizeProjection projection = projectSize(*facts, p, caps);
        // Lower keys come first: a saving of 35 % gives -35, ahead of 1000 for a profile without a
        // target codec and 2000 for no gain.
        int key = 2000;
        if (projection.savingsPercent >= 1)
            key = -projection.savingsPercent;
        else if (!p.targetVideoCodec || p.targetVideoCodec->isEmpty())
            key = 1000;
        keyed.append({key, p});
    }
    // Profiles with equal keys keep the caller's order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<TranscodeProfile> out;
    for (const auto& [key, p] : keyed)
        out << p;
    return out;
}

}  // namespace pel

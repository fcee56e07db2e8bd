// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How big one file would come out under each profile, for the dialog that
// converts one file from the library, and the order that puts the biggest
// saving first. Pure.

#include "library/probe/QualityAnalysis.h"
#include "media/encoding/GpuCapabilities.h"
#include "media/encoding/TranscodeProfile.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel {

struct SizeProjection {
    qint64 projectedBytes = 0;
    int savingsPercent = 0;
    std::optional<int> upToSavingsPercent;
    std::optional<QString> note;
    friend bool operator==(const SizeProjection&, const SizeProjection&) = default;
};

SizeProjection projectSize(const QualityAnalysisResult& facts, const TranscodeProfile& profile,
                           const GpuCapabilities& caps);

// Without facts the caller's order; otherwise the biggest saving first, then
// remuxes, then the profiles that would not shrink the file (stable).
QList<TranscodeProfile> sortProfilesForFile(const QList<TranscodeProfile>& profiles,
                                            const std::optional<QualityAnalysisResult>& facts,
                                            const GpuCapabilities& caps);

}  // namespace pel

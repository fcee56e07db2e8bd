// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The words of the Analysis tab: the target codecs the user can normalise
// to, what this computer's graphics card does with each, the summary card's
// lines and the progress lines. Pure functions.

#include "database/state/TranscodeAnalysisState.h"
#include "media/analysis/TranscodeSavingsSummary.h"
#include "media/encoding/GpuCapabilities.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel {

struct TargetCodecOption {
    QString key;
    QString label;
    QString tagline;
    QString description;
};
// HEVC, AV1, H.264, in that order.
const QList<TargetCodecOption>& targetCodecOptions();
// By codec name in any case; "avc" is H.264 and "h265" HEVC.
std::optional<TargetCodecOption> targetCodecOption(const std::optional<QString>& codec);

// "4K" for 2160p, "SD" for sd, else the tier unchanged.
QString resolutionTierLabel(const QString& tier);

// Empty while the capabilities are unknown; else a sentence starting with a blank.
QString gpuSupportNote(const QString& codec, const std::optional<GpuCapabilities>& caps);
// "HEVC / H.265 — Half the size … · GPU ✓".
QString targetEntryLabel(const TargetCodecOption& option, const std::optional<GpuCapabilities>& caps);
bool targetEntrySelectable(const QString& key, const std::optional<GpuCapabilities>& caps);
QString targetDescription(const std::optional<QString>& target, const std::optional<GpuCapabilities>& caps);
// None unless a target is set that the known capabilities cannot encode.
std::optional<QString> unverifiedTargetWarning(const std::optional<QString>& target,
                                               const std::optional<GpuCapabilities>& caps);
// The note on files already in the target codec; none without a target or such files.
std::optional<QString> passthroughNote(const QList<db::FileSavingsEstimate>& estimates,
                                       const std::optional<QString>& target);

QString rescanBannerText(bool analysedBefore, int filesScanned);
// "4K stays 4K", and "3 files (mostly H.264) → HEVC: save ~4.20 GB".
QString tierChipBadge(const TierSavings& tier);
QString tierChipText(const TierSavings& tier);
std::optional<QString> hardwareNoteLine(const QList<db::FileSavingsEstimate>& estimates);
QString savingsPercentText(const TranscodeSavingsSummary& summary);

// A video of at least 500 MB without a measurement.
bool needsMeasurement(const db::FileSavingsEstimate& e);

// The summary's lines that count over every estimate, for one target codec.
struct EstimateNotes {
    std::optional<QString> passthrough;
    std::optional<QString> hardware;
    bool measurable = false;  // some file needs measuring
};
EstimateNotes estimateNotes(const QList<db::FileSavingsEstimate>& estimates, const std::optional<QString>& target);
QString measureSavingsTip();

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one-line summary of a profile and the marks of a built-in preset whose
// encoder this computer lacks, as the Profiles tab shows them. Pure.

#include "media/encoding/GpuCapabilities.h"
#include "media/encoding/TranscodeProfile.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel {

// "HEVC · CRF 23 · copy audio · MKV out".
QString transcodeProfileSummary(const TranscodeProfile& profile);
// "REMUX" for a stream copy, else the target codec in upper case; none
// without a target codec.
std::optional<QString> profileCodecBadge(const TranscodeProfile& profile);
// A built-in preset with a target codec that the loaded capabilities cannot
// encode; never without capabilities.
bool presetEncoderMissing(const TranscodeProfile& profile, const std::optional<GpuCapabilities>& caps);
// The presets with a missing encoder after the others, each group in order.
QList<TranscodeProfile> orderedPresets(QList<TranscodeProfile> presets, const std::optional<GpuCapabilities>& caps);
QString missingEncoderTooltip(const TranscodeProfile& profile);
QString missingEncoderLine(const TranscodeProfile& profile);

}  // namespace pel

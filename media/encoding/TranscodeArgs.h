// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The complete FFmpeg argument list of one transcode, and its parts. Pure
// functions. The order of the list is a contract: later steps search it for
// "-i" and "-vf" and edit it in place.

#include "library/probe/ProbeOutput.h"
#include "media/encoding/GpuCapabilities.h"
#include "media/encoding/TranscodeProfile.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

QStringList buildTranscodeArgs(const TranscodeProfile& profile, const QString& inputPath, const QString& outputPath,
                               const GpuCapabilities& caps, const std::optional<TrackInventory>& inventory,
                               const std::optional<QString>& hdrFormat,
                               const std::optional<QString>& audioPresetKey = std::nullopt);

QStringList subtitleArgs(const TranscodeProfile& profile, const std::optional<TrackInventory>& inventory);
std::optional<QString> toneMapFilterFor(const std::optional<QString>& hdrFormat);
std::optional<int> targetHeightFor(const QString& label);
QString mapPresetForEncoder(const QString& preset, const QString& encoder);
int openh264BitrateKbps(qint64 quality);
void addOpusChannelLayouts(QStringList& args);
bool isTextSubtitleCodec(const QString& codec);

// The user's extra options, reduced to what may reach FFmpeg: options of a
// fixed list with their values. Pieces that would add an input or an output,
// read or write a file, replace the filter graphs or the container are left
// out; `dropped` receives each piece left out. The profile editor uses the
// same check.
QStringList filterExtraArgs(const QString& extraArgs, QStringList* dropped = nullptr);

// A short clip for measuring output sizes: the transcode arguments with input
// seeking and a length.
QStringList buildSampleClipArgs(const TranscodeProfile& profile, const QString& inputPath, const QString& clipPath,
                                const GpuCapabilities& caps, const std::optional<TrackInventory>& inventory,
                                const std::optional<QString>& hdrFormat, double startSeconds, double lengthSeconds);
QList<double> sampleClipStarts(double durationSeconds);
std::optional<double> parseLastEncodedTime(const QString& ffmpegOutput);

}  // namespace pel

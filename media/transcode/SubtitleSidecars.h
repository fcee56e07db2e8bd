// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// MP4 cannot hold picture subtitles (disc subtitles), so before a transcode
// into an MP4-family container each such track is copied into a Matroska
// subtitle file beside the output: "<base>.<language>.mks".

#include "library/probe/ProbeOutput.h"
#include "media/encoding/TranscodeProfile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// The source's picture subtitle tracks, in inventory order, when the profile
// copies subtitles into an MP4-family container; none without an inventory.
QList<MediaTrack> pictureSubtitleTracksToExtract(const TranscodeProfile& profile,
                                                 const std::optional<TrackInventory>& inventory);
// A free sidecar name in `folder` for the source's track: base.eng.mks, then
// base.eng.2.mks, base.eng.3.mks... Reads the disk.
QString subtitleSidecarPath(const QString& folder, const QString& sourcePath, const std::optional<QString>& language);
// The arguments that copy one stream of `input` into a Matroska file.
QStringList subtitleExtractArgs(const QString& input, int streamIndex, const QString& sidecar);
// "1 of 2 picture subtitle tracks could not be saved beside the file"; none
// when every one was written.
std::optional<QString> pictureSubtitlesNotSavedText(int needed, int written);

}  // namespace pel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/SubtitleSidecars.h"

#include "media/encoding/TranscodeArgs.h"

#include <QFileInfo>

namespace pel {

// Decides which subtitle tracks need a file of their own, names that file, builds the FFmpeg
// arguments that fill it and words the shortfall. Nothing here runs FFmpeg or writes to disk; the
// caller does both, track by track.
QList<MediaTrack> pictureSubtitleTracksToExtract(const TranscodeProfile& profile,
                                                 const std::optional<TrackInventory>& inventory)
{
    QList<MediaTrack> out;
    if (!inventory || !profile.isMp4Family() || profile.subtitleHandling != SubtitleHandling::copy)
        return out;
    for (const MediaTrack& t : inventory->subtitleTracks())
        if (!isTextSubtitleCodec(t.codec))
            out << t;
    return out;
}

QString subtitleSidecarPath(const QString& folder, const QString& sourcePath, const std::optional<QString>& language)
{
    // Only the last suffix is cut: "Film.2019.mkv" with "eng" gives "Film.2019.eng". A missing or
    // empty language becomes "und".
    const QString stem = folder + u'/' + QFileInfo(sourcePath).completeBaseName() + u'.' +
                         (language && !language->isEmpty() ? *language : QStringLiteral("und"));
    QString candidate = stem + QStringLiteral(".mks");
    // `exists` follows links and is false for a dangling one, so links are tested separately and
    // their names are not reused.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = stem + QStringLiteral(".%1.mks").arg(n);
    return candidate;
}

QStringList subtitleExtractArgs(const QString& input, int streamIndex, const QString& sidecar)
{
    // `-y` overwrites without asking, so the sidecar name must have been found free beforehand.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-y"),
            QStringLiteral("-i"),
            input,
            QStringLiteral("-map"),
            QStringLiteral("0:%1").arg(streamIndex),
            QStringLiteral("-c"),
            QStringLiteral("copy"),
            QStringLiteral("-f"),
            QStringLiteral("matroska"),
            sidecar};
}

std::optional<QString> pictureSubtitlesNotSavedText(int needed, int written)
{
    const int missing = needed - written;
    // With 2 needed and 1 written, 1 is missing; nothing missing gives no text.
    if (missing < 1)
        return std::nullopt;
    return QStringLiteral("%1 of %2 picture subtitle %3 could not be saved beside the file")
        .arg(missing)
        .arg(needed)
        .arg(needed == 1 ? QStringLiteral("track") : QStringLiteral("tracks"));
}

}  // namespace pel

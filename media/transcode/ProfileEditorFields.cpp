// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ProfileEditorFields.h"

#include "media/transcode/TranscodeArgs.h"

namespace pel {

namespace {

const QString kDownmix = QStringLiteral("-ac 2");

}  // namespace

ProfileEditorFields profileEditorFieldsFrom(const std::optional<db::TranscodeProfileRow>& row)
{
    ProfileEditorFields f;
    if (!row)
        return f;
    f.name = row->name;
    f.description = row->description.value_or(QString());
    const QString extra = row->extraArgs.value_or(QString());
    f.downmixStereo = extra.contains(kDownmix);
    f.extraArgs = QString(extra).remove(kDownmix).trimmed();
    f.versionTag = row->versionTag.value_or(QString());
    f.videoCodec = row->targetVideoCodec.value_or(f.videoCodec);
    f.quality = row->qualityValue.value_or(f.quality);
    f.rateControl = row->videoBitrateKbps.value_or(0) >= 1 ? QStringLiteral("bitrate") : QStringLiteral("crf");
    f.videoBitrateKbps =
        row->videoBitrateKbps && *row->videoBitrateKbps >= 1 ? *row->videoBitrateKbps : f.videoBitrateKbps;
    f.preset = row->presetKey.value_or(f.preset);
    f.resolution = row->targetResolution.value_or(f.resolution);
    f.aspectRatioMode = row->aspectRatioMode.isEmpty() ? f.aspectRatioMode : row->aspectRatioMode;
    f.useGpu = row->useGpuAcceleration;
    f.audioHandling = row->audioHandling.isEmpty() ? f.audioHandling : row->audioHandling;
    f.audioBitrateKbps = row->audioBitrateKbps.value_or(f.audioBitrateKbps);
    f.subtitleHandling = row->subtitleHandling.isEmpty() ? f.subtitleHandling : row->subtitleHandling;
    f.toneMap = row->toneMap;
    f.preserveHdrMetadata = row->preserveHdrMetadata;
    f.container = row->outputContainer.isEmpty() ? f.container : row->outputContainer;
    f.outputMode = row->outputMode.isEmpty() ? f.outputMode : row->outputMode;
    return f;
}

db::TranscodeProfileRow profileRowFrom(const ProfileEditorFields& f, db::TranscodeProfileRow row)
{
    const auto optText = [](const QString& t) {
        return t.trimmed().isEmpty() ? std::nullopt : std::optional(t.trimmed());
    };
    row.name = f.name.trimmed();
    row.description = optText(f.description);
    row.isBuiltIn = false;
    QString extra = f.extraArgs.trimmed();
    if (f.downmixStereo)
        extra = extra.isEmpty() ? kDownmix : kDownmix + QLatin1Char(' ') + extra;
    row.extraArgs = optText(extra);
    row.versionTag = optText(f.versionTag);
    row.targetVideoCodec = f.videoCodec;
    row.qualityValue = f.quality;
    row.videoBitrateKbps = f.rateControl == QLatin1String("bitrate") ? std::optional(f.videoBitrateKbps) : std::nullopt;
    row.presetKey = f.preset;
    row.targetResolution = f.resolution;
    row.aspectRatioMode = f.aspectRatioMode;
    row.useGpuAcceleration = f.useGpu;
    row.audioHandling = f.audioHandling;
    row.audioBitrateKbps = f.audioBitrateKbps;
    row.subtitleHandling = f.subtitleHandling;
    row.toneMap = f.toneMap;
    row.preserveHdrMetadata = f.preserveHdrMetadata;
    row.outputContainer = f.container;
    row.outputMode = f.outputMode;
    if (!row.createdAt)
        row.createdAt = QDateTime::currentDateTime();
    return row;
}

std::optional<QString> profileEditorProblem(const ProfileEditorFields& f)
{
    if (f.name.trimmed().isEmpty())
        return QStringLiteral("Give the profile a name.");
    if (f.rateControl == QLatin1String("crf") && (f.quality < 0 || f.quality > 63))
        return QStringLiteral("The quality value lies between 0 and 63.");
    if (f.rateControl == QLatin1String("bitrate") && f.videoBitrateKbps < 100)
        return QStringLiteral("The video bit rate is at least 100 kbit/s.");
    QStringList dropped;
    filterExtraArgs(f.extraArgs, &dropped);
    if (!dropped.isEmpty())
        return QStringLiteral("These extra options are not allowed: ") + dropped.join(QLatin1Char(' '));
    return std::nullopt;
}

}  // namespace pel

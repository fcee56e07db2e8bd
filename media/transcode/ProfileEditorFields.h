// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The profile editor's fields: how a stored profile (or a new one) fills
// them, and the row they save back to.

#include "database/schema/Records.h"

#include <QString>

#include <optional>

namespace pel {

struct ProfileEditorFields {
    QString name;
    QString description;
    QString extraArgs;  // without "-ac 2", which is `downmixStereo`
    bool downmixStereo = false;
    QString versionTag;
    QString videoCodec = QStringLiteral("hevc");
    qint64 quality = 23;
    QString rateControl = QStringLiteral("crf");  // or "bitrate"
    qint64 videoBitrateKbps = 5000;
    QString preset = QStringLiteral("medium");
    QString resolution = QStringLiteral("original");
    QString aspectRatioMode = QStringLiteral("keep");
    bool useGpu = true;
    QString audioHandling = QStringLiteral("copy");
    qint64 audioBitrateKbps = 192;
    QString subtitleHandling = QStringLiteral("copy");
    bool toneMap = false;
    bool preserveHdrMetadata = true;
    QString container = QStringLiteral("mkv");
    QString outputMode = QStringLiteral("replaceOriginal");
    friend bool operator==(const ProfileEditorFields&, const ProfileEditorFields&) = default;
};

// A missing row (a new profile) or a field without a value gives the default.
ProfileEditorFields profileEditorFieldsFrom(const std::optional<db::TranscodeProfileRow>& row);
// The row to save: `base` (its id kept) with the fields written over it.
db::TranscodeProfileRow profileRowFrom(const ProfileEditorFields& fields, db::TranscodeProfileRow base = {});
// Why the fields cannot be saved, or none: the first failing rule.
std::optional<QString> profileEditorProblem(const ProfileEditorFields& fields);

// One offered value of a drop-down: its stored key and its label.
struct ProfileEditorOption {
    QString key;
    QString label;
};
// The options of each drop-down, in display order.
QList<ProfileEditorOption> profileCodecOptions();
QList<ProfileEditorOption> profilePresetOptions();
QList<ProfileEditorOption> profileResolutionOptions();
QList<ProfileEditorOption> profileAspectOptions();
QList<ProfileEditorOption> profileAudioOptions();
QList<ProfileEditorOption> profileSubtitleOptions();
// The help text shown while the value is chosen; a value outside the
// options gives the choice's general text.
QString profileCodecHelp(const QString& codec);
QString profilePresetHelp(const QString& preset);
QString profileResolutionHelp(const QString& resolution);
QString profileAspectHelp(const QString& aspect);
QString profileAudioHelp(const QString& audio);
QString profileSubtitleHelp(const QString& subtitles, const QString& container);
QString profileRateHelp(const QString& rateControl);
QString profileContainerHelp(const QString& container);
QString profileOutputModeHelp(const QString& outputMode);
// "balanced", and "CRF 23: the sweet spot ...".
QString crfBandWord(qint64 crf);
QString crfHelp(qint64 crf);

}  // namespace pel

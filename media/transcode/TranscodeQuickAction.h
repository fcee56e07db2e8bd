// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shrink & Convert on one library row: the user picks a profile that runs on
// this computer, confirms an HDR loss when there is one, and the file joins
// the transcode queue without leaving the library. The dialogs and notices
// are the caller's (screens); this is the order of the steps and the texts.

#include "core/types/NoticeSeverity.h"
#include "library/probe/QualityAnalysis.h"
#include "media/encoding/GpuCapabilities.h"
#include "media/encoding/TranscodeProfile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

class PreferencesAccess;
class TranscodeQueueService;

// The profiles, in their order, that run on this computer.
QList<TranscodeProfile> usableTranscodeProfiles(const QList<TranscodeProfile>& profiles, const GpuCapabilities& caps);

// "Film.mkv" as the copy is named: "Film.mkv" when it replaces the file,
// "Film [HEVC].mkv" as a version (the profile's name, blanks as hyphens,
// when the tag is empty).
QString outputNamePreview(const QString& path, const TranscodeProfile& profile, TranscodeOutputMode mode,
                          const QString& tagText);
bool isValidVersionTag(const QString& tag);
// The message under a tag that cannot go into a file name; only for a version.
std::optional<QString> versionTagError(TranscodeOutputMode mode, const QString& tagText);

// What the profile dialog is given, and what it answers.
struct QuickActionInputs {
    QString path;
    QList<TranscodeProfile> usable;
    GpuCapabilities capabilities;
    int hiddenCount = 0;
    // None when the file could not be read: no size projections.
    std::optional<QualityAnalysisResult> fileFacts;
    // Holds the default profile; none: no default and no stars.
    PreferencesAccess* preferences = nullptr;
    // "~12m", or empty; none: no time is shown.
    std::function<QCoro::Task<QString>(QString path, TranscodeProfile profile)> estimateTime;
    // The spelling of the path on disk; none: the path as given.
    std::function<QCoro::Task<QString>(QString path)> shownPathOf;
};
struct FileTranscodeChoice {
    TranscodeProfile profile;
    TranscodeOutputMode mode = TranscodeOutputMode::replaceOriginal;
    std::optional<QString> versionTag;  // trimmed; only for a version, never empty
    QString fileName;
};

struct TranscodeQuickActionLinks {
    TranscodeQueueService* queue = nullptr;
    std::function<QCoro::Task<GpuCapabilities>()> capabilities;
    // The user's stored profiles, each read as a profile.
    std::function<QCoro::Task<QList<TranscodeProfile>>()> userProfiles;
    // The file's HDR format; none for SDR or when it cannot be read.
    std::function<QCoro::Task<std::optional<QString>>(QString path)> hdrFormatOf;
    // The file's facts; none when they cannot be read.
    std::function<QCoro::Task<std::optional<QualityAnalysisResult>>(QString path)> factsOf;
    PreferencesAccess* preferences = nullptr;
    std::function<QCoro::Task<QString>(QString path, TranscodeProfile profile)> estimateTime;
    // The profile dialog; none when closed without a choice.
    std::function<QCoro::Task<std::optional<FileTranscodeChoice>>(QuickActionInputs)> choose;
    // The HDR-loss question; true only for "Convert anyway".
    std::function<QCoro::Task<bool>(QString warning)> confirmHdrLoss;
    // Whether the row's screen is still shown.
    std::function<bool()> shown;
    std::function<void(NoticeSeverity, QString title, QString text)> notice;
};

// Never throws; reports through the notices while the screen is shown.
QCoro::Task<> transcodeFromLibraryRow(TranscodeQuickActionLinks links, QString path);

}  // namespace pel

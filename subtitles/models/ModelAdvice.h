// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the model screens say about a speech model: which ones suit this
// computer and how each would run on it, sizes and tiers, licence lines,
// download progress and the six kinds of download failure with their texts.

#include "core/types/SubtitleEnums.h"
#include "subtitles/models/ModelEnums.h"
#include "subtitles/models/CuratedModels.h"
#include "subtitles/models/ModelDownload.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace pel {

// The hardware outlook of the recommendation: a graphics card the speech
// engine can use, and its memory when known. Unknown counts as no card.
struct SpeechOutlook {
    bool gpuPresent = false;
    std::optional<qint64> videoMemoryMiB;
    friend bool operator==(const SpeechOutlook&, const SpeechOutlook&) = default;
};

// The outlook `read` gives; one that cannot be read counts as no card.
QCoro::Task<SpeechOutlook> readSpeechOutlook(std::function<QCoro::Task<SpeechOutlook>()> read);

struct AsrRecommendation {
    QString modelId;
    AsrRecommendationSlot slot = AsrRecommendationSlot::good;
    friend bool operator==(const AsrRecommendation&, const AsrRecommendation&) = default;
};

enum class WhisperWeight { light, medium, heavy };

struct HardwareFitVerdict {
    ModelHardwareFit fit = ModelHardwareFit::ok;
    QString message;
    friend bool operator==(const HardwareFitVerdict&, const HardwareFitVerdict&) = default;
};

AsrRecommendation recommendedAsrSlot(std::optional<qint64> videoMemoryMiB);
QStringList recommendedAsrModelIds(std::optional<qint64> videoMemoryMiB);
WhisperWeight whisperWeightOf(const QString& modelId);
HardwareFitVerdict hardwareFitFor(const SpeechOutlook& outlook, const QString& modelId, bool isRecommended);
// The verdict of a profile on this outlook; none for families other than whisper.
std::optional<HardwareFitVerdict> profileHardwareFit(const SpeechOutlook& outlook, const ModelProfile& profile);
// The recommended id when the offered ids hold it.
std::optional<QString> recommendedProfileAmong(const QStringList& offeredIds, const SpeechOutlook& outlook);

// "0 B", "5.00 B", "512 B", "1.50 GB", "74.0 MB", "2048 TB".
QString formatModelSize(qint64 bytes);
// No `size_bytes` and no files listed: the size shown is an estimate.
bool modelSizeIsEstimate(const ModelProfile& profile);
ModelTier effectiveModelTier(const ModelProfile& profile);
// "Essentials", "Recommended", "Power User", "Maximum".
QString modelTierShortWord(ModelTier tier);
QString modelTierGroupTitle(ModelTier tier);

// Texts of the AI Models page's rows.
QString modelHardwareNeed(const ModelProfile& profile);
QString modelSizeLine(const ModelProfile& profile);
QString modelRowLicenceText(const QString& license);
QString formatInstallDate(const QDateTime& when);
QString downloadProgressText(const ModelDownloadEvent& event);
int downloadProgressPercent(const ModelDownloadEvent& event);
// The "Stopped at …" line of a cancelled download; none when nothing arrived.
std::optional<QString> stoppedAtText(const ModelDownloadEvent& event);
QString comingLaterHeader(int count);

// Texts of the picker and of the add-model dialog's rows.
QString pickerHardwareNeed(const ModelProfile& profile);
QString modelSpeedText(const ModelProfile& profile);
QString modelHardwareText(const ModelProfile& profile);
QString addModelLicenceText(const QString& license);
// "Starting…" and the like with no fraction (indeterminate), or the fraction and its line.
struct AddModelProgressText {
    QString status;
    std::optional<double> fraction;  // none: indeterminate
    friend bool operator==(const AddModelProgressText&, const AddModelProgressText&) = default;
};
AddModelProgressText addModelProgressText(const std::optional<ModelDownloadEvent>& event);

struct ModelDownloadFailure {
    ModelDownloadFailureKind kind = ModelDownloadFailureKind::other;
    QString detail;
    static ModelDownloadFailure fromError(const std::exception& error);
    static ModelDownloadFailure fromText(const QString& text);
    friend bool operator==(const ModelDownloadFailure&, const ModelDownloadFailure&) = default;
};
// `error` may be null: only the text is then looked at.
ModelDownloadFailureKind classifyDownloadFailure(const std::exception* error, const QString& lowerText);
QString downloadFailureHeadline(ModelDownloadFailureKind kind, const QString& name);
QString downloadFailureAdvice(ModelDownloadFailureKind kind);

}  // namespace pel

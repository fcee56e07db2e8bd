// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the buttons of Shrink & Convert do to put one file in the queue: the
// profiles the transcode dialog offers, which one it starts on, and the
// queueing itself with the questions before it (the PIN before an original is
// deleted, the HDR loss) and the notices after it. The dialogs are the
// screen's; this is the order of the steps and the texts.

#include "core/types/NoticeSeverity.h"
#include "database/state/TranscodeAnalysisState.h"
#include "media/encoding/GpuCapabilities.h"
#include "media/encoding/TranscodeProfile.h"
#include "media/transcode/TranscodeJob.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

class PathAccessGuard;
class TranscodeQueueService;
namespace db {
class AppDatabase;
}

// Profiles without a video codec, and all of them while the computer's
// capabilities are unknown; else those whose codec this computer encodes.
QList<TranscodeProfile> convertibleProfiles(const QList<TranscodeProfile>& all,
                                            const std::optional<GpuCapabilities>& caps);
// The remembered profile when offered, else the recommended one, else none.
std::optional<qsizetype> preselectedProfile(const QList<TranscodeProfile>& offered, std::optional<qint64> lastUsedId,
                                            int recommendedId);
QString profileOptionLabel(const TranscodeProfile& profile, const std::optional<GpuCapabilities>& caps);
QString codecHint(const QString& codec);
QString hiddenProfilesNote(int hidden);
// The sentence on H.264 and HEVC encoded on the processor; empty for other codecs.
QString processorEncodingNote(const QString& codec);

struct ConversionLinks {
    TranscodeQueueService* queue = nullptr;
    // The PIN or password question before an original is deleted; none: refused.
    std::function<QCoro::Task<bool>(QString reason, QString failureTitle, QString hint)> authorizeDeletion;
    // The HDR-loss warning for the file and profile; none when HDR is kept or absent.
    std::function<QCoro::Task<std::optional<QString>>(QString path, TranscodeProfile profile)> hdrLossWarning;
    // True only for "Convert anyway".
    std::function<QCoro::Task<bool>(QString warning)> confirmHdrLoss;
    std::function<bool()> shown;
    std::function<void()> showQueueTab;
    std::function<void(NoticeSeverity, QString title, QString text)> notice;
};

// Queues one conversion; refusals of the queue become notices, any other
// failure is passed on.
QCoro::Task<> queueConversion(ConversionLinks links, QString path, TranscodeProfile profile, TranscodeOutputMode mode,
                              QString versionTag, OriginalsPolicy policy);
// A tone-mapped copy beside the file, tagged "SDR"; the original is left alone.
QCoro::Task<> makeSdrCopy(ConversionLinks links, QString path);

// A storage tier for originals, taken among the allowed roots at once.
QCoro::Task<qint64> saveNewStorageTier(db::AppDatabase& database, PathAccessGuard* guard, QString name,
                                       QString mountPath, QString tierType);
// A remote source for originals; the allowed roots are not reloaded.
QCoro::Task<qint64> saveNewStorageSource(db::AppDatabase& database, QString name, QString mountPath, QString sourceType,
                                         std::optional<QString> connectionString);

// Pictures of the savings list: which can be converted, and what the user
// reads before converting them.
QString pictureExtension(const QString& path);
bool isConvertiblePicture(const QString& path);
std::optional<QString> pictureNotConvertibleReason(const db::FileSavingsEstimate& row);
struct ConversionNote {
    bool warning = false;
    QString text;
};
struct PictureConversionPlan {
    QStringList paths;
    QList<ConversionNote> notes;
};
PictureConversionPlan pictureConversionPlan(const QList<db::FileSavingsEstimate>& chosen);

// "Converting Film.jpg" or "Converting 3 photos", with where to follow it.
struct PictureConversionNotice {
    QString title;
    QString text;
};
std::optional<PictureConversionNotice> pictureConversionNotice(const QStringList& pictures);

// The notice above the Shrink & Convert tabs once the computer's encoders are known.
struct GpuStatusText {
    NoticeSeverity severity = NoticeSeverity::Success;
    QString title;
    QString text;
};
GpuStatusText gpuStatusText(const GpuCapabilities& caps);

}  // namespace pel

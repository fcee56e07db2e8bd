// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ConversionActions.h"

#include "media/analysis/SavingsModel.h"
#include "media/transcode/TranscodeQueueService.h"

namespace pel {

QList<TranscodeProfile> convertibleProfiles(const QList<TranscodeProfile>& all,
                                            const std::optional<GpuCapabilities>& caps)
{
    QList<TranscodeProfile> offered;
    for (const TranscodeProfile& p : all)
        if (!p.targetVideoCodec || !caps || caps->canEncode(*p.targetVideoCodec))
            offered << p;
    return offered;
}

std::optional<qsizetype> preselectedProfile(const QList<TranscodeProfile>& offered, std::optional<qint64> lastUsedId,
                                            int recommendedId)
{
    if (lastUsedId)
        for (qsizetype i = 0; i < offered.size(); ++i)
            if (offered[i].id == *lastUsedId)
                return i;
    for (qsizetype i = 0; i < offered.size(); ++i)
        if (offered[i].id == recommendedId)
            return i;
    return std::nullopt;
}

QString profileOptionLabel(const TranscodeProfile& p, const std::optional<GpuCapabilities>& caps)
{
    const bool remux = p.videoCodecKey == QLatin1String("copy") || !p.targetVideoCodec;
    QString label = p.name + QStringLiteral(" — ") +
                    (remux ? QStringLiteral("Remux (no re-encode)") : codecDisplayName(p.targetVideoCodec));
    if (p.useGpuAcceleration && p.targetVideoCodec && caps && !caps->canEncode(*p.targetVideoCodec))
        label += QStringLiteral("  (no GPU support)");
    return label;
}

QString codecHint(const QString& codec)
{
    const QString c = codec.toLower();
    if (c == QLatin1String("h264") || c == QLatin1String("avc"))
        return QStringLiteral("Most compatible — plays on almost anything.");
    if (c == QLatin1String("hevc") || c == QLatin1String("h265"))
        return QStringLiteral("About half the size of H.264; needs a fairly recent player.");
    if (c == QLatin1String("av1"))
        return QStringLiteral("Smallest files; newest codec, slowest to encode.");
    if (c == QLatin1String("vp9"))
        return QStringLiteral("Web-friendly; smaller than H.264.");
    return {};
}

QString hiddenProfilesNote(int hidden)
{
    if (hidden <= 0)
        return {};
    return QStringLiteral("%1 profile%2 hidden — this computer has no encoder for %3 codec.")
        .arg(hidden)
        .arg(hidden == 1 ? QString() : QStringLiteral("s"))
        .arg(hidden == 1 ? QStringLiteral("its") : QStringLiteral("their"));
}

QString processorEncodingNote(const QString& codec)
{
    const QString c = codec.toLower();
    if (c == QLatin1String("h264") || c == QLatin1String("avc") || c == QLatin1String("hevc") ||
        c == QLatin1String("h265"))
        return QStringLiteral(
            "On the processor, H.264 and HEVC encode more slowly and compress less well. For the "
            "best speed and compression, use a computer with an NVIDIA, Intel or AMD graphics card.");
    return {};
}

QCoro::Task<> queueConversion(ConversionLinks links, QString path, TranscodeProfile profile, TranscodeOutputMode mode,
                              QString versionTag, OriginalsPolicy policy)
{
    const std::function<bool()> shown = [&links] { return !links.shown || links.shown(); };
    const std::function<void(NoticeSeverity, const QString&, const QString&)> notice =
        [&links, shown](NoticeSeverity severity, const QString& title, const QString& text) {
            if (links.notice && shown())
                links.notice(severity, title, text);
        };
    if (policy.retention == OriginalRetention::delete_) {
        bool allowed = false;
        if (links.authorizeDeletion)
            allowed = co_await links.authorizeDeletion(
                QStringLiteral("This conversion deletes the original file when it finishes. Enter your PIN or "
                               "password to go ahead."),
                QStringLiteral("Nothing was queued"),
                QStringLiteral("To convert without it, choose \"Keep in _originals/ folder\" instead."));
        if (!allowed || !shown())
            co_return;
    }
    std::optional<QString> warning;
    if (links.hdrLossWarning)
        warning = co_await links.hdrLossWarning(path, profile);
    if (!shown())
        co_return;
    if (warning) {
        const bool accepted = links.confirmHdrLoss && co_await links.confirmHdrLoss(*warning);
        if (!accepted || !shown())
            co_return;
    }
    EnqueueOptions options;
    options.acceptHdrLoss = warning.has_value();
    options.originalsPolicy = policy;
    const QString tag = versionTag.trimmed();
    try {
        co_await links.queue->enqueue(path, mode, profile, tag.isEmpty() ? std::nullopt : std::optional<QString>(tag),
                                      options);
    } catch (const AlreadyQueuedError& error) {
        notice(NoticeSeverity::Warning, QStringLiteral("Not queued"), error.toString());
        co_return;
    } catch (const HdrLossRefused& error) {
        notice(NoticeSeverity::Warning, QStringLiteral("Not queued"), error.toString());
        co_return;
    }
    if (!shown())
        co_return;
    if (links.showQueueTab)
        links.showQueueTab();
    notice(NoticeSeverity::Success, QStringLiteral("File added to transcode queue"), QString());
}

QCoro::Task<> makeSdrCopy(ConversionLinks links, QString path)
{
    std::optional<TranscodeProfile> toneMap;
    for (const TranscodeProfile& p : builtInTranscodeProfiles())
        if (p.id == -7)
            toneMap = p;
    if (!toneMap)
        co_return;
    OriginalsPolicy policy;
    policy.retention = OriginalRetention::keepLocal;
    policy.keepFolderStructure = true;
    co_await queueConversion(std::move(links), std::move(path), *toneMap, TranscodeOutputMode::spawnVersion,
                             QStringLiteral("SDR"), policy);
}

}  // namespace pel
